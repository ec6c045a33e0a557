'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/cashflow-engine.js', 'engines/extra-income-engine.js', 'engines/payoff-planner-engine.js');
const { Finance, Cashflow, ExtraIncome, PayoffPlanner } = globalThis;

function household() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  doc.settings.planStart = '2025-03';
  Object.assign(doc.settings, { livingBudget: 0, buffer: 30000, cashSnapshot: { date: '2025-03-01', balance: 100000, reservedRent: 0, rentMonth: '2025-03' } });
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 300000, frequency: 'monthly', day: 20 });
  doc.debts.push({ id: 'a', name: 'A', balance: 50000, installment: 0, day: 1 }, { id: 'b', name: 'B', balance: 30000, installment: 10000, day: 10 });
  return doc;
}
const build = (doc, opts) => PayoffPlanner.build(doc, Finance, Cashflow, ExtraIncome, Object.assign({ asOf: '2025-03-01', months: 3 }, opts));

test('payoff planner', async (t) => {
  await t.test('maxSteps 1 makes one proposal and is truncated', () => {
    const doc = household();
    const before = JSON.stringify(doc);
    const r = build(doc, { maxSteps: 1 });
    assert.equal(r.truncated, true);
    assert.equal(r.proposalPayments.length, 1);
    assert.equal(JSON.stringify(doc), before, 'the document is never changed');
  });
  await t.test('the unarranged debt is paid off whole before extra to the arranged one', () => {
    const r = build(household());
    assert.equal(r.truncated, false);
    const extras = r.proposalPayments.filter((p) => p.kind === 'extra');
    assert.equal(extras[0].debtId, 'a');
    assert.equal(extras[0].isFullPayoff, true);
    assert.equal(extras[0].amount, 50000);
    assert.equal(extras[0].eventCategory, 'Volledig aflossen');
    assert.equal(r.plan.startMonth, '2025-03');
    assert.ok(r.rowsByMonth['2025-03'].some((row) => row.id === extras[0].eventId && row.scheduledDate === extras[0].date));
    assert.equal(Object.getPrototypeOf(r.minimumOverrides), null);
  });
  await t.test('an extra before a term of the same month earns its term credit', () => {
    const doc = household();
    doc.debts = [{ id: 'b', name: 'B', balance: 30000, installment: 10000, day: 28 }];
    doc.settings.extraDebtPriority = 'smallestFirst';
    const first = build(doc).proposalPayments.find((p) => p.kind === 'extra');
    // paying 300 of 300 before a term of 100 makes the whole term unnecessary
    assert.deepEqual([first.date, first.amount, first.minimumCredit, first.netExtra, first.isFullPayoff], ['2025-03-20', 30000, 10000, 20000, true]);
  });
  await t.test('the maximum caps the net extra of a month', () => {
    const doc = household();
    doc.debts = [{ id: 'b', name: 'B', balance: 30000, installment: 10000, day: 28 }];
    doc.settings.extraDebtPriority = 'smallestFirst';
    doc.settings.extraLimit = 15000;
    const r = build(doc);
    const march = r.proposalPayments.filter((p) => p.kind === 'extra' && p.month === '2025-03');
    assert.equal(march.reduce((sum, p) => sum + p.netExtra, 0), 15000);
    const april = r.proposalPayments.find((p) => p.kind === 'extra' && p.month === '2025-04');
    assert.deepEqual([april.amount, april.minimumCredit, april.netExtra], [5000, 5000, 0], 'the last 50 only replaces the term');
  });
  await t.test('without a confirmed balance nothing is proposed', () => {
    const doc = household();
    delete doc.settings.cashSnapshot;
    const r = build(doc);
    assert.equal(r.reason, 'Een bevestigde geldstand en een volledig budget zijn nodig.');
    assert.equal(r.known, false);
    assert.equal(r.proposalPayments.length, 0);
  });
});

test('payoff planner: every step sees the payments simulated before it', () => {
  // Several steps over one shadow: a stale view of its payments would repeat an id or pay a debt twice.
  const doc = household();
  doc.debts.push({ id: 'c', name: 'C', balance: 20000, installment: 5000, day: 15 });
  const r = build(doc, { months: 6 });
  const ids = r.proposalPayments.map((p) => p.id);
  assert.equal(new Set(ids).size, ids.length, 'proposal ids are unique');
  const paid = new Map();
  for (const p of r.proposalPayments) paid.set(p.debtId, (paid.get(p.debtId) || 0) + p.amount);
  for (const d of doc.debts) assert.ok((paid.get(d.id) || 0) <= d.balance, 'debt ' + d.id + ' is never paid beyond its balance');
  assert.ok(r.iterations >= 2, 'the search made several steps');
  assert.equal(r.plan.remainingDebt, doc.debts.reduce((s, d) => s + d.balance, 0) - [...paid.values()].reduce((s, v) => s + v, 0));
});

test('payoff planner: income days explain the money that stays protected', () => {
  const doc = household();
  doc.recurring.push({ id: 'huur', kind: 'expense', name: 'Huur', amount: 90000, frequency: 'monthly', day: 1 });
  doc.settings.sourceRoles = { rent: 'huur' };
  doc.debts = [{ id: 'a', name: 'A', balance: 100000, installment: 0, day: 1 }];
  const r = build(doc, { months: 4 });
  const reasons = Object.entries(r.incomeDaySummary).map(([day, s]) => [day, s.reason, s.safeUnused + s.protectedAmount === Math.max(0, s.balanceAfter)]);
  // the payoff on the first salary leaves no debt: the last summary of that day says so
  assert.deepEqual(reasons, ['03', '04', '05', '06', '07'].map((m) => ['2025-' + m + '-20', 'debtPaid', true]));
  assert.equal(Object.getPrototypeOf(r.protectionByDate), null);
  const p = r.protectionByDate['2025-07-20'];
  assert.deepEqual([p.limitingDate, p.limitingKind, p.unexplainedReserve], ['2025-07-31', 'month', 0]);
  assert.equal(p.protectedAmount, p.balance - p.availableForExtra);
  assert.equal(p.reservationTotal, p.reserveAmount);
  // the full next rent stays protected at the month end; no rent row of August lies inside the forecast
  assert.deepEqual(p.reservations[0], { eventId: null, name: 'Huurreservering', date: null, type: 'reserve', kind: 'rent', dateKnown: false, amount: 90000 });
  const budget = p.reservations[1];
  assert.deepEqual([budget.kind, budget.name, budget.description], ['living-budget', 'Leefgeld en buffer', 'Reservering volgens het dagbudget; geen afzonderlijke bankbetaling.']);
  // the buffer of 300 accrues over July's 31 days: the last eleven give 300 - floor(300 x 20 / 31)
  assert.deepEqual([p.budgetReservations.length, p.budgetReservationTotal], [11, 30000 - Math.floor(30000 * 20 / 31)]);
  assert.ok(p.budgetReservations.every((b) => b.eventId === null && b.type === 'reserve' && b.date > '2025-07-20'));
});
