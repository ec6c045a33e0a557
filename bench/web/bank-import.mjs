// Times BankImport.importTransactions: 10,000 rows against a register of 10,000 (a re-import, all
// duplicates), and 5,000 known plus 5,000 new rows against a register of 5,000.
import fs from 'node:fs'; import path from 'node:path'; import vm from 'node:vm'; import { fileURLToPath } from 'node:url';
const src = process.argv[2] || path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'src', 'engines');
for (const f of ['finance-engine.js', 'bank-import-engine.js'])
  vm.runInThisContext(fs.readFileSync(path.join(src, f), 'utf8'), { filename: f });
const { BankImport } = globalThis;
let seed = 11; const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const parties = ['Albert Heijn 1234', 'Jumbo Utrecht', 'Eneco Services B.V.', 'Café Noël', 'Ziggo B.V.', 'Jan Jansen', 'Gemeente Utrecht'];
const rows = (n, from) => Array.from({ length: n }, (_, k) => {
  const i = from + k;
  const row = { date: '2025-01-' + String(1 + (i % 28)).padStart(2, '0'), amount: (rand() < 0.2 ? 1 : -1) * (100 + Math.floor(rand() * 100000)),
    description: 'Betaling ' + i + ' ' + parties[i % parties.length], counterparty: parties[i % parties.length], reference: 'REF ' + i,
    account: 'NL91 ABNA 0417 1643 00', contraAccount: i % 2 ? '' : 'NL02RABO0123456789', sourceRow: 1 + (i % 1000000) };
  if (i % 3 === 0) row.bankId = 'tx-' + i;
  return row;
});
const empty = { version: 1, baselineDate: '2025-01-01', settings: {}, recurring: [], debts: [], invoices: [], payments: [] };
const opts = { fileName: 'bench.csv', importedAt: '2025-02-01T10:00:00.000Z' };
const all = rows(10000, 0);
const full = BankImport.importTransactions(empty, all, opts).state;
const half = BankImport.importTransactions(empty, all.slice(0, 5000), opts).state;
function time(label, run) {
  const times = [];
  for (let r = 0; r < 7; r++) { const t = performance.now(); run(); times.push(performance.now() - t); }
  times.sort((a, b) => a - b);
  console.log(label + ': median ' + times[3].toFixed(1) + ' ms, best ' + times[0].toFixed(1) + ' ms (aim < 200 ms)');
}
time('import 10,000 rows into a register of 10,000 (all duplicates)', () => {
  const r = BankImport.importTransactions(full, all, opts);
  if (r.duplicates !== 10000) throw new Error('expected 10,000 duplicates');
});
time('import 10,000 rows into a register of 5,000 (half new)', () => {
  const r = BankImport.importTransactions(half, all, opts);
  if (r.added !== 5000) throw new Error('expected 5,000 added');
});
