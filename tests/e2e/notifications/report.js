// Shared by the test pages: each outcome goes to /report of the page's own server as one JSON line.
function report(name, outcome) {
  return fetch('/report', { method: 'POST', body: JSON.stringify({ name, outcome }) });
}

// Calls a command and reports {ok: value} or {err: reason, type: typeof reason}.
async function check(name, command, args) {
  let outcome;
  try {
    outcome = { ok: await window.__VELTRO__.invoke(command, args) };
  } catch (reason) {
    outcome = { err: reason, type: typeof reason };
  }
  await report(name, outcome);
}
