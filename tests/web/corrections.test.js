'use strict';
// Payment corrections on the real engines and application script, with a small scripted page.
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { load } = require('./load.js');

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
globalThis.document = {
  getElementById: (id) => els.get(id) || null, querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} },
};
globalThis.window = {
  location: { hash: '' }, addEventListener() {}, scrollTo() {},
  ZantDesktop: {
    canWrite: true, isNative: true,
    storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
    flush: async () => {},
  },
};
globalThis.ZantDesktop = globalThis.window.ZantDesktop;

load('engines/finance-engine.js', 'engines/all-payments-engine.js', 'engines/bank-balance-engine.js', 'engines/cashflow-engine.js',
  'engines/extra-income-engine.js', 'engines/funding-pots-engine.js', 'engines/payment-attention.js', 'engines/payment-plan-review.js',
  'engines/payoff-planner-engine.js', 'engines/pot-icons.js', 'engines/store-engine.js',
  'app/helpers.js', 'app/router.js', 'app/render.js', 'app/save.js', 'app/commit.js', 'app/cash-snapshot.js', 'app/pipeline.js',
  'app/plan-presentation.js', 'app/plan-review.js', 'app/receipts.js', 'app/attention.js', 'app/payments-workspace.js', 'app/corrections.js');
const { Finance, Store } = globalThis;
const page = (code) => vm.runInThisContext(code);

const TODAY = new Date(2025, 2, 15, 10, 0, 0);

// A bill of 100,00 due on 20 March, a salary, a debt and a confirmed balance of 1 March.
function household() {
  const doc = Store.validate(Finance.seed());
  doc.baselineDate = '2025-01-01';
  Object.assign(doc.settings, {
    planStart: '2025-03', livingBudget: 0, buffer: 0,
    cashSnapshot: { date: '2025-03-10', balance: 100000, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: [] },
  });
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 300000, frequency: 'monthly', day: 25 });
  doc.invoices.push({ id: 'bill', name: 'Tandarts', amount: 10000, dueDate: '2025-03-20' });
  doc.debts.push({ id: 'd', name: 'Schuld', balance: 50000, installment: 5000, day: 5 });
  return Store.validate(doc);
}

function startPage(t, doc) {
  t.mock.timers.reset();
  t.mock.timers.enable({ apis: ['Date'], now: TODAY });
  storage.clear();
  Store.load(() => doc);
  globalThis.__doc = doc;
  page(`payoffCalculationCache = null; lastKnownReceiptIds = null; lastApprovedPaymentRows = []; planReviewDialog = null;
    externalChange = false; partialPaymentUiBusy = false; state = globalThis.__doc; selectedMonth = '2025-03'; render();`);
}
const current = () => page('state');
const snapshot = () => JSON.stringify(current());
const register = (input) => page('registerPartialPayment')(input);
const form = (values) => ({ get: (name) => (Object.prototype.hasOwnProperty.call(values, name) ? values[name] : null) });
const BILL = 'invoice:bill';
const override = () => (current().dateOverrides || []).find((o) => o.eventId === BILL);

test('registering and planning a partial payment', async (t) => {
  await t.test('40,00 today leaves 60,00 open as a partial registration with a review', async (t2) => {
    startPage(t2, household());
    const record = await register({ eventId: BILL, date: '2025-03-15', amount: 4000, note: 'eerste deel' });
    assert.match(record.id, /^p-[0-9a-z]+-[0-9a-z]{7}$/, 'the identifier has its hyphen form');
    const stored = current().payments.find((p) => p.id === record.id);
    assert.equal(stored.partial, true);
    assert.equal(stored.notes, 'eerste deel');
    assert.equal(Finance.paymentProgress(current(), BILL).remainingAmount, 6000);
    assert.ok(current().settings.paymentPlanReview.pending, 'a plan review is staged');
  });

  await t.test('a future part, then the whole remainder, moves the occurrence', async (t2) => {
    startPage(t2, household());
    await register({ eventId: BILL, date: '2025-03-15', amount: 4000 });
    await register({ eventId: BILL, date: '2025-04-02', amount: 4000, note: 'april' });
    assert.deepEqual({ ...override() }, { eventId: BILL, date: '2025-04-02', partAmount: 4000, note: 'april' });
    await register({ eventId: BILL, date: '2025-04-09', amount: 6000 });
    assert.deepEqual({ ...override() }, { eventId: BILL, date: '2025-04-09' }, 'the whole remainder replaces the part');
  });

  await t.test('with a part of 40 planned, 50 of the 60 remainder is refused and 20 moves the rest', async (t2) => {
    startPage(t2, household());
    await register({ eventId: BILL, date: '2025-03-15', amount: 4000 });
    await register({ eventId: BILL, date: '2025-04-02', amount: 4000 });
    const before = snapshot();
    await assert.rejects(register({ eventId: BILL, date: '2025-04-20', amount: 5000 }),
      { message: 'Er staat al een gepland deelbedrag. Open dat deelbedrag om het aan te passen of plan het volledige overige restant.' });
    assert.equal(snapshot(), before, 'the refusal leaves the document as it was');
    await register({ eventId: BILL, date: '2025-04-20', amount: 2000 });
    assert.deepEqual({ ...override() }, { eventId: BILL, date: '2025-04-02', partAmount: 4000, remainderDate: '2025-04-20' });
    await register({ eventId: 'planned:' + BILL, date: '2025-04-05', amount: 4000 });
    assert.equal(override().date, '2025-04-05', 'exactly the part moves the part');
  });

  await t.test('refusals of the register path leave the document unchanged', async (t2) => {
    startPage(t2, household());
    const before = snapshot();
    const cases = [
      ['no amount', { eventId: BILL, date: '2025-03-15', amount: 0 }, 'Controleer de betaaldatum en het bedrag.'],
      ['bad date', { eventId: BILL, date: '2025-02-30', amount: 100 }, 'Controleer de betaaldatum en het bedrag.'],
      ['future in the balance', { eventId: BILL, date: '2025-04-01', amount: 100, balanceIncluded: true }, 'Een toekomstig betaalmoment kan nog niet in het saldo zijn verwerkt.'],
      ['after the snapshot', { eventId: BILL, date: '2025-03-12', amount: 100, balanceIncluded: true }, 'Deze betaling kan nog niet in het opgegeven saldo zitten. Controleer de peildatum.'],
      ['a part that is gone', { eventId: 'planned:' + BILL, date: '2025-04-01', amount: 100 }, 'Dit geplande deelbedrag is niet meer open.'],
    ];
    for (const [name, input, message] of cases) {
      await assert.rejects(register(input), { message }, name);
      assert.equal(snapshot(), before, name);
    }
  });

  await t.test('the balance box adds the registration once to the snapshot', async (t2) => {
    startPage(t2, household());
    const record = await register({ eventId: BILL, date: '2025-03-09', amount: 1000, balanceIncluded: true });
    assert.deepEqual([...current().settings.cashSnapshot.includedPaymentIds], [record.id]);
  });
});

test('the payment form checks', async (t) => {
  const check = (id, values) => page('checkPartialPaymentForm')(id, form(values));
  await t.test('a table of refused forms', (t2) => {
    startPage(t2, household());
    const before = snapshot();
    const cases = [
      ['no amount', { amount: '0', date: '2025-03-15' }, 'Vul een bedrag groter dan € 0,00 in.'],
      ['text amount', { amount: 'abc', date: '2025-03-15' }, 'Vul een bedrag groter dan € 0,00 in.'],
      ['bad date', { amount: '10', date: '15-03-2025' }, 'Kies een geldige werkelijke betaaldatum.'],
      ['long note', { amount: '10', date: '2025-03-15', note: 'x'.repeat(3001) }, 'Gebruik een notitie van maximaal 3000 tekens.'],
      ['balance after snapshot', { amount: '10', date: '2025-03-12', balanceIncluded: '1' }, 'Een betaling na je bevestigde saldo kan daar nog niet in zijn meegenomen.'],
      ['above the open amount', { amount: '100,01', date: '2025-03-15' }, 'Dit is meer dan het openstaande bedrag van ' + page('money(10000)') + '. Controleer de factuur of het bedrag.'],
    ];
    for (const [name, values, message] of cases) assert.throws(() => check(BILL, values), { message }, name);
    assert.throws(() => check('invoice:gone', { amount: '10', date: '2025-03-15' }), { message: 'De oorspronkelijke betaalpost bestaat niet meer.' });
    const ok = check(BILL, { amount: '100,00', date: '2025-03-15', note: '  n  ' });
    assert.deepEqual({ ...ok }, { eventId: BILL, amount: 10000, date: '2025-03-15', note: 'n', balanceIncluded: false, openingDebtIncluded: false });
    assert.equal(snapshot(), before);
  });

  await t.test('the date decides the status line and the boxes', (t2) => {
    startPage(t2, household());
    const state = page('paymentDateState');
    const future = state('2025-03-16', '2025-03-10', '2025-01-01');
    assert.equal(future.button, 'Betaling inplannen');
    assert.equal(future.balanceEnabled, false);
    assert.equal(future.balanceNote, 'Een betaling na je bevestigde saldo kan daarin nog niet zijn meegenomen.');
    const before = state('2025-03-09', '2025-03-10', '2025-01-01');
    assert.equal(before.balanceEnabled, true);
    assert.equal(before.balanceNote, 'Een betaling vóór de saldodatum is al verwerkt in dat saldo.');
    assert.equal(before.status, 'Tessaryn registreert dit bedrag op de datum waarop je het hebt betaald.');
    assert.equal(state('2025-03-10', '2025-03-10', '2025-01-01').balanceNote, '');
    assert.equal(state('2024-12-31', '2025-03-10', '2025-01-01').openingVisible, true);
    assert.equal(state('2025-01-01', '2025-03-10', '2025-01-01').openingVisible, false);
  });
});

test('history, edit, undo and conversion', async (t) => {
  await t.test('a bank-linked registration cannot be edited; undoing it frees the bank row', async (t2) => {
    const doc = household();
    doc.payments.push({ id: 'p-m8abc-abcdefg', eventId: BILL, date: '2025-03-05', amount: 4000, partial: true, eventPlannedAmount: 10000, eventType: 'invoice', eventName: 'Tandarts' });
    doc.bankTransactions = [{ id: 'b1', date: '2025-03-05', amount: -4000, description: 'Tandarts', fingerprint: 'f1',
      occurrence: 1, sourceRow: 1, importedAt: '2025-03-06T10:00:00.000Z', reconciliation: { paymentId: 'p-m8abc-abcdefg', eventId: BILL, createdPayment: false } }];
    startPage(t2, Store.validate(doc));
    const linked = current().bankTransactions.find((b) => b.id === 'b1');
    assert.ok(linked && linked.reconciliation, 'the fixture keeps its bank link');
    const before = snapshot();
    assert.throws(() => page('checkReceiptEditForm')('p-m8abc-abcdefg', form({ amount: '30', date: '2025-03-05' })),
      { message: 'Bedrag en datum komen uit de bank. Corrigeer eerst de koppeling bij Banktransacties.' });
    await assert.rejects(page('editRecordedPaymentReceipt')('p-m8abc-abcdefg', { date: '2025-03-05', amount: 3000, note: '' }),
      { message: 'Bedrag en datum komen uit de bank. Corrigeer eerst de koppeling bij Banktransacties.' });
    assert.equal(snapshot(), before);
    page('openPaymentHistory')(BILL);
    assert.match(els.get('modal-body').innerHTML, /data-action="receipt-edit" data-id="p-m8abc-abcdefg" disabled/);
    await page('undoRecordedPaymentReceipt')('p-m8abc-abcdefg');
    assert.equal(current().payments.length, 0);
    const row = current().bankTransactions.find((b) => b.id === 'b1');
    assert.equal(row.reconciliation, undefined);
  });

  await t.test('editing a partial registration keeps it within the bill', async (t2) => {
    startPage(t2, household());
    const first = await register({ eventId: BILL, date: '2025-03-05', amount: 4000 });
    await register({ eventId: BILL, date: '2025-03-06', amount: 3000 });
    const check = (values) => page('checkReceiptEditForm')(first.id, form(values));
    assert.throws(() => check({ amount: '70,01', date: '2025-03-05' }), { message: 'Dit bedrag is te hoog naast de andere registraties. Maximaal ' + page('money(7000)') + '.' });
    assert.throws(() => check({ amount: '10', date: '2025-03-16' }), { message: 'Kies een geldige werkelijke betaaldatum.' });
    await assert.rejects(page('editRecordedPaymentReceipt')(first.id, { date: '2025-03-16', amount: 1000 }), { message: 'Een werkelijke betaling kan niet in de toekomst liggen.' });
    await page('editRecordedPaymentReceipt')(first.id, check({ amount: '70,00', date: '2025-03-04', note: 'gecorrigeerd' }));
    const stored = current().payments.find((p) => p.id === first.id);
    assert.deepEqual([stored.amount, stored.date, stored.notes], [7000, '2025-03-04', 'gecorrigeerd']);
    assert.equal(Finance.paymentProgress(current(), BILL).remainingAmount, 0);
  });

  await t.test('a full registration of 80 on a bill of 100 becomes partial, leaving 20 open', async (t2) => {
    const doc = household();
    doc.payments.push({ id: 'p-full-aaaaaaa', eventId: BILL, date: '2025-03-05', amount: 8000, eventPlannedAmount: 10000, eventType: 'invoice', eventName: 'Tandarts' });
    startPage(t2, Store.validate(doc));
    page('state.payments[0].fundingPlan = { parts: [] }');
    assert.equal(page('paymentTarget')(BILL).conversionReceipt.id, 'p-full-aaaaaaa');
    await page('convertPaymentReceiptToPartial')('p-full-aaaaaaa');
    const stored = current().payments[0];
    assert.equal(stored.partial, true);
    assert.equal(stored.fundingPlan, undefined);
    assert.equal(Finance.paymentProgress(current(), BILL).remainingAmount, 2000);
    const before = snapshot();
    await assert.rejects(page('convertPaymentReceiptToPartial')('p-full-aaaaaaa'), { message: 'Deze registratie kan niet als deelbetaling worden aangepast.' });
    assert.equal(snapshot(), before);
  });

  await t.test('without registrations the history toasts or opens the payment dialog', (t2) => {
    startPage(t2, household());
    page('openPaymentHistory')('invoice:gone');
    assert.equal(els.get('toast').textContent, 'Voor deze post zijn geen registraties gevonden.');
    page('openPaymentHistory')(BILL);
    assert.match(els.get('modal-body').innerHTML, /data-form="partial-payment"/);
  });
});

test('waiting for a bill', async (t) => {
  await t.test('a registered bill cannot be paused; resuming one that is not paused is refused', async (t2) => {
    startPage(t2, household());
    const pause = (paused) => page('saveInvoicePause')(BILL, paused);
    await assert.rejects(pause(false), { message: 'De planningsstatus van deze factuur is al gewijzigd.' });
    await register({ eventId: BILL, date: '2025-03-05', amount: 1000 });
    const before = snapshot();
    await assert.rejects(pause(true), { message: 'Deze factuur heeft al een betalingsregistratie.' });
    await assert.rejects(page('saveInvoicePause')('invoice:gone', true), { message: 'Deze factuur bestaat niet meer.' });
    assert.equal(snapshot(), before);
    assert.equal(page('invoicePlanningControl')(page('getEvent')(BILL)), '', 'no control for a registered bill');
  });

  await t.test('pausing and resuming an open bill', async (t2) => {
    startPage(t2, household());
    assert.match(page('invoicePlanningControl')(page('getEvent')(BILL)), /Wacht op factuur/);
    await page('saveInvoicePause')(BILL, true);
    assert.deepEqual([...current().pausedInvoices], [BILL]);
    assert.match(page('invoicePlanningControl')(page('getEvent')(BILL)), /Opnemen in planning/);
    await page('saveInvoicePause')(BILL, false);
    assert.deepEqual([...current().pausedInvoices], []);
  });
});

test('date, funding, priority and amount of one payment', async (t) => {
  await t.test('the date form stores date, funding and priority; refusals keep the document', (t2) => {
    startPage(t2, household());
    const commit = page('commit');
    const before = snapshot();
    assert.equal(commit('payment-date', BILL, form({ date: '2024-12-01' })), 'Kies een geldige geplande betaaldatum vanaf de peildatum.');
    assert.equal(snapshot(), before);
    assert.equal(commit('payment-date', BILL, form({ date: '2025-03-28', funding: 'available', priority: 'urgent' })), '');
    assert.deepEqual({ ...override() }, { eventId: BILL, date: '2025-03-28' });
    assert.equal(Finance.eventUsesAvailableFunds(current(), BILL), true);
    assert.equal(Finance.eventPriorityOverride(current(), BILL), 'urgent');
  });

  await t.test('previews never leave the copy or its forecast installed', (t2) => {
    startPage(t2, household());
    const doc = current();
    const forecast = page('liquidityForecast');
    const before = snapshot();
    const result = page('comparePaymentDate')(BILL, '2025-03-28', 'available', 'urgent');
    assert.equal(result.row.id, BILL);
    assert.equal(typeof result.known, 'boolean');
    assert.ok(Array.isArray(result.changes));
    assert.match(page('paymentDatePreviewText')(result), /Deze vergelijking is nog niet opgeslagen\.$/);
    assert.throws(() => page('comparePaymentDate')(BILL, '2024-01-01', '', ''), { message: 'Kies een geldige geplande betaaldatum vanaf de peildatum.' });
    const bill = page('compareBillAmount')(BILL, 12000);
    assert.match(page('billAmountPreviewText')(bill), new RegExp('^Factuurtotaal ' + page('money(12000)') + ' · al betaald '));
    assert.equal(current(), doc, 'the page state is the same object');
    assert.equal(page('liquidityForecast'), forecast, 'the forecast is the same object');
    assert.equal(snapshot(), before);
  });

  await t.test('the amount form stores one occurrence; an unknown source has no bill this month', (t2) => {
    startPage(t2, household());
    assert.equal(page('commit')('bill-amount', BILL, form({ amount: '120,00' })), '');
    assert.deepEqual([...current().amountOverrides.map((o) => ({ ...o }))], [{ eventId: BILL, amount: 12000 }]);
    page('editBillAmount')('nothing');
    assert.equal(els.get('toast').textContent, 'In deze maand staat voor deze post geen factuur ingepland.');
    page('billAmountModal')(BILL);
    assert.match(els.get('modal-body').innerHTML, /Terug naar standaardbedrag/);
  });
});

test('pots, plan balance and protection of a row', async (t) => {
  const rec = {
    date: '2025-03-25', protectedAmount: 8000, limitingDate: '2025-04-05', requiredTotal: 7000, incomeAmount: 0, unexplainedReserve: 1000,
    requiredPayments: [{ name: 'Huur', amount: 3000, date: '2025-03-28' }, { name: 'Energie', amount: 1000, date: '2025-03-28' },
      { name: 'Water', amount: 1000, date: '2025-03-28' }, { name: 'Internet', amount: 1000, date: '2025-03-28' }, { name: 'Nul', amount: 0, date: '2025-03-29' }],
    budgetReservations: [{ name: 'Leefgeld', amount: 500, periodEnd: '2025-03-31', kind: 'living-budget' }],
    reservations: [{ name: 'Buffer', amount: 500, periodEnd: '2025-04-05', kind: 'buffer' }],
    expectedIncomes: [], blockedPayoffs: [{ name: 'Schuld <A>', balance: 40000 }],
  };
  const withProtection = (t2) => {
    startPage(t2, household());
    globalThis.__rec = rec;
    page("liquidityForecast = Object.assign({}, liquidityForecast, { payoffProtectionByDate: { '2025-03-25': globalThis.__rec } })");
  };

  await t.test('the protection preview names at most two dates and three names each', (t2) => {
    withProtection(t2);
    const text = page('protectionPreview')(rec).replace(/<[^>]+>/g, '|');
    assert.match(text, /Voor 28 maart 2025: Huur, Energie, Water en 1 andere betalingen/);
    assert.match(text, /Voor 31 maart 2025: Leefgeld/);
    assert.match(text, /En 1 verdere betaalmomenten in de uitsplitsing\./);
    assert.match(page('protectionPreview')({ requiredPayments: [{ name: 'X', amount: 5 }] }), /De concrete betaaldatums zijn in deze berekening niet bekend\./);
  });

  await t.test('the protection dialog, and its refusal when the record is gone', (t2) => {
    withProtection(t2);
    page('showPaymentProtection')('2025-03-25', 5000);
    const body = els.get('modal-body').innerHTML;
    assert.ok(body.includes(page("esc('Van dit saldo blijft ' + money(5000) + ' nodig tot 5 april 2025. Het volledige dagplan beschermt ' + money(8000) + '; hieronder staat waarvoor dat bedrag nodig is.')")));
    assert.ok(body.includes('Leefgeld · t/m 31 maart 2025'), 'living reservations run until their period end');
    assert.ok(body.includes('Schuld &lt;A&gt;'), 'names are escaped');
    assert.ok(body.includes('Aanvullend beschermd:'));
    for (const [date, shown] of [['2025-03-26', 5000], ['2025-03-25', 0]]) {
      els.get('toast').textContent = '';
      page('showPaymentProtection')(date, shown);
      assert.equal(els.get('toast').textContent, 'Deze uitleg is niet meer beschikbaar. Open de actuele betalingslijst opnieuw.', date);
    }
  });

  await t.test('pot and balance markup', (t2) => {
    withProtection(t2);
    const pot = page('paymentPot');
    const balance = page('paymentBalance');
    assert.equal(pot({ paused: true }), '');
    assert.match(pot({ paid: true }), /Potje: eerder betaald · herkomst onbekend/);
    assert.match(pot({ funding: { parts: [], unfunded: 1200, targetSourceId: 'sal' } }), /nog niet gedekt uit Salaris/);
    assert.match(balance({ funding: { balanceAfter: null } }), /Totaal plansaldo op dit moment onbekend/);
    assert.match(balance({ paid: true, funding: { balanceAfter: -500, balanceKind: 'recorded' } }), /Totaal plansaldo na registratie: <span class="att-red">/);
    const open = balance({ displayDate: '2025-03-25', funding: { balanceAfter: 6000, balanceKind: 'expected', availableAfter: 1000 } });
    assert.match(open, /Beschikbaar voor betaalplan/);
    assert.ok(open.includes(page("esc('Hiervan nodig voor komende dagen: ' + money(6000))")), 'the protected amount is limited to the balance after');
    assert.match(open, /data-action="payment-protection" data-id="2025-03-25" data-kind="6000"/);
  });

  await t.test('the four figures leave paused items out', (t2) => {
    startPage(t2, household());
    const markup = page('paymentFigures')([
      { kind: 'income', paid: false, remainingAmount: 1000 }, { kind: 'income', paid: true, paidAmount: 200 },
      { kind: 'fixed', paid: false, remainingAmount: 300 }, { kind: 'fixed', paid: false, paused: true, remainingAmount: 9999 },
      { kind: 'invoice', paid: true, paidAmount: 40 },
    ], false);
    const values = [...markup.matchAll(/<div class="stat-value[^"]*">([^<]*)<\/div>/g)].map((m) => m[1]);
    assert.deepEqual(values, [1000, 300, 200, 40].map((c) => page(`esc(money(${c}))`)));
  });
});

test('the extra workspace filters', (t) => {
  startPage(t, household());
  const items = [{ category: 'Zorg', filter: { pots: ['p-zorg'], fundingNames: ['Salaris'], accounts: ['NL01BANK0123456789'] } },
    { category: 'Auto', filter: { pots: [], fundingNames: [], accounts: [] } }];
  const closed = page('paymentMoreFilters')(items);
  assert.match(closed, /<details class="pay-more"><summary>Meer filters<\/summary>/);
  assert.match(closed, /<optgroup label="Categorieën"><option value="category:Auto">Auto<\/option><option value="category:Zorg">Zorg<\/option><\/optgroup>/);
  assert.match(closed, /<optgroup label="Uitgavenpotjes"><option value="pot:p-zorg">/);
  assert.match(closed, /<option value="Salaris">Salaris<\/option>/);
  assert.match(closed, /<option value="NL01BANK0123456789">/);
  page("paymentsCategory = 'category:Zorg'; paymentsDateFrom = '2025-03-01'");
  try {
    const open = page('paymentMoreFilters')(items);
    assert.match(open, /<details class="pay-more" open><summary>Meer filters · 2 actief<\/summary>/);
    const match = page('paymentsMatches');
    const row = (category) => ({ category, kind: 'fixed', name: 'x', filter: { pots: [], fundingNames: [], accounts: [] } });
    assert.deepEqual([match(row('Zorg')), match(row('Auto'))], [true, false]);
  } finally {
    page("paymentsCategory = 'all'; paymentsDateFrom = ''");
  }
});

test('another payment date from the attention page needs its preview', async (t) => {
  startPage(t, household());
  await register({ eventId: BILL, date: '2025-03-05', amount: 4000 });
  page('closeModal()');
  page('openAttentionDate')(BILL);
  assert.match(els.get('modal-body').innerHTML, /Bekijk eerst de gevolgen voordat je het voorstel bewaart\./);
  const before = snapshot();
  await assert.rejects(page('saveAttentionDate')(BILL, '2025-03-27'), { message: 'Bekijk eerst het effect van deze datum op je betaalplan.' });
  assert.throws(() => page('previewAttentionDate')(BILL, '2025-03-14'), { message: 'Kies een voorgestelde datum vanaf vandaag.' });
  const known = page('liquidityForecast && liquidityForecast.known && liquidityForecast.currentCashKnown !== false');
  assert.ok(known, 'the household has a confirmed balance');
  const text = page('previewAttentionDate')(BILL, '2025-03-27');
  assert.match(text, /andere betaling\(en\) binnen maart 2025 krijgen een ander voorstel\. .*Dit is nog niet opgeslagen\.$/);
  assert.equal(page('selectedMonth'), '2025-03');
  await assert.rejects(page('saveAttentionDate')(BILL, '2025-03-28'), { message: 'Bekijk eerst het effect van deze datum op je betaalplan.' }, 'another date than the previewed one');
  assert.equal(snapshot(), before);
  await page('saveAttentionDate')(BILL, '2025-03-27');
  assert.equal(override().date, '2025-03-27');
  assert.equal(current().settings.paymentPlanReview.pending.reason, 'Een ander betaalmoment is voorgesteld vanuit Betalingen met aandacht. Controleer de gevolgen.');
  assert.equal(page('attentionDateDraft'), null);
  page('openAttentionDate')(BILL);
  page('state.invoices[0].amount = 11000');
  assert.throws(() => page('previewAttentionDate')(BILL, '2025-03-29'), { message: 'Je gegevens zijn gewijzigd. Open een nieuw voorstel.' });
});

test('without a confirmed balance the attention preview is refused', async (t) => {
  const doc = household();
  delete doc.settings.cashSnapshot;
  startPage(t, doc);
  await register({ eventId: BILL, date: '2025-03-05', amount: 4000 });
  page('openAttentionDate')(BILL);
  const before = snapshot();
  assert.throws(() => page('previewAttentionDate')(BILL, '2025-03-27'), { message: 'Werk eerst je actuele saldo bij om een nieuw betaalmoment te beoordelen.' });
  assert.equal(page('attentionDateDraft.previewDate'), null);
  assert.equal(snapshot(), before);
});
