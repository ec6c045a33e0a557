// The classification of the bank rows of the generated households of today: a full annotation,
// the register the bank page keeps (built fresh, and again after one row changed), and searches in
// it (the first one normalises the searched texts). The floor is one JSON copy of the document.
//   node bench/web/bank-insights.mjs [small|medium] [--runs 7]
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { household } from '../households.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const at = args.indexOf('--runs');
const RUNS = at >= 0 ? Number(args[at + 1]) : 7;
const sizes = args.filter((a) => a === 'small' || a === 'medium');
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;

for (const f of ['finance-engine.js', 'bank-pots-engine.js', 'provider-catalog.js', 'bank-balance-engine.js', 'bank-account-icons.js',
  'bank-insights-engine.js', 'bank-import-engine.js', 'family-engine.js', 'store-engine.js']) {
  const file = path.join(here, '..', '..', 'web', 'src', 'engines', f);
  vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
}
const { BankInsights, Store, Finance } = globalThis;

const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
const stats = (list) => {
  const s = list.slice().sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, min ${s[0].toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms`;
};

for (const size of sizes.length ? sizes : ['small', 'medium']) {
  const doc = Store.validate(household(size, { today }));
  const changed = JSON.parse(JSON.stringify(doc));
  changed.bankTransactions[3].counterparty = 'Jumbo Zwolle';
  const runs = { copy: [], annotate: [], register: [], again: [], search: [], next: [] };
  for (let i = 0; i < RUNS; i += 1) {
    runs.copy.push(time(() => JSON.parse(JSON.stringify(doc))));
    runs.annotate.push(time(() => BankInsights.annotate(doc)));
    let register;
    runs.register.push(time(() => { register = BankInsights.register(doc); }));
    runs.again.push(time(() => BankInsights.register(changed, register)));
    runs.search.push(time(() => register.select({ search: ['jumbo', 'eneco', 'geldmaat'][i % 3] }, Finance)));
    runs.next.push(time(() => register.select({ search: ['albert', 'ziggo', 'spaar'][i % 3] }, Finance)));
  }
  console.log(`classification, ${size} (${doc.bankTransactions.length} rows, ${doc.payments.length} payments), ${today}`);
  console.log(`  floor: one JSON copy of the document   ${stats(runs.copy)}`);
  console.log(`  annotate (a copy, every row)           ${stats(runs.annotate)}`);
  console.log(`  register, fresh                        ${stats(runs.register)}`);
  console.log(`  register after one changed row         ${stats(runs.again)}`);
  console.log(`  first search in a new register         ${stats(runs.search)}`);
  console.log(`  next search                            ${stats(runs.next)}`);
}
