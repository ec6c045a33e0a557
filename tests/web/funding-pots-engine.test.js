'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/funding-pots-engine.js');
const { Finance, FundingPots } = globalThis;

// A hand-built forecast, so the pots are tested without the forecast engine.
function forecast(extra) {
  return Object.assign({ known: true, openingReservedRent: 0, openingReservedBills: [], days: [{ date: '2025-03-31', livingFunded: 0 }], incomes: [], actuals: [] }, extra);
}
function household(snapshot) {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 200000, frequency: 'monthly', day: 2 });
  doc.invoices.push({ id: 'inv', name: 'Tandarts', amount: 50000, dueDate: '2025-03-20' });
  doc.settings.cashSnapshot = Object.assign({ date: '2025-03-10', balance: 100000, reservedRent: 0, rentMonth: '2025-03' }, snapshot);
  return doc;
}
const bill = { id: 'invoice:inv', type: 'invoice', name: 'Tandarts', sourceId: 'inv', amount: 50000, scheduledDate: '2025-03-20', originalDate: '2025-03-20',
  fundingIncomeSourceId: 'sal', fundingMonth: '2025-03' };
const salaryIn = { id: 'p-sal', eventId: 'recurring:sal:2025-03-02', date: '2025-03-02', amount: 200000, eventType: 'income', sourceId: 'sal' };
// pot id: [total, spent, what it still holds]
const potsOf = (r) => Object.fromEntries(r.pots.map((p) => [p.id, [p.total, p.spent, p.reserved.map((x) => x.eventId + '=' + x.amount).join(',')]]));
const allocate = (doc, fc, rows) => {
  const before = JSON.stringify(doc);
  const r = FundingPots.allocate(doc, fc, rows, Finance);
  assert.equal(JSON.stringify(doc), before, 'the document is not changed');
  return r;
};

test('opening earmarks: income pots, bill pots and inferred holds', () => {
  // The user set 300 apart for the dentist; the forecast's opening designation holds all 500.
  const cases = [
    ['salary inside the balance holds own and inferred money', [salaryIn],
      { 'opening:income:recurring:sal:2025-03-02': [50000, 50000, ''], 'opening:free': [50000, 0, ''] }, ['Salaris', 0, 50000]],
    // the bill is designated to the salary, so the free opening money does not pay the rest
    ['with the salary still to come only the own earmark is held', [],
      { 'opening:bill:invoice:inv': [30000, 30000, ''], 'opening:free': [70000, 0, ''] }, ['Apart gezet · Tandarts', 20000, null]],
  ];
  for (const [name, payments, pots, [label, unfunded, after]] of cases) {
    const doc = household({ reservedBills: [{ eventId: 'invoice:inv', amount: 30000 }] });
    doc.payments = payments.slice();
    if (!payments.length) doc.recurring[0].day = 15;
    doc.settings.billFundingRules = [{ sourceId: 'inv', incomeSourceId: 'sal' }];
    const r = allocate(doc, forecast({ openingReservedBills: [{ eventId: 'invoice:inv', amount: 50000 }] }), [bill]);
    assert.equal(r.known, true, name);
    assert.deepEqual(potsOf(r), pots, name);
    const rec = r.byEventId.get('invoice:inv');
    assert.deepEqual([rec.label, rec.unfunded, rec.balanceAfter, rec.availableAfter], [label, unfunded, after, after], name);
  }
});

test('an unusable snapshot leaves the records unknown', () => {
  for (const [name, snap] of [
    ['holds above the balance', { balance: 1000, reservedRent: 600, reservedLiving: 500 }],
    ['a repeated earmark', { reservedBills: [{ eventId: 'invoice:inv', amount: 10 }, { eventId: 'invoice:inv', amount: 20 }] }],
    ['an earmark that is no amount', { reservedBills: [{ eventId: 'invoice:inv', amount: 1.5 }] }],
  ]) {
    const r = allocate(household(snap), forecast(), [bill]);
    assert.equal(r.known, false, name);
    assert.equal(r.byEventId.get('invoice:inv').label, 'Nog geen gedekt potje', name);
    assert.equal(r.pots.length, 0, name);
  }
});

test('a rent hold without a rent row may pay a higher obligation', () => {
  const doc = household({ balance: 40000, reservedRent: 40000 });
  const living = { id: 'living:groceries:2025-03-10', type: 'living', kind: 'living', name: 'Boodschappen', amount: 15000, scheduledDate: '2025-03-10', originalDate: '2025-03-10' };
  const invoice = Object.assign({}, bill, { fundingIncomeSourceId: undefined, fundingMonth: undefined, scheduledDate: '2025-03-10', amount: 10000 });
  const r = allocate(doc, forecast({ openingReservedRent: 40000 }), [living, invoice]);
  const rent = r.pots.find((p) => p.id === 'opening:rent');
  assert.deepEqual(rent.reserved, [{ eventId: 'unmatched-rent:2025-03', amount: 25000 }]);
  assert.equal(r.byEventId.get(living.id).label, 'Huurpotje', 'living money goes before rent');
  assert.deepEqual([r.byEventId.get(living.id).reservedRentAfter, r.byEventId.get(living.id).availableAfter], [25000, 0]);
  assert.deepEqual([r.byEventId.get(invoice.id).unfunded, r.byEventId.get(invoice.id).label], [10000, 'Nog geen gedekt potje'], 'a lower bill may not use rent');
});

test('pot preferences', async (t) => {
  const salaryPot = { date: '2025-03-15', amount: 200000, name: 'Salaris', eventId: 'recurring:sal:2025-03-15', sourceId: 'sal', logicalMonth: '2025-03', actual: false };
  const bonus = { date: '2025-03-12', amount: 5000, name: 'Bonus', eventId: 'income:b', sourceId: 'b', logicalMonth: '2025-03', actual: false };
  await t.test('transport paid on salary comes from the salary pot', () => {
    const doc = household();
    doc.settings.sourceRoles = { salary: 'sal' };
    const fuel = { id: 'living:fuel:2025-03-20', type: 'living', kind: 'living', name: 'Vervoer', amount: 8000, scheduledDate: '2025-03-20', originalDate: '2025-03-20' };
    const labelWith = (timing) => {
      doc.settings.fuelTiming = timing;
      return allocate(doc, forecast({ incomes: [salaryPot] }), [fuel]).byEventId.get(fuel.id).label;
    };
    assert.equal(labelWith('salary'), 'Salaris');
    assert.equal(labelWith('firstWednesday'), 'Beginsaldo', 'otherwise the earliest pot');
  });
  await t.test('an extra repayment uses its own income day first', () => {
    const extra = { id: 'manual:plan:d:2025-03:1', type: 'debt', kind: 'extra', debtId: 'd', name: 'D', amount: 4000, scheduledDate: '2025-03-20', incomeDate: '2025-03-15' };
    const r = allocate(household(), forecast({ incomes: [bonus, salaryPot] }), [extra]);
    assert.equal(r.byEventId.get(extra.id).label, 'Salaris');
    const plain = Object.assign({}, extra, { incomeDate: null });
    assert.equal(allocate(household(), forecast({ incomes: [bonus, salaryPot] }), [plain]).byEventId.get(extra.id).label, 'Beginsaldo');
  });
});

test('registered outflows, the deficit and the living pot', () => {
  // 1,000 on the account of which 200 protected living money; a registered payment of 1,100 leaves
  // 100 unattributed, taken last from the living pot; the salary covers the deficit and refills it.
  const doc = household({ balance: 100000, reservedLiving: 20000 });
  const payment = { id: 'p-out', eventId: 'invoice:other', date: '2025-03-12', amount: 110000, eventType: 'invoice' };
  doc.payments.push(payment);
  const fc = forecast({
    actuals: [{ date: '2025-03-12', amount: 110000, type: 'invoice', eventId: 'invoice:other', payment }],
    incomes: [{ date: '2025-03-15', amount: 200000, name: 'Salaris', eventId: 'recurring:sal:2025-03-15', sourceId: 'sal', logicalMonth: '2025-03', actual: true }],
  });
  const later = Object.assign({}, bill, { fundingIncomeSourceId: undefined, fundingMonth: undefined, amount: 30000 });
  const r = allocate(doc, fc, [later]);
  assert.equal(r.unattributedActualOutflow, 10000);
  const rec = r.byPaymentId.get('p-out');
  assert.deepEqual([rec.balanceBefore, rec.balanceAfter, rec.balanceKind, rec.unknownAmount], [100000, -10000, 'recorded', 10000]);
  assert.equal(rec.availableAfter, null, 'no breakdown for a negative balance');
  const salary = r.pots.find((p) => p.id === 'income:recurring:sal:2025-03-15');
  assert.equal(salary.remaining, 200000 - 10000 - 20000 - 30000, 'deficit, living refill, then the bill');
  assert.equal(r.pots.find((p) => p.id === 'opening:living').remaining, 20000);
  const after = r.byEventId.get('invoice:inv');
  assert.deepEqual([after.label, after.balanceAfter, after.reservedLivingAfter, after.availableAfter], ['Salaris', 160000, 20000, 140000]);
});
