// One full refreshLiquidity of the application script (forecast, planner, second forecast, extra
// income, funding pots, and the approved rows that render records next) on the generated small and
// medium households, dated relative to today: cold, and again with unchanged inputs. The floor is
// the same run on a new, empty administration.
//   node bench/web/liquidity-pipeline.mjs [small|medium]
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { household } from '../households.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
const sizes = process.argv[2] ? [process.argv[2]] : ['small', 'medium'];
const docs = new Map(sizes.map((size) => [size, household(size, { today })]));

// The clock of the page stands at noon of the day the households were made for.
const RealDate = Date;
const NOW = new RealDate(`${today}T12:00:00`).getTime();
globalThis.Date = class extends RealDate {
  constructor(...args) { if (args.length) super(...args); else super(NOW); }
  static now() { return NOW; }
};
globalThis.document = { getElementById: () => null, querySelector: () => null, addEventListener() {} };
globalThis.window = { addEventListener() {}, location: { hash: '' } };
const web = path.join(here, '..', '..', 'web', 'src');
const engines = ['finance-engine.js', 'all-payments-engine.js', 'cashflow-engine.js', 'extra-income-engine.js', 'funding-pots-engine.js',
  'payment-plan-review.js', 'payoff-planner-engine.js', 'store-engine.js'].map((f) => path.join(web, 'engines', f));
const app = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'cash-snapshot.js', 'pipeline.js', 'plan-presentation.js', 'plan-review.js']
  .map((f) => path.join(web, 'app', f));
for (const f of [...engines, ...app]) vm.runInThisContext(fs.readFileSync(f, 'utf8'), { filename: f });

const run = () => vm.runInThisContext('refreshLiquidity(); rememberCurrentPaymentPlan();');
const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
const stats = (list) => {
  const sorted = list.slice().sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, min ${sorted[0].toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms`;
};

// Cold runs start from a fresh copy with empty caches; warm runs repeat on the same inputs.
function measure(doc, rounds = 5) {
  const cold = [];
  const warm = [];
  for (let r = 0; r < rounds; r += 1) {
    globalThis.__doc = JSON.parse(JSON.stringify(doc));
    vm.runInThisContext('state = globalThis.__doc; selectedMonth = effectivePlanStart(); liquidityRunCache = null; payoffCalculationCache = null;');
    cold.push(time(run));
    for (let i = 0; i < 3; i += 1) warm.push(time(run));
  }
  return { cold, warm, path: vm.runInThisContext('payoffCalculationCache ? "planner" : "caps"') };
}

const floor = measure(globalThis.Finance.seed());
console.log(`liquidity pipeline, ${today}; floor (empty administration): cold ${stats(floor.cold)}; unchanged ${stats(floor.warm)}`);
for (const [size, doc] of docs) {
  const m = measure(doc);
  console.log(`liquidity pipeline, ${size} (${doc.payments.length} payments, ${m.path} path): cold ${stats(m.cold)}; unchanged ${stats(m.warm)}`);
}
