'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const zlib = require('node:zlib');
const { load } = require('./load.js');

vm.runInThisContext(fs.readFileSync(path.join(__dirname, '..', '..', 'node_modules', 'xlsx', 'dist', 'xlsx.full.min.js'), 'utf8'));
load('workers/workbook-checks.js');
const { WorkbookChecks, XLSX } = globalThis;
const { preflightZip, preflightOLE } = WorkbookChecks;

// ---- a small ZIP writer whose every field can be bent -------------------------------------------

const CONTENT_TYPES = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>';
const WORKBOOK = '<?xml version="1.0"?><workbook><sheets/></workbook>';

function u16(n) { const b = Buffer.alloc(2); b.writeUInt16LE(n); return b; }
function u32(n) { const b = Buffer.alloc(4); b.writeUInt32LE(n >>> 0); return b; }

// entry: { name, data, method (8), flags, extra, localExtra, descriptor: 'sig'|'plain', attrs,
//          central: {field overrides}, local: {field overrides}, after: Buffer }
function zip(entries, options = {}) {
  const parts = [];
  const centrals = [];
  let offset = 0;
  const push = (buf) => { parts.push(buf); offset += buf.length; };
  if (options.before) push(options.before);
  for (const e of entries) {
    const raw = Buffer.from(e.data === undefined ? '' : e.data);
    const method = e.method === undefined ? 8 : e.method;
    const packedData = e.packedData || (method === 8 ? zlib.deflateRawSync(raw) : raw);
    const flags = (e.flags || 0) | (e.descriptor ? 0x8 : 0);
    const name = Buffer.from(e.name, 'utf8');
    const real = { crc: zlib.crc32(raw), packed: packedData.length, size: raw.length };
    const c = { flags, method, ...real, ...(e.central || {}) };
    const l = { flags, method, ...(e.descriptor ? { crc: 0, packed: 0, size: 0 } : real), ...(e.local || {}) };
    const localExtra = e.localExtra || Buffer.alloc(0);
    const at = offset;
    push(Buffer.concat([u32(0x04034B50), u16(20), u16(l.flags), u16(l.method), u16(0), u16(0), u32(l.crc),
      u32(l.packed), u32(l.size), u16(name.length), u16(localExtra.length), name, localExtra, packedData]));
    if (e.descriptor) {
      const d = { ...real, ...(e.descriptorValues || {}) };
      push(Buffer.concat([e.descriptor === 'sig' ? u32(0x08074B50) : Buffer.alloc(0), u32(d.crc), u32(d.packed), u32(d.size)]));
    }
    if (e.after) push(e.after);
    const extra = e.extra || Buffer.alloc(0);
    centrals.push(Buffer.concat([u32(0x02014B50), u16(20), u16(20), u16(c.flags), u16(c.method), u16(0), u16(0),
      u32(c.crc), u32(c.packed), u32(c.size), u16(name.length), u16(extra.length), u16(0), u16(0), u16(0),
      u32(e.attrs === undefined ? 0 : e.attrs), u32(c.offset === undefined ? at : c.offset), name, extra]));
  }
  const dir = Buffer.concat(centrals);
  const dirStart = offset;
  const end = Buffer.concat([u32(0x06054B50), u16(0), u16(0), u16(entries.length), u16(entries.length),
    u32(dir.length), u32(dirStart), u16(0)]);
  return new Uint8Array(Buffer.concat([...parts, dir, end]));
}

const base = () => [
  { name: '[Content_Types].xml', data: CONTENT_TYPES },
  { name: 'xl/workbook.xml', data: WORKBOOK },
];
const withEntry = (entry) => [...base(), entry];

async function refuses(bytes, sentence, label, deps) {
  await assert.rejects(() => preflightZip(bytes, deps), (e) => {
    assert.equal(e.message, sentence, label);
    return true;
  });
}

test('preflightZip accepts sound archives and reports what it saw', async (t) => {
  await t.test('a workbook written by the spreadsheet library', async () => {
    const wb = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['Datum', 'Bedrag'], ['2024-01-01', 5]]), 'Blad1');
    const bytes = new Uint8Array(XLSX.write(wb, { type: 'array', bookType: 'xlsx' }));
    const copy = bytes.slice();
    const result = await preflightZip(bytes);
    assert.equal(result.macrosIgnored, false);
    assert.ok(result.entries >= 5);
    assert.deepEqual(bytes, copy, 'the bytes are only read');
  });

  await t.test('stored parts, descriptors with and without signature, a macro project', async () => {
    const bytes = zip([
      ...base(),
      { name: 'xl/styles.xml', data: '<styleSheet/>', method: 0 },
      { name: 'xl/worksheets/sheet1.xml', data: '<worksheet>' + 'x'.repeat(3000) + '</worksheet>', descriptor: 'sig' },
      { name: 'xl/sharedStrings.xml', data: '<sst/>', descriptor: 'plain' },
      { name: 'xl/vbaProject.bin', data: Buffer.from([1, 2, 3, 4]) },
      { name: 'docProps/', data: '', method: 0, attrs: 0x41ED0000 },
    ]);
    const result = await preflightZip(bytes);
    assert.deepEqual(result, { entries: 7, totalBytes: CONTENT_TYPES.length + WORKBOOK.length + 13 + 3023 + 6 + 4, macrosIgnored: true });
  });

  await t.test('the raw-deflate decompressor can be supplied', async () => {
    let calls = 0;
    const inflateRaw = (data) => {
      calls++;
      const out = zlib.inflateRawSync(data);
      return new ReadableStream({ start(c) { c.enqueue(new Uint8Array(out)); c.close(); } });
    };
    await preflightZip(zip(base()), { inflateRaw });
    assert.equal(calls, 2);
  });
});

test('preflightZip refuses broken, dangerous or misleading archives', async (t) => {
  const M = {
    encrypted: 'Versleutelde Excel-bestanden worden niet ondersteund.',
    limit: 'De uitgepakte Excel-inhoud overschrijdt de veilige limiet.',
    crc: 'De controle van een Excel-onderdeel is mislukt. Download of exporteer het bestand opnieuw.',
    path: 'Dit Excel-bestand bevat een onveilig archiefpad.',
    duplicate: 'Dit Excel-archief bevat dubbele onderdeelbestanden.',
    descriptor: 'De controle van een Excel-archiefonderdeel is ongeldig.',
    before: 'Dit Excel-bestand bevat onverwachte gegevens vóór het archief.',
    local: 'Een Excel-onderdeel heeft tegenstrijdige archiefgegevens.',
    xmlDecl: 'Dit Excel-bestand bevat externe XML-definities. Exporteer een nieuw Excel- of CSV-bestand zonder deze definities.',
  };
  const big = 'a'.repeat(5000);
  // Several slices of the gzip feed and several output chunks.
  let varied = '<r>';
  for (let i = 0; varied.length < 60000; i++) varied += `<c n="${(i * 7919) % 10007}">${(i * 104729).toString(36)}</c>`;
  varied += '</r>';
  const cases = [
    ['encryption flag, refused before unpacking', withEntry({ name: 'xl/a.xml', data: '<a/>', flags: 1 }), M.encrypted],
    ['strong-encryption flag', withEntry({ name: 'xl/a.xml', data: '<a/>', flags: 0x40 }), M.encrypted],
    ['AES extra field', withEntry({ name: 'xl/a.xml', data: '<a/>', extra: Buffer.concat([u16(0x9901), u16(0)]) }), M.encrypted],
    ['an unknown flag', withEntry({ name: 'xl/a.xml', data: '<a/>', flags: 0x10 }),
      'Dit Excel-archief gebruikt niet-ondersteunde beveiligings- of compressievlaggen.'],
    ['a part that inflates past its size', withEntry({ name: 'xl/a.bin', data: big, central: { size: 1000 }, local: { size: 1000 } }), M.limit],
    ['a CRC-32 mismatch in a deflated part', withEntry({ name: 'xl/a.xml', data: '<a/>', central: { crc: 1 }, local: { crc: 1 } }), M.crc],
    ['a CRC-32 mismatch in a stored part', withEntry({ name: 'xl/a.xml', data: '<a/>', method: 0, central: { crc: 1 }, local: { crc: 1 } }), M.crc],
    // The gzip layer fails these as if damaged; the data is sound, only the declared values are wrong.
    ['a part that inflates short of its size', withEntry({ name: 'xl/a.bin', data: 'abc', central: { size: 4 }, local: { size: 4 } }), M.crc],
    ['a large part that inflates short of its size', withEntry({ name: 'xl/a.xml', data: varied, central: { size: varied.length + 9 }, local: { size: varied.length + 9 } }), M.crc],
    ['a part with both its CRC-32 and its size wrong', withEntry({ name: 'xl/a.xml', data: '<a/>', central: { crc: 7, size: 5 }, local: { crc: 7, size: 5 } }), M.crc],
    ['a deflate stream cut short', withEntry({ name: 'xl/a.xml', data: varied, packedData: zlib.deflateRawSync(Buffer.from(varied)).subarray(0, 2000) }),
      'Dit Excel-archief is beschadigd of kan niet veilig worden uitgepakt.'],
    ['deflate data that is no deflate stream', withEntry({ name: 'xl/a.bin', data: 'abcd', packedData: Buffer.from([0xFF, 0xFF, 0xFF]) }),
      'Dit Excel-archief is beschadigd of kan niet veilig worden uitgepakt.'],
    ['../evil.xml', withEntry({ name: '../evil.xml', data: '<a/>' }), M.path],
    ['a name starting with /', withEntry({ name: '/etc/x.xml', data: '<a/>' }), M.path],
    ['a backslash', withEntry({ name: 'xl\\a.xml', data: '<a/>' }), M.path],
    ['a drive colon', withEntry({ name: 'C:a.xml', data: '<a/>' }), M.path],
    ['an empty middle segment', withEntry({ name: 'xl//a.xml', data: '<a/>' }), M.path],
    ['a dot segment after NFKC (fullwidth dots)', withEntry({ name: 'xl/\uFF0E\uFF0E/a.xml', data: '<a/>', flags: 0x800 }), M.path],
    ['21 segments', withEntry({ name: 'a/'.repeat(20) + 'b.xml', data: '<a/>' }), M.path],
    ['names differing only in case', withEntry({ name: 'XL/Workbook.xml', data: WORKBOOK }), M.duplicate],
    ['a descriptor disagreeing with the directory', withEntry({ name: 'xl/a.xml', data: '<a/>', descriptor: 'sig', descriptorValues: { size: 99 } }), M.descriptor],
    ['a local size disagreeing with the directory', withEntry({ name: 'xl/a.xml', data: '<a/>', local: { size: 7 } }),
      'Een Excel-archiefonderdeel heeft tegenstrijdige afmetingen.'],
    ['a local method disagreeing', withEntry({ name: 'xl/a.xml', data: '<a/>', method: 0, local: { method: 8 } }), M.local],
    ['hidden bytes between two parts', [...base().slice(0, 1), { name: 'xl/workbook.xml', data: WORKBOOK, after: Buffer.from('HIDDEN') }, { name: 'xl/b.xml', data: '<b/>' }], M.local],
    ['hidden bytes after the last part', [...base().slice(0, 1), { name: 'xl/workbook.xml', data: WORKBOOK, after: Buffer.from('HIDDEN') }], M.local],
    ['a DOCTYPE in the workbook part', [base()[0], { name: 'xl/workbook.xml', data: '<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><workbook/>' }], M.xmlDecl],
    ['an ENTITY in a relationship part, spaced and in lower case', withEntry({ name: '_rels/.rels', data: '<x><!  entity a "b"></x>' }), M.xmlDecl],
    ['a DOCTYPE in a UTF-16 part', withEntry({ name: 'xl/a.xml', data: Buffer.from('\uFEFF<!DOCTYPE a><a/>', 'utf16le') }), M.xmlDecl],
    ['a NUL in an XML part', withEntry({ name: 'xl/a.xml', data: '<a>\u0000</a>' }), 'Een Excel-XML-onderdeel bevat ongeldige tekens.'],
    ['invalid UTF-8 in an XML part', withEntry({ name: 'xl/a.xml', data: Buffer.from([0x3C, 0x61, 0xC3, 0x28, 0x3E]) }), 'Dit Excel-bestand bevat een ongeldige tekstcodering.'],
    ['compression method 12', withEntry({ name: 'xl/a.xml', data: '<a/>', method: 12 }), 'Deze Excel-compressie wordt niet ondersteund. Exporteer opnieuw als XLSX of CSV.'],
    ['a symbolic link', withEntry({ name: 'xl/a.xml', data: '<a/>', attrs: 0xA1FF0000 }), 'Dit Excel-archief bevat onveilige bestandsverwijzingen.'],
    ['an over-compressed part', withEntry({ name: 'xl/a.bin', data: 'a'.repeat(300000) }), 'Dit Excel-bestand is te sterk gecomprimeerd of bevat te grote onderdelen.'],
    ['a stored part with two sizes', withEntry({ name: 'xl/a.xml', data: '<a/>', method: 0, central: { size: 3 }, local: { size: 3 } }),
      'Een Excel-archiefonderdeel heeft een ongeldige grootte.'],
    ['a folder with data', withEntry({ name: 'xl/media/', data: 'x', method: 0 }), 'Een Excel-map bevat onverwachte gegevens.'],
    ['a ZIP64 extra field', withEntry({ name: 'xl/a.xml', data: '<a/>', extra: Buffer.concat([u16(1), u16(0)]) }),
      'ZIP64-Excelbestanden worden niet ondersteund. Kies een kleinere bankexport.'],
    ['an extra field running past its end', withEntry({ name: 'xl/a.xml', data: '<a/>', extra: Buffer.concat([u16(0x5455), u16(9), Buffer.alloc(2)]) }),
      'De Excel-archiefmetadata is beschadigd.'],
    ['a Unicode path field naming another part', withEntry({ name: 'xl/a.xml', data: '<a/>', extra: Buffer.concat([u16(0x7075), u16(13), Buffer.from([1]), u32(0), Buffer.from('xl/b.xml')]) }),
      'Dit Excel-bestand bevat tegenstrijdige archiefnamen.'],
    ['a local header beyond the directory', withEntry({ name: 'xl/a.xml', data: '<a/>', central: { offset: 0xFFFFFF } }), 'Een Excel-onderdeel verwijst buiten het bestand.'],
    ['no workbook part', base().slice(0, 1), 'Dit archief is geen herkenbaar Excel-werkboek.'],
  ];
  for (const [label, entries, sentence] of cases) {
    await t.test(label, () => refuses(zip(entries), sentence, label));
  }
  await t.test('bytes before the first part', () => refuses(zip(base(), { before: Buffer.from('MZ-stub') }), M.before));
  await t.test('overlapping parts', async () => {
    // The second central entry points into the data of the first, at a copy of its own header.
    const inner = zip([{ name: 'xl/b.xml', data: '<b/>', method: 0 }]);
    const headerLength = inner.length - 22 - (46 + 8);
    const outer = zip([
      base()[0],
      { name: 'xl/workbook.xml', data: Buffer.from(inner.subarray(0, headerLength)), method: 0 },
      { name: 'xl/b.xml', data: '<b/>', method: 0, central: { offset: 0 } },
    ]);
    const view = new DataView(outer.buffer);
    // Find where the stored workbook part's data begins and point the third entry there.
    const dataStart = 30 + '[Content_Types].xml'.length + zlib.deflateRawSync(Buffer.from(CONTENT_TYPES)).length + 30 + 'xl/workbook.xml'.length;
    const dirStart = view.getUint32(outer.length - 6, true);
    let at = dirStart;
    for (let i = 0; i < 2; i++) at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true);
    view.setUint32(at + 42, dataStart, true);
    await refuses(outer, 'Excel-archiefonderdelen overlappen elkaar.');
  });
  await t.test('no end record, too short, multi-disk, too many parts', async () => {
    await refuses(new Uint8Array(10), 'Dit Excel-archief is te kort of beschadigd.');
    const sound = zip(base());
    await refuses(sound.subarray(0, sound.length - 1), 'Dit Excel-bestand heeft geen geldige archiefstructuur.');
    const disk = sound.slice();
    new DataView(disk.buffer).setUint16(disk.length - 22 + 4, 1, true);
    await refuses(disk, 'Excel-archieven die uit meerdere delen bestaan worden niet ondersteund.');
    const wide = sound.slice();
    new DataView(wide.buffer).setUint16(wide.length - 22 + 10, 0xFFFF, true);
    await refuses(wide, 'ZIP64-Excelbestanden worden niet ondersteund. Kies een kleinere bankexport.');
    await refuses(new Uint8Array(12582913), 'Kies een Excel-bestand van maximaal 12 MB.');
  });
  await t.test('no decompressor available', () =>
    refuses(zip(base()), 'Deze Windows-webweergave kan dit Excel-bestand nog niet veilig uitpakken. Werk WebView2 bij of kies CSV.', 'none', { inflateRaw: null }));
});

// ---- compound files -----------------------------------------------------------------------------

function xlsFixture(rows = 1) {
  const wb = XLSX.utils.book_new();
  const aoa = [['Datum', 'Bedrag']];
  for (let i = 0; i < rows; i++) aoa.push(['2024-01-01', i]);
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(aoa), 'Blad1');
  return new Uint8Array(XLSX.write(wb, { type: 'array', bookType: 'biff8' }));
}

// Helpers that read the fixture's own structure, so each case bends one real field.
function ole(bytes) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const size = 1 << v.getUint16(30, true);
  const sectorAt = (id) => (id + 1) * size;
  const fatSector = v.getUint32(76, true);
  const fatEntry = (id) => sectorAt(fatSector) + id * 4;
  const dirStart = v.getUint32(48, true);
  const entryAt = (n) => sectorAt(dirStart) + n * 128;
  return { v, size, sectorAt, fatEntry, dirStart, entryAt };
}

function setName(bytes, at, name) {
  const v = new DataView(bytes.buffer);
  for (let i = 0; i < 64; i++) bytes[at + i] = 0;
  for (let i = 0; i < name.length; i++) v.setUint16(at + i * 2, name.charCodeAt(i), true);
  v.setUint16(at + 64, (name.length + 1) * 2, true);
}

test('preflightOLE', async (t) => {
  await t.test('accepts a legacy workbook written by the spreadsheet library', () => {
    const bytes = xlsFixture();
    const result = preflightOLE(bytes);
    assert.equal(result.sectors, bytes.length / 512 - 1);
    assert.ok(result.entries >= 2);
  });

  const streamOf = (b, o, large) => {
    for (let n = 1; n < 8; n++) {
      const size = o.v.getUint32(o.entryAt(n) + 120, true);
      if (b[o.entryAt(n) + 66] === 2 && size > 0 && (size >= 4096) === large) return o.entryAt(n);
    }
    throw new Error('fixture has no such stream');
  };
  const cases = [
    ['a looping allocation chain', (b, o) => o.v.setUint32(o.fatEntry(o.dirStart), o.dirStart, true), 'Dit XLS-bestand bevat een kringverwijzing.'],
    ['an EncryptionInfo stream', (b, o) => setName(b, o.entryAt(1), 'EncryptionInfo'), 'Dit Excel-bestand is versleuteld. Exporteer het zonder wachtwoordbeveiliging.'],
    ['a directory entry linking to itself', (b, o) => o.v.setUint32(o.entryAt(1) + 68, 1, true), 'Dit XLS-bestand bevat een kringverwijzing.'],
    ['a directory link beyond the entries', (b, o) => o.v.setUint32(o.entryAt(0) + 76, 5000, true), 'Een XLS-mapverwijzing is ongeldig.'],
    ['a wrong byte order mark', (b, o) => o.v.setUint16(28, 0xFEFF, true), 'Dit XLS-bestand heeft een ongeldige opslagstructuur.'],
    ['no allocation sectors', (b, o) => o.v.setUint32(44, 0, true), 'Dit XLS-bestand vraagt te veel opslag aan.'],
    ['an allocation value out of range', (b, o) => o.v.setUint32(o.fatEntry(o.dirStart), 0x7FFFFFF0, true), 'Dit XLS-bestand heeft een ongeldige sectorverwijzing.'],
    ['the root is not the first entry', (b, o) => { b[o.entryAt(0) + 66] = 1; }, 'Dit XLS-bestand mist een geldige hoofdmap.'],
    ['an entry with an odd name length', (b, o) => o.v.setUint16(o.entryAt(1) + 64, 5, true), 'Een XLS-onderdeel heeft ongeldige afmetingen.'],
    ['a stream larger than its chain', (b, o) => {
      const at = streamOf(b, o, true);
      o.v.setUint32(at + 120, o.v.getUint32(at + 120, true) + 512, true);
    }, 'De XLS-opslaggrootte klopt niet met de inhoud.'],
  ];
  cases.push(['a small stream longer than its mini chain', (b, o) => {
    const at = streamOf(b, o, false);
    o.v.setUint32(at + 120, o.v.getUint32(at + 120, true) + 64, true);
  }, 'De kleine XLS-opslaggrootte klopt niet.']);
  cases.push(['a small stream pointing past the mini sectors', (b, o) => o.v.setUint32(streamOf(b, o, false) + 116, 100000, true),
    'De kleine XLS-opslag bevat een ongeldige verwijzing.']);
  for (const [label, bend, sentence] of cases) {
    await t.test(label, () => {
      const bytes = xlsFixture(label.includes('larger than its chain') ? 800 : 1);
      bend(bytes, ole(bytes));
      assert.throws(() => preflightOLE(bytes), (e) => { assert.equal(e.message, sentence, label); return true; });
    });
  }
  await t.test('a truncated or tiny file', () => {
    const bytes = xlsFixture();
    assert.throws(() => preflightOLE(bytes.subarray(0, bytes.length - 100)), { message: 'Dit XLS-bestand bevat een onvolledige opslagsector.' });
    assert.throws(() => preflightOLE(bytes.subarray(0, 300)), { message: 'Dit XLS-bestand is te groot, te kort of beschadigd.' });
  });
});
