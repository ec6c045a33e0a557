'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/all-payments-engine.js', 'engines/payment-attention.js');
const { Finance, AllPayments, PaymentAttention } = globalThis;

const TODAY = '2025-03-10';

function household() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  doc.settings.planStart = '2025-03';
  doc.invoices.push({ id: 'inv', name: 'Tandarts', amount: 10000, dueDate: '2025-03-05' });
  return doc;
}
function forecast(rows, extra) {
  return Object.assign({ known: true, currentCashKnown: true, rows }, extra || {});
}
const collect = (doc, fc, month = '2025-03') => PaymentAttention.collect(doc, month, Finance, AllPayments, fc, { today: TODAY });
const rowOf = (result, id) => result.rows.find((r) => r.id === id);

test('attention reasons', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 2, 10, 12) });
  await t.test('reasons are attached in their fixed order', () => {
    const doc = household();
    doc.payments.push({ id: 'p-1', eventId: 'invoice:inv', date: '2025-03-02', amount: 4000, partial: true, eventPlannedAmount: 10000, eventType: 'invoice', eventDate: '2025-03-05' });
    const fc = forecast([{ eventId: 'invoice:inv', scheduledDate: null, affordable: false, shortfall: 6000 }], { planApprovalPending: true });
    const r = collect(doc, fc);
    const row = rowOf(r, 'invoice:inv');
    assert.deepEqual(row.reasons, ['partial', 'overdue', 'unfunded', 'review']);
    assert.equal(row.remainingAmount, 6000);
    assert.equal(row.shortfall, 6000);
    assert.deepEqual(r.totals, { count: 1, remaining: 6000, shortfall: 6000, overdue: 1, partial: 1 });
  });
  await t.test('a pending review alone lists no row', () => {
    const doc = household();
    doc.invoices[0].dueDate = '2025-03-20';
    const fc = forecast([{ eventId: 'invoice:inv', scheduledDate: '2025-03-15', affordable: true, shortfall: 0, scheduleReviewPending: true }], { planApprovalPending: true });
    assert.equal(collect(doc, fc).rows.length, 0);
  });
  await t.test('a bill feasible after its deadline is late, not unfunded', () => {
    const doc = household();
    doc.invoices[0].dueDate = '2025-03-20';
    const fc = forecast([{ eventId: 'invoice:inv', deadline: '2025-03-20', scheduledDate: '2025-03-25', affordable: true, shortfall: 0 }]);
    const row = rowOf(collect(doc, fc), 'invoice:inv');
    assert.deepEqual(row.reasons, ['late']);
    assert.equal(row.feasibleDate, '2025-03-25');
    assert.equal(row.shortfall, 0);
  });
  await t.test('a range-timed bill covered before its last day is not unfunded', () => {
    const doc = household();
    doc.invoices = [];
    doc.recurring.push({ id: 'gwl', name: 'Water', kind: 'expense', amount: 5000, frequency: 'monthly', day: 12, timing: 'range', rangeEnd: 25, startDate: '2025-01-01' });
    const id = AllPayments.collect(doc, '2025-03', Finance, null).rows.find((x) => x.sourceId === 'gwl').id;
    // Short on the first day of the period, covered on the 20th.
    const covered = forecast([{ eventId: id, timing: 'range', scheduledDate: '2025-03-20', affordable: true, shortfall: 5000 }]);
    assert.equal(rowOf(collect(doc, covered), id), undefined);
    // The same shortage with an own date keeps its dated shortage.
    doc.dateOverrides = [{ eventId: id, date: '2025-03-12' }];
    const own = rowOf(collect(doc, covered), id);
    assert.deepEqual(own.reasons, ['unfunded']);
    assert.equal(own.deadline, '2025-03-25');
  });
  await t.test('without a known balance every open row is unknown', () => {
    const doc = household();
    const r = collect(doc, null);
    const row = rowOf(r, 'invoice:inv');
    assert.deepEqual(row.reasons, ['overdue', 'unknown']);
    assert.equal(row.shortfall, null);
    assert.equal(r.totals.shortfall, null);
    const unconfirmed = collect(doc, forecast([{ eventId: 'invoice:inv', scheduledDate: '2025-03-06', affordable: true, shortfall: 0 }], { currentCashKnown: false }));
    assert.deepEqual(rowOf(unconfirmed, 'invoice:inv').reasons, ['overdue', 'unknown']);
  });
  await t.test('an open extra proposal is no obligation; paid and paused rows are skipped', () => {
    const doc = household();
    doc.payments.push({ id: 'p-2', eventId: 'invoice:inv', date: '2025-03-04', amount: 10000, eventType: 'invoice', eventDate: '2025-03-05' });
    assert.equal(collect(doc, null).rows.length, 0);
    const paused = household();
    paused.pausedInvoices = ['invoice:inv'];
    assert.equal(collect(paused, null).rows.length, 0);
  });
  await t.test('an old partial remainder outside the 120-month window is still found', () => {
    const doc = household();
    doc.baselineDate = '2010-01-01';
    doc.invoices[0].dueDate = '2012-06-01';
    doc.payments.push({ id: 'p-3', eventId: 'invoice:inv', date: '2012-06-01', amount: 4000, partial: true, eventPlannedAmount: 10000, eventType: 'invoice', eventDate: '2012-06-01' });
    const r = collect(doc, null);
    assert.equal(r.historyLimited, true);
    assert.equal(rowOf(r, 'invoice:inv').logicalMonth, '2012-06');
    assert.equal(collect(household(), null).historyLimited, false);
  });
  await t.test('overdue rows come first, then by deadline', () => {
    const doc = household();
    doc.invoices.push({ id: 'b', name: 'Arts', amount: 2000, dueDate: '2025-03-01' }, { id: 'c', name: 'Bank', amount: 2000, dueDate: '2025-03-28' });
    assert.deepEqual(collect(doc, null).rows.map((r) => r.id), ['invoice:b', 'invoice:inv', 'invoice:c']);
  });
  await t.test('refusals', () => {
    assert.throws(() => PaymentAttention.collect(household(), '2025-13', Finance, AllPayments, null, { today: TODAY }), { message: 'Kies een geldige maand voor betalingen met aandacht.' });
    assert.throws(() => PaymentAttention.collect(household(), '2025-03', Finance, AllPayments, null, { today: '2025-02-30' }), { message: 'De controledatum is ongeldig.' });
  });
});

test('logical month of an occurrence', () => {
  const cases = [
    [{ id: 'recurring:huur:2025-04-01' }, '2025-04'],
    [{ id: 'planned:recurring:huur:2025-04-01' }, '2025-04'],
    [{ id: 'living:groceries:2025-05-05' }, '2025-05'],
    [{ id: 'living:fuel:2025-06' }, '2025-06'],
    [{ id: 'debt:d1:2025-07', date: '2025-06-30' }, '2025-07'],
    [{ id: 'manual:plan:d1:2025-08:2' }, '2025-08'],
    [{ id: 'manual:plan:d1:2025-08' }, '2025-08'],
    [{ id: 'manual:plan:d1:2025-08:x', date: '2025-09-01' }, '2025-09'],
    [{ id: 'living:fuel:2025-13', date: '2025-06-03' }, '2025-06'],
    [{ id: 'recurring:huur:2025-02-30', date: '2025-03-01' }, '2025-03'],
    [{ id: 'invoice:x', originalDate: '2025-09-01', date: '2025-10-01' }, '2025-09'],
    [{ id: 'invoice:x', date: '2025-10-01' }, '2025-10'],
    [{ id: 'invoice:x' }, null],
  ];
  for (const [row, month] of cases) assert.equal(PaymentAttention.logicalMonth(row), month, row.id);
});

test('arrangement concept', async (t) => {
  const row = { id: 'invoice:inv', name: 'Tandarts', reference: 'F-12', remainingAmount: 10000, canProposeArrangement: true };
  await t.test('the last term takes the rest so the terms add up', () => {
    const c = PaymentAttention.arrangement(row, { count: 12, firstDate: '2025-01-31', today: '2025-01-31' }, Finance);
    assert.deepEqual(c.schedule.slice(0, 11).map((x) => x.amount), Array(11).fill(833));
    assert.equal(c.schedule[11].amount, 837);
    assert.equal(c.schedule.reduce((s, x) => s + x.amount, 0), 10000);
    assert.deepEqual(c.schedule.slice(0, 4).map((x) => x.date), ['2025-01-31', '2025-02-28', '2025-03-31', '2025-04-30']);
    assert.equal(c.active, false);
    const lines = c.text.split('\n');
    assert.deepEqual(lines.slice(0, 7), ['Concept · nog bespreken met schuldeiser', '', 'Betreft: Tandarts', 'Referentie: F-12',
      'Openstaand restant: €\u00a0100,00', '', 'Ik wil graag bespreken of ik dit restant in 12 maandtermijnen kan voldoen:']);
    assert.equal(lines[7], '1. 2025-01-31 — €\u00a08,33');
    assert.equal(lines[18], '12. 2025-12-31 — €\u00a08,37');
  });
  await t.test('one term reads singular', () => {
    const c = PaymentAttention.arrangement(Object.assign({}, row, { reference: '' }), { count: 1, firstDate: '2025-02-01', today: '2025-01-31' }, Finance);
    assert.match(c.text, /in 1 maandtermijn kan voldoen:/);
    assert.doesNotMatch(c.text, /Referentie/);
  });
  await t.test('refusals', () => {
    const cases = [
      [Object.assign({}, row, { canProposeArrangement: false }), { count: 3, firstDate: '2025-02-01' }, 'Voor deze post is geen regelingconcept beschikbaar.'],
      [Object.assign({}, row, { remainingAmount: 0 }), { count: 3, firstDate: '2025-02-01' }, 'Voor deze post is geen regelingconcept beschikbaar.'],
      [row, { count: 0, firstDate: '2025-02-01' }, 'Kies één tot en met zestig termijnen met een positief bedrag.'],
      [row, { count: 61, firstDate: '2025-02-01' }, 'Kies één tot en met zestig termijnen met een positief bedrag.'],
      [row, { count: 2.5, firstDate: '2025-02-01' }, 'Kies één tot en met zestig termijnen met een positief bedrag.'],
      [Object.assign({}, row, { remainingAmount: 2 }), { count: 3, firstDate: '2025-02-01' }, 'Kies één tot en met zestig termijnen met een positief bedrag.'],
      [row, { count: 3, firstDate: '2025-01-30' }, 'Kies een eerste voorgestelde datum vanaf vandaag.'],
      [row, { count: 3, firstDate: '2025-02-30' }, 'Kies een eerste voorgestelde datum vanaf vandaag.'],
    ];
    for (const [r, opts, message] of cases) {
      assert.throws(() => PaymentAttention.arrangement(r, Object.assign({ today: '2025-01-31' }, opts), Finance), { message });
    }
  });
});
