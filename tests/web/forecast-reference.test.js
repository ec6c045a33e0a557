'use strict';
// The forecast, the payoff planner and the liquidity pipeline give, on seeded households, exactly
// the results recorded in fixtures/forecast-reference.json: the digest of each result's JSON text.
// The recorded results come from the straightforward forecast that ran every day of the horizon
// and the planner that projected the whole forecast again for every step; the engines now resume
// a run from the run of the document a step grew from, so these households check that nothing
// of a result changed on the way (every row, day, month, proposal and protection record).
//
// `node tests/web/forecast-reference.test.js --record DIR` writes the fixture from the page
// sources in DIR/web/src (record with the engines the results must stay equal to).
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { AS_OF, household } = require('./fixtures/forecast-households.js');

const FIXTURE = path.join(__dirname, 'fixtures', 'forecast-reference.json');
const SEEDS = Array.from({ length: 24 }, (_, i) => i + 1);
// The pipeline and the review runs cost more; a share of the households covers them.
const PIPELINE_SEEDS = new Set([1, 2, 3, 5, 8, 10, 12, 14]);
const REASON = 'Je financiële gegevens zijn gewijzigd. Het betaalvoorstel moet opnieuw worden beoordeeld.';

// The page scripts of a source tree, run in this process's own context as the page runs them,
// with the clock on the households' day.
function loadPage(root) {
  const NOW = new Date(AS_OF + 'T12:00:00').getTime();
  const Real = Date;
  globalThis.Date = class extends Real {
    constructor(...a) { if (a.length) super(...a); else super(NOW); }
    static now() { return NOW; }
  };
  globalThis.document = { getElementById: () => null, querySelector: () => null, querySelectorAll: () => [], addEventListener() {}, documentElement: { dataset: {} } };
  globalThis.window = { location: { hash: '' }, addEventListener() {}, scrollTo() {} };
  const src = path.join(root, 'web', 'src');
  for (const f of ['finance-engine.js', 'all-payments-engine.js', 'cashflow-engine.js', 'extra-income-engine.js', 'funding-pots-engine.js',
    'payment-plan-review.js', 'payoff-planner-engine.js', 'store-engine.js']) {
    const file = path.join(src, 'engines', f);
    vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
  }
  const app = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'cash-snapshot.js', 'pipeline.js', 'plan-presentation.js', 'plan-review.js']
    .map((f) => fs.readFileSync(path.join(src, 'app', f), 'utf8')).join('\n');
  vm.runInThisContext(`'use strict';\n${app}`, { filename: 'app.js' });
  return (code) => vm.runInThisContext(code);
}

const digest = (text) => crypto.createHash('sha256').update(text).digest('hex');

// Every result of one household, as digests.
function resultsOf(page, seed) {
  const { Finance, Cashflow, PayoffPlanner, ExtraIncome } = globalThis;
  const text = JSON.stringify(household(Finance, seed));
  const fresh = () => JSON.parse(text);
  const out = {};
  out.forecast = digest(JSON.stringify(Cashflow.project(fresh(), { months: 12 })));
  out.later = digest(JSON.stringify(Cashflow.project(fresh(), { months: 6, asOf: Finance.shiftMonth(AS_OF.slice(0, 7), 0) + '-19' })));
  const planner = PayoffPlanner.build(fresh(), Finance, Cashflow, ExtraIncome, { startMonth: AS_OF.slice(0, 7), asOf: AS_OF, months: 12 });
  out.planner = digest(JSON.stringify(planner));
  out.steps = planner.iterations;
  out.short = digest(JSON.stringify(PayoffPlanner.build(fresh(), Finance, Cashflow, ExtraIncome, { asOf: AS_OF, months: 3, maxSteps: 40 })));
  if (PIPELINE_SEEDS.has(seed)) {
    globalThis.__text = text;
    page('state = JSON.parse(__text); payoffCalculationCache = null; liquidityRunCache = null; lastApprovedPaymentRows = [];'
      + ' refreshLiquidity(); rememberCurrentPaymentPlan();');
    out.pipeline = digest(page('JSON.stringify({ f: liquidityForecast, s: state.settings, rows: lastApprovedPaymentRows })'));
    // A pending review pins the approved dates; the review dialog's calculation runs the full
    // pipeline on a copy (the review's own id and time are fixed, so the digests stay put).
    page(`stagePaymentPlanReview(${JSON.stringify(REASON)}); state.settings.paymentPlanReview.pending.id = 'review-1';
      state.settings.paymentPlanReview.pending.createdAt = '${AS_OF}T10:00:00.000Z'; refreshLiquidity();`);
    out.pinned = digest(page('JSON.stringify({ f: liquidityForecast, s: state.settings })'));
    out.reviewed = digest(page('JSON.stringify(calculateReviewedPlan(state))'));
  }
  return out;
}

function allResults(root) {
  const page = loadPage(root);
  const out = {};
  for (const seed of SEEDS) out[seed] = resultsOf(page, seed);
  return out;
}

if (require.main === module && process.argv[2] === '--record') {
  const results = allResults(path.resolve(process.argv[3]));
  fs.writeFileSync(FIXTURE, JSON.stringify({ asOf: AS_OF, results }, null, 1) + '\n');
  console.log(`recorded ${Object.keys(results).length} households in ${path.relative(process.cwd(), FIXTURE)}`);
} else {
  test('the forecast, the planner and the pipeline give the recorded results on seeded households', () => {
    const expected = JSON.parse(fs.readFileSync(FIXTURE, 'utf8'));
    assert.equal(expected.asOf, AS_OF);
    const actual = allResults(path.join(__dirname, '..', '..'));
    // The households reach every path of the planner: searches of many steps, none at all, and
    // those that stop for an unconfirmed balance or an incomplete budget.
    const steps = SEEDS.map((s) => actual[s].steps);
    assert.ok(steps.some((n) => n >= 15) && steps.some((n) => n === 0), `planner steps ${steps.join(' ')}`);
    for (const seed of SEEDS) assert.deepEqual(actual[seed], expected.results[seed], `household ${seed}`);
  });
}
