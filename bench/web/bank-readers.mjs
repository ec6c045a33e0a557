// Times the statement readers on generated 10,000-row files, and papaparse on the same CSV text
// when it is installed. Run: node bench/web/bank-readers.mjs
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.join(here, '..', '..', 'web', 'src', 'engines');
for (const file of ['bank-csv-engine.js', 'bank-file-engine.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(src, file), 'utf8'), { filename: file });
}
const { BankCSV, BankFile } = globalThis;

let Papa = null;
try {
  Papa = createRequire(import.meta.url)('papaparse');
} catch {
  Papa = null;
}

const ROWS = 10000;
const RUNS = 9;

// A deterministic pseudo-random source so every run times the same text.
let seed = 12345;
const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const pick = (list) => list[Math.floor(rand() * list.length)];
const words = ['Albert Heijn', 'Jumbo', 'Energie BV', 'Verzekering', 'Huur', 'Zorgpremie', 'Gemeente', 'Waterschap',
  'Salaris', 'Toeslag', 'Kinderopvang', 'Telecom', 'Bol.com', 'Parkeren', 'Tankstation', 'Apotheek'];
const date = (i) => `2024-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`;
const amount = () => (rand() < 0.2 ? '' : '-') + Math.floor(rand() * 2000) + ',' + String(Math.floor(rand() * 100)).padStart(2, '0');

// The XML reader allows 120,000 elements, so a 10,000-entry statement has at most 11 per entry.
function camt() {
  const entries = [];
  for (let i = 0; i < ROWS; i++) {
    entries.push(`<Ntry><Amt Ccy="EUR">${Math.floor(rand() * 900) + 1}.${String(i % 100).padStart(2, '0')}</Amt><CdtDbtInd>${i % 3 ? 'DBIT' : 'CRDT'}</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>${date(i)}</Dt></BookgDt><AcctSvcrRef>E${i}</AcctSvcrRef>` +
      `<NtryDtls><TxDtls><RmtInf><Ustrd>${pick(words)} termijn ${i} &amp; meer</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>`);
  }
  return `<?xml version="1.0" encoding="UTF-8"?><Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt><Stmt><Acct><Id><IBAN>NL26VAYB8060476890</IBAN></Id><Ccy>EUR</Ccy></Acct>${entries.join('\n')}</Stmt></BkToCstmrStmt></Document>`;
}

function mt940() {
  const out = [':20:STMT', ':25:NL50RABO0123456789EUR', ':28C:1', ':60F:C231231EUR100,00'];
  for (let i = 0; i < ROWS; i++) {
    const d = date(i).slice(2).replace(/-/g, '');
    out.push(`:61:${d}${d.slice(2)}${i % 3 ? 'D' : 'C'}${Math.floor(rand() * 900) + 1},${String(i % 100).padStart(2, '0')}NTRFNONREF//B${i}`);
    out.push(`:86:/EREF/E2E-${i}/IBAN/NL22ABNA0123456789/NAME/${pick(words)}/REMI/Termijn ${i} voor de`);
    out.push('maand en nog wat tekst');
  }
  out.push(':62F:C240101EUR100,00', '-');
  return out.join('\r\n') + '\r\n';
}

function ofx(xml) {
  const trns = [];
  for (let i = 0; i < ROWS; i++) {
    const v = (tag, value) => (xml ? `<${tag}>${value}</${tag}>` : `<${tag}>${value}`);
    const debit = i % 3 !== 0;
    trns.push('<STMTTRN>' + v('TRNTYPE', debit ? 'DEBIT' : 'CREDIT') + v('DTPOSTED', date(i).replace(/-/g, '') + '120000') +
      v('TRNAMT', (debit ? '-' : '') + (Math.floor(rand() * 900) + 1) + '.' + String(i % 100).padStart(2, '0')) + v('FITID', 'F' + i) +
      v('NAME', pick(words)) + v('MEMO', 'Termijn ' + i) + '</STMTTRN>');
  }
  const head = xml ? '<?xml version="1.0"?><?OFX OFXHEADER="200" VERSION="211"?>' : 'OFXHEADER:100\nDATA:OFXSGML\n\n';
  const cur = xml ? '<CURDEF>EUR</CURDEF><BANKACCTFROM><ACCTID>NL11INGB0001234567</ACCTID></BANKACCTFROM>'
    : '<CURDEF>EUR<BANKACCTFROM><ACCTID>NL11INGB0001234567</BANKACCTFROM>';
  return `${head}<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>${cur}<BANKTRANLIST>\n${trns.join('\n')}\n</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>`;
}

function qif() {
  const out = ['!Account', 'NNL11INGB0001234567', 'TBank', '^', '!Type:Bank'];
  for (let i = 0; i < ROWS; i++) {
    out.push(`D${1 + (i % 28)}/${1 + (i % 12)}/2024`, `T-${Math.floor(rand() * 900) + 1}.${String(i % 100).padStart(2, '0')}`,
      `P${pick(words)}`, `MTermijn ${i}`, `N${i}`, '^');
  }
  return out.join('\n') + '\n';
}

const WARMUP = 3;

function time(fn) {
  const samples = [];
  let result;
  for (let w = 0; w < WARMUP; w++) fn();
  for (let r = 0; r < RUNS; r++) {
    const start = process.hrtime.bigint();
    result = fn();
    samples.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  samples.sort((a, b) => a - b);
  return { ms: samples[Math.floor(samples.length / 2)], result };
}

const fmt = (ms) => ms.toFixed(1).padStart(8) + ' ms';

function delimitedBench() {
  let filler = 400;
  let text;
  for (;;) {
    seed = 12345;
    text = buildDelimited(filler);
    if (Buffer.byteLength(text) <= BankCSV.limits.maxBytes) break;
    filler -= 5;
  }
  console.log(`delimited text: ${ROWS} rows, ${(Buffer.byteLength(text) / 1048576).toFixed(2)} MiB`);
  const parse = time(() => BankCSV.parseCSV(text));
  const analysis = time(() => BankCSV.analyze(text));
  const mapped = time(() => BankCSV.mapRows(analysis.result, analysis.result.suggestedMapping, {}));
  const pipeline = time(() => {
    const a = BankCSV.analyze(text);
    return BankCSV.mapRows(a, a.suggestedMapping, {});
  });
  if (parse.result.rows.length !== ROWS + 1 || pipeline.result.transactions.length !== ROWS) {
    throw new Error('benchmark text was not read completely');
  }
  console.log(`  BankCSV.parseCSV             ${fmt(parse.ms)}`);
  console.log(`  BankCSV.analyze              ${fmt(analysis.ms)}  (includes parseCSV)`);
  console.log(`  BankCSV.mapRows              ${fmt(mapped.ms)}`);
  console.log(`  analyze + mapRows            ${fmt(pipeline.ms)}`);
  if (!Papa) {
    console.log('  papaparse                    not installed, skipped');
    return;
  }
  const papa = time(() => Papa.parse(text));
  if (papa.result.data.length < ROWS + 1) throw new Error('papaparse did not read the text');
  console.log(`  papaparse parse              ${fmt(papa.ms)}`);
  console.log(`  ratio parseCSV / papaparse          ${(parse.ms / papa.ms).toFixed(2)}  (goal <= 1)`);
  console.log(`  ratio pipeline / papaparse          ${(pipeline.ms / papa.ms).toFixed(2)}  (goal <= 2)`);
}

function buildDelimited(filler) {
  const header = '"Datum";"Naam / Omschrijving";"Rekening";"Tegenrekening";"Code";"Af Bij";"Bedrag (EUR)";"Mutatiesoort";"Mededelingen";"Saldo na mutatie";"Transactie ID"';
  const lines = [header];
  for (let i = 0; i < ROWS; i++) {
    const note = `${pick(words)}, termijn ${i}, kenmerk ${Math.floor(rand() * 1e9)}; "ref" ` + 'omschrijving '.repeat(Math.floor(filler / 13));
    lines.push([date(i), pick(words), 'NL11INGB0001234567', 'NL22ABNA0123456789', 'BA', rand() < 0.5 ? 'Af' : 'Bij',
      amount().replace('-', ''), 'Betaalautomaat', note.replace(/"/g, '""'), '1.234,56', 'T' + i]
      .map((v) => `"${v}"`).join(';'));
  }
  return lines.join('\r\n') + '\r\n';
}

function structuredBench() {
  const cases = [
    ['CAMT.053 (parseCamt)', camt(), (t) => BankFile.parseCamt(t)],
    ['MT940 (parseMT940)', mt940(), (t) => BankFile.parseMT940(t)],
    ['OFX SGML (parseOFX)', ofx(false), (t) => BankFile.parseOFX(t)],
    ['OFX XML (parseOFX)', ofx(true), (t) => BankFile.parseOFX(t)],
    ['QIF (parseQIF)', qif(), (t) => BankFile.parseQIF(t)],
  ];
  console.log(`structured readers: ${ROWS} bookings each`);
  for (const [label, text, read] of cases) {
    const r = time(() => read(text));
    if (r.result.rows.length !== ROWS || r.result.invalidRows.length !== 0) {
      throw new Error(`${label}: ${r.result.rows.length} rows, ${r.result.invalidRows.length} refused`);
    }
    const m = time(() => BankCSV.mapRows(r.result, r.result.suggestedMapping, { euroConfirmed: true }));
    console.log(`  ${label.padEnd(24)} ${(Buffer.byteLength(text) / 1048576).toFixed(2)} MiB  read ${fmt(r.ms)}   + mapRows ${fmt(m.ms)}`);
  }
}

delimitedBench();
structuredBench();
