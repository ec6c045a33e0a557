'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/bank-excel-engine.js');
const { BankExcel } = globalThis;

const enc = (text) => new TextEncoder().encode(text);

test('isWorkbook', () => {
  const pk = (inner) => Uint8Array.from([0x50, 0x4B, 3, 4, ...enc(inner)]);
  const utf16le = (text) => new Uint8Array(Buffer.from(text, 'utf16le'));
  const rows = [
    ['a name ending in .xlsx', enc('Datum;Bedrag'), 'afschrift.XLSX', true],
    ['.xlsm in options', enc('x'), { fileName: 'a.xlsm' }, true],
    ['.xlsb', enc('x'), 'a.xlsb', true],
    ['.xls', enc('x'), 'a.xls', true],
    ['a CSV name', enc('Datum;Bedrag'), 'a.csv', false],
    ['the compound-file signature', Uint8Array.from([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0]), '', true],
    ['a ZIP holding xl/workbook.xml', pk('....xl/workbook.xml....'), 'x.zip', true],
    ['a ZIP holding xl/workbook.bin', pk('xl/workbook.bin'), undefined, true],
    ['a ZIP without a workbook part', pk('word/document.xml'), 'x.zip', false],
    ['SpreadsheetML', enc('<?xml version="1.0"?>\n<ss:Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">'), '', true],
    ['SpreadsheetML in UTF-16', utf16le('<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet">'), '', true],
    ['HTML saved as Excel', enc('<HTML xmlns:x="urn:schemas-microsoft-com:office:excel"><body>'), '', true],
    ['a table naming Excel.Sheet', enc('<table data-progid="Excel.Sheet"><tr>'), '', true],
    ['a plain HTML page', enc('<html><body><table><tr><td>1</td></tr></table>'), '', false],
    ['not a byte array', 'Workbook', 'a.xlsx', false],
    ['more than 12 MiB', new Uint8Array(12582913), 'a.xlsx', false],
  ];
  for (const [label, bytes, options, expected] of rows) assert.equal(BankExcel.isWorkbook(bytes, options), expected, label);
});

// A worker double that records what the page does with it.
function fakeWorkers(behaviour) {
  const made = [];
  class FakeWorker {
    constructor(url, options) {
      if (behaviour.failStart) throw new Error('no');
      this.url = url;
      this.options = options;
      this.terminated = false;
      this.sent = [];
      made.push(this);
    }
    postMessage(message, transfer) {
      if (behaviour.failSend) throw new Error('clone');
      this.sent.push({ message, transfer });
      if (behaviour.onSend) behaviour.onSend(this, message);
    }
    terminate() { this.terminated = true; }
    answer(data) { this.onmessage({ data }); }
  }
  return { made, reader: BankExcel.using({ Worker: FakeWorker }) };
}

async function refuses(promise, sentence, label) {
  await assert.rejects(promise, (e) => { assert.equal(e.message, sentence, label); return true; });
}

const RESULT = { headers: ['Datum'], rows: [['2024-01-01']] };

test('analyze refuses before a worker starts', async (t) => {
  const { made, reader } = fakeWorkers({});
  const bytes = enc('x');
  const cases = [
    ['no bytes', new Uint8Array(0), {}, 'Kies een Excel-bestand van maximaal 12 MB.'],
    ['12 MiB and one byte', new Uint8Array(12582913), {}, 'Kies een Excel-bestand van maximaal 12 MB.'],
    ['options that are a list', bytes, [], 'De Excel-importinstellingen zijn ongeldig.'],
    ['options that are a text', bytes, 'a.xlsx', 'De Excel-importinstellingen zijn ongeldig.'],
    ['a file name of 301 characters', bytes, { fileName: 'x'.repeat(301) }, 'De Excel-bestandsnaam is ongeldig.'],
    ['a file name that is no text', bytes, { fileName: 1 }, 'De Excel-bestandsnaam is ongeldig.'],
    ['a sheet name of 129 characters', bytes, { sheetName: 'x'.repeat(129) }, 'Kies een geldig werkblad.'],
  ];
  for (const [label, b, options, sentence] of cases) {
    await t.test(label, () => refuses(reader.analyze(b, options), sentence, label));
  }
  assert.equal(made.length, 0, 'no worker was created');
  await t.test('without worker support', () =>
    refuses(BankExcel.using({ Worker: undefined }).analyze(bytes, {}), 'De Excel-lezer is hier niet beschikbaar. Open de Windows-app of kies een CSV-export.'));
  await t.test('a worker that cannot start', () =>
    refuses(fakeWorkers({ failStart: true }).reader.analyze(bytes, {}), 'De lokale Excel-lezer kon niet starten. Controleer de app-installatie of kies CSV.'));
});

test('analyze runs one worker per analysis', async (t) => {
  await t.test('the message, the copied bytes and the answer matched by id', async () => {
    const { made, reader } = fakeWorkers({});
    const bytes = Uint8Array.from([1, 2, 3]);
    const pending = reader.analyze(bytes, { fileName: 'a.xlsx', sheetName: 'Totalen', header: true, extra: 1 });
    const w = made[0];
    assert.equal(w.url, 'bank-excel-worker');
    assert.deepEqual(w.options, { name: 'Tessaryn Excel-import' });
    const { message, transfer } = w.sent[0];
    assert.match(message.id, /^excel-[0-9a-z]+-[0-9a-z]+$/);
    assert.deepEqual(message.options, { fileName: 'a.xlsx', sheetName: 'Totalen', header: true });
    assert.deepEqual([...message.bytes], [1, 2, 3]);
    assert.notEqual(message.bytes.buffer, bytes.buffer, 'a copy is sent');
    assert.deepEqual(transfer, [message.bytes.buffer], 'the copy\'s buffer is transferred');
    w.answer({ id: 'excel-other', ok: true, result: { headers: [], rows: [] } });
    assert.equal(w.terminated, false, 'an answer with another id is ignored');
    w.answer({ id: message.id, ok: true, result: RESULT });
    assert.deepEqual(await pending, RESULT);
    assert.equal(w.terminated, true);
    assert.deepEqual([...bytes], [1, 2, 3], 'the caller keeps its bytes');
    const again = reader.analyze(bytes, {});
    assert.equal(made.length, 2, 'a new analysis gets a new worker');
    assert.deepEqual(made[1].sent[0].message.options, { fileName: '' });
    made[1].answer({ id: made[1].sent[0].message.id, ok: true, result: RESULT });
    await again;
  });

  const outcomes = [
    ['a refusal passes its sentence on', (w, id) => w.answer({ id, ok: false, error: 'Kies een geldig werkblad.' }), 'Kies een geldig werkblad.'],
    ['a result without rows', (w, id) => w.answer({ id, ok: true, result: { headers: [] } }), 'Dit Excel-bestand kon niet worden gelezen.'],
    ['a refusal without a sentence', (w, id) => w.answer({ id, ok: false }), 'Dit Excel-bestand kon niet worden gelezen.'],
    ['a worker error', (w) => w.onerror({ preventDefault() {} }),
      'De lokale Excel-lezer is gestopt. Het bestand is mogelijk beschadigd of te groot. Kies een nieuwe bankexport.'],
    ['an answer that cannot be received', (w) => w.onmessageerror({}),
      'De Excel-gegevens konden niet veilig naar het importvoorbeeld worden overgebracht.'],
  ];
  for (const [label, act, sentence] of outcomes) {
    await t.test(label, async () => {
      const { made, reader } = fakeWorkers({});
      const pending = reader.analyze(enc('x'), {});
      act(made[0], made[0].sent[0].message.id);
      await refuses(pending, sentence, label);
      assert.equal(made[0].terminated, true);
    });
  }
  await t.test('a failed send', async () => {
    const { made, reader } = fakeWorkers({ failSend: true });
    await refuses(reader.analyze(enc('x'), {}), 'Het Excel-bestand kon niet naar de lokale lezer worden overgebracht.');
    assert.equal(made[0].terminated, true);
  });
});

test('a worker that never answers is ended at 15 seconds', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { made, reader } = fakeWorkers({});
  const pending = reader.analyze(enc('x'), {});
  let settled = false;
  pending.catch(() => {}).finally(() => { settled = true; });
  t.mock.timers.tick(14999);
  await Promise.resolve();
  assert.equal(settled, false);
  assert.equal(made[0].terminated, false);
  t.mock.timers.tick(1);
  await refuses(pending, 'Het Excel-bestand kost te veel tijd om veilig te lezen. Kies een kleinere export of CSV.');
  assert.equal(made[0].terminated, true);
  // A late answer changes nothing: the first outcome won.
  made[0].answer({ id: made[0].sent[0].message.id, ok: true, result: RESULT });
});
