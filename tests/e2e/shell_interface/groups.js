// The groups of the page's shell interface, one entry each: what the main page does with the group
// (once, its outcome reported as "use GROUP"), the call a foreign frame tries ("foreign GROUP"), and
// for a group with resources, how its owner makes one and the call another document tries with its id
// ("other document GROUP"). A new group is one more entry here and one more row in the test.
const groups = {
  resources: {
    use: async (v) => v.resources.close({ id: await v.image.fromRgba({ width: 1, height: 1, rgba: [9, 9, 9, 9] }) }),
    foreign: ['shell:resources.close', { id: 1 }],
    resource: {
      make: (v) => v.image.fromRgba({ width: 1, height: 1, rgba: [1, 1, 1, 1] }),
      call: (id) => ['shell:resources.close', { id }],
    },
  },
  image: {
    use: async (v) => {
      const id = await v.image.fromRgba({ width: 2, height: 1, rgba: [1, 2, 3, 4, 5, 6, 7, 8] });
      return [await v.image.size({ id }), await v.image.rgba({ id })];
    },
    foreign: ['shell:image.from_rgba', { width: 1, height: 1, rgba: [0, 0, 0, 0] }],
    resource: {
      make: (v) => v.image.fromRgba({ width: 1, height: 1, rgba: [2, 2, 2, 2] }),
      call: (id) => ['shell:image.size', { id }],
    },
  },
  path: {
    use: async (v) => ({
      appData: await v.path.appDataDir(),
      download: await v.path.downloadDir(),
      joined: await v.path.join({ parts: ['a/', '../b', 'c.txt'] }),
    }),
    foreign: ['shell:path.home_dir', {}],
  },
  // No tray host runs on the test's bus: the item exists, not shown. The menu is the window's menu bar
  // for a moment, and closing it takes the bar away.
  menu: {
    use: async (v) => {
      const id = await v.menu.create({ items: [{ id: 'save', text: 'Save', accelerator: 'Ctrl+S' }] });
      return [await v.menu.setAsWindowMenu({ id }), await v.menu.setItems({ id, items: [{ id: 'quit', text: 'Quit' }] }),
        await v.resources.close({ id })];
    },
    foreign: ['shell:menu.create', { items: [] }],
    resource: {
      make: (v) => v.menu.create({ items: [] }),
      call: (id) => ['shell:menu.set_items', { id, items: [] }],
    },
  },
  tray: {
    use: async (v) => {
      const menu = await v.menu.create({ items: [{ id: 'show', text: 'Show Veltro' }] });
      const item = await v.tray.create({ icon: 'veltro', title: 'Veltro', menu });
      return [item.shown, await v.tray.setTooltip({ id: item.id, tooltip: 'Ready' }), await v.tray.remove({ id: item.id })];
    },
    foreign: ['shell:tray.create', {}],
    resource: {
      make: async (v) => (await v.tray.create({})).id,
      call: (id) => ['shell:tray.set_title', { id, title: 'Theirs' }],
    },
  },
  app: {
    use: async (v) => ({
      bundleType: await v.app.getBundleType(),
      multipleWindows: await v.app.supportsMultipleWindows(),
      versions: await v.app.getShellVersion(),
    }),
    foreign: ['shell:app.shell_version', {}],
  },
  window: {
    use: async (v) => ({ title: await v.window.title(), windows: await v.window.getAll(), theme: await v.window.theme() }),
    foreign: ['shell:window.inner_size', {}],
  },
  webview: {
    use: async (v) => ({
      labels: (await v.webview.getAll()).map((view) => view.label),
      position: await v.webview.position(),
    }),
    foreign: ['shell:webview.all', {}],
  },
  // Channels need no notification server, which this test has none of.
  notification: {
    use: async (v) => {
      await v.notification.createChannel({ id: 'e2e', name: 'E2E', importance: 'low' });
      const listed = await v.notification.channels();
      await v.notification.removeChannel({ id: 'e2e' });
      return [listed, await v.notification.channels()];
    },
    foreign: ['notification:channels', {}],
  },
};

function report(name, outcome) {
  return fetch('/report', { method: 'POST', body: JSON.stringify({ name, outcome }) });
}

// Reports {ok: value} or {err: reason}, after what `about` says of the call.
async function settle(name, work, about = {}) {
  let outcome;
  try {
    outcome = { ...about, ok: await work() };
  } catch (reason) {
    outcome = { ...about, err: reason };
  }
  await report(name, outcome);
}
