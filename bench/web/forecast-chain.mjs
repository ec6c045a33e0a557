// The planning chain that runs before every render, on the large generated household of
// finance-month.mjs: Cashflow.project (12 months), PayoffPlanner.build, ExtraIncome.allocate,
// FundingPots.allocate and AllPayments.collect for one month. Prints each engine's time.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.join(here, '..', '..', 'web', 'src', 'engines');
for (const f of ['finance-engine.js', 'all-payments-engine.js', 'cashflow-engine.js', 'extra-income-engine.js', 'funding-pots-engine.js', 'payoff-planner-engine.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(src, f), 'utf8'), { filename: f });
}
const { Finance, Cashflow, ExtraIncome, FundingPots, PayoffPlanner, AllPayments } = globalThis;

// The same household generator as finance-month.mjs, so both measure one household.
const text = fs.readFileSync(path.join(here, 'finance-month.mjs'), 'utf8');
const generator = text.slice(text.indexOf('let state'), text.indexOf('const doc = household();'));
const household = new Function('Finance', generator + '\nreturn household;')(Finance);
const doc = household();
const asOf = '2025-01-15';
doc.settings.cashSnapshot = { date: '2025-01-10', balance: 900000, reservedRent: 0, rentMonth: '2025-01' };
doc.settings.planStart = '2025-02';
const maxSteps = Number(process.argv[2]) || 500;

const time = (fn) => { const t = process.hrtime.bigint(); const v = fn(); return [v, Number(process.hrtime.bigint() - t) / 1e6]; };
function chain() {
  const out = {};
  const [forecast, a] = time(() => Cashflow.project(doc, { asOf, months: 12 }));
  out.cashflow = a;
  const [payoff, b] = time(() => PayoffPlanner.build(doc, Finance, Cashflow, ExtraIncome, { asOf, months: 12, maxSteps }));
  out.payoff = b;
  out.steps = payoff.iterations;
  const [plan, c] = time(() => Finance.plan(doc, { months: 24 }));
  out.plan = c;
  const [alloc, d] = time(() => ExtraIncome.allocate(doc, forecast, plan, Finance));
  out.extraIncome = d;
  const [rows, e] = time(() => AllPayments.collect(doc, '2025-02', Finance, forecast));
  out.allPayments = e;
  const [, f] = time(() => FundingPots.allocate(doc, forecast, rows.rows, Finance));
  out.fundingPots = f;
  void alloc;
  return out;
}
const cold = chain();
const warm = [];
for (let i = 0; i < 3; i += 1) warm.push(chain());
const fmt = (o) => Object.entries(o).map(([k, v]) => k + ' ' + (k === 'steps' ? v : v.toFixed(1) + ' ms')).join(', ');
console.log(`forecast-chain: ${doc.recurring.length} recurring, ${doc.debts.length} debts, ${doc.payments.length} payments; maxSteps ${maxSteps}`);
console.log('cold: ' + fmt(cold));
console.log('warm: ' + fmt(warm[warm.length - 1]));
