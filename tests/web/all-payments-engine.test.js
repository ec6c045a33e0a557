'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/all-payments-engine.js', 'engines/funding-pots-engine.js');
const { Finance, AllPayments, FundingPots } = globalThis;

function household() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  doc.settings.planStart = '2025-03';
  doc.invoices.push({ id: 'inv', name: 'Tandarts', amount: 10000, dueDate: '2025-03-20' });
  return doc;
}

test('payment rows of a month', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 2, 1, 12) });
  await t.test('a planned part splits the bill into 60 and 40', () => {
    const doc = household();
    Finance.setPlannedPaymentPart(doc, 'invoice:inv', '2025-03-10', 4000, 'eerste deel', 10000);
    const r = AllPayments.collect(doc, '2025-03', Finance, null);
    const bill = r.rows.find((x) => x.id === 'invoice:inv');
    const part = r.rows.find((x) => x.id === 'planned:invoice:inv');
    assert.equal(bill.amount, 6000);
    assert.equal(part.amount, 4000);
    assert.equal(part.timingLabel, 'Gepland deelbedrag');
    assert.equal(part.plannedPartOf, 'invoice:inv');
    assert.equal(r.totals.open, 10000);
    assert.equal(r.counts.open, 2);
  });
  await t.test('a part of the whole open amount leaves only the part row', () => {
    const doc = household();
    doc.dateOverrides = [{ eventId: 'invoice:inv', date: '2025-03-10', partAmount: 10000 }];
    const ids = AllPayments.collect(doc, '2025-03', Finance, null).rows.map((x) => x.id);
    assert.deepEqual(ids, ['planned:invoice:inv']);
  });
  await t.test('a registration whose item was deleted stays visible', () => {
    const doc = household();
    doc.invoices = [];
    doc.payments.push({ id: 'p-1', eventId: 'invoice:gone', date: '2025-03-05', amount: 500, eventType: 'invoice', eventDate: '2025-03-05' });
    const row = AllPayments.collect(doc, '2025-03', Finance, null).rows[0];
    assert.equal(row.timingLabel, 'Geregistreerde betaling');
    assert.equal(row.paid, true);
  });
  await t.test('a current debt term is listed once, from the plan', () => {
    const doc = household();
    doc.debts.push({ id: 'd', name: 'D', balance: 100000, installment: 5000, day: 15 });
    const rows = AllPayments.collect(doc, '2025-03', Finance, null).rows.filter((x) => x.debtId === 'd');
    assert.equal(rows.length, 1);
    assert.equal(rows[0].kind, 'installment');
    assert.equal(rows[0].action, 'plan-payment');
  });
  await t.test('refuses an invalid month', () => {
    assert.throws(() => AllPayments.collect(household(), '2025-3', Finance, null), { message: 'Kies een geldige maand voor alle betalingen.' });
  });
});

test('funding pots', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 2, 1, 12) });
  await t.test('without a snapshot the records stay unknown', () => {
    const doc = household();
    doc.payments.push({ id: 'p-1', eventId: 'x', date: '2025-03-01', amount: 100, fundingPlan: { unfunded: 0, parts: [{ name: 'Salaris', amount: 50, incomeDate: '2025-02-25' }] } });
    const r = FundingPots.allocate(doc, { known: false }, [{ id: 'invoice:inv', amount: 10000 }], Finance);
    assert.equal(r.known, false);
    assert.equal(r.byEventId.get('invoice:inv').label, 'Nog geen gedekt potje');
    assert.equal(r.byPaymentId.get('p-1').label, 'Eerder betaald · potje onbekend', 'parts that do not add up');
  });
  await t.test('a designated bill is paid from its salary pot', () => {
    const doc = household();
    doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 200000, frequency: 'monthly', day: 15 });
    doc.settings.billFundingRules = [{ sourceId: 'inv', incomeSourceId: 'sal' }];
    doc.settings.cashSnapshot = { date: '2025-03-01', balance: 50000, reservedRent: 0, rentMonth: '2025-03' };
    const forecast = { known: true, openingReservedRent: 0, days: [{ date: '2025-03-31', livingFunded: 0 }], actuals: [],
      incomes: [{ date: '2025-03-15', amount: 200000, name: 'Salaris', eventId: 'recurring:sal:2025-03-15', sourceId: 'sal', logicalMonth: '2025-03', actual: false }] };
    const rows = [{ id: 'invoice:inv', type: 'invoice', sourceId: 'inv', amount: 10000, scheduledDate: '2025-03-20', originalDate: '2025-03-20', fundingIncomeSourceId: 'sal', fundingMonth: '2025-03' },
      { id: 'recurring:x:2025-03-20', type: 'expense', sourceId: 'x', amount: 1000, scheduledDate: '2025-03-20', originalDate: '2025-03-20' }];
    const r = FundingPots.allocate(doc, forecast, rows, Finance);
    assert.equal(r.known, true);
    assert.equal(r.byEventId.get('invoice:inv').label, 'Salaris');
    assert.equal(r.byEventId.get('recurring:x:2025-03-20').label, 'Beginsaldo');
  });
});
