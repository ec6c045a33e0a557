'use strict';
// What the statement fuzz runs share: the readers' own sentences, input generators per format, and
// the pipeline a file goes through (decode, analyze, mapRows, import into an empty administration).
// The suite runs these with a fixed seed and a small budget; bench/web/bank-readers-fuzz.mjs runs
// them for minutes.
const fs = require('node:fs');
const path = require('node:path');
const fc = require('fast-check');
const { SRC } = require('./load.js');

// Every sentence the readers can refuse with, taken from their sentence tables; a sentence with a
// value in it becomes a pattern. Anything else thrown (an engine's own error, a value that is no
// Error) is a fault.
function readerSentences() {
  const files = ['engines/bank-csv-engine.js', 'engines/bank-file-engine.js', 'engines/bank-import-engine.js',
    'workers/bank-excel-worker.js', 'workers/workbook-checks.js'];
  const exact = new Set();
  const patterns = [];
  const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  for (const file of files) {
    const code = fs.readFileSync(path.join(SRC, file), 'utf8');
    for (const m of code.matchAll(/'((?:[^'\\\n]|\\.)*)'/g)) {
      const s = m[1].replace(/\\'/g, '\'');
      if (/^[A-Z][^]*[.!?] ?$/.test(s) && s.includes(' ')) exact.add(s);
    }
    for (const m of code.matchAll(/`([^`]*)`/g)) {
      if (!/^(?:[A-Z]|\$\{)/.test(m[1]) || !m[1].includes(' ')) continue;
      patterns.push(new RegExp('^' + m[1].split(/\$\{[^}]*\}/).map(escape).join('[^]*') + '$'));
    }
  }
  // "Ongeldig ${label} in de bankexport." is built from a label; a sheet that must be chosen first
  // carries the reader's sentence behind its own.
  patterns.push(/^Ongeldig (bedrag|bankkosten) in de bankexport\.$/);
  const known = (message) => exact.has(message) || patterns.some((p) => p.test(message));
  return (message) => known(message) ||
    (message.startsWith('Kies een werkblad om de banktransacties te bekijken. ') &&
      known(message.slice('Kies een werkblad om de banktransacties te bekijken. '.length)));
}

// Sound files of each format, built from plausible bookings; the fuzz then bends them with
// fragments of the format and arbitrary text put in at arbitrary places.
const word = fc.constantFrom('Albert Heijn 1234', 'Bakker & Zn', 'Huur "januari"', 'Café Zoë', 'Salaris', 'Zorgpremie <x>',
  'NS', 'Gemeente', 'a;b,c', 'Termijn 3/12');
const day = fc.tuple(fc.integer({ min: 2020, max: 2026 }), fc.integer({ min: 1, max: 12 }), fc.integer({ min: 1, max: 28 }));
const cents = fc.integer({ min: -250000, max: 250000 }).filter((c) => c !== 0);
const pad = (n) => String(n).padStart(2, '0');
const euros = (c, sep) => (c < 0 ? '-' : '') + Math.floor(Math.abs(c) / 100) + sep + pad(Math.abs(c) % 100);
const booking = fc.record({ day, cents, name: word, memo: word, id: fc.option(fc.constantFrom('T1', 'T2', 'T3', 'B-77'), { nil: '' }) });
const bookings = fc.array(booking, { minLength: 1, maxLength: 6 });
const quoted = (s) => '"' + s.replace(/"/g, '""') + '"';

const SOUND = {
  csv: bookings.map((list) => 'Datum;Bedrag;Omschrijving;Naam tegenpartij;Rekening;Transactie ID\n' + list.map((b) =>
    [`${pad(b.day[2])}-${pad(b.day[1])}-${b.day[0]}`, euros(b.cents, ','), quoted(b.memo), quoted(b.name), 'NL91ABNA0417164300', b.id].join(';')).join('\n') + '\n'),
  camt: bookings.map((list) => '<?xml version="1.0"?><Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt><Stmt>'
    + '<Acct><Id><IBAN>NL26VAYB8060476890</IBAN></Id><Ccy>EUR</Ccy></Acct>' + list.map((b) => `<Ntry><Amt Ccy="EUR">${euros(Math.abs(b.cents), '.')}</Amt>`
    + `<CdtDbtInd>${b.cents < 0 ? 'DBIT' : 'CRDT'}</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>${b.day[0]}-${pad(b.day[1])}-${pad(b.day[2])}</Dt></BookgDt>`
    + (b.id ? `<AcctSvcrRef>${b.id}</AcctSvcrRef>` : '') + `<NtryDtls><TxDtls><RltdPties><Cdtr><Nm>${escapeXml(b.name)}</Nm></Cdtr></RltdPties>`
    + `<RmtInf><Ustrd>${escapeXml(b.memo)}</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>`).join('') + '</Stmt></BkToCstmrStmt></Document>'),
  mt940: bookings.map((list) => ':20:STMT\r\n:25:NL50RABO0123456789\r\n:28C:1\r\n:60F:C191231EUR100,00\r\n' + list.map((b) =>
    `:61:${String(b.day[0]).slice(2)}${pad(b.day[1])}${pad(b.day[2])}${b.cents < 0 ? 'D' : 'C'}${euros(Math.abs(b.cents), ',')}NTRFNONREF${b.id ? '//' + b.id : ''}\r\n`
    + `:86:/NAME/${b.name.replace(/\//g, ' ')}/REMI/${b.memo.replace(/\//g, ' ')}\r\n`).join('') + ':62F:C270101EUR100,00\r\n-\r\n'),
  ofx: fc.tuple(bookings, fc.boolean()).map(([list, xml]) => (xml ? '<?xml version="1.0"?><?OFX OFXHEADER="200" VERSION="211"?>' : 'OFXHEADER:100\nDATA:OFXSGML\n\n')
    + '<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>' + (xml ? '<CURDEF>EUR</CURDEF><BANKACCTFROM><ACCTID>NL11</ACCTID></BANKACCTFROM>' : '<CURDEF>EUR<BANKACCTFROM><ACCTID>NL11</BANKACCTFROM>')
    + '<BANKTRANLIST>' + list.map((b) => {
      const v = (tag, value) => (xml ? `<${tag}>${escapeXml(value)}</${tag}>` : `<${tag}>${escapeXml(value)}`);
      return '<STMTTRN>' + v('TRNTYPE', b.cents < 0 ? 'DEBIT' : 'CREDIT') + v('DTPOSTED', `${b.day[0]}${pad(b.day[1])}${pad(b.day[2])}120000`)
        + v('TRNAMT', euros(b.cents, '.')) + (b.id ? v('FITID', b.id) : '') + v('NAME', b.name) + v('MEMO', b.memo) + '</STMTTRN>';
    }).join('\n') + '</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>'),
  qif: bookings.map((list) => '!Account\nNNL11INGB0001234567\nTBank\n^\n!Type:Bank\n' + list.map((b) =>
    `D${b.day[0]}-${pad(b.day[1])}-${pad(b.day[2])}\nT${euros(b.cents, ',')}\nP${b.name}\nM${b.memo}\n^\n`).join('')),
};

function escapeXml(s) {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

const NOISE = {
  csv: [';', ',', '\t', '\n', '\r\n', '"', '""', 'sep=,\n', '02-01-2024', '31-02-2024', '1.234,56', '(12,50)', '0,00', 'Af', 'X', 'USD'],
  camt: ['<Ntry>', '</Ntry>', '<Amt>', '1,500', '</Amt>', '<CdtDbtInd>X</CdtDbtInd>', '<Sts><Cd>PDNG</Cd></Sts>', '<NtryDtls>', '<TxDtls>',
    '</TxDtls>', '<Btch><NbOfTxs>2</NbOfTxs></Btch>', '&amp;', '&#x0;', '&#65;', '<!-- c -->', '<!--', '<![CDATA[x]]>', '<?pi?>', '<a:b>',
    '<x y="1" y="2"/>', '<!DOCTYPE x>'],
  mt940: ['\r\n:61:x\r\n', '\r\n:61:240102C100,NTRF\r\n', '\r\n:86:?20Brood?31NL22ABNA0123456789?32Bakker\r\n', '\r\n:62F:C240101USD1,00\r\n',
    '\r\n:20:X\r\n', '\r\n:25:/123\r\n', '\r\n-\r\n', '}', '/EREF/', '//'],
  ofx: ['<STMTTRN>', '</STMTTRN>', '<TRNAMT>1,500', '<TRNTYPE>CREDIT', '<DTPOSTED>2024', '<CORRECTACTION>X', '<NAME>&bad;', '<PAYEE>',
    '</PAYEE>', '<!--', '<![CDATA[a<b]]>', '<STMTTRN x="1">', '<STMTTRN ', '</STMTRS>', '<CURDEF>USD', '<!DOCTYPE x>'],
  qif: ['!Type:Invst\n', '!Account\n', 'D05/13/2024\n', 'D13/05/2024\n', 'T-1,500\n', 'U-1\n', '$-6.00\n', '^\n', '\n', 'T0\n'],
};
const STRAY = fc.constantFrom('\u000b', '\u0081', '\u0000', '\u00a0', '\u2212', '€', 'é', '\ud83d\ude00', '\r', '\n', '\t', '"', '&', '<', '>');

const bent = (sound, noise) => fc.tuple(sound, fc.array(fc.tuple(fc.nat(), fc.oneof(
  { weight: 4, arbitrary: fc.constantFrom(...noise) }, { weight: 2, arbitrary: STRAY }, { weight: 1, arbitrary: fc.string({ maxLength: 8 }) },
)), { maxLength: 3 })).map(([text, edits]) => {
  let out = text;
  for (const [at, piece] of edits) { const i = at % (out.length + 1); out = out.slice(0, i) + piece + out.slice(i); }
  return out;
});

const FORMATS = Object.fromEntries(Object.keys(SOUND).map((f) => [f, bent(SOUND[f], NOISE[f])]));

function loaded() {
  const g = globalThis;
  return { BankCSV: g.BankCSV, BankFile: g.BankFile, BankImport: g.BankImport, Store: g.Store, Finance: g.Finance };
}

// One file through everything the preview and the import do with it. Returns a short outcome, or
// throws what no reader may throw.
function throughImport(text, isSentence, options = {}) {
  const { BankCSV, BankFile, BankImport, Store, Finance } = loaded();
  let analysis;
  let mapped;
  try {
    analysis = BankFile.analyze(typeof text === 'string' ? text : BankFile.decode(text), options);
    mapped = BankCSV.mapRows(analysis, analysis.suggestedMapping, { euroConfirmed: true, account: 'NL01TEST0123456789', feeMode: 'included' });
  } catch (e) {
    if (!(e instanceof Error) || !isSentence(e.message)) throw new Error(`not a reader's sentence: ${e && e.message ? e.message : String(e)}`);
    return 'refused';
  }
  if (!Array.isArray(mapped.transactions) || !Array.isArray(mapped.errors)) throw new Error('mapRows gave no lists');
  for (const p of mapped.errors) if (!isSentence(p.message)) throw new Error(`not a reader's sentence for a row: ${p.message}`);
  if (mapped.errors.length || !mapped.transactions.length) return 'problems';
  // What the preview accepts must import and be stored.
  const doc = Finance.seed();
  const imported = BankImport.importTransactions(doc, mapped.transactions, { fileName: 'fuzz.txt', importedAt: '2026-12-27T10:00:00.000Z' });
  Store.validate(imported.state);
  return 'imported';
}

// Workbooks the spreadsheet library writes, to be bent byte by byte.
function workbookSeeds(XLSX) {
  const rows = [['Datum', 'Bedrag', 'Omschrijving'], ['2024-01-02', -12.5, 'Bakker'], ['02-01-2024', 1000, 'Salaris']];
  const out = [];
  for (const bookType of ['xlsx', 'biff8', 'xlml', 'html']) {
    const wb = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(rows), 'Transacties');
    out.push(new Uint8Array(XLSX.write(wb, { type: 'array', bookType, compression: bookType === 'xlsx' })));
  }
  return out;
}

// A seed with some bytes set, cut or doubled.
const bentBytes = (seeds) => fc.tuple(fc.integer({ min: 0, max: seeds.length - 1 }),
  fc.array(fc.tuple(fc.nat(), fc.integer({ min: 0, max: 255 }), fc.constantFrom('set', 'cut', 'double')), { minLength: 1, maxLength: 6 }))
  .map(([which, edits]) => {
    let bytes = Array.from(seeds[which]);
    for (const [at, value, kind] of edits) {
      const i = at % bytes.length;
      if (kind === 'set') bytes[i] = value;
      else if (kind === 'cut') bytes = bytes.slice(0, Math.max(1, i));
      else bytes.splice(i, 0, ...bytes.slice(i, i + 1 + (value % 64)));
    }
    return Uint8Array.from(bytes);
  });

module.exports = { fc, readerSentences, FORMATS, SOUND, throughImport, workbookSeeds, bentBytes };
