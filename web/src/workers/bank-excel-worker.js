// Reads spreadsheet bank statements off the page's thread: checks the container, reads one sheet with
// the spreadsheet library, turns it into tab-separated text and analyses that with BankCSV, so a
// workbook ends up as the same statement analysis as a CSV file, numbered by Excel rows.
// The container checks (WorkbookChecks) are placed in front of this file when it is served.
(function () {
  'use strict';

  const MSG = Object.freeze({
    tooBig: 'Kies een Excel-bestand van maximaal 12 MB.',
    fileName: 'De Excel-bestandsnaam is ongeldig.',
    sheetName: 'Kies een geldig werkblad.',
    network: 'Netwerkverkeer is niet toegestaan bij Excel-import.',
    unreadable: 'Dit Excel-bestand kon niet worden gelezen.',
    unknownFormat: 'Dit bestand is geen herkenbaar XLS- of XLSX-werkboek.',
    protectedFile: 'Dit Excel-bestand is beveiligd. Exporteer het zonder wachtwoordbeveiliging.',
    damaged: 'Dit Excel-bestand is beschadigd of wordt niet ondersteund. Exporteer opnieuw als XLSX of CSV.',
    sheets: 'Dit Excel-bestand heeft te veel of ongeldige werkbladen.',
    badSheetName: 'Een Excel-werkblad heeft een ongeldige naam.',
    noFilledSheets: 'Dit Excel-bestand bevat geen ingevulde werkbladen.',
    missingSheet: 'Het gekozen werkblad bestaat niet of is leeg.',
    emptySheet: 'Dit werkblad bevat geen gegevens.',
    badRange: 'Dit werkblad heeft een ongeldig celbereik.',
    tooManyRows: 'Dit werkblad bevat meer dan 10.000 transacties. Kies een kleinere export.',
    tooManyColumns: 'Dit werkblad bevat meer dan 100 kolommen. Kies alleen de banktransacties.',
    tooMuchText: 'De leesbare Excel-inhoud is groter dan 5 MB. Kies een kleinere bankexport.',
    formula: 'Dit werkblad bevat een formule zonder berekende waarde. Exporteer de bankgegevens als waarden of CSV.',
    errorValue: 'Dit werkblad bevat een Excel-foutwaarde. Corrigeer deze of exporteer de bankgegevens opnieuw.',
    badDate: 'Een Excel-datum is ongeldig.',
    badNumber: 'Een Excel-getal is te groot of onnauwkeurig. Exporteer lange rekening- of transactienummers als tekst.',
    badCell: 'Een Excel-cel bevat te veel tekst of ongeldige tekens.',
    chooseSheet: 'Kies een werkblad om de banktransacties te bekijken. ',
    severalSheets: 'Dit bestand bevat meerdere ingevulde werkbladen. Kies zelf welk werkblad je wilt inladen.',
    macros: 'Eventuele Excel-macro’s zijn genegeerd en worden niet uitgevoerd.',
  });
  // The delimited reader's own refusal for too many rows; a sheet answers with its own sentence.
  const CSV_TOO_MANY_ROWS = 'Dit CSV-bestand bevat te veel transacties. Kies een export met maximaal 10.000 transacties.';

  const FORMAT_LABELS = Object.freeze({ xlsx: 'Excel (.xlsx)', xls: 'Excel (.xls)' });
  const FORBIDDEN_NAMES = new Set(['__proto__', 'constructor', 'prototype']);
  const DAY_MS = 86400000;

  function fail(message) {
    throw new Error(message);
  }

  function checks() {
    return globalThis.WorkbookChecks;
  }

  function limitsOf() {
    return checks().limits;
  }

  function isBytes(value) {
    return value instanceof Uint8Array || Object.prototype.toString.call(value) === '[object Uint8Array]';
  }

  function isBlank(text) {
    return text.trim() === '';
  }

  // ---- cell values --------------------------------------------------------------------------

  // Shortest exact decimal text of a number, exponent forms written out in plain digits.
  function plainNumber(value) {
    if (typeof value !== 'number' || !Number.isFinite(value) || Math.abs(value) > Number.MAX_SAFE_INTEGER) {
      fail(MSG.badNumber);
    }
    const text = String(value);
    const m = /^(-?)(\d+)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
    if (!m) return text;
    const digits = m[2] + (m[3] || '');
    const point = m[2].length + Number(m[4]);
    let body;
    if (point <= 0) body = '0.' + '0'.repeat(-point) + digits;
    else if (point >= digits.length) body = digits + '0'.repeat(point - digits.length);
    else body = digits.slice(0, point) + '.' + digits.slice(point);
    return m[1] + body;
  }

  // The UTC calendar date of a date value.
  function dateOnly(value) {
    const isDate = value instanceof Date || Object.prototype.toString.call(value) === '[object Date]';
    const time = isDate ? value.getTime() : NaN;
    if (!Number.isFinite(time)) fail(MSG.badDate);
    const d = new Date(time);
    const year = d.getUTCFullYear();
    if (year < 0 || year > 9999) fail(MSG.badDate);
    return d.toISOString().slice(0, 10);
  }

  // A day number of the 1900 system (with its non-existent 29 February 1900) or the 1904 system.
  function serialDate(serial, date1904) {
    if (typeof serial !== 'number' || !Number.isFinite(serial)) fail(MSG.badDate);
    const day = Math.floor(serial);
    let time;
    if (date1904) time = Date.UTC(1904, 0, 1) + day * DAY_MS;
    else if (day === 60) return fail(MSG.badDate);
    else time = Date.UTC(1899, 11, day < 60 ? 31 : 30) + day * DAY_MS;
    const d = new Date(time);
    const year = d.getUTCFullYear();
    if (!Number.isFinite(time) || year < 1900 || year > 9999) fail(MSG.badDate);
    return d.toISOString().slice(0, 10);
  }

  function isDateFormat(format) {
    const SSF = globalThis.XLSX && globalThis.XLSX.SSF;
    if (!SSF) return false;
    let text = format;
    if (typeof text === 'number' && typeof SSF.get_table === 'function') text = SSF.get_table()[text];
    return typeof text === 'string' && SSF.is_date(text);
  }

  function checkedText(text) {
    if (text.length > limitsOf().maxCellCharacters || text.indexOf('\u0000') !== -1) fail(MSG.badCell);
    return text;
  }

  function cellText(cell, date1904) {
    if (!cell || typeof cell !== 'object' || cell.t === 'z') return '';
    if (cell.t === 'e') fail(MSG.errorValue);
    if (cell.v === undefined || cell.v === null) {
      if (cell.f !== undefined && cell.f !== null && cell.f !== '') fail(MSG.formula);
      return '';
    }
    const v = cell.v;
    if (cell.t === 'd') return dateOnly(typeof v === 'string' ? new Date(v) : v);
    if (cell.t === 'n' || typeof v === 'number') {
      if (cell.z !== undefined && isDateFormat(cell.z)) return serialDate(v, date1904);
      return plainNumber(v);
    }
    if (cell.t === 'b' || typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
    return checkedText(String(v));
  }

  function hasContent(cell) {
    if (!cell || typeof cell !== 'object' || cell.t === 'z') return false;
    if (cell.f !== undefined && cell.f !== null && cell.f !== '') return true;
    if (cell.v === undefined || cell.v === null) return false;
    return typeof cell.v !== 'string' || !isBlank(cell.v);
  }

  // ---- sheets -------------------------------------------------------------------------------

  function columnIndex(letters) {
    let n = 0;
    for (let i = 0; i < letters.length; i++) n = n * 26 + (letters.charCodeAt(i) - 64);
    return n - 1;
  }

  function decodeRange(ref) {
    const m = /^\$?([A-Z]{1,3})\$?(\d{1,7})(?::\$?([A-Z]{1,3})\$?(\d{1,7}))?$/.exec(ref);
    if (!m) return null;
    const s = { r: Number(m[2]) - 1, c: columnIndex(m[1]) };
    const e = m[3] ? { r: Number(m[4]) - 1, c: columnIndex(m[3]) } : { r: s.r, c: s.c };
    return { s, e };
  }

  // Dense sheets of the library keep their rows either in the sheet itself or under "!data".
  function denseRows(sheet) {
    if (Array.isArray(sheet['!data'])) return sheet['!data'];
    if (Array.isArray(sheet)) return sheet;
    return null;
  }

  function cellAt(sheet, rows, r, c) {
    if (rows) return rows[r] ? rows[r][c] : undefined;
    let name = '';
    for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) name = String.fromCharCode(65 + ((n - 1) % 26)) + name;
    return sheet[name + (r + 1)];
  }

  function sheetRange(sheet) {
    if (!sheet || typeof sheet !== 'object') fail(MSG.emptySheet);
    const ref = typeof sheet['!fullref'] === 'string' && sheet['!fullref'] ? sheet['!fullref'] : sheet['!ref'];
    if (typeof ref !== 'string' || ref === '') fail(MSG.emptySheet);
    const range = decodeRange(ref);
    if (!range) fail(MSG.badRange);
    return range;
  }

  function quoteField(text) {
    return /[\t\r\n"]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  }

  function lineBreaks(text) {
    const m = text.match(/\r\n|\r|\n/g);
    return m ? m.length : 0;
  }

  // The first and last row and column that hold a cell, as read: a workbook's own statement of its
  // size (its dimension) may be smaller than its rows, and rows outside it are rows all the same.
  function cellExtent(sheet, rows) {
    let firstRow = Infinity;
    let firstColumn = Infinity;
    let lastRow = -1;
    let lastColumn = -1;
    const note = (r, c) => {
      if (r < firstRow) firstRow = r;
      if (c < firstColumn) firstColumn = c;
      if (r > lastRow) lastRow = r;
      if (c > lastColumn) lastColumn = c;
    };
    if (rows) {
      for (let r = 0; r < rows.length; r++) {
        const row = rows[r];
        if (!row) continue;
        for (let c = 0; c < row.length; c++) if (row[c] && typeof row[c] === 'object') note(r, c);
      }
    } else {
      for (const key of Object.keys(sheet)) {
        const at = key[0] === '!' ? null : decodeRange(key);
        if (at && at.s.r === at.e.r && at.s.c === at.e.c && sheet[key] && typeof sheet[key] === 'object') note(at.s.r, at.s.c);
      }
    }
    return { firstRow, firstColumn, lastRow, lastColumn };
  }

  // A sheet as tab-separated text, plus the Excel row of every line of that text.
  function normalizeSheet(sheet, date1904) {
    const limits = limitsOf();
    const range = sheetRange(sheet);
    if (range.s.r < 0 || range.s.c < 0 || range.e.r < range.s.r || range.e.c < range.s.c) fail(MSG.badRange);
    const rows = denseRows(sheet);
    const cells = cellExtent(sheet, rows);
    const s = { r: Math.min(range.s.r, cells.firstRow), c: Math.min(range.s.c, cells.firstColumn) };
    const e = { r: Math.max(range.e.r, cells.lastRow), c: Math.max(range.e.c, cells.lastColumn) };
    if (e.r >= limits.maxSourceRows || (rows && rows.length > limits.maxSourceRows)) fail(MSG.tooManyRows);
    if (e.c >= limits.maxColumns) fail(MSG.tooManyColumns);
    if (rows) {
      for (const row of rows) if (row && row.length > limits.maxColumns) fail(MSG.tooManyColumns);
    }
    const records = [];
    const lineMap = [];
    let bytes = 0;
    const encoder = new TextEncoder();
    for (let r = s.r; r <= e.r; r++) {
      const texts = [];
      let filled = false;
      for (let c = s.c; c <= e.c; c++) {
        const text = cellText(cellAt(sheet, rows, r, c), date1904);
        if (!isBlank(text)) filled = true;
        texts.push(text);
      }
      if (!filled) continue;
      const record = texts.map(quoteField).join('\t');
      bytes += encoder.encode(record).length + 1;
      if (bytes > limits.maxTextBytes) fail(MSG.tooMuchText);
      records.push(record);
      for (let k = lineBreaks(record); k >= 0; k--) lineMap.push(r + 1);
    }
    return { text: records.join('\n'), lineMap };
  }

  // ---- format -------------------------------------------------------------------------------

  const WORKBOOK_TAG = /<(?:[A-Za-z_][\w.-]*:)?Workbook[\s>/]/;
  const LEADING_TAG = /^(?:<\?xml[\s?]|<(?:[A-Za-z_][\w.-]*:)?Workbook[\s>/]|<html[\s>]|<table[\s>]|<!DOCTYPE\s+html[\s>])/i;

  async function detectFormat(bytes, dependencies) {
    const wc = checks();
    if (bytes[0] === 0x50 && bytes[1] === 0x4B) {
      const zip = await wc.preflightZip(bytes, dependencies);
      return { format: 'xlsx', macros: zip.macrosIgnored };
    }
    if (wc.hasOleSignature(bytes)) {
      wc.preflightOLE(bytes);
      return { format: 'xls', macros: false };
    }
    let text = wc.decodeXmlBytes(bytes).replace(/^\uFEFF/, '').replace(/^\s+/, '');
    if (!LEADING_TAG.test(text)) fail(MSG.unknownFormat);
    text = text.replace(/^<!DOCTYPE\s+html[^>]*>/i, '');
    wc.checkXmlText(text);
    return { format: WORKBOOK_TAG.test(text) ? 'excel-xml' : 'excel-html', macros: false };
  }

  function readWorkbook(bytes, format) {
    const XLSX = globalThis.XLSX;
    if (!XLSX || typeof XLSX.read !== 'function') fail(MSG.damaged);
    try {
      return XLSX.read(bytes, {
        type: 'array',
        dense: true,
        // Day numbers stay numbers and are turned into dates here: the library's own date values
        // are local midnights, which east of Greenwich fall on the day before.
        cellDates: false,
        cellNF: true,
        cellFormula: true,
        cellHTML: false,
        bookVBA: false,
        bookDeps: false,
        // One row more than may be read, so a sheet longer than the limit is refused, not cut short.
        sheetRows: limitsOf().maxSourceRows + 1,
        UTC: true,
        WTF: true,
        // HTML cells carry the text the user saw; the library's guesses read "12,50" as 1250.
        raw: format === 'excel-html',
      });
    } catch (e) {
      const text = String(e && e.message ? e.message : e);
      fail(/password|encrypt/i.test(text) ? MSG.protectedFile : MSG.damaged);
    }
    return null;
  }

  // eslint-disable-next-line no-control-regex
  const CONTROL = /[\u0000-\u001F\u007F-\u009F]/;

  function sheetNamesOf(workbook) {
    const names = workbook && workbook.SheetNames;
    if (!Array.isArray(names) || names.length < 1 || names.length > limitsOf().maxSheets ||
        new Set(names).size !== names.length) fail(MSG.sheets);
    const sheets = workbook.Sheets;
    for (const name of names) {
      if (typeof name !== 'string' || name.length > 128 || CONTROL.test(name) || FORBIDDEN_NAMES.has(name) ||
          !sheets || !Object.prototype.hasOwnProperty.call(sheets, name)) fail(MSG.badSheetName);
    }
    return names;
  }

  function isFilled(sheet) {
    if (!sheet || typeof sheet !== 'object') return false;
    const rows = denseRows(sheet);
    if (rows) {
      for (const row of rows) if (row) for (const cell of row) if (hasContent(cell)) return true;
      return false;
    }
    for (const key of Object.keys(sheet)) if (key[0] !== '!' && hasContent(sheet[key])) return true;
    return false;
  }

  function emptyAnalysis(message) {
    const mapping = {};
    for (const key of globalThis.BankCSV.keys) mapping[key] = null;
    return {
      headers: [],
      rows: [],
      sourceRows: [],
      delimiter: '\t',
      suggestedMapping: mapping,
      headerPresent: false,
      headerSourceRow: null,
      issues: [MSG.chooseSheet + message],
      bankLabel: 'Excel-bankexport',
      profile: null,
    };
  }

  function analyseSheet(sheet, date1904, header) {
    const { text, lineMap } = normalizeSheet(sheet, date1904);
    let analysis;
    try {
      analysis = globalThis.BankCSV.analyze(text, header === undefined ? { delimiter: '\t' } : { delimiter: '\t', header });
    } catch (e) {
      if (e && e.message === CSV_TOO_MANY_ROWS) fail(MSG.tooManyRows);
      throw e;
    }
    if (analysis.rows.length > limitsOf().maxRows) fail(MSG.tooManyRows);
    const toRow = (line) => (Number.isInteger(line) && line >= 1 && line <= lineMap.length ? lineMap[line - 1] : line);
    const headerLine = analysis.headerSourceRow;
    const headerRow = headerLine === null ? null : toRow(headerLine);
    let issues = analysis.issues.slice();
    if (headerLine !== null && headerRow !== headerLine) {
      const from = `op regel ${headerLine} `;
      const to = `op Excel-rij ${headerRow} `;
      issues = issues.map((notice) => notice.split(from).join(to));
    }
    return Object.assign({}, analysis, {
      sourceRows: analysis.sourceRows.map(toRow),
      headerSourceRow: headerRow,
      issues,
    });
  }

  function givenText(value, max, message) {
    if (value === undefined || value === null) return undefined;
    if (typeof value !== 'string' || value.length > max) fail(message);
    return value;
  }

  async function analyze(bytes, options, dependencies) {
    const limits = limitsOf();
    if (!isBytes(bytes) || bytes.length === 0 || bytes.length > limits.maxBytes) fail(MSG.tooBig);
    const opts = options && typeof options === 'object' ? options : {};
    givenText(opts.fileName, 300, MSG.fileName);
    const chosen = givenText(opts.sheetName, 128, MSG.sheetName);
    const header = opts.header === true || opts.header === false ? opts.header : undefined;

    const { format, macros } = await detectFormat(bytes, dependencies);
    const workbook = readWorkbook(bytes, format);
    const names = sheetNamesOf(workbook);
    const date1904 = Boolean(workbook.Workbook && workbook.Workbook.WBProps && workbook.Workbook.WBProps.date1904);
    const filled = names.filter((name) => isFilled(workbook.Sheets[name]));
    if (filled.length === 0) fail(MSG.noFilledSheets);
    if (chosen && filled.indexOf(chosen) === -1) fail(MSG.missingSheet);
    const selectedSheet = chosen || filled[0];
    const requiresSelection = !chosen && filled.length > 1;

    let analysis;
    try {
      analysis = analyseSheet(workbook.Sheets[selectedSheet], date1904, header);
    } catch (e) {
      if (!requiresSelection) throw e;
      analysis = emptyAnalysis(e && e.message ? e.message : MSG.unreadable);
    }
    const issues = analysis.issues.slice();
    if (requiresSelection) issues.unshift(MSG.severalSheets);
    if (macros) issues.push(MSG.macros);
    return Object.assign(analysis, {
      issues,
      format,
      formatLabel: FORMAT_LABELS[format] || 'Excel-werkblad',
      standardized: false,
      workbook: { sheetNames: filled, selectedSheet, requiresSelection },
    });
  }

  // ---- the worker ---------------------------------------------------------------------------

  // Nothing read from a workbook may reach the network or load code: the requests, sockets,
  // event streams, nested workers and script loading go, and so do the ways text becomes code
  // (eval, the function constructors, timers given text), the only door to a dynamic import().
  function shutOut(scope) {
    const refuse = function () { throw new Error(MSG.network); };
    const lock = (target, name, value) => {
      try {
        Object.defineProperty(target, name, { value, writable: false, configurable: false });
      } catch (e) {
        target[name] = value;
      }
    };
    for (const name of ['XMLHttpRequest', 'WebSocket', 'EventSource', 'Worker', 'SharedWorker', 'importScripts',
      'WebTransport', 'eval']) lock(scope, name, refuse);
    lock(scope, 'fetch', function () { return Promise.reject(new Error(MSG.network)); });
    const FunctionCtor = refuse;
    FunctionCtor.prototype = Function.prototype;
    const constructors = [
      Function.prototype,
      Object.getPrototypeOf(async function () {}),
      Object.getPrototypeOf(function* () {}),
      Object.getPrototypeOf(async function* () {}),
    ];
    for (const proto of constructors) lock(proto, 'constructor', FunctionCtor);
    lock(scope, 'Function', FunctionCtor);
    for (const name of ['setTimeout', 'setInterval']) {
      const original = scope[name];
      if (typeof original !== 'function') continue;
      lock(scope, name, function (handler, ...rest) {
        if (typeof handler !== 'function') throw new Error(MSG.network);
        return original.call(scope, handler, ...rest);
      });
    }
  }

  function start(scope) {
    scope.importScripts('vendor/xlsx.full.min', 'bank-csv-worker');
    shutOut(scope);
    scope.onmessage = (event) => {
      const message = event.data && typeof event.data === 'object' ? event.data : {};
      const id = message.id;
      Promise.resolve()
        .then(() => analyze(message.bytes, message.options))
        .then((result) => scope.postMessage({ id, ok: true, result }),
          (e) => scope.postMessage({ id, ok: false, error: e && typeof e.message === 'string' && e.message ? e.message : MSG.unreadable }));
    };
  }

  const BankExcelWorker = {
    analyze,
    preflightZip: (bytes, dependencies) => checks().preflightZip(bytes, dependencies),
    preflightOLE: (bytes) => checks().preflightOLE(bytes),
    normalizeSheet,
    plainNumber,
    dateOnly,
    serialDate,
    get limits() { return limitsOf(); },
    start,
  };
  globalThis.BankExcelWorker = Object.freeze(BankExcelWorker);

  const inWorker = typeof WorkerGlobalScope === 'function' && typeof self === 'object' && self instanceof WorkerGlobalScope;
  if (inWorker) start(self);
})();
