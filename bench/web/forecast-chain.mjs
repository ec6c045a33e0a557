// The planning chain that runs before every render, on the large generated household of
// finance-month.mjs: Cashflow.project (12 months), PayoffPlanner.build, ExtraIncome.allocate,
// FundingPots.allocate and AllPayments.collect for one month. Prints each engine's time.
// `node bench/web/forecast-chain.mjs [maxSteps]`; a second household with room for extra
// repayments makes the planner search (40 steps unless maxSteps is given). The last line of each
// household runs the chain once inside Finance.withSharedIndex, as the page does.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// The clock stands on the viewing day, so AllPayments plans from the same month as the forecast.
const RealDate = Date;
globalThis.Date = class extends RealDate {
  constructor(...args) { if (args.length) super(...args); else super(2025, 0, 15, 12); }
  static now() { return new RealDate(2025, 0, 15, 12).getTime(); }
};
const src = path.join(here, '..', '..', 'web', 'src', 'engines');
for (const f of ['finance-engine.js', 'all-payments-engine.js', 'cashflow-engine.js', 'extra-income-engine.js', 'funding-pots-engine.js', 'payoff-planner-engine.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(src, f), 'utf8'), { filename: f });
}
const { Finance, Cashflow, ExtraIncome, FundingPots, PayoffPlanner, AllPayments } = globalThis;

// The same household generator as finance-month.mjs, so both measure one household.
const text = fs.readFileSync(path.join(here, 'finance-month.mjs'), 'utf8');
const generator = text.slice(text.indexOf('let state'), text.indexOf('const doc = household();'));
const household = new Function('Finance', generator + '\nreturn household;')(Finance);
const asOf = '2025-01-15';
function prepared(rich) {
  const doc = household();
  doc.settings.cashSnapshot = { date: '2025-01-10', balance: rich ? 90000000 : 900000, reservedRent: 0, rentMonth: '2025-01' };
  doc.settings.planStart = '2025-02';
  if (rich) {
    doc.recurring.forEach((r, i) => { if (r.kind === 'expense' && i % 3) r.amount = Math.floor(r.amount / 20); if (r.kind === 'income') r.amount *= 3; });
    doc.settings.extraLimit = 300000;
  }
  return doc;
}
let doc = prepared(false);
let maxSteps = Number(process.argv[2]) || 500;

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
const fmt = (o) => {
  let total = 0;
  const parts = Object.entries(o).map(([k, v]) => { if (k === 'steps') return 'steps ' + v; total += v; return k + ' ' + v.toFixed(1) + ' ms'; });
  return parts.join(', ') + '; chain ' + total.toFixed(1) + ' ms';
};
function measure(label) {
  const cold = chain();
  const warm = [];
  for (let i = 0; i < 3; i += 1) warm.push(chain());
  // The page runs the whole chain inside one shared index, so later engines reuse the months
  // the earlier ones projected.
  const shared = Finance.withSharedIndex(chain);
  console.log(`forecast-chain ${label}: ${doc.recurring.length} recurring, ${doc.debts.length} debts, ${doc.payments.length} payments; maxSteps ${maxSteps}`);
  console.log('  cold: ' + fmt(cold));
  console.log('  warm: ' + fmt(warm[warm.length - 1]));
  console.log('  one shared run: ' + fmt(shared));
}
measure('(large household)');
doc = prepared(true);
maxSteps = Number(process.argv[2]) || 40;
measure('(with room for extra repayments)');
