'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const zlib = require('node:zlib');
const { load, SRC } = require('./load.js');

const XLSX_FILE = path.join(__dirname, '..', '..', 'node_modules', 'xlsx', 'dist', 'xlsx.full.min.js');
// The worker gets the library and the delimited reader the way its start loads them.
vm.runInThisContext(fs.readFileSync(XLSX_FILE, 'utf8'), { filename: XLSX_FILE });
load('engines/bank-csv-engine.js', 'workers/workbook-checks.js', 'workers/bank-excel-worker.js');
const { XLSX, BankExcelWorker: W } = globalThis;

function book(sheets, props) {
  const wb = XLSX.utils.book_new();
  for (const [name, aoa] of sheets) XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(aoa), name);
  if (props) wb.Workbook = { WBProps: props };
  return wb;
}
const write = (wb, bookType) => new Uint8Array(XLSX.write(wb, { type: 'array', bookType }));
const FORMATS = [['xlsx', 'xlsx', 'Excel (.xlsx)'], ['biff8', 'xls', 'Excel (.xls)'], ['xlml', 'excel-xml', 'Excel-werkblad'], ['html', 'excel-html', 'Excel-werkblad']];

// A bank export with a logo line and a title above the header on Excel row 5.
const STATEMENT = [
  ['Mijn Bank'], [], ['Rekeningoverzicht januari'], [],
  ['Datum', 'Bedrag', 'Omschrijving'],
  [{ t: 'n', v: 45292, z: 'yyyy-mm-dd' }, -12.5, 'Albert Heijn'],
  [],
  [{ t: 'n', v: 45293, z: 'dd-mm-yyyy' }, 1000, 'Salaris\njanuari'],
];

async function refuses(fn, sentence, label) {
  await assert.rejects(fn, (e) => { assert.equal(e.message, sentence, label); return true; });
}

test('every spreadsheet format ends up as the same analysis in Excel rows', async (t) => {
  for (const [bookType, format, label] of FORMATS) {
    await t.test(format, async () => {
      const bytes = write(book([['Transacties', STATEMENT]]), bookType);
      const r = await W.analyze(bytes, { fileName: 'export' });
      assert.equal(r.format, format);
      assert.equal(r.formatLabel, label);
      assert.equal(r.standardized, false);
      assert.deepEqual(r.headers, ['Datum', 'Bedrag', 'Omschrijving']);
      assert.equal(r.headerSourceRow, 5);
      assert.deepEqual(r.sourceRows, [6, 8], 'blank Excel row 7 is skipped but rows keep their numbers');
      assert.deepEqual(r.rows.map((row) => row[0]), ['2024-01-01', format === 'excel-html' ? '02-01-2024' : '2024-01-02']);
      assert.equal(r.rows[1][2], 'Salaris\njanuari');
      assert.ok(r.issues.includes('De kolomnamen zijn op Excel-rij 5 herkend. De titelregels erboven worden niet als transacties ingelezen.'), r.issues.join(' | '));
      assert.equal(r.delimiter, '\t');
      assert.equal(r.workbook.selectedSheet, format === 'excel-html' ? r.workbook.sheetNames[0] : 'Transacties');
      assert.equal(r.workbook.requiresSelection, false);
      const mapped = globalThis.BankCSV.mapRows(r, r.suggestedMapping, { euroConfirmed: true, account: 'NL01TEST0123456789' });
      assert.deepEqual(mapped.transactions.map((x) => [x.date, x.amount, x.sourceRow]), [['2024-01-01', -1250, 6], ['2024-01-02', 100000, 8]]);
    });
  }
  await t.test('an HTML table keeps Dutch amounts and dates as the user saw them', async () => {
    const html = '<html xmlns:x="urn:schemas-microsoft-com:office:excel"><body><table>' +
      '<tr><td>Datum</td><td>Bedrag</td><td>Omschrijving</td></tr><tr><td>01-02-2024</td><td>12,50</td><td>Bakker</td></tr></table></body></html>';
    const r = await W.analyze(new TextEncoder().encode(html), {});
    assert.deepEqual(r.rows, [['01-02-2024', '12,50', 'Bakker']]);
  });
});

test('sheet choice', async (t) => {
  const wb = book([['Leeg', [[null, '  ']]], ['Transacties', STATEMENT], ['Totalen', [['Totaal', 'Bedrag'], ['Januari', 987.5]]]]);
  const bytes = write(wb, 'xlsx');
  await t.test('two filled sheets need a choice; the first is shown meanwhile', async () => {
    const r = await W.analyze(bytes, {});
    assert.deepEqual(r.workbook, { sheetNames: ['Transacties', 'Totalen'], selectedSheet: 'Transacties', requiresSelection: true });
    assert.equal(r.issues[0], 'Dit bestand bevat meerdere ingevulde werkbladen. Kies zelf welk werkblad je wilt inladen.');
    assert.equal(r.rows.length, 2);
  });
  await t.test('choosing Totalen reads that sheet without a further choice', async () => {
    const r = await W.analyze(bytes, { sheetName: 'Totalen' });
    assert.deepEqual(r.workbook, { sheetNames: ['Transacties', 'Totalen'], selectedSheet: 'Totalen', requiresSelection: false });
    assert.deepEqual(r.rows, [['Januari', '987.5']]);
  });
  await t.test('an empty or unknown sheet cannot be chosen', async () => {
    await refuses(() => W.analyze(bytes, { sheetName: 'Leeg' }), 'Het gekozen werkblad bestaat niet of is leeg.');
    await refuses(() => W.analyze(bytes, { sheetName: 'Nergens' }), 'Het gekozen werkblad bestaat niet of is leeg.');
  });
  await t.test('a failing first sheet becomes an empty analysis while a choice is open', async () => {
    const two = write(book([['Fout', [['Datum', 'Bedrag'], [{ t: 'e', v: 7 }, 1]]], ['Goed', [['Datum', 'Bedrag'], ['2024-01-01', 1]]]]), 'xlsx');
    const r = await W.analyze(two, {});
    assert.deepEqual(r.headers, []);
    assert.deepEqual(r.rows, []);
    assert.equal(r.bankLabel, 'Excel-bankexport');
    assert.deepEqual(r.issues, ['Dit bestand bevat meerdere ingevulde werkbladen. Kies zelf welk werkblad je wilt inladen.',
      'Kies een werkblad om de banktransacties te bekijken. Dit werkblad bevat een Excel-foutwaarde. Corrigeer deze of exporteer de bankgegevens opnieuw.']);
    await refuses(() => W.analyze(two, { sheetName: 'Fout' }), 'Dit werkblad bevat een Excel-foutwaarde. Corrigeer deze of exporteer de bankgegevens opnieuw.');
  });
  await t.test('no filled sheet at all', async () => {
    await refuses(() => W.analyze(write(book([['A', [[null]]]]), 'xlsx'), {}), 'Dit Excel-bestand bevat geen ingevulde werkbladen.');
  });
});

test('dates and numbers', async (t) => {
  await t.test('a date-formatted day number in the 1900 and the 1904 system', async () => {
    for (const [props, serial] of [[undefined, 45292], [{ date1904: true }, 43830]]) {
      const wb = book([['B', [['Datum', 'Bedrag'], [{ t: 'n', v: serial, z: 'd-m-yyyy' }, 1]]]], props);
      for (const bookType of ['xlsx', 'biff8']) {
        const r = await W.analyze(write(wb, bookType), {});
        assert.equal(r.rows[0][0], '2024-01-01', `${bookType} ${props ? '1904' : '1900'}`);
      }
    }
  });
  await t.test('serialDate', () => {
    const rows = [[1, false, '1900-01-01'], [59, false, '1900-02-28'], [61, false, '1900-03-01'], [45292.99, false, '2024-01-01'],
      [0, true, '1904-01-01'], [2958465, false, '9999-12-31']];
    for (const [serial, d1904, expected] of rows) assert.equal(W.serialDate(serial, d1904), expected, String(serial));
    for (const [serial, d1904] of [[60, false], [0, false], [-1, false], [2958466, false], [NaN, false], [-1463, true]]) {
      assert.throws(() => W.serialDate(serial, d1904), { message: 'Een Excel-datum is ongeldig.' }, String(serial));
    }
  });
  await t.test('dateOnly takes the UTC date', () => {
    assert.equal(W.dateOnly(new Date(Date.UTC(2024, 0, 1, 23, 30))), '2024-01-01');
    assert.throws(() => W.dateOnly(new Date(NaN)), { message: 'Een Excel-datum is ongeldig.' });
  });
  await t.test('plainNumber', () => {
    const rows = [[1.5e-7, '0.00000015'], [1234567890, '1234567890'], [-0.5, '-0.5'], [9007199254740991, '9007199254740991'],
      [-1.25e-10, '-0.000000000125'], [0.1, '0.1']];
    for (const [value, expected] of rows) assert.equal(W.plainNumber(value), expected, String(value));
    for (const value of [123456789012345678, 9007199254740992, Infinity, NaN]) {
      assert.throws(() => W.plainNumber(value), { message: 'Een Excel-getal is te groot of onnauwkeurig. Exporteer lange rekening- of transactienummers als tekst.' }, String(value));
    }
  });
  await t.test('an 18-digit transaction number stored as a number is refused', async () => {
    const wb = book([['B', [['Datum', 'Bedrag', 'Transactie ID'], ['2024-01-01', 1, 123456789012345678]]]]);
    await refuses(() => W.analyze(write(wb, 'xlsx'), {}), 'Een Excel-getal is te groot of onnauwkeurig. Exporteer lange rekening- of transactienummers als tekst.');
  });
});

test('normalizeSheet', async (t) => {
  const sheet = (ref, rows) => Object.assign(rows, { '!ref': ref });
  await t.test('quotes tabs, quotes and line breaks; maps every line to its Excel row', () => {
    const s = sheet('A2:B4', [undefined, [{ t: 's', v: 'a\tb' }, { t: 's', v: 'zeg "hoi"' }], [], [{ t: 'b', v: true }, { t: 's', v: 'x\r\ny\nz' }]]);
    const out = W.normalizeSheet(s, false);
    assert.equal(out.text, '"a\tb"\t"zeg ""hoi"""\nTRUE\t"x\r\ny\nz"');
    assert.deepEqual(out.lineMap, [2, 4, 4, 4]);
  });
  const M = {
    rows: 'Dit werkblad bevat meer dan 10.000 transacties. Kies een kleinere export.',
    cols: 'Dit werkblad bevat meer dan 100 kolommen. Kies alleen de banktransacties.',
    range: 'Dit werkblad heeft een ongeldig celbereik.',
  };
  const cases = [
    ['no range', sheet(undefined, []), 'Dit werkblad bevat geen gegevens.'],
    ['an undecodable range', sheet('A1:??', []), M.range],
    ['an inverted range', sheet('B2:A1', []), M.range],
    ['a last row beyond 10,002', sheet('A1:A10003', []), M.rows],
    ['a full range beyond 10,002 behind a cut reference', Object.assign([], { '!ref': 'A1:A10', '!fullref': 'A1:A20000' }), M.rows],
    ['a last column beyond 100', sheet('A1:CW1', []), M.cols],
    ['a stored row longer than 100 cells', sheet('A1:B1', [new Array(101).fill({ t: 's', v: 'x' })]), M.cols],
    ['a formula without a value', sheet('A1', [[{ t: 'n', f: 'SUM(B1:B2)' }]]), 'Dit werkblad bevat een formule zonder berekende waarde. Exporteer de bankgegevens als waarden of CSV.'],
    ['an error value', sheet('A1', [[{ t: 'e', v: 42 }]]), 'Dit werkblad bevat een Excel-foutwaarde. Corrigeer deze of exporteer de bankgegevens opnieuw.'],
    ['a NUL in a cell', sheet('A1', [[{ t: 's', v: 'a\u0000b' }]]), 'Een Excel-cel bevat te veel tekst of ongeldige tekens.'],
    ['a cell of 10,001 characters', sheet('A1', [[{ t: 's', v: 'x'.repeat(10001) }]]), 'Een Excel-cel bevat te veel tekst of ongeldige tekens.'],
    ['more than 5 MB of text', sheet('A1:A600', Array.from({ length: 600 }, () => [{ t: 's', v: 'é'.repeat(5000) }])),
      'De leesbare Excel-inhoud is groter dan 5 MB. Kies een kleinere bankexport.'],
  ];
  for (const [label, s, sentence] of cases) {
    await t.test(label, () => assert.throws(() => W.normalizeSheet(s, false), (e) => { assert.equal(e.message, sentence, label); return true; }));
  }
});

test('analyze refuses what is not a usable workbook', async (t) => {
  const csv = new TextEncoder().encode('Datum;Bedrag\n2024-01-01;5\n');
  const cases = [
    ['a CSV named statement.xlsx', csv, { fileName: 'statement.xlsx' }, 'Dit bestand is geen herkenbaar XLS- of XLSX-werkboek.'],
    ['no bytes', new Uint8Array(0), {}, 'Kies een Excel-bestand van maximaal 12 MB.'],
    ['more than 12 MiB', new Uint8Array(12582913), {}, 'Kies een Excel-bestand van maximaal 12 MB.'],
    ['a file name of 301 characters', csv, { fileName: 'x'.repeat(301) }, 'De Excel-bestandsnaam is ongeldig.'],
    ['a sheet name that is no text', csv, { sheetName: 5 }, 'Kies een geldig werkblad.'],
    ['an HTML table with an entity declaration', new TextEncoder().encode('<!DOCTYPE html><table><!ENTITY x "y"><tr><td>a</td></tr></table>'), {},
      'Dit Excel-bestand bevat externe XML-definities. Exporteer een nieuw Excel- of CSV-bestand zonder deze definities.'],
    ['SpreadsheetML with a DOCTYPE', new TextEncoder().encode('<?xml version="1.0"?><!DOCTYPE x SYSTEM "http://x/"><Workbook/>'), {},
      'Dit Excel-bestand bevat externe XML-definities. Exporteer een nieuw Excel- of CSV-bestand zonder deze definities.'],
    ['an archive without workbook part', Uint8Array.from([0x50, 0x4B, 5, 6, ...new Array(18).fill(0)]), {}, 'Dit Excel-archief heeft te veel of ongeldige onderdelen.'],
  ];
  for (const [label, bytes, options, sentence] of cases) {
    await t.test(label, () => refuses(() => W.analyze(bytes, options), sentence, label));
  }
});

// ---- the worker's start in a scope of its own -------------------------------------------------

function workerScope() {
  const posted = [];
  const scope = vm.createContext({ TextDecoder, TextEncoder, DecompressionStream, ReadableStream, console, setTimeout, clearTimeout });
  scope.self = scope;
  scope.postMessage = (message) => posted.push(JSON.parse(JSON.stringify(message)));
  scope.fetch = () => Promise.resolve('network!');
  scope.XMLHttpRequest = function () {};
  scope.WebSocket = function () {};
  scope.EventSource = function () {};
  scope.Worker = function () {};
  const loads = [];
  scope.importScripts = (...urls) => {
    for (const url of urls) {
      loads.push(url);
      const files = { 'vendor/xlsx.full.min': [XLSX_FILE], 'bank-csv-worker': [path.join(SRC, 'engines', 'bank-csv-engine.js'), path.join(SRC, 'engines', 'bank-file-engine.js'), path.join(SRC, 'workers', 'bank-csv-worker.js')] }[url];
      for (const file of files) vm.runInContext(fs.readFileSync(file, 'utf8'), scope, { filename: file });
    }
  };
  for (const file of ['workbook-checks.js', 'bank-excel-worker.js']) {
    vm.runInContext(fs.readFileSync(path.join(SRC, 'workers', file), 'utf8'), scope);
  }
  scope.BankExcelWorker.start(scope);
  return { scope, posted, loads };
}

test('the worker loads its libraries, shuts out the network and answers by id', async (t) => {
  const { scope, posted, loads } = workerScope();
  await t.test('loads the spreadsheet library and the delimited reader', () => {
    assert.deepEqual(loads, ['vendor/xlsx.full.min', 'bank-csv-worker']);
  });
  await t.test('network, nested workers, script loading and text-to-code all fail', async () => {
    const sentence = 'Netwerkverkeer is niet toegestaan bij Excel-import.';
    const outcome = vm.runInContext(`(() => {
      const out = {};
      const tries = {
        XMLHttpRequest: () => new XMLHttpRequest(), WebSocket: () => new WebSocket('wss://x'),
        EventSource: () => new EventSource('https://x'), Worker: () => new Worker('x'), importScripts: () => importScripts('x'),
        eval: () => eval('1'), Function: () => new Function('return 1'), ctor: () => (function () {}).constructor('return 1'),
        asyncCtor: () => (async function () {}).constructor('return 1'), timer: () => setTimeout('1', 0),
      };
      for (const k of Object.keys(tries)) { try { tries[k](); out[k] = 'ran'; } catch (e) { out[k] = e.message; } }
      out.overwrite = (() => { try { self.fetch = () => 'again'; } catch (e) { /* frozen */ } return self.fetch === undefined ? 'gone' : 'kept'; })();
      out.functions = typeof (() => 1) === 'function' && (() => 1) instanceof Function;
      return out;
    })()`, scope);
    for (const k of ['XMLHttpRequest', 'WebSocket', 'EventSource', 'Worker', 'importScripts', 'eval', 'Function', 'ctor', 'asyncCtor', 'timer']) {
      assert.equal(outcome[k], sentence, k);
    }
    assert.equal(outcome.functions, true, 'ordinary functions still work');
    await assert.rejects(() => scope.fetch('https://example.org'), { message: sentence });
  });
  await t.test('an analysis and a refusal, each with its id', async () => {
    const bytes = write(book([['Transacties', STATEMENT]]), 'xlsx');
    scope.onmessage({ data: { id: 'excel-a', bytes, options: { fileName: 'a.xlsx' } } });
    scope.onmessage({ data: { id: 'excel-b', bytes: new Uint8Array(3), options: {} } });
    for (let i = 0; i < 100 && posted.length < 2; i++) await new Promise((r) => setTimeout(r, 10));
    const byId = Object.fromEntries(posted.map((m) => [m.id, m]));
    assert.equal(byId['excel-a'].ok, true);
    assert.equal(byId['excel-a'].result.headerSourceRow, 5);
    assert.deepEqual(byId['excel-b'], { id: 'excel-b', ok: false, error: 'Dit bestand is geen herkenbaar XLS- of XLSX-werkboek.' });
  });
});

// A stored (uncompressed) archive with one part's text replaced by text of the same length, its
// CRC-32 written anew in the part's local header and its directory entry.
function rewritePart(bytes, partName, from, to) {
  const out = Buffer.from(bytes);
  const name = Buffer.from(partName);
  const LOCAL = Buffer.from([0x50, 0x4b, 0x03, 0x04]);
  const CENTRAL = Buffer.from([0x50, 0x4b, 0x01, 0x02]);
  for (let at = out.indexOf(LOCAL); at !== -1; at = out.indexOf(LOCAL, at + 4)) {
    const nameLength = out.readUInt16LE(at + 26);
    if (!out.subarray(at + 30, at + 30 + nameLength).equals(name)) continue;
    const start = at + 30 + nameLength + out.readUInt16LE(at + 28);
    const size = out.readUInt32LE(at + 18);
    const text = out.subarray(start, start + size).toString('latin1');
    assert.ok(text.includes(from), `${partName} holds ${from}`);
    Buffer.from(text.replace(from, to), 'latin1').copy(out, start);
    const crc = zlib.crc32(out.subarray(start, start + size));
    out.writeUInt32LE(crc, at + 14);
    for (let d = out.indexOf(CENTRAL, start); d !== -1; d = out.indexOf(CENTRAL, d + 4)) {
      if (out.subarray(d + 46, d + 46 + out.readUInt16LE(d + 28)).equals(name)) out.writeUInt32LE(crc, d + 16);
    }
    return new Uint8Array(out);
  }
  throw new Error(`no part ${partName}`);
}

test('a sheet whose stated size is smaller than its rows gives every row', async (t) => {
  const rows = [['Datum', 'Bedrag', 'Omschrijving']];
  for (let i = 0; i < 50; i++) rows.push([`2024-01-${String(1 + (i % 28)).padStart(2, '0')}`, -(i + 1), `Winkel ${i}`]);
  const honest = new Uint8Array(XLSX.write(book([['Transacties', rows]]), { type: 'array', bookType: 'xlsx', compression: false }));
  const lying = rewritePart(honest, 'xl/worksheets/sheet1.xml', '<dimension ref="A1:C51"/>', '<dimension ref="A1:C11"/>');
  for (const [name, bytes] of [['the sheet as written', honest], ['a sheet stating A1:C11', lying]]) {
    await t.test(name, async () => {
      const r = await W.analyze(bytes, { fileName: 'export.xlsx' });
      assert.equal(r.rows.length, 50);
      assert.deepEqual([r.sourceRows[0], r.sourceRows[49]], [2, 51]);
      const mapped = globalThis.BankCSV.mapRows(r, r.suggestedMapping, { account: 'NL01TEST0123456789' });
      assert.deepEqual([mapped.errors, mapped.transactions.length, mapped.transactions[49].amount], [[], 50, -5000]);
    });
  }
  await t.test('cells outside a stated size count against the limits', () => {
    const wide = Object.assign([[{ t: 's', v: 'Datum' }, ...new Array(120)], ...Array.from({ length: 3 }, () => [])], { '!ref': 'A1:C2' });
    wide[0][110] = { t: 's', v: 'ver weg' };
    assert.throws(() => W.normalizeSheet(wide, false), { message: 'Dit werkblad bevat meer dan 100 kolommen. Kies alleen de banktransacties.' });
    const long = Object.assign([[{ t: 's', v: 'Datum' }]], { '!ref': 'A1:A1' });
    long[10002] = [{ t: 's', v: 'x' }];
    assert.throws(() => W.normalizeSheet(long, false), { message: 'Dit werkblad bevat meer dan 10.000 transacties. Kies een kleinere export.' });
  });
});
