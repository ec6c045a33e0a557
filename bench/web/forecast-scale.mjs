// The forecast, the payoff planner and the plan review on the generated households of
// bench/households.mjs (small and medium), dated today: refreshLiquidity cold and with unchanged
// inputs, calculateReviewedPlan with a review pending, one 12-month Cashflow.project, and
// PaymentAttention.collect at the project's own worst case. Each figure is the median, min and max
// of several runs, beside a floor measured in the same process: a JSON round trip of the document,
// the least any pass over the whole administration costs.
//
//   node bench/web/forecast-scale.mjs [--runs N] [--before DIR] [--household small,medium]
//
// --before DIR measures the page sources of another tree as well (DIR/web/src, for example an
// export of main: `git archive main web/src | tar -x -C DIR`) and checks that both give the same
// forecast, plan and allocation. Each tree runs in a process of its own, its scripts in the main
// context as the page runs them (a separate vm context makes every global lookup slow).
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { household } from '../households.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const opt = (name, dflt) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : dflt; };
const RUNS = Number(opt('--runs', 5));
const HOUSEHOLDS = opt('--household', 'small,medium').split(',');

const ENGINES = ['finance-engine.js', 'all-payments-engine.js', 'cashflow-engine.js', 'extra-income-engine.js', 'funding-pots-engine.js',
  'payment-plan-review.js', 'payoff-planner-engine.js', 'payment-attention.js', 'store-engine.js'];
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'cash-snapshot.js', 'pipeline.js', 'plan-presentation.js', 'plan-review.js'];

const stats = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], min: s[0], max: s[s.length - 1] };
};
const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
const timesOf = (n, fn, before) => { const out = []; for (let i = 0; i < n; i += 1) { if (before) before(); out.push(time(fn)); } return out; };

// ---- one tree, in this process
function child(root, variant) {
  globalThis.document = { getElementById: () => null, querySelector: () => null, querySelectorAll: () => [], addEventListener() {} };
  globalThis.window = { addEventListener() {}, location: { hash: '' } };
  const web = path.join(root, 'web', 'src');
  const files = ENGINES.map((n) => path.join(web, 'engines', n)).filter((f) => fs.existsSync(f));
  for (const f of files) vm.runInThisContext(fs.readFileSync(f, 'utf8'), { filename: f });
  vm.runInThisContext("'use strict';\n" + APP.map((n) => fs.readFileSync(path.join(web, 'app', n), 'utf8')).join('\n'), { filename: 'app.js' });
  const run = (code) => vm.runInThisContext(code);
  const docText = JSON.stringify(household(variant));
  globalThis.__docText = docText;
  const out = { floor: stats(timesOf(RUNS * 2, () => JSON.stringify(JSON.parse(docText)))) };
  const install = () => run('state = JSON.parse(__docText); payoffCalculationCache = null; liquidityRunCache = null; lastApprovedPaymentRows = [];');
  // The pipeline before a render: cold (a new document and no caches), then with unchanged inputs.
  const cold = timesOf(Math.max(1, Math.min(RUNS, 3)), () => run('refreshLiquidity(); rememberCurrentPaymentPlan();'), install);
  out.cold = stats(cold);
  out.path = run('payoffCalculationCache ? "planner, " + payoffCalculationCache.result.iterations + " steps" : "caps"');
  out.unchanged = stats(timesOf(RUNS * 2, () => run('refreshLiquidity(); rememberCurrentPaymentPlan();')));
  out.digest = createHash('sha256').update(run('JSON.stringify({ f: liquidityForecast, s: state.settings, rows: lastApprovedPaymentRows })')).digest('hex');
  // Opening the plan review with a review pending: a registration changed the payments, so the
  // reviewed plan is computed afresh on a copy (the main planner cache holds the plan from before).
  run("stagePaymentPlanReview('Je financiële gegevens zijn gewijzigd. Het betaalvoorstel moet opnieuw worden beoordeeld.'); refreshLiquidity();");
  out.review = stats(timesOf(Math.max(1, Math.min(RUNS, 3)), () => run('calculateReviewedPlan(state);'), () => run('payoffCalculationCache = null;')));
  // One 12-month forecast of a document nothing has read yet.
  out.project = stats(timesOf(RUNS * 2, () => run('Cashflow.project(__plain, { months: 12 })'), () => { globalThis.__plain = JSON.parse(docText); }));
  // The project's own worst case for the attention list: finance-month.mjs's household, an agenda
  // month whose look-back spans the full 120 months.
  const text = fs.readFileSync(path.join(here, 'finance-month.mjs'), 'utf8');
  globalThis.__gen = text.slice(text.indexOf('let state'), text.indexOf('const doc = household();'));
  run('__att = new Function("Finance", __gen + "\\nreturn household;")(Finance)();');
  const attention = () => run('PaymentAttention.collect(__att, "2032-12", Finance, AllPayments, null, { today: "2032-12-15" })');
  out.attentionCold = time(attention);
  out.attention = stats(timesOf(RUNS * 2, attention));
  return out;
}

if (args.includes('--child')) {
  process.stdout.write(JSON.stringify(child(opt('--tree'), opt('--variant'))));
  process.exit(0);
}

// ---- the report
const fmt = (x) => `median ${x.median.toFixed(1)} ms (min ${x.min.toFixed(1)}, max ${x.max.toFixed(1)})`;
const trees = [];
if (opt('--before', null)) trees.push(['before', path.resolve(opt('--before'))]);
trees.push(['this tree', path.join(here, '..', '..')]);
const self = fileURLToPath(import.meta.url);
for (const variant of HOUSEHOLDS) {
  const sample = household(variant);
  console.log(`forecast-scale: ${variant} household, ${sample.recurring.length} items, ${sample.debts.length} debts, ${sample.invoices.length} invoices, `
    + `${sample.payments.length} payments, ${(sample.bankTransactions || []).length} bank rows, ${(JSON.stringify(sample).length / 1e6).toFixed(1)} MB; ${RUNS} runs`);
  const digests = [];
  for (const [label, root] of trees) {
    const r = spawnSync(process.execPath, [self, '--child', '--tree', root, '--variant', variant, '--runs', String(RUNS)],
      { encoding: 'utf8', maxBuffer: 1 << 26, env: process.env });
    if (r.status !== 0) { console.log(`  ${label}: failed\n${r.stderr}`); process.exitCode = 1; continue; }
    const o = JSON.parse(r.stdout);
    digests.push(o.digest);
    console.log(`  ${label}: floor (JSON round trip of the document) ${fmt(o.floor)}`);
    console.log(`  ${label}: refreshLiquidity cold (${o.path}) ${fmt(o.cold)}`);
    console.log(`  ${label}: refreshLiquidity with unchanged inputs ${fmt(o.unchanged)}`);
    console.log(`  ${label}: calculateReviewedPlan, review pending ${fmt(o.review)}`);
    console.log(`  ${label}: Cashflow.project, 12 months ${fmt(o.project)}`);
    console.log(`  ${label}: PaymentAttention.collect worst case: cold ${o.attentionCold.toFixed(1)} ms, ${fmt(o.attention)}`);
  }
  if (digests.length === 2) {
    const same = digests[0] === digests[1];
    console.log(`  forecast, plan and allocation the same before and after: ${same ? 'yes' : 'NO'}`);
    if (!same) process.exitCode = 1;
  }
}
