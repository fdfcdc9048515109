// The page's script interface, installed in every frame before any page script runs. `native` sends
// (command, args JSON, resolve, reject) to the application; the returned function delivers native
// events (name, payload JSON) as DOM events.
(function (native) {
  'use strict';
  const bus = new EventTarget();

  function invoke(command, args) {
    return new Promise((resolve, reject) =>
      native(String(command), JSON.stringify(args === undefined ? {} : args), resolve, reject));
  }

  // Resolves with the function that stops listening.
  async function listen(event, handler) {
    const listener = (e) => handler({ event, payload: e.detail });
    bus.addEventListener(event, listener);
    return () => bus.removeEventListener(event, listener);
  }

  async function once(event, handler) {
    const listener = (e) => handler({ event, payload: e.detail });
    bus.addEventListener(event, listener, { once: true });
    return () => bus.removeEventListener(event, listener);
  }

  const call = (command) => (args) => invoke(command, args);
  const api = {
    invoke,
    event: Object.freeze({
      listen,
      once,
      unlisten: async (stop) => stop(),
      emit: (event, payload) => invoke('shell:event.emit', { event, payload: payload === undefined ? null : payload }),
      emitTo: (target, event, payload) =>
        invoke('shell:event.emit_to', { target, event, payload: payload === undefined ? null : payload }),
    }),
    app: Object.freeze({
      getName: call('shell:app.name'),
      getVersion: call('shell:app.version'),
      getIdentifier: call('shell:app.identifier'),
    }),
    window: Object.freeze({
      title: call('shell:window.title'),
      innerSize: call('shell:window.inner_size'),
      outerSize: call('shell:window.outer_size'),
      innerPosition: call('shell:window.inner_position'),
      outerPosition: call('shell:window.outer_position'),
      isMaximized: call('shell:window.is_maximized'),
      isMinimized: call('shell:window.is_minimized'),
      isFocused: call('shell:window.is_focused'),
      isVisible: call('shell:window.is_visible'),
      scaleFactor: call('shell:window.scale_factor'),
      toggleMaximize: call('shell:window.toggle_maximize'),
    }),
    webview: Object.freeze({ toggleDevtools: call('shell:webview.toggle_devtools') }),
    deepLink: Object.freeze({
      getCurrent: call('shell:deep_link.get_current'),
      onOpenUrl: (handler) => listen('deep-link://new-url', (e) => handler(e.payload)),
    }),
    notification: Object.freeze({
      isPermissionGranted: call('notification:is_permission_granted'),
      requestPermission: call('notification:request_permission'),
      sendNotification: (options) =>
        invoke('notification:notify', typeof options === 'string'
          ? { title: options, body: '' }
          : { title: String(options.title ?? ''), body: String(options.body ?? '') }),
    }),
  };
  Object.defineProperty(window, '__VELTRO__', { value: Object.freeze(api), enumerable: false, configurable: false, writable: false });

  return function deliver(event, payloadJson) {
    let payload = null;
    try { payload = JSON.parse(payloadJson); } catch (_) { /* a malformed payload arrives as null */ }
    bus.dispatchEvent(new CustomEvent(event, { detail: payload }));
  };
})
