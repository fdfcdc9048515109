// The page's script interface, installed in every frame before any page script runs. `native` sends
// (command, args JSON, calling document's URL, resolve, reject) to the application; `namespacesJson` names
// the rows the page offers, by group and method; the returned function delivers native events (name,
// payload JSON) as DOM events.
(function (native, namespacesJson) {
  'use strict';
  const bus = new EventTarget();
  // Taken before any page script runs, so the page cannot change what reports its URL, and bound to
  // this document: a kept invoke still reports the document it came from, not the frame's current one.
  const apply = Reflect.apply;
  const readUrl = Object.getOwnPropertyDescriptor(Document.prototype, 'URL').get;
  const ownDocument = document;

  function invoke(command, args) {
    const url = apply(readUrl, ownDocument, []);
    return new Promise((resolve, reject) =>
      native(String(command), JSON.stringify(args === undefined ? {} : args), url, resolve, reject));
  }

  // Handlers per event name. The application sends this document an event only while it listens to it,
  // and only when the access table admits the document to listen.
  const handlers = new Map();

  function release(name) {
    const left = handlers.get(name) - 1;
    if (left > 0) handlers.set(name, left);
    else handlers.delete(name);
    return left <= 0;
  }

  // Resolves with the function that stops listening; rejects when the document may not listen.
  async function subscribe(event, handler, once) {
    const name = String(event);
    let active = true;
    const stop = () => {
      if (!active) return;
      active = false;
      bus.removeEventListener(name, listener);
      if (release(name)) invoke('shell:event.unlisten', { event: name }).catch(() => {});
    };
    const listener = (e) => {
      if (once) stop();
      handler({ event: name, payload: e.detail });
    };
    bus.addEventListener(name, listener);
    handlers.set(name, (handlers.get(name) || 0) + 1);
    try {
      await invoke('shell:event.listen', { event: name });
    } catch (reason) {
      if (active) {
        active = false;
        bus.removeEventListener(name, listener);
        release(name);
      }
      throw reason;
    }
    return stop;
  }

  const listen = (event, handler) => subscribe(event, handler, false);
  const once = (event, handler) => subscribe(event, handler, true);

  // The methods the command rows cannot declare: they wrap a row or listen to an event.
  const handWritten = {
    event: {
      listen,
      once,
      unlisten: async (stop) => stop(),
      emit: (event, payload) => invoke('shell:event.emit', { event, payload: payload === undefined ? null : payload }),
      emitTo: (target, event, payload) =>
        invoke('shell:event.emit_to', { target, event, payload: payload === undefined ? null : payload }),
    },
    deepLink: {
      onOpenUrl: (handler) => listen('deep-link://new-url', (e) => handler(e.payload)),
    },
    notification: {
      sendNotification: (options) =>
        invoke('notification:notify', typeof options === 'string'
          ? { title: options, body: '' }
          : { title: String(options.title ?? ''), body: String(options.body ?? '') }),
      onAction: (handler) => listen('notification://action', (e) => handler(e.payload)),
      onClick: (handler) => listen('notification://click', (e) => handler(e.payload)),
    },
  };

  // One namespace per group of rows ({group: {method: command}}), the hand-written methods merged in.
  let generated = {};
  try { generated = JSON.parse(namespacesJson); } catch (_) { /* without rows only the hand-written methods stay */ }
  const api = { invoke };
  for (const [group, methods] of Object.entries(generated)) {
    const space = {};
    for (const [method, command] of Object.entries(methods)) space[method] = (args) => invoke(command, args);
    api[group] = space;
  }
  for (const [group, methods] of Object.entries(handWritten)) api[group] = Object.assign(api[group] || {}, methods);
  for (const group of Object.keys(api)) if (group !== 'invoke') Object.freeze(api[group]);
  Object.defineProperty(window, '__VELTRO__', { value: Object.freeze(api), enumerable: false, configurable: false, writable: false });

  return function deliver(event, payloadJson) {
    let payload = null;
    try { payload = JSON.parse(payloadJson); } catch (_) { /* a malformed payload arrives as null */ }
    bus.dispatchEvent(new CustomEvent(event, { detail: payload }));
  };
})
