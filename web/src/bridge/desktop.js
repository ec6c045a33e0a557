// The page's only way to the host: window.ZantDesktop.invoke(name, args) answers a promise that
// resolves with the command's result or rejects with its one Dutch sentence.
(function () {
  'use strict';
  let host = null;
  let nextId = 1;
  const waiting = new Map();
  const queued = [];

  function send(id, name, args) {
    host.invoke(id, String(name), JSON.stringify(args === undefined ? {} : args));
  }

  function settle(id, ok, payload) {
    const call = waiting.get(id);
    if (!call) return;
    waiting.delete(id);
    let value;
    try {
      value = JSON.parse(payload);
    } catch (_) {
      value = ok ? null : String(payload);
    }
    if (ok) call.resolve(value);
    else call.reject(new Error(typeof value === 'string' ? value : String(payload)));
  }

  function connect() {
    if (typeof QWebChannel !== 'function' || !window.qt || !window.qt.webChannelTransport) return;
    // eslint-disable-next-line no-new
    new QWebChannel(window.qt.webChannelTransport, (channel) => {
      host = channel.objects.tessaryn;
      host.answered.connect(settle);
      host.hostEvent.connect((name, payload) => {
        let detail = null;
        try { detail = JSON.parse(payload); } catch (_) { detail = payload; }
        window.dispatchEvent(new CustomEvent(name, { detail }));
      });
      for (const [id, name, args] of queued.splice(0)) send(id, name, args);
    });
  }

  const ZantDesktop = {
    invoke(name, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        waiting.set(id, { resolve, reject });
        if (host) send(id, name, args);
        else queued.push([id, name, args]);
      });
    },
    get connected() { return host !== null; },
  };
  Object.defineProperty(window, 'ZantDesktop', { value: ZantDesktop, writable: false, configurable: false });
  connect();
})();
