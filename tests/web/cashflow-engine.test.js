'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/cashflow-engine.js');
const { Finance, Cashflow } = globalThis;

function household(settings) {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  doc.settings.planStart = '2025-04';
  Object.assign(doc.settings, { livingBudget: 0, buffer: 0, cashSnapshot: { date: '2025-03-01', balance: 100000, reservedRent: 0, rentMonth: '2025-03' } }, settings || {});
  return doc;
}

test('unknown forecast for an unusable snapshot', () => {
  for (const [name, snapshot] of [
    ['missing', undefined],
    ['after asOf', { date: '2025-03-05', balance: 100, reservedRent: 0, rentMonth: '2025-03' }],
    ['holds above balance', { date: '2025-03-01', balance: 100, reservedRent: 60, reservedLiving: 50, rentMonth: '2025-03' }],
  ]) {
    const doc = household({ cashSnapshot: snapshot });
    const f = Cashflow.project(doc, { asOf: '2025-03-01' });
    assert.equal(f.known, false, name);
    assert.equal(f.hasShortfall, true, name);
    assert.equal(f.reason, 'Vul eerst je actuele saldo en de datum daarvan in.', name);
  }
  assert.throws(() => Cashflow.project(household(), { asOf: '2025-02-30' }), { message: 'Kies een geldige datum voor de saldoplanning.' });
});

test('daily accrual sums to the month exactly', () => {
  const doc = household({ buffer: 310000, cashSnapshot: { date: '2025-03-01', balance: 5000000, reservedRent: 0, rentMonth: '2025-03' } });
  const f = Cashflow.project(doc, { asOf: '2025-03-01', months: 2 });
  const funded = (m) => f.days.filter((d) => d.date.startsWith(m)).map((d) => d.livingFunded);
  // March starts on the snapshot day, which accrues nothing; April and May are whole.
  assert.deepEqual(new Set(funded('2025-05')), new Set([10000]));
  const april = funded('2025-04');
  assert.equal(april.reduce((a, b) => a + b, 0), 310000);
  assert.deepEqual([...new Set(april)].sort(), [10333, 10334]);
  assert.equal(f.assumptions.length, 6);
});

test('an income on the day of a bill pays it that day', () => {
  const doc = household({ cashSnapshot: { date: '2025-03-01', balance: 0, reservedRent: 0, rentMonth: '2025-03' } });
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 100000, frequency: 'monthly', day: 20 },
    { id: 'ene', kind: 'expense', name: 'Energie', amount: 50000, frequency: 'monthly', day: 20 });
  const f = Cashflow.project(doc, { asOf: '2025-03-01', months: 1 });
  const bill = f.rows.find((r) => r.eventId === 'recurring:ene:2025-03-20');
  assert.equal(bill.scheduledDate, '2025-03-20');
  assert.equal(bill.affordable, true);
  assert.equal(bill.late, false);
});

test('a designated bill is paid only from its own hold', () => {
  const doc = household({ cashSnapshot: { date: '2025-03-01', balance: 200000, reservedRent: 0, rentMonth: '2025-03' } });
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 100000, frequency: 'monthly', day: 20 },
    { id: 'ene', kind: 'expense', name: 'Energie', amount: 50000, frequency: 'monthly', day: 5 });
  doc.settings.billFundingRules = [{ sourceId: 'ene', incomeSourceId: 'sal' }];
  const f = Cashflow.project(doc, { asOf: '2025-03-01', months: 1 });
  const bill = f.rows.find((r) => r.eventId === 'recurring:ene:2025-03-05');
  assert.equal(bill.fundingIncomeSourceId, 'sal');
  // free money on the 5th does not pay it: the salary of the 20th is its money
  assert.equal(bill.scheduledDate, '2025-03-20');
  assert.equal(bill.late, true);
  assert.equal(bill.reason, 'Pas na de afgesproken betaalperiode voldoende geld. Neem vooraf contact op voor uitstel.');
  const undesignated = household({ cashSnapshot: doc.settings.cashSnapshot });
  undesignated.recurring = doc.recurring;
  assert.equal(Cashflow.project(undesignated, { asOf: '2025-03-01', months: 1 }).rows.find((r) => r.eventId === bill.eventId).scheduledDate, '2025-03-05');
});

test('an expected income dated yesterday makes current cash unknown', () => {
  const doc = household();
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 100000, frequency: 'monthly', day: 9 });
  assert.equal(Cashflow.project(doc, { asOf: '2025-03-10', months: 1 }).currentCashKnown, false);
  doc.payments.push({ id: 'p-1', eventId: 'recurring:sal:2025-03-09', date: '2025-03-09', amount: 100000, eventType: 'income', sourceId: 'sal' });
  const f = Cashflow.project(doc, { asOf: '2025-03-10', months: 1 });
  assert.equal(f.currentCashKnown, true);
  assert.equal(f.balanceNow, 200000);
});

test('minimum overrides and pins', async (t) => {
  const withDebt = () => {
    const doc = household();
    doc.debts.push({ id: 'd', name: 'D', balance: 100000, installment: 10000, day: 15 });
    return doc;
  };
  await t.test('an override above the term throws, zero removes the term', () => {
    assert.throws(() => Cashflow.project(withDebt(), { asOf: '2025-03-01', months: 1, minimumOverrides: { 'debt:d:2025-03': 10001 } }), { message: 'De geraamde maandtermijn is ongeldig.' });
    const f = Cashflow.project(withDebt(), { asOf: '2025-03-01', months: 1, minimumOverrides: { 'debt:d:2025-03': 0 } });
    assert.equal(f.rows.some((r) => r.eventId === 'debt:d:2025-03'), false);
    assert.equal(Cashflow.project(withDebt(), { asOf: '2025-03-01', months: 1, minimumOverrides: { 'debt:d:2025-03': 4000 } })
      .rows.find((r) => r.eventId === 'debt:d:2025-03').amount, 4000);
  });
  await t.test('a frozen row keeps its pinned day and asks for review when no longer affordable', () => {
    const doc = withDebt();
    doc.settings.cashSnapshot.balance = 0;
    const f = Cashflow.project(doc, { asOf: '2025-03-01', months: 1, freezeSchedule: true, schedulePins: [{ eventId: 'debt:d:2025-03', date: '2025-03-15' }] });
    const row = f.rows.find((r) => r.eventId === 'debt:d:2025-03');
    assert.equal(row.scheduledDate, '2025-03-15');
    assert.equal(row.scheduleReviewPending, true);
    assert.equal(row.affordable, false);
    assert.equal(row.reason, 'De eerder goedgekeurde datum blijft staan. De actuele dekking is gewijzigd; beoordeel het nieuwe betaalvoorstel.');
  });
});

test('old estimates are not carried, an old invoice is', () => {
  const doc = household({ livingBudget: 52000, groceriesWeekly: 12000, fuelMonthly: 0, tobaccoMonthly: 0, groceriesWeekday: 1,
    cashSnapshot: { date: '2025-03-20', balance: 100000, reservedRent: 0, rentMonth: '2025-03' } });
  doc.invoices.push({ id: 'inv', name: 'Oude rekening', amount: 5000, dueDate: '2025-02-10' });
  const f = Cashflow.project(doc, { asOf: '2025-03-20', months: 1 });
  assert.equal(f.rows.find((r) => r.eventId === 'invoice:inv').scheduledDate, '2025-03-20');
  assert.equal(f.rows.some((r) => r.eventId === 'living:groceries:2025-03-03'), false);
  assert.equal(f.rows.some((r) => r.eventId === 'living:groceries:2025-03-24'), true);
  assert.equal(doc.payments.length, 0, 'the document is not changed');
});

test('a bill earmark split over two incomes inside the balance is counted once', () => {
  // Energy of 1,000 with 600 set apart by the user, designated to two salaries that were both
  // received before the snapshot: 300 and 500. The earmark is the first 600 of that money, so the
  // incomes add only 200 more to the hold.
  const doc = household({ cashSnapshot: { date: '2025-03-10', balance: 500000, reservedRent: 0, rentMonth: '2025-03',
    reservedBills: [{ eventId: 'recurring:ene:2025-03-25', amount: 60000 }] } });
  doc.recurring.push({ id: 'sa', kind: 'income', name: 'Salaris A', amount: 30000, frequency: 'monthly', day: 2 },
    { id: 'sb', kind: 'income', name: 'Salaris B', amount: 50000, frequency: 'monthly', day: 5 },
    { id: 'ene', kind: 'expense', name: 'Energie', amount: 100000, frequency: 'monthly', day: 25 });
  doc.payments.push({ id: 'pa', eventId: 'recurring:sa:2025-03-02', date: '2025-03-02', amount: 30000, eventType: 'income', sourceId: 'sa' },
    { id: 'pb', eventId: 'recurring:sb:2025-03-05', date: '2025-03-05', amount: 50000, eventType: 'income', sourceId: 'sb' });
  const cases = [
    ['two sources', { sourceId: 'ene', incomeSourceId: 'sa', incomeSourceIds: ['sa', 'sb'] }, 80000],
    // one salary: its credit is first lowered by the hold the bill already has
    ['one source', { sourceId: 'ene', incomeSourceId: 'sb' }, 60000],
  ];
  for (const [name, rule, hold] of cases) {
    doc.settings.billFundingRules = [rule];
    const f = Cashflow.project(doc, { asOf: '2025-03-10', months: 1 });
    assert.deepEqual(f.openingReservedBills, [{ eventId: 'recurring:ene:2025-03-25', amount: hold }], name);
  }
});
