// PaymentAttention.collect on the large generated household of finance-month.mjs, for an agenda
// month whose look-back spans the full 120 months. Prints the total and where the time goes.
// `node bench/web/payment-attention.mjs`
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.join(here, '..', '..', 'web', 'src', 'engines');
for (const f of ['finance-engine.js', 'all-payments-engine.js', 'payment-attention.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(web, f), 'utf8'), { filename: f });
}
const { Finance, AllPayments, PaymentAttention } = globalThis;

const text = fs.readFileSync(path.join(here, 'finance-month.mjs'), 'utf8');
const generator = text.slice(text.indexOf('let state'), text.indexOf('const doc = household();'));
const household = new Function('Finance', generator + '\nreturn household;')(Finance);
const doc = household();
// Baseline 2023-01 and registrations up to 2025-12: the agenda month 2032-12 looks back the full
// 120 months over seven years left unregistered (the worst case); 2025-12 is a kept administration.
const CASES = [['2032-12', '2032-12-15', 'worst case, 120 months'], ['2025-12', '2025-12-15', 'kept up to date, 36 months']];

// The engines are frozen objects; time their parts through thin stand-ins with the same calls.
const spent = new Map();
const timed = (name, fn) => (...args) => {
  const t = performance.now();
  try { return fn(...args); } finally { spent.set(name, (spent.get(name) || 0) + performance.now() - t); }
};
const F = Object.assign({}, Finance, {
  month: timed('Finance.month', Finance.month),
  planRows: timed('Finance.planRows', Finance.planRows),
  plan: timed('Finance.plan', Finance.plan),
  planView: timed('Finance.planView', Finance.planView),
  receiptsFor: timed('Finance.receiptsFor', Finance.receiptsFor),
});
const AP = { collect: timed('AllPayments.collect (incl. Finance calls)', AllPayments.collect) };
console.log(`payment-attention: ${doc.recurring.length} recurring, ${doc.debts.length} debts, ${doc.invoices.length} invoices, ${doc.payments.length} payments`);
const time = (fn) => { const t = performance.now(); const r = fn(); return [performance.now() - t, r]; };
for (const [MONTH, TODAY, label] of CASES) {
  const run = (f, ap) => PaymentAttention.collect(doc, MONTH, f, ap, null, { today: TODAY });
  const [cold, result] = time(() => run(Finance, AllPayments));
  const warm = [];
  for (let i = 0; i < 7; i += 1) warm.push(time(() => run(Finance, AllPayments))[0]);
  warm.sort((a, b) => a - b);
  spent.clear();
  const [profiled] = time(() => run(F, AP));
  console.log(`payment-attention ${MONTH} (${label}): ${result.rows.length} rows need attention`);
  console.log(`  collect cold ${cold.toFixed(1)} ms, median ${warm[3].toFixed(1)} ms (aim < 150 ms)`);
  console.log(`  where the time goes (one profiled run of ${profiled.toFixed(1)} ms):`);
  for (const [name, ms] of [...spent].sort((a, b) => b[1] - a[1])) console.log(`    ${name}: ${ms.toFixed(1)} ms`);
  console.log(`    PaymentAttention itself (assessing and sorting the rows): ${(profiled - (spent.get('AllPayments.collect (incl. Finance calls)') || 0)).toFixed(1)} ms`);
}
