'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/extra-income-engine.js');
const { Finance, ExtraIncome } = globalThis;

// A hand-built forecast: days of March and April 2025 with the given free money and incomes.
function forecast(days, months) {
  return { known: true, currentCashKnown: true, budgetComplete: true, asOf: '2025-03-01', rows: [], days, months };
}
const day = (date, free, income) => ({ date, free, income: income || 0, balance: free });
const doc = { payments: [], recurring: [], settings: {}, debts: [] };
const plan = (extra) => ({ startMonth: '2025-03', payoffMonth: null, schedule: [{ month: '2025-03', extra, closingDebt: 100000 }] });

test('capacity', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 2, 1, 12) });
  await t.test('a later lower free amount caps today', () => {
    const f = forecast([day('2025-03-01', 50000, 1), day('2025-03-08', 20000), day('2025-03-31', 90000)], [{ month: '2025-03', safeExtra: 90000, hasShortfall: false }]);
    const r = ExtraIncome.allocate(doc, f, plan(100000), Finance);
    assert.equal(r.safeByDate['2025-03-01'], 20000);
    assert.equal(r.slots['2025-03'][0].amount, 20000);
    assert.equal(Object.getPrototypeOf(r.slots), null);
  });
  await t.test('a shortfall month zeroes earlier capacity', () => {
    const f = forecast([day('2025-03-01', 50000, 1), day('2025-04-10', 50000)],
      [{ month: '2025-03', safeExtra: 50000, hasShortfall: false }, { month: '2025-04', safeExtra: 50000, hasShortfall: true }]);
    const r = ExtraIncome.allocate(doc, f, plan(100000), Finance, { capacityOnly: true });
    assert.deepEqual({ ...r.safeByDate }, { '2025-03-01': 0, '2025-04-10': 0 });
    assert.deepEqual(r.incomeMoments, []);
  });
  await t.test('two income days share the budget', () => {
    const f = forecast([day('2025-03-05', 100000, 1), day('2025-03-20', 400000, 1), day('2025-03-31', 400000)], [{ month: '2025-03', safeExtra: 400000, hasShortfall: false }]);
    f.days[0].free = 100000;
    const r = ExtraIncome.allocate(doc, f, plan(30000), Finance);
    assert.deepEqual(r.slots['2025-03'].map((s) => s.amount), [30000]);
    const capped = ExtraIncome.allocate(doc, forecast([day('2025-03-05', 100, 1), day('2025-03-20', 400, 1)], [{ month: '2025-03', safeExtra: 400, hasShortfall: false }]), plan(300), Finance);
    assert.deepEqual(capped.slots['2025-03'].map((s) => s.amount), [100, 200]);
    assert.equal(capped.incomeMoments[1].capacity, 300);
    assert.equal(capped.total, 300);
  });
  await t.test('a month without income gets one slot on its last day', () => {
    const f = forecast([day('2025-03-10', 500), day('2025-03-31', 500)], [{ month: '2025-03', safeExtra: 500, hasShortfall: false }]);
    const r = ExtraIncome.allocate(doc, f, plan(300), Finance);
    assert.deepEqual(r.slots['2025-03'], [{ date: '2025-03-31', amount: 300, incomeName: 'Na dekking maandlasten', incomeAmount: 0, kind: 'monthEnd' }]);
  });
  await t.test('an income after the payoff month reports debtPaid', () => {
    const f = forecast([day('2025-04-05', 500, 1)], [{ month: '2025-04', safeExtra: 500, hasShortfall: false }]);
    const p = { startMonth: '2025-03', payoffMonth: '2025-03', schedule: [{ month: '2025-03', extra: 0, closingDebt: 0 }] };
    assert.equal(ExtraIncome.allocate(doc, f, p, Finance).incomeMoments[0].reason, 'debtPaid');
  });
  await t.test('unconfirmed cash allocates nothing', () => {
    const f = forecast([day('2025-03-05', 500, 1)], [{ month: '2025-03', safeExtra: 500, hasShortfall: false }]);
    f.currentCashKnown = false;
    const r = ExtraIncome.allocate(doc, f, plan(300), Finance);
    assert.equal(r.total, 0);
    assert.equal(r.reason, 'Een bevestigde geldstand en een volledig budget zijn nodig voor extra aflossen.');
  });
});
