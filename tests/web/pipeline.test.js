'use strict';
// The liquidity pipeline, the plan review flow, the cash snapshot and the plan presentation of the
// application script, run against the real engines with a small scripted page around them.
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { load } = require('./load.js');

// The few page objects the application script touches.
function element(id) {
  return {
    id, textContent: '', innerHTML: '', dataset: {}, style: {}, open: false,
    classList: { add() {}, remove() {}, toggle() {}, contains: () => false },
    insertAdjacentHTML(where, html) { this.innerHTML = html + this.innerHTML; },
    querySelector() { return null; },
    showModal() { this.open = true; },
    close() { this.open = false; },
  };
}
const els = new Map(['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'household-name',
  'household-avatar', 'user-initials'].map((id) => [id, element(id)]));
const storage = new Map();
let flushes = 0;
globalThis.document = {
  getElementById: (id) => els.get(id) || null, querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} },
};
globalThis.window = {
  location: { hash: '' }, addEventListener() {}, scrollTo() {},
  ZantDesktop: {
    canWrite: true, isNative: true,
    storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
    flush: async () => { flushes += 1; },
  },
};
globalThis.ZantDesktop = globalThis.window.ZantDesktop;

load('engines/finance-engine.js', 'engines/all-payments-engine.js', 'engines/bank-balance-engine.js', 'engines/cashflow-engine.js',
  'engines/extra-income-engine.js', 'engines/funding-pots-engine.js', 'engines/payment-plan-review.js',
  'engines/payoff-planner-engine.js', 'engines/store-engine.js',
  'app/helpers.js', 'app/router.js', 'app/render.js', 'app/save.js', 'app/commit.js',
  'app/cash-snapshot.js', 'app/pipeline.js', 'app/plan-presentation.js', 'app/plan-review.js');
const { Finance, PaymentPlanReview, Store } = globalThis;
const page = (code) => vm.runInThisContext(code);
const setState = (doc) => { globalThis.__doc = doc; page('state = globalThis.__doc; selectedMonth = effectivePlanStart();'); };

const MARCH_FIRST = new Date(2025, 2, 1, 10, 0, 0);

// A household with a confirmed balance, a salary, a complete budget and two debts.
function household() {
  const doc = Store.validate(Finance.seed());
  doc.baselineDate = '2025-01-01';
  Object.assign(doc.settings, {
    planStart: '2025-03', livingBudget: 0, buffer: 30000,
    cashSnapshot: { date: '2025-03-01', balance: 100000, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: [] },
  });
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 300000, frequency: 'monthly', day: 20 },
    { id: 'power', kind: 'expense', name: 'Energie', amount: 20000, frequency: 'monthly', day: 5 });
  doc.debts.push({ id: 'a', name: 'Schuld A', balance: 50000, installment: 0, day: 1 },
    { id: 'b', name: 'Schuld B', balance: 30000, installment: 10000, day: 10 });
  return Store.validate(doc);
}

function form(values) {
  return { get: (name) => (Object.prototype.hasOwnProperty.call(values, name) ? values[name] : null) };
}

function startPage(t, doc) {
  t.mock.timers.reset();
  t.mock.timers.enable({ apis: ['Date'], now: MARCH_FIRST });
  storage.clear();
  Store.load(() => doc);
  page('payoffCalculationCache = null; lastKnownReceiptIds = null; lastApprovedPaymentRows = []; planReviewDialog = null; externalChange = false;');
  setState(doc);
  page('render()');
}

test('the pipeline before every render', async (t) => {
  await t.test('the planner result is reused on the same day and recomputed after midnight', (t2) => {
    startPage(t2, household());
    const first = page('payoffCalculationCache');
    assert.ok(first && first.result && first.result.plan, 'the planner ran');
    assert.ok(page('liquidityForecast.known'));
    assert.ok(page('state.settings.payoffProjection'), 'the planner result is in the transient settings');
    const forecast = page('liquidityForecast');
    page('render()');
    assert.equal(page('payoffCalculationCache'), first, 'unchanged inputs reuse the cached result');
    assert.equal(page('liquidityForecast'), forecast, 'and the whole run with it');
    // Typing a change of an input gives another key.
    page('state.debts[0].balance = 40000; render()');
    const changed = page('payoffCalculationCache');
    assert.notEqual(changed, first);
    page('render()');
    assert.equal(page('payoffCalculationCache'), changed);
    t2.mock.timers.setTime(new Date(2025, 2, 2, 0, 0, 30).getTime());
    page('render()');
    assert.notEqual(page('payoffCalculationCache'), changed, 'a new day computes again');
  });

  await t.test('the transient settings are never stored', (t2) => {
    startPage(t2, household());
    assert.ok(page('save()'));
    const stored = JSON.parse(storage.get(Store.key));
    for (const key of ['payoffProjection', 'liquidityExtraLimits', 'extraPaymentSlots']) assert.equal(key in stored.settings, false, key);
  });

  await t.test('without a cash snapshot the forecast is unknown and nothing is proposed', (t2) => {
    const doc = household();
    delete doc.settings.cashSnapshot;
    startPage(t2, doc);
    assert.equal(page('liquidityForecast.known'), false);
    assert.deepEqual(page('state.settings.liquidityExtraLimits'), {});
    assert.deepEqual(page('state.settings.extraPaymentSlots'), {});
    assert.equal(page('"paymentFunding" in liquidityForecast'), false);
    assert.equal(page('Finance.plan(state, { startMonth: "2025-03" }).totalExtra'), 0);
  });

  await t.test('an expected income that has passed skips the planner and attaches no funding', (t2) => {
    const doc = household();
    doc.settings.cashSnapshot.date = '2025-02-15';
    startPage(t2, doc);
    assert.equal(page('liquidityForecast.currentCashKnown'), false);
    assert.equal(page('payoffCalculationCache'), null);
    assert.deepEqual(page('state.settings.liquidityExtraLimits'), {});
    assert.deepEqual(page('state.settings.extraPaymentSlots'), {});
    assert.equal(page('"paymentFunding" in liquidityForecast'), false);
  });

  await t.test('a shortfall in a late month caps every earlier month at 0', (t2) => {
    const doc = household();
    // No complete budget: the cap path runs; a large bill in June leaves that month short.
    doc.settings.buffer = null;
    doc.invoices.push({ id: 'tax', name: 'Aanslag', amount: 2000000, dueDate: '2025-06-15' });
    startPage(t2, Store.validate(doc));
    assert.equal(page('payoffCalculationCache'), null, 'no planner without a complete budget');
    const months = page('liquidityForecast.months').filter((m) => m.month >= '2025-03');
    const short = months.findIndex((m) => m.hasShortfall);
    assert.ok(short > 0, 'a later month is short');
    const caps = page('state.settings.liquidityExtraLimits');
    for (const m of months.slice(0, short + 1)) assert.equal(caps[m.month], 0, m.month);
  });

  await t.test('the cap of a month never exceeds the smallest safe room of it and later months', (t2) => {
    const doc = household();
    doc.settings.buffer = null;
    startPage(t2, Store.validate(doc));
    const months = page('liquidityForecast.months').filter((m) => m.month >= '2025-03');
    const caps = page('state.settings.liquidityExtraLimits');
    let floor = Infinity;
    for (let i = months.length - 1; i >= 0; i -= 1) {
      floor = Math.min(floor, months[i].hasShortfall ? 0 : Math.max(0, Math.floor(months[i].safeExtra)));
      assert.ok(caps[months[i].month] <= floor, months[i].month);
    }
    assert.ok('paymentFunding' in page('liquidityForecast'), 'the cap path attaches funding');
  });

  await t.test('planner extra repayments become dated slots with running totals', (t2) => {
    startPage(t2, household());
    const alloc = page('liquidityForecast.extraIncomeAllocation');
    const rows = page('payoffCalculationCache.result.rowsByMonth');
    let expected = 0;
    for (const m of Object.keys(rows)) for (const r of rows[m]) if (!r.paid && r.kind === 'extra' && r.scheduledDate) expected += r.amount;
    assert.ok(expected > 0, 'the planner proposes extra repayments');
    assert.equal(alloc.total, expected);
    const days = page('liquidityForecast.days');
    assert.equal(alloc.cumulativeAllocatedByDate[days[days.length - 1].date], expected);
    for (const m of Object.keys(alloc.slots)) {
      const dates = alloc.slots[m].map((s) => s.date);
      assert.deepEqual(dates, dates.slice().sort());
      assert.equal(alloc.totalsByMonth[m], alloc.slots[m].reduce((sum, s) => sum + s.amount, 0));
    }
  });
});

test('previews restore the shared page state', async (t) => {
  await t.test('a reviewed plan leaves state, forecast and planner cache as they were', (t2) => {
    startPage(t2, household());
    const before = page('[state, liquidityForecast, payoffCalculationCache]');
    const result = page('calculateReviewedPlan(state)');
    assert.ok(result.forecast.known && Array.isArray(result.rows) && result.plan);
    const after = page('[state, liquidityForecast, payoffCalculationCache, planReviewCalculating]');
    assert.equal(after[0], before[0]);
    assert.equal(after[1], before[1]);
    assert.equal(after[2], before[2]);
    assert.equal(after[3], false);
  });

  await t.test('an error inside a preview still restores everything', (t2) => {
    startPage(t2, household());
    const before = page('[state, liquidityForecast, payoffCalculationCache]');
    assert.throws(() => page('runPaymentPreview(state, (doc) => { doc.debts.length = 0; throw new Error("kapot"); })'), /kapot/);
    const real = globalThis.Cashflow;
    globalThis.Cashflow = { project() { throw new Error('rekenfout'); } };
    try {
      assert.throws(() => page('calculateReviewedPlan(state)'), /rekenfout/);
    } finally {
      globalThis.Cashflow = real;
    }
    const after = page('[state, liquidityForecast, payoffCalculationCache, planReviewCalculating]');
    assert.deepEqual(after.slice(0, 3).map((v, i) => v === before[i]), [true, true, true]);
    assert.equal(after[3], false);
    assert.equal(page('state.debts.length'), 2, 'the preview changed a copy only');
  });
});

const PARTIAL = 'Een deelbetaling is geregistreerd. Controleer het restant en het nieuwe betaalvoorstel.';

test('the plan review flow', async (t) => {
  await t.test('registering the whole remainder stages no review, less stages one', async (t2) => {
    startPage(t2, household());
    await page(`commitPaymentChange('x', () => {
      const e = Finance.month(state, '2025-03').events.find((ev) => ev.sourceId === 'power');
      Finance.recordPartialPayment(state, e.id, '2025-03-01', e.amount);
    }, { review: false })`);
    assert.equal(page('hasPendingPaymentPlan()'), false, 'the whole open amount leaves nothing to review');

    startPage(t2, household());
    await page(`commitPaymentChange('x', () => {
      const e = Finance.month(state, '2025-03').events.find((ev) => ev.sourceId === 'power');
      Finance.recordPartialPayment(state, e.id, '2025-03-01', 5000);
    }, { review: false })`);
    assert.equal(page('hasPendingPaymentPlan()'), true);
    assert.equal(page('state.settings.paymentPlanReview.pending.reason'), PARTIAL);
    const stored = JSON.parse(storage.get(Store.key));
    assert.equal(stored.settings.paymentPlanReview.pending.reason, PARTIAL, 'the review is saved with the payment');
    assert.ok(page('$("modal").open'), 'the review dialog opened');
    assert.match(page('$("modal-body").innerHTML'), /Nieuw betaalplan beoordelen/);
  });

  await t.test('a refused save puts the document back and the caller gets the sentence', async (t2) => {
    startPage(t2, household());
    const before = JSON.stringify(page('state'));
    page('window.ZantDesktop.canWrite = false');
    try {
      await assert.rejects(page(`commitPaymentChange('x', () => { state.debts[0].name = 'Anders'; })`), { message: 'Open een account met geldige schrijftoegang.' });
    } finally {
      page('window.ZantDesktop.canWrite = true');
    }
    page('externalChange = true');
    await assert.rejects(page(`commitPaymentChange('x', () => { state.debts[0].name = 'Anders'; })`),
      { message: 'Een ander venster heeft nieuwere gegevens. Herlaad eerst je administratie.' });
    page('externalChange = false');
    // A change the store refuses: the document returns to its copy.
    await assert.rejects(page(`commitPaymentChange('x', () => { state.debts[0].balance = -5; })`));
    assert.equal(JSON.stringify(page('state')), before);
  });

  await t.test('pinned forecast while pending, accept, and a stale acceptance recomputes', async (t2) => {
    startPage(t2, household());
    const approved = page('lastApprovedPaymentRows');
    await page(`commitPaymentChange('Een betaling is ingepland. Controleer het nieuwe betaalvoorstel.', () => { state.debts[0].balance = 45000; })`);
    assert.equal(page('hasPendingPaymentPlan()'), true);
    assert.equal(page('liquidityForecast.planApprovalPending'), true);
    assert.deepEqual(page('state.settings.liquidityExtraLimits'), {}, 'no extra repayment is proposed while pending');
    assert.equal(page('state.settings.payoffProjection'), undefined);
    assert.deepEqual(page('state.settings.paymentPlanReview.pending.baselineRows').map((r) => r.eventId), approved.map((r) => r.eventId));
    assert.match(page('pendingPaymentPlanBanner()'), /Je betaalplan heeft een nieuw voorstel/);
    assert.match(page('pendingPaymentPlanBanner()'), /Een betaling is ingepland\. Controleer het nieuwe betaalvoorstel\. Betaalde bedragen/);

    // The facts change after the dialog was drawn: the proposal is recomputed, not accepted.
    page('state.recurring[0].amount = 310000');
    await page('acceptPendingPaymentPlan()');
    assert.equal(page('hasPendingPaymentPlan()'), true);
    assert.match(page('$("modal-body").innerHTML'), /Dit voorstel is opnieuw berekend/);

    // After midnight the same.
    t2.mock.timers.setTime(new Date(2025, 2, 2, 0, 0, 5).getTime());
    await page('acceptPendingPaymentPlan()');
    assert.equal(page('hasPendingPaymentPlan()'), true);

    const flushed = flushes;
    await page('acceptPendingPaymentPlan()');
    assert.equal(page('hasPendingPaymentPlan()'), false);
    assert.ok(page('state.settings.paymentPlanReview.lastAccepted'));
    assert.ok(flushes > flushed, 'the write queue was drained');
    assert.equal(page('$("toast").textContent'), 'Nieuw betaalplan toegepast in Alle betalingen, Overzicht en Aflossingsplan.');
    assert.equal(JSON.parse(storage.get(Store.key)).settings.paymentPlanReview.pending, null);
    assert.ok(page('state.settings.payoffProjection'), 'the next render applies the full plan again');
  });

  await t.test('accepting without an open review says so', async (t2) => {
    startPage(t2, household());
    page('planReviewDialog = null');
    await page('acceptPendingPaymentPlan()');
    assert.equal(page('$("toast").textContent'), 'Open eerst het actuele voorstel.');
    page('reviewPendingPaymentPlan()');
    assert.equal(page('$("toast").textContent'), 'Er staat geen nieuw betaalvoorstel klaar.');
  });

  await t.test('a partial payment saved by another path stages the review at save time', (t2) => {
    startPage(t2, household());
    page(`{ const e = Finance.month(state, '2025-03').events.find((ev) => ev.sourceId === 'power');
      Finance.recordPartialPayment(state, e.id, '2025-03-01', 5000); save(); }`);
    assert.equal(page('state.settings.paymentPlanReview.pending.reason'), PARTIAL);
    // Saving again with the same facts leaves the review as it is.
    const id = page('state.settings.paymentPlanReview.pending.id');
    page('save()');
    assert.equal(page('state.settings.paymentPlanReview.pending.id'), id);
    page('state.debts[1].balance = 29000; save()');
    assert.equal(page('state.settings.paymentPlanReview.pending.reason'),
      'Je financiële gegevens zijn gewijzigd. Het betaalvoorstel moet opnieuw worden beoordeeld.');
  });
});

test('the cash snapshot', async (t) => {
  const fill = (values) => form(Object.assign({ balance: '450,00', reservedLiving: '', reservedRent: '', date: '2025-03-01', rentMonth: '2025-03' }, values));

  await t.test('reservations above the balance are refused, equal is accepted', (t2) => {
    const doc = household();
    delete doc.settings.cashSnapshot;
    startPage(t2, doc);
    page('editCashSnapshot()');
    globalThis.__form = fill({ reservedRent: '300,00', reservedLiving: '200,00' });
    assert.throws(() => page('readCashSnapshot(globalThis.__form)'), { message: 'Alle reserveringen samen mogen niet hoger zijn dan je totale saldo.' });
    const before = JSON.stringify(page('state'));
    assert.equal(page('commit("cash-snapshot", "", globalThis.__form)'), 'Alle reserveringen samen mogen niet hoger zijn dan je totale saldo.');
    assert.equal(JSON.stringify(page('state')), before, 'a refusal leaves the document as it was');
    globalThis.__form = fill({ reservedRent: '250,00', reservedLiving: '200,00' });
    assert.equal(page('readCashSnapshot(globalThis.__form)').reservedRent, 25000);
  });

  // The form cannot bound the date itself: a later day left the forecast unknown until then, an
  // earlier one than the baseline counted the registrations before it twice.
  await t.test('the date of the balance lies from the baseline up to today', (t2) => {
    startPage(t2, household());
    page('editCashSnapshot()');
    const stored = storage.get(Store.key);
    const before = JSON.stringify(page('state'));
    const refused = [
      ['tomorrow', '2025-03-02', 'De datum van dit saldo mag niet na vandaag liggen.'],
      ['next year', '2026-03-01', 'De datum van dit saldo mag niet na vandaag liggen.'],
      ['the day before the baseline', '2024-12-31', 'De datum van dit saldo mag niet vóór je peildatum liggen.'],
      ['empty', '', 'Kies een geldige datum voor dit saldo.'],
      ['no calendar day', '2025-02-30', 'Kies een geldige datum voor dit saldo.'],
    ];
    for (const [name, date, sentence] of refused) {
      globalThis.__form = fill({ date, confirmProposed: '1' });
      assert.equal(page('commit("cash-snapshot", "", globalThis.__form)'), sentence, name);
      assert.equal(JSON.stringify(page('state')), before, `${name}: the document is as it was`);
      assert.equal(storage.get(Store.key), stored, `${name}: nothing is stored`);
    }
    for (const date of ['2025-01-01', '2025-03-01']) {
      page('editCashSnapshot()');
      globalThis.__form = fill({ date, confirmProposed: '1' });
      assert.equal(page('commit("cash-snapshot", "", globalThis.__form)'), '', date);
      assert.equal(JSON.parse(storage.get(Store.key)).settings.cashSnapshot.date, date);
    }
  });

  await t.test('two reservations for the same payment are refused', (t2) => {
    const doc = household();
    const bill = Finance.month(doc, '2025-03').events.find((e) => e.sourceId === 'power');
    const other = Finance.month(doc, '2025-04').events.find((e) => e.sourceId === 'power');
    doc.settings.cashSnapshot.reservedBills = [{ eventId: bill.id, amount: 5000 }, { eventId: other.id, amount: 3000 }];
    startPage(t2, Store.validate(doc));
    page('editCashSnapshot()');
    assert.equal(page('cashEditorBills.length'), 2);
    globalThis.__form = fill({ balance: '1000,00', confirmProposed: '1', 'bill-event-0': bill.id, 'bill-amount-0': '50,00', 'bill-event-1': bill.id, 'bill-amount-1': '30,00' });
    assert.throws(() => page('readCashSnapshot(globalThis.__form)'), { message: 'Kies voor iedere reservering een verschillende bestaande betaling.' });
    globalThis.__form = fill({ balance: '1000,00', 'bill-event-0': bill.id, 'bill-amount-0': '50,00', 'bill-event-1': 'invoice:nergens', 'bill-amount-1': '30,00' });
    assert.throws(() => page('readCashSnapshot(globalThis.__form)'), { message: 'Kies voor iedere reservering een verschillende bestaande betaling.' });
    globalThis.__form = fill({ balance: '1000,00', 'bill-event-0': bill.id, 'bill-amount-0': '50,00', 'bill-event-1': other.id, 'bill-amount-1': '0' });
    assert.deepEqual(page('readCashSnapshot(globalThis.__form)').reservedBills, [{ eventId: bill.id, amount: 5000 }], 'a reservation at 0 is dropped');
  });

  await t.test('the dialog proposes today and the forecast balance, and a computed balance needs confirming', (t2) => {
    const doc = household();
    doc.settings.cashSnapshot.date = '2025-02-25';
    doc.settings.cashSnapshot.balance = 80000;
    startPage(t2, Store.validate(doc));
    page('editCashSnapshot()');
    const body = page('$("modal-body").innerHTML');
    const balanceNow = page('liquidityForecast.balanceNow');
    assert.match(body, new RegExp(`name="balance" type="text" value="${page(`num(${balanceNow})`)}"`));
    assert.match(body, /name="date" type="date" value="2025-03-01"/);
    assert.match(body, /name="confirmProposed"/);
    globalThis.__form = fill({ balance: page(`num(${balanceNow})`) });
    assert.throws(() => page('readCashSnapshot(globalThis.__form)'), /Bevestig dat het voorgestelde saldo/);
    globalThis.__form = fill({ balance: page(`num(${balanceNow})`), confirmProposed: '1' });
    assert.equal(page('readCashSnapshot(globalThis.__form)').balance, balanceNow);
    globalThis.__form = fill({ balance: '612,34' });
    assert.equal(page('readCashSnapshot(globalThis.__form)').balance, 61234, 'a typed balance is the user’s own');
  });

  await t.test('saving marks registrations up to the date included, moves the rent reserve and stages a review', (t2) => {
    const doc = household();
    delete doc.settings.cashSnapshot;
    doc.settings.rentReserve = { amount: 0, asOf: '2025-01-01', month: '2025-01', nextIncomeDate: '2025-03-20', nextIncomeSourceId: 'sal' };
    startPage(t2, Store.validate(doc));
    page(`{ const e = Finance.month(state, '2025-03').events.find((ev) => ev.sourceId === 'power');
      Finance.recordPartialPayment(state, e.id, '2025-03-01', 5000); }`);
    page('state.settings.paymentPlanReview = { version: 1, pending: null, lastAccepted: null }');
    globalThis.__form = fill({ balance: '900,00', reservedRent: '100,00', rentMonth: '2025-04' });
    page('editCashSnapshot()');
    assert.equal(page('commit("cash-snapshot", "", globalThis.__form)'), '');
    const snap = page('state.settings.cashSnapshot');
    assert.deepEqual(snap.includedPaymentIds, page('state.payments.map((p) => p.id)'));
    assert.equal(snap.balance, 90000);
    const reserve = page('state.settings.rentReserve');
    assert.deepEqual([reserve.amount, reserve.asOf, reserve.month], [10000, '2025-03-01', '2025-04']);
    assert.equal(page('state.settings.paymentPlanReview.pending.reason'),
      'Je banksaldo of bankbetalingen zijn bijgewerkt. Controleer het aangepaste betaalvoorstel.');
    assert.equal(page('$("toast").textContent'), 'Bewaard. Je overzicht is bijgewerkt.');
    assert.equal(page('liquidityForecast.known'), true, 'the forecast starts from the new snapshot');
  });

  await t.test('the payment order dialog lists at most 50 rows; notices follow the forecast', (t2) => {
    const doc = household();
    doc.recurring.push({ id: 'daily', kind: 'expense', name: 'Dagelijks', amount: 100, frequency: 'weekly', weekday: 1 },
      { id: 'daily2', kind: 'expense', name: 'Ook wekelijks', amount: 100, frequency: 'weekly', weekday: 3 });
    startPage(t2, Store.validate(doc));
    assert.ok(page('liquidityForecast.rows.filter((r) => !r.paid).length') > 50);
    page('cashSchedule()');
    assert.equal((page('$("modal-body").innerHTML').match(/class="cash-schedule-row"/g) || []).length, 50);
    assert.match(page('cashflowPlanNotice()'), /De betaaldatum volgt je geld\./);
    assert.match(page('cashflowPlanNotice()'), new RegExp(`Nu is ${page('money(liquidityForecast.freeNow)').replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} vrij beschikbaar`));
    assert.equal(page('cashFor("nergens")'), null);
  });
});

test('the plan presentation', async (t) => {
  await t.test('a paused debt as the only remainder ends the schedule after the last month with any amount', (t2) => {
    const doc = household();
    doc.debts = [{ id: 'p', name: 'Gepauzeerd', balance: 50000, installment: 10000, day: 10, paused: true }];
    startPage(t2, Store.validate(doc));
    const plan = page('planPresentation(Finance.plan(state, { startMonth: "2025-03" }))');
    assert.equal(plan.pausedAmount, 50000);
    assert.equal(plan.finishExplanation, `${page('money(50000)')} aan schulden is gepauzeerd. Hervat deze schulden om de einddatum te berekenen.`);
    const full = page('Finance.plan(state, { startMonth: "2025-03" })');
    assert.ok(plan.schedule.length < full.schedule.length);
    assert.match(page('planBalanceNotice(planPresentation(Finance.plan(state, { startMonth: "2025-03" })))'), /aan schulden gepauzeerd/);
  });

  await t.test('the checklist shows at most 60 months and keeps the ticked month open', (t2) => {
    const doc = household();
    doc.debts = [{ id: 'slow', name: 'Langzaam', balance: 1200000, installment: 10000, day: 10 }];
    doc.settings.buffer = null;
    startPage(t2, Store.validate(doc));
    const plan = page('planPresentation(Finance.plan(state, { startMonth: "2025-03" }))');
    assert.ok(plan.schedule.length > 60, 'a long plan');
    let html = page('planChecklist(planPresentation(Finance.plan(state, { startMonth: "2025-03" })))');
    assert.equal((html.match(/class="plan-month"/g) || []).length, 60);
    assert.match(html, /data-plan-month="2025-03" open/);
    const later = page('[...planTaskCache.values()].find((r) => r.month === "2025-07").id');
    page(`planPaymentModal(${JSON.stringify(later)})`);
    assert.equal(page('selectedPlanMonth'), '2025-07');
    html = page('planChecklist(planPresentation(Finance.plan(state, { startMonth: "2025-03" })))');
    assert.match(html, /data-plan-month="2025-07" open/);
    assert.doesNotMatch(html, /data-plan-month="2025-03" open/);
    page('planPaymentModal("verdwenen")');
    assert.equal(page('$("toast").textContent'), 'Deze geplande betaling is gewijzigd. Open het aflossingsplan opnieuw.');
  });

  await t.test('a plan row paid as a whole through the commit cycle; a row no longer drawn is refused', (t2) => {
    const doc = household();
    doc.debts = [{ id: 'slow', name: 'Langzaam', balance: 120000, installment: 10000, day: 1 }];
    startPage(t2, Store.validate(doc));
    page('planChecklist(planPresentation(Finance.plan(state, { startMonth: "2025-03" })))');
    const term = page('[...planTaskCache.values()].find((r) => r.id === "debt:slow:2025-03")');
    assert.ok(term, 'the March term is drawn');
    const stored = storage.get(Store.key);
    globalThis.__form = form({ date: '2025-03-01' });
    assert.equal(page('commit("plan-payment", "manual:plan:weg:2025-03:1", globalThis.__form)'),
      'Deze geplande betaling is niet meer beschikbaar. Open het plan opnieuw.');
    assert.equal(storage.get(Store.key), stored, 'nothing is stored');
    assert.equal(page('commit("plan-payment", "debt:slow:2025-03", globalThis.__form)'), '');
    const paid = JSON.parse(storage.get(Store.key)).payments.find((p) => p.eventId === 'debt:slow:2025-03');
    assert.deepEqual([paid.date, paid.amount], ['2025-03-01', 10000]);
  });

  await t.test('a month of the checklist counts only what was really registered, not the planner\'s proposals', (t2) => {
    startPage(t2, household());
    assert.ok(page('!!state.settings.payoffProjection'), 'the planner\'s rows are in use');
    const header = () => [...page('planChecklist(planPresentation(Finance.plan(state, { startMonth: "2025-03" })))')
      .matchAll(/data-plan-month="([\d-]+)"[^>]*>[\s\S]*?class="plan-month-count">([^<]*)</g)].map((m) => [m[1], m[2].replace(/\u00a0/g, ' ')]);
    const months = header();
    assert.ok(months.length > 0 && page('planTaskCache.size') > 1, 'a plan with proposals');
    for (const [month, count] of months) assert.match(count, /^0 van \d+ betalingen? afgevinkt · € 0,00 geregistreerd$/, month);
    const rows = page('[...planTaskCache.values()]');
    assert.deepEqual(rows.filter((r) => r.paidAmount !== 0 || r.remainingAmount !== r.amount).map((r) => r.id), [], 'open rows carry no paid part');
  });

  await t.test('every value in the markup is escaped', (t2) => {
    const doc = household();
    doc.debts[0].name = '<img src=x onerror=alert(1)>';
    startPage(t2, Store.validate(doc));
    const html = page('planChecklist(planPresentation(Finance.plan(state, { startMonth: "2025-03" }))) + pendingRepaymentPage()');
    assert.doesNotMatch(html, /<img/);
    assert.match(html, /&lt;img src=x/);
  });
});
