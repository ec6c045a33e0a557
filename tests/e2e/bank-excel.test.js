'use strict';
// The spreadsheet reader in the real web view: its worker, the library it loads and the gzip layer
// that stands in for raw-deflate streams in this Chromium.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { launchApp } = require('./harness.js');

const STATEMENT = [
  ['Mijn Bank'], [], ['Rekeningoverzicht'], [],
  ['Datum', 'Bedrag', 'Omschrijving'],
  [{ t: 'n', v: 45292, z: 'yyyy-mm-dd' }, -12.5, 'Albert Heijn'],
  [{ t: 'n', v: 45293, z: 'dd-mm-yyyy' }, 1000, 'Salaris'],
];

// The library stores ZIP parts unless asked to compress them; only deflated parts go through the gzip layer.
function workbook(bookType, compression) {
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(STATEMENT), 'Transacties');
  return Buffer.from(XLSX.write(wb, { type: 'array', bookType, compression: Boolean(compression) }));
}

// Rewrites one field of the first part in both its local header and its directory entry.
function bendFirstPart(bytes, localAt, centralAt, value) {
  const out = Buffer.from(bytes);
  const dirStart = out.readUInt32LE(out.length - 6);
  out.writeUInt32LE(value >>> 0, localAt);
  out.writeUInt32LE(value >>> 0, dirStart + centralAt);
  return out;
}

// Puts bytes in front of an archive and moves its offsets along, so only the prefix is wrong.
function prefixed(bytes, prefix) {
  const out = Buffer.concat([prefix, bytes]);
  const endAt = out.length - 22;
  const count = out.readUInt16LE(endAt + 10);
  const dirStart = out.readUInt32LE(endAt + 16) + prefix.length;
  out.writeUInt32LE(dirStart, endAt + 16);
  for (let i = 0, at = dirStart; i < count; i++) {
    out.writeUInt32LE(out.readUInt32LE(at + 42) + prefix.length, at + 42);
    at += 46 + out.readUInt16LE(at + 28) + out.readUInt16LE(at + 30) + out.readUInt16LE(at + 32);
  }
  return out;
}

async function analyzeInPage(page, bytes, options) {
  return page.evaluate((list, opts) => window.BankExcel.analyze(Uint8Array.from(list), opts)
    .then((r) => ({ ok: true, r }), (e) => ({ ok: false, error: e.message })), [...bytes], options || {});
}

test('spreadsheet statements in the web view', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;

  await t.test('every format reads to the same rows, numbered by Excel rows', async () => {
    const isWorkbook = (bytes, options) =>
      page.evaluate((list, opts) => window.BankExcel.isWorkbook(Uint8Array.from(list), opts), [...bytes], options);
    for (const [bookType, format] of [['xlsx', 'xlsx'], ['biff8', 'xls'], ['xlml', 'excel-xml'], ['html', 'excel-html']]) {
      const bytes = workbook(bookType);
      // The library's HTML names neither Excel's namespace nor Excel.Sheet: only a workbook name makes it one.
      assert.equal(await isWorkbook(bytes, ''), format !== 'excel-html', `${format} by its bytes`);
      assert.equal(await isWorkbook(bytes, { fileName: 'export.XLS' }), true, `${format} by its name`);
      const out = await analyzeInPage(page, bytes, { fileName: `export.${bookType}` });
      assert.equal(out.ok, true, `${format}: ${out.error}`);
      assert.equal(out.r.format, format);
      assert.equal(out.r.headerSourceRow, 5);
      assert.deepEqual(out.r.sourceRows, [6, 7]);
      assert.equal(out.r.rows[0][0], '2024-01-01');
      assert.ok(out.r.issues.some((n) => n.includes('op Excel-rij 5 ')), out.r.issues.join(' | '));
    }
    const saved = Buffer.from('<html xmlns:x="urn:schemas-microsoft-com:office:excel"><body><table><tr><td>Datum</td></tr></table></body></html>');
    assert.equal(await isWorkbook(saved, ''), true, 'HTML saved by Excel');
  });

  await t.test('the gzip layer inflates, limits and checks every part', async () => {
    const sound = workbook('xlsx', true);
    assert.equal(sound.readUInt16LE(8), 8, 'the first part is deflated');
    const crc = sound.readUInt32LE(14);
    const size = sound.readUInt32LE(22);
    assert.ok(size > 10, 'the first part has content');
    const M = {
      crc: 'De controle van een Excel-onderdeel is mislukt. Download of exporteer het bestand opnieuw.',
      limit: 'De uitgepakte Excel-inhoud overschrijdt de veilige limiet.',
    };
    const cases = [
      ['a wrong CRC-32', bendFirstPart(sound, 14, 16, crc ^ 1), M.crc],
      ['a declared size 5 too small', bendFirstPart(sound, 22, 24, size - 5), M.limit],
      ['a declared size 5 too large', bendFirstPart(sound, 22, 24, size + 5), M.crc],
    ];
    assert.equal((await analyzeInPage(page, sound)).ok, true, 'the sound archive');
    for (const [label, bytes, error] of cases) assert.deepEqual(await analyzeInPage(page, bytes), { ok: false, error }, label);
    // A stored part is measured before anything is unpacked.
    const stored = workbook('xlsx');
    assert.equal(stored.readUInt16LE(8), 0, 'the first part is stored');
    assert.deepEqual(await analyzeInPage(page, bendFirstPart(stored, 22, 24, stored.readUInt32LE(22) - 5)),
      { ok: false, error: 'Een Excel-archiefonderdeel heeft een ongeldige grootte.' });
  });

  await t.test('bytes hidden in front of the archive are refused', async () => {
    const sound = workbook('xlsx');
    // An archive with its offsets moved along still may not have anything in front of its first part.
    const shifted = await analyzeInPage(page, prefixed(sound, Buffer.from('PK-verborgen')));
    assert.deepEqual(shifted, { ok: false, error: 'Dit Excel-bestand bevat onverwachte gegevens vóór het archief.' });
    // Without "PK" in front the file is no archive: it is read as workbook text, which binary data is not.
    const hidden = await analyzeInPage(page, Buffer.concat([Buffer.from('verborgen'), sound]));
    assert.deepEqual(hidden, { ok: false, error: 'Dit Excel-bestand bevat een ongeldige tekstcodering.' });
  });
});
