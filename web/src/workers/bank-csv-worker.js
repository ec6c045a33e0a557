// Served as bank-csv-worker: the statement readers (BankCSV and BankFile) are placed in front of this
// file. As a worker of its own it decodes, analyses and maps statement files off the page's thread,
// one step per message. The spreadsheet worker loads the same resource to get BankCSV and answers
// its own messages, so the message handler is only installed when this is the worker's own script.
(function () {
  'use strict';

  const MSG = Object.freeze({
    unreadable: 'Dit bestand kon niet worden gelezen. Kies een transactie-export van je bank.',
    network: 'Netwerkverkeer is niet toegestaan bij het lezen van een bankbestand.',
  });

  // One step: "read" decodes the bytes and analyses the text, "analyze" analyses text again with
  // other choices, "map" turns the confirmed columns into transactions.
  function run(message) {
    const m = message && typeof message === 'object' ? message : {};
    switch (m.op) {
      case 'read': {
        const text = globalThis.BankFile.decode(m.bytes);
        return { text, analysis: globalThis.BankFile.analyze(text, m.options) };
      }
      case 'analyze':
        return globalThis.BankFile.analyze(m.text, m.options);
      case 'map':
        return globalThis.BankCSV.mapRows(m.analysis, m.mapping, m.options);
      default:
        throw new Error(MSG.unreadable);
    }
  }

  // A statement file is only read: nothing in it may reach the network or load code.
  function shutOut(scope) {
    const refuse = function () { throw new Error(MSG.network); };
    for (const name of ['XMLHttpRequest', 'WebSocket', 'EventSource', 'Worker', 'SharedWorker', 'importScripts', 'WebTransport']) {
      try {
        Object.defineProperty(scope, name, { value: refuse, writable: false, configurable: false });
      } catch (e) {
        scope[name] = refuse;
      }
    }
    try {
      Object.defineProperty(scope, 'fetch', { value: () => Promise.reject(new Error(MSG.network)), writable: false, configurable: false });
    } catch (e) {
      scope.fetch = () => Promise.reject(new Error(MSG.network));
    }
  }

  function start(scope) {
    shutOut(scope);
    scope.onmessage = (event) => {
      const message = event && event.data && typeof event.data === 'object' ? event.data : {};
      let reply;
      try {
        reply = { id: message.id, ok: true, result: run(message) };
      } catch (e) {
        reply = { id: message.id, ok: false, error: e && typeof e.message === 'string' && e.message ? e.message : MSG.unreadable };
      }
      scope.postMessage(reply);
    };
  }

  globalThis.BankTextWorker = Object.freeze({ run, start });

  const inWorker = typeof WorkerGlobalScope === 'function' && typeof self === 'object' && self instanceof WorkerGlobalScope;
  const ownScript = inWorker && self.location && /\/bank-csv-worker$/.test(String(self.location.pathname));
  if (ownScript) start(self);
})();
