// One full refreshLiquidity of the application script (forecast, planner, second forecast, extra
// income, funding pots, and the approved rows that render records next) on the large generated
// household of finance-month.mjs: cold, and again with unchanged inputs. `node bench/web/liquidity-pipeline.mjs`
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const RealDate = Date;
globalThis.Date = class extends RealDate {
  constructor(...args) { if (args.length) super(...args); else super(2025, 0, 15, 12); }
  static now() { return new RealDate(2025, 0, 15, 12).getTime(); }
};
globalThis.document = { getElementById: () => null, querySelector: () => null, addEventListener() {} };
globalThis.window = { addEventListener() {}, location: { hash: '' } };
const web = path.join(here, '..', '..', 'web', 'src');
const engines = ['finance-engine.js', 'all-payments-engine.js', 'cashflow-engine.js', 'extra-income-engine.js', 'funding-pots-engine.js',
  'payment-plan-review.js', 'payoff-planner-engine.js', 'store-engine.js'].map((f) => path.join(web, 'engines', f));
const app = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'cash-snapshot.js', 'pipeline.js', 'plan-presentation.js', 'plan-review.js']
  .map((f) => path.join(web, 'app', f));
for (const f of [...engines, ...app]) vm.runInThisContext(fs.readFileSync(f, 'utf8'), { filename: f });
const { Finance } = globalThis;

const text = fs.readFileSync(path.join(here, 'finance-month.mjs'), 'utf8');
const generator = text.slice(text.indexOf('let state'), text.indexOf('const doc = household();'));
const household = new Function('Finance', generator + '\nreturn household;')(Finance);
const doc = household();
doc.settings.cashSnapshot = { date: '2025-01-10', balance: 900000, reservedRent: 0, rentMonth: '2025-01', includedPaymentIds: [] };
doc.settings.planStart = '2025-02';
globalThis.__doc = doc;
vm.runInThisContext('state = globalThis.__doc; selectedMonth = effectivePlanStart();');

const run = () => vm.runInThisContext('refreshLiquidity(); rememberCurrentPaymentPlan();');
const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
const cold = time(run);
const warm = [];
for (let i = 0; i < 10; i += 1) warm.push(time(run));
warm.sort((a, b) => a - b);
const path_ = vm.runInThisContext('payoffCalculationCache ? "planner" : "caps"');
console.log(`refreshLiquidity (${path_} path) cold: ${cold.toFixed(1)} ms (aim < 100 ms)`);
console.log(`refreshLiquidity unchanged inputs: median ${warm[5].toFixed(1)} ms, min ${warm[0].toFixed(1)} ms (aim < 16 ms)`);
