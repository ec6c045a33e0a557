// BankText: runs the statement text readers (decoding, analysis and row mapping of every file that
// is not a workbook) in the served statement worker, one worker per step with a time limit, so a
// damaged or hostile file never holds the page's thread and a step that takes too long ends with a
// sentence instead of a frozen window.
(function () {
  'use strict';

  const limits = Object.freeze({ timeoutMs: 15000 });
  const WORKER_URL = 'bank-csv-worker';
  const WORKER_NAME = 'Tessaryn bankbestand-import';

  const MSG = Object.freeze({
    unavailable: 'De lezer voor bankbestanden is hier niet beschikbaar. Herstart Tessaryn en probeer het opnieuw.',
    noStart: 'De lokale lezer voor bankbestanden kon niet starten. Controleer de app-installatie.',
    timeout: 'Het bankbestand kost te veel tijd om veilig te lezen. Er is niets ingeladen; kies een kleinere export of een kortere periode.',
    unreadable: 'Dit bestand kon niet worden gelezen. Kies een transactie-export van je bank.',
    stopped: 'De lokale lezer voor bankbestanden is gestopt. Het bestand is mogelijk beschadigd of te groot. Kies een nieuwe bankexport.',
    receive: 'De bankgegevens konden niet veilig naar het importvoorbeeld worden overgebracht.',
    send: 'Het bankbestand kon niet naar de lokale lezer worden overgebracht.',
  });

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const isAnalysis = (v) => isObject(v) && Array.isArray(v.headers) && Array.isArray(v.rows);

  // What each step must answer to be taken.
  const ANSWERS = Object.freeze({
    read: (r) => isObject(r) && typeof r.text === 'string' && isAnalysis(r.analysis),
    analyze: isAnalysis,
    map: (r) => isObject(r) && Array.isArray(r.transactions) && Array.isArray(r.errors),
  });

  function messageId() {
    return 'text-' + Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 12);
  }

  // Runs one step in a worker of its own: the first outcome (answer, error or time-out) wins and the
  // worker is ended in every case.
  function step(env, op, fields, transfer) {
    return new Promise((resolve, reject) => {
      const WorkerCtor = env.Worker;
      if (typeof WorkerCtor !== 'function') throw new Error(MSG.unavailable);
      let worker;
      try {
        worker = new WorkerCtor(WORKER_URL, { name: WORKER_NAME });
      } catch (e) {
        throw new Error(MSG.noStart);
      }
      const id = messageId();
      let done = false;
      let timer = null;
      const finish = (error, result) => {
        if (done) return;
        done = true;
        if (timer !== null) clearTimeout(timer);
        try { worker.terminate(); } catch (e) { /* already gone */ }
        if (error) reject(new Error(error));
        else resolve(result);
      };
      timer = setTimeout(() => finish(MSG.timeout), env.timeoutMs);
      worker.onmessage = (event) => {
        const data = event && event.data;
        if (!data || typeof data !== 'object' || data.id !== id) return;
        if (data.ok === true && ANSWERS[op](data.result)) finish(null, data.result);
        else finish(typeof data.error === 'string' && data.error ? data.error : MSG.unreadable);
      };
      worker.onerror = (event) => {
        if (event && typeof event.preventDefault === 'function') event.preventDefault();
        finish(MSG.stopped);
      };
      worker.onmessageerror = () => finish(MSG.receive);
      try {
        worker.postMessage(Object.assign({ id, op }, fields), transfer || []);
      } catch (e) {
        finish(MSG.send);
      }
    });
  }

  function bytesOf(input) {
    if (input instanceof Uint8Array) return input;
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    return null;
  }

  function make(env) {
    return Object.freeze({
      // The bytes of a file: its text and its analysis. The caller keeps its bytes; the worker gets a copy.
      read(input, options) {
        const bytes = bytesOf(input);
        const copy = bytes ? new Uint8Array(bytes) : input;
        return step(env(), 'read', { bytes: copy, options: options || {} }, bytes ? [copy.buffer] : []);
      },
      analyze: (text, options) => step(env(), 'analyze', { text, options: options || {} }),
      mapRows: (analysis, mapping, options) => step(env(), 'map', { analysis, mapping, options: options || {} }),
      limits,
      // The same reader with another worker constructor or time limit (tests, other hosts).
      using: (overrides) => make(() => Object.assign({}, env(), overrides)),
    });
  }

  globalThis.BankText = make(() => ({ Worker: globalThis.Worker, timeoutMs: limits.timeoutMs }));
})();
