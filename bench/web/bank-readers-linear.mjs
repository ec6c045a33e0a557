// Time per size of every statement reader, from 0.5 to 5 MiB (the largest file a reader accepts):
// household-shaped statements dated back from today, and hostile files made of one fragment
// repeated. Each figure is the median, min and max of RUNS runs, next to a floor measured in the
// same run on the same bytes (decoding them as UTF-8 and splitting them into lines: one pass that
// cannot be beaten). A linear reader keeps its time per MiB, and its ratio to the floor, flat.
// Run: node bench/web/bank-readers-linear.mjs
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.join(here, '..', '..', 'web', 'src');
const xlsxFile = path.join(here, '..', '..', 'node_modules', 'xlsx', 'dist', 'xlsx.full.min.js');
vm.runInThisContext(fs.readFileSync(xlsxFile, 'utf8'), { filename: xlsxFile });
for (const file of ['engines/bank-csv-engine.js', 'engines/bank-file-engine.js', 'workers/workbook-checks.js', 'workers/bank-excel-worker.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(src, file), 'utf8'), { filename: file });
}
const { BankCSV, BankFile, BankExcelWorker, XLSX } = globalThis;

const RUNS = Number(process.env.RUNS || 5);
const MIB = 1024 * 1024;
const SIZES = [0.5, 1, 2, 4, 5];
const LIMIT = 5 * MIB;

// ---- household-shaped statements ------------------------------------------------------------

let seed = 4242;
const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const pick = (list) => list[Math.floor(rand() * list.length)];
const PAYEES = [['Albert Heijn 1234', -4215], ['Jumbo Utrecht', -2890], ['Vattenfall', -13400], ['Woonstad Rotterdam', -87500],
  ['Zilveren Kruis', -14250], ['Werkgever BV', 285000], ['Belastingdienst Toeslagen', 12300], ['NS Reizigers', -1890],
  ['Gemeente Utrecht', -3100], ['Bol.com', -2499], ['Kinderopvang De Hoek', -41200], ['Ziggo', -5900]];
const TODAY = new Date();
// One booking per row, dated from today back over the last years, newest first.
function bookings(count) {
  seed = 4242;
  const out = [];
  for (let i = 0; i < count; i++) {
    const [name, base] = pick(PAYEES);
    const day = new Date(TODAY.getTime() - Math.floor(i / 3) * 86400000);
    const cents = base + Math.round((rand() - 0.5) * Math.abs(base) * 0.2) || -100;
    // Remittance texts of real exports run long: a reference, a period and the payee's own wording.
    const memo = `${name} termijn ${i} kenmerk ${Math.floor(rand() * 1e12)} periode ${day.getMonth() + 1}-${day.getFullYear()} `
      + 'omschrijving van de betaling met de gegevens van de tegenpartij '.repeat(4 + (i % 3));
    out.push({ date: day, cents, name, memo, id: `TX${100000 + i}` });
  }
  return out;
}
const p2 = (n) => String(n).padStart(2, '0');
const iso = (d) => `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`;
const euros = (c, sep) => (c < 0 ? '-' : '') + Math.floor(Math.abs(c) / 100) + sep + p2(Math.abs(c) % 100);
const xml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');

const STATEMENTS = {
  CSV: (list) => 'Datum;Naam / Omschrijving;Rekening;Tegenrekening;Af Bij;Bedrag (EUR);Mededelingen;Transactie ID\r\n' + list.map((b) =>
    [iso(b.date).replace(/-/g, ''), b.name, 'NL91ABNA0417164300', 'NL02RABO0123456789', b.cents < 0 ? 'Af' : 'Bij',
      euros(Math.abs(b.cents), ','), b.memo, b.id].map((v) => `"${v}"`).join(';')).join('\r\n') + '\r\n',
  CAMT: (list) => '<?xml version="1.0" encoding="UTF-8"?><Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt><Stmt>'
    + '<Acct><Id><IBAN>NL26VAYB8060476890</IBAN></Id><Ccy>EUR</Ccy></Acct>' + list.map((b) =>
      `<Ntry><Amt Ccy="EUR">${euros(Math.abs(b.cents), '.')}</Amt><CdtDbtInd>${b.cents < 0 ? 'DBIT' : 'CRDT'}</CdtDbtInd><Sts>BOOK</Sts>`
      + `<BookgDt><Dt>${iso(b.date)}</Dt></BookgDt><AcctSvcrRef>${b.id}</AcctSvcrRef><NtryDtls><TxDtls><RmtInf><Ustrd>${xml(b.memo)}</Ustrd>`
      + '</RmtInf></TxDtls></NtryDtls></Ntry>\n').join('') + '</Stmt></BkToCstmrStmt></Document>',
  MT940: (list) => ':20:STMT\r\n:25:NL50RABO0123456789\r\n:28C:1\r\n:60F:C000101EUR100,00\r\n' + list.map((b) => {
    const d = iso(b.date).slice(2).replace(/-/g, '');
    return `:61:${d}${d.slice(2)}${b.cents < 0 ? 'D' : 'C'}${euros(Math.abs(b.cents), ',')}NTRFNONREF//${b.id}\r\n`
      + `:86:/EREF/${b.id}/NAME/${b.name}/REMI/${b.memo.replace(/\//g, ' ').match(/.{1,65}/g).join('\r\n')}\r\n`;
  }).join('') + ':62F:C991231EUR100,00\r\n-\r\n',
  'OFX SGML': (list) => 'OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>EUR<BANKACCTFROM><ACCTID>NL11INGB0001234567</BANKACCTFROM><BANKTRANLIST>\n'
    + list.map((b) => `<STMTTRN><TRNTYPE>${b.cents < 0 ? 'DEBIT' : 'CREDIT'}<DTPOSTED>${iso(b.date).replace(/-/g, '')}120000<TRNAMT>${euros(b.cents, '.')}`
      + `<FITID>${b.id}<NAME>${xml(b.name)}<MEMO>${xml(b.memo)}</STMTTRN>\n`).join('') + '</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>',
  'OFX XML': (list) => '<?xml version="1.0"?><?OFX OFXHEADER="200" VERSION="211"?><OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>EUR</CURDEF>'
    + '<BANKACCTFROM><ACCTID>NL11INGB0001234567</ACCTID></BANKACCTFROM><BANKTRANLIST>\n' + list.map((b) =>
      `<STMTTRN><TRNTYPE>${b.cents < 0 ? 'DEBIT' : 'CREDIT'}</TRNTYPE><DTPOSTED>${iso(b.date).replace(/-/g, '')}</DTPOSTED><TRNAMT>${euros(b.cents, '.')}</TRNAMT>`
      + `<FITID>${b.id}</FITID><NAME>${xml(b.name)}</NAME><MEMO>${xml(b.memo)}</MEMO></STMTTRN>\n`).join('')
    + '</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>',
  QIF: (list) => '!Account\nNNL11INGB0001234567\nTBank\n^\n!Type:Bank\n' + list.map((b) =>
    `D${iso(b.date)}\nT${euros(b.cents, ',')}\nP${b.name}\nM${b.memo}\nN${b.id}\n^\n`).join(''),
};

// The most bookings (at most 10,000) whose statement stays within the size.
function statementOf(format, mib) {
  const make = STATEMENTS[format];
  const perRow = Buffer.byteLength(make(bookings(200))) / 200;
  let count = Math.min(10000, Math.floor((mib * MIB) / perRow));
  let text = make(bookings(count));
  while (Buffer.byteLength(text) > Math.min(mib * MIB, LIMIT)) { count = Math.floor(count * 0.97); text = make(bookings(count)); }
  return { text, rows: count };
}

// ---- hostile files -----------------------------------------------------------------------------

const OFX_HEAD = 'OFXHEADER:100\nDATA:OFXSGML\n\n';
const OFX_STMT = OFX_HEAD + '<OFX><STMTRS><CURDEF>EUR<BANKACCTFROM><ACCTID>NL11INGB0001234567</BANKACCTFROM>';
const HOSTILE = {
  'OFX unclosed comments': [OFX_HEAD + '<OFX>', '<!--', ''],
  'OFX unclosed CDATA': [OFX_HEAD + '<OFX>', '<![CDATA[', ''],
  'OFX open instructions': [OFX_HEAD, '<?OFX ', ''],
  'OFX unclosed STMTRS': [OFX_HEAD + '<OFX>', '<STMTRS>', '</OFX>'],
  'OFX unclosed STMTTRN': [OFX_STMT, '<STMTTRN><TRNAMT>1', '</STMTRS></OFX>'],
  'OFX tags without ">"': [OFX_STMT, '<STMTTRN a', '</STMTRS></OFX>'],
  'recognition pattern': ['<?xml?>', '<?OFX?>', ''],
  'OFX amount digits': [OFX_STMT + '<STMTTRN><DTPOSTED>20240102<TRNAMT>', '1', 'x</STMTTRN></STMTRS></OFX>'],
  'CSV amount spaces': ['Datum;Bedrag;Omschrijving\n02-01-2024;1', ' ', 'x;Koffie\n'],
  'CAMT open comment': ['<Document>', '<!-- a ', ''],
  'MT940 one long line': [':20:X\n:25:NL11INGB0001234567\n:60F:C240101EUR1,00\n:61:2401020102D', '1', 'x\n'],
  'QIF one long record': ['!Type:Bank\nD13/02/2024\nT-1.00\n', 'M\n', '^\n'],
  'QIF records without date': ['!Type:Bank\nD13/02/2024\nT-1.00\n^\n', '>\n^\n', ''],
  'MT940 blank lines': [':20:X\n:25:NL11INGB0001234567\n:60F:C240101EUR1,00\n:61:2401020102D1,', '\n', ''],
  'CSV blank lines': ['Datum;Bedrag;Omschrijving\n', '\n', '02-01-2024;-1,00;Koffie\n'],
  'CSV one header cell': ['Datum;Bedrag;Omschrijving', '04-0', ''],
  'CSV spaced account': ['Datum;Bedrag;Rekening\n02-01-2024;1,00;', ' a', '\n'],
  'CSV quoted line breaks': ['Datum;Bedrag;Omschrijving\n02-01-2024;1,00;"', '\n', '"\n'],
};
function hostile([head, fragment, tail], mib) {
  const room = Math.min(mib * MIB, LIMIT) - head.length - tail.length;
  return head + fragment.repeat(Math.floor(room / fragment.length)) + tail;
}

// ---- timing ----------------------------------------------------------------------------------

function time(fn) {
  const samples = [];
  fn();
  for (let r = 0; r < RUNS; r++) {
    const start = process.hrtime.bigint();
    fn();
    samples.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  samples.sort((a, b) => a - b);
  return { median: samples[Math.floor(samples.length / 2)], min: samples[0], max: samples[samples.length - 1] };
}
async function timeAsync(fn) {
  const samples = [];
  await fn();
  for (let r = 0; r < RUNS; r++) {
    const start = process.hrtime.bigint();
    await fn();
    samples.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  samples.sort((a, b) => a - b);
  return { median: samples[Math.floor(samples.length / 2)], min: samples[0], max: samples[samples.length - 1] };
}

// The whole read of one file, as the statement worker does it.
function readFile(bytes) {
  try {
    const a = BankFile.analyze(BankFile.decode(bytes));
    return BankCSV.mapRows(a, a.suggestedMapping, { euroConfirmed: true, account: 'NL01TEST0123456789' });
  } catch (e) {
    if (!(e instanceof Error)) throw e;
    return null;
  }
}
const floor = (bytes) => new TextDecoder().decode(bytes).split('\n').length;

const fmt = (t) => `${t.median.toFixed(1).padStart(7)} ms (${t.min.toFixed(1)}–${t.max.toFixed(1)})`;
let slowest = { ms: 0, what: '' };
function report(label, mib, bytes, reader, base, extra = '') {
  const size = bytes.length / MIB;
  if (reader.max > slowest.ms) slowest = { ms: reader.max, what: `${label} at ${size.toFixed(2)} MiB` };
  console.log(`  ${label.padEnd(24)} ${size.toFixed(2).padStart(5)} MiB  ${fmt(reader)}  ${(reader.median / size).toFixed(1).padStart(6)} ms/MiB`
    + `  floor ${fmt(base)}  x${(reader.median / base.median).toFixed(1)}${extra}`);
}

console.log(`statement readers, time per size (median of ${RUNS}, min–max), with the floor of decoding and splitting the same bytes`);
for (const format of Object.keys(STATEMENTS)) {
  for (const mib of SIZES) {
    const { text, rows } = statementOf(format, mib);
    const bytes = Buffer.from(text, 'utf8');
    const check = readFile(bytes);
    if (!check || check.errors.length || check.transactions.length !== rows) throw new Error(`${format}: the statement was not read whole`);
    report(format, mib, bytes, time(() => readFile(bytes)), time(() => floor(bytes)), `  ${rows} rows`);
  }
}

console.log('hostile files, one fragment repeated');
for (const [label, parts] of Object.entries(HOSTILE)) {
  for (const mib of [0.5, 1, 2, 5]) {
    const bytes = Buffer.from(hostile(parts, mib), 'latin1');
    report(label, mib, bytes, time(() => readFile(bytes)), time(() => floor(bytes)));
  }
}

console.log('spreadsheets (XLSX) read in the spreadsheet worker\'s code');
for (const count of [1000, 2000, 4000, 8000, 10000]) {
  const list = bookings(count);
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['Datum', 'Bedrag', 'Omschrijving', 'Naam', 'Transactie ID'],
    ...list.map((b) => [iso(b.date), b.cents / 100, b.memo, b.name, b.id])]), 'Transacties');
  const bytes = new Uint8Array(XLSX.write(wb, { type: 'array', bookType: 'xlsx', compression: true }));
  const read = async () => {
    const a = await BankExcelWorker.analyze(bytes, { fileName: 'export.xlsx' });
    return BankCSV.mapRows(a, a.suggestedMapping, { account: 'NL01TEST0123456789' });
  };
  const out = await read();
  if (out.transactions.length !== count) throw new Error(`XLSX: ${out.transactions.length} of ${count} rows`);
  report('XLSX', 0, bytes, await timeAsync(read), time(() => floor(bytes)), `  ${count} rows`);
}

console.log(`slowest single read: ${slowest.ms.toFixed(1)} ms (${slowest.what}); goal: below 1000 ms for any file of at most 5 MiB`);
