// BankExcel: recognises spreadsheet statements and reads them in a dedicated worker, one per
// analysis, so an untrusted workbook is parsed off the page's thread and without network access.
(function () {
  'use strict';

  const limits = Object.freeze({ maxBytes: 12582912, timeoutMs: 15000 });
  const WORKER_URL = 'bank-excel-worker';
  const WORKER_NAME = 'Tessaryn Excel-import';
  const SNIFF_BYTES = 16384;

  const MSG = Object.freeze({
    tooBig: 'Kies een Excel-bestand van maximaal 12 MB.',
    options: 'De Excel-importinstellingen zijn ongeldig.',
    fileName: 'De Excel-bestandsnaam is ongeldig.',
    sheetName: 'Kies een geldig werkblad.',
    unavailable: 'De Excel-lezer is hier niet beschikbaar. Open de Windows-app of kies een CSV-export.',
    noStart: 'De lokale Excel-lezer kon niet starten. Controleer de app-installatie of kies CSV.',
    timeout: 'Het Excel-bestand kost te veel tijd om veilig te lezen. Kies een kleinere export of CSV.',
    unreadable: 'Dit Excel-bestand kon niet worden gelezen.',
    stopped: 'De lokale Excel-lezer is gestopt. Het bestand is mogelijk beschadigd of te groot. Kies een nieuwe bankexport.',
    receive: 'De Excel-gegevens konden niet veilig naar het importvoorbeeld worden overgebracht.',
    send: 'Het Excel-bestand kon niet naar de lokale lezer worden overgebracht.',
  });

  function isBytes(value) {
    return value instanceof Uint8Array || Object.prototype.toString.call(value) === '[object Uint8Array]';
  }

  function isPlainObject(value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
    const proto = Object.getPrototypeOf(value);
    return proto === null || proto === Object.prototype || Object.getPrototypeOf(proto) === null;
  }

  function startsWith(bytes, list) {
    if (bytes.length < list.length) return false;
    for (let i = 0; i < list.length; i++) if (bytes[i] !== list[i]) return false;
    return true;
  }

  function containsAscii(bytes, text) {
    const first = text.charCodeAt(0);
    const last = bytes.length - text.length;
    outer: for (let i = bytes.indexOf(first); i !== -1 && i <= last; i = bytes.indexOf(first, i + 1)) {
      for (let k = 1; k < text.length; k++) if (bytes[i + k] !== text.charCodeAt(k)) continue outer;
      return true;
    }
    return false;
  }

  const OLE = [0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1];
  const SPREADSHEET_ML = /<(?:[A-Za-z_][\w.-]*:)?Workbook\b[^>]*urn:schemas-microsoft-com:office:spreadsheet/;
  const EXCEL_HTML = /<(?:html|table)\b[^>]*(?:urn:schemas-microsoft-com:office:excel|Excel\.Sheet)/i;

  function nameOf(options) {
    if (typeof options === 'string') return options;
    if (options && typeof options === 'object' && typeof options.fileName === 'string') return options.fileName;
    return '';
  }

  function isWorkbook(bytes, options) {
    try {
      if (!isBytes(bytes) || bytes.length > limits.maxBytes) return false;
      if (/\.(?:xls|xlsx|xlsm|xlsb)$/i.test(nameOf(options))) return true;
      if (startsWith(bytes, OLE)) return true;
      if (bytes[0] === 0x50 && bytes[1] === 0x4B) {
        return containsAscii(bytes, 'xl/workbook.xml') || containsAscii(bytes, 'xl/workbook.bin');
      }
      const head = bytes.subarray(0, SNIFF_BYTES);
      let label = 'utf-8';
      if ((head[0] === 0xFF && head[1] === 0xFE) || (head[0] === 0x3C && head[1] === 0x00)) label = 'utf-16le';
      else if ((head[0] === 0xFE && head[1] === 0xFF) || (head[0] === 0x00 && head[1] === 0x3C)) label = 'utf-16be';
      const text = new TextDecoder(label).decode(head);
      return SPREADSHEET_ML.test(text) || EXCEL_HTML.test(text);
    } catch (e) {
      return false;
    }
  }

  function messageId() {
    return 'excel-' + Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 12);
  }

  // Checks everything before a worker starts; returns the options the worker receives.
  function workerOptions(bytes, options) {
    if (!isBytes(bytes) || bytes.length === 0 || bytes.length > limits.maxBytes) throw new Error(MSG.tooBig);
    const opts = options === undefined || options === null ? {} : options;
    if (!isPlainObject(opts)) throw new Error(MSG.options);
    const fileName = opts.fileName === undefined || opts.fileName === null ? '' : opts.fileName;
    if (typeof fileName !== 'string' || fileName.length > 300) throw new Error(MSG.fileName);
    const sheetName = opts.sheetName;
    if (sheetName !== undefined && sheetName !== null && (typeof sheetName !== 'string' || sheetName.length > 128)) {
      throw new Error(MSG.sheetName);
    }
    const sent = { fileName };
    if (typeof sheetName === 'string' && sheetName !== '') sent.sheetName = sheetName;
    if (opts.header === true || opts.header === false) sent.header = opts.header;
    return sent;
  }

  function analyzeWith(env, bytes, options) {
    return new Promise((resolve, reject) => {
      const sent = workerOptions(bytes, options);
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
      timer = setTimeout(() => finish(MSG.timeout), limits.timeoutMs);
      worker.onmessage = (event) => {
        const data = event && event.data;
        if (!data || typeof data !== 'object' || data.id !== id) return;
        const result = data.result;
        if (data.ok === true && result && typeof result === 'object' && Array.isArray(result.headers) &&
            Array.isArray(result.rows)) {
          finish(null, result);
          return;
        }
        finish(typeof data.error === 'string' && data.error ? data.error : MSG.unreadable);
      };
      worker.onerror = (event) => {
        if (event && typeof event.preventDefault === 'function') event.preventDefault();
        finish(MSG.stopped);
      };
      worker.onmessageerror = () => finish(MSG.receive);
      // The caller keeps its bytes for a later sheet choice; the worker gets a copy to own.
      try {
        const copy = new Uint8Array(bytes);
        worker.postMessage({ id, bytes: copy, options: sent }, [copy.buffer]);
      } catch (e) {
        finish(MSG.send);
      }
    });
  }

  function make(env) {
    return Object.freeze({
      isWorkbook,
      analyze: (bytes, options) => analyzeWith(env(), bytes, options),
      limits,
      // The same reader with another worker constructor (tests, other hosts).
      using: (overrides) => make(() => Object.assign({}, env(), overrides)),
    });
  }

  globalThis.BankExcel = make(() => ({ Worker: globalThis.Worker }));
})();
