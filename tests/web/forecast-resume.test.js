'use strict';
// Inside one shared run, a document made from another by appending payments (as the payoff
// planner's steps are) reuses what was found for the other: Finance grows its index and keeps
// every month projection the new payments cannot reach, and the forecast resumes the other
// document's run. Whatever is reused, the answers must be those of a fresh computation.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/cashflow-engine.js');
const { Finance, Cashflow } = globalThis;

const AS_OF = '2026-03-10';
const months = Array.from({ length: 14 }, (_, i) => Finance.shiftMonth('2026-03', i));

function household() {
  const doc = Finance.seed();
  doc.baselineDate = '2026-01-01';
  Object.assign(doc.settings, {
    planStart: '2026-03', livingBudget: 40000, buffer: 5000,
    cashSnapshot: { date: '2026-03-08', balance: 250000, reservedRent: 0, rentMonth: '2026-03', includedPaymentIds: [] },
    sourceRoles: { rent: 'rent', salary: 'sal' },
  });
  doc.recurring.push(
    { id: 'sal', kind: 'income', name: 'Salaris', amount: 260000, frequency: 'monthly', day: 24 },
    { id: 'rent', kind: 'expense', name: 'Huur', amount: 90000, frequency: 'monthly', day: 1 },
    { id: 'power', kind: 'expense', name: 'Energie', amount: 15000, frequency: 'monthly', day: 12 },
  );
  doc.debts.push(
    { id: 'a', name: 'Schuld A', balance: 32000, installment: 10000, day: 15 },
    { id: 'b', name: 'Schuld B', balance: 200000, installment: 0, day: 1 },
  );
  doc.invoices.push({ id: 'tax', name: 'Belasting', amount: 40000, dueDate: '2026-04-20' });
  // A part payment of next month's term of A: its remainder is capped by A's balance.
  doc.payments.push({ id: 'p-1', eventId: 'debt:a:2026-04', date: '2026-03-09', amount: 4000, partial: true, eventPlannedAmount: 10000,
    eventDate: '2026-04-15', eventType: 'debt', sourceId: 'a', debtId: 'a' });
  return doc;
}

const term = (debt, month, amount, date) => ({ id: 'sim-' + debt + month, eventId: 'debt:' + debt + ':' + month, date, amount, debtId: debt,
  sourceId: debt, eventType: 'debt', eventDate: date, eventPlannedAmount: amount });
const extra = (debt, month, n, amount, date) => ({ id: 'x-' + debt + month + n, eventId: 'manual:plan:' + debt + ':' + month + ':' + n, date, amount,
  debtId: debt, sourceId: debt, eventType: 'debt', eventDate: date, eventPlannedAmount: amount, planMonth: month });

// Each case appends one or more payments to the household, step by step, as the planner does.
const CASES = [
  ['a due term of a debt', [[term('a', '2026-03', 10000, '2026-03-15')]]],
  ['an extra repayment by plan', [[extra('b', '2026-03', 1, 50000, '2026-03-24')]]],
  ['repayments that pay a debt off, so its later terms fall away', [[term('a', '2026-03', 10000, '2026-03-15')], [extra('a', '2026-03', 1, 22000, '2026-03-24')]]],
  ['the rest of a part-paid term', [[Object.assign(term('a', '2026-04', 6000, '2026-04-15'), { id: 'simulation-a', partial: true, eventPlannedAmount: 10000 })]]],
  ['a repayment that caps what is left of a part-paid extra repayment', [
    [Object.assign(extra('b', '2026-04', 1, 10000, '2026-03-09'), { partial: true, eventPlannedAmount: 100000 })],
    [extra('b', '2026-03', 1, 150000, '2026-03-24')]]],
  ['several steps in a row', [[term('a', '2026-03', 10000, '2026-03-15')], [extra('b', '2026-03', 1, 30000, '2026-03-24')],
    [term('a', '2026-04', 6000, '2026-04-15')], [extra('b', '2026-04', 1, 30000, '2026-04-24')]]],
  ['a bill payment, which no step makes', [[{ id: 'inv', eventId: 'invoice:tax', date: '2026-04-20', amount: 40000, eventType: 'invoice', sourceId: 'tax' }]], false],
  // Two terms of one name, priority and day: the one a step changes is a new row, and still sorts
  // after the other one, as the order of the debts has it.
  ['rows that tie in every sort key, one of them new', [[term('a', '2026-04', 10000, '2026-04-15')],
    [term('a', '2026-05', 10000, '2026-05-15')]], true,
  (doc) => doc.debts.unshift({ id: 'c', name: 'Schuld A', balance: 50000, installment: 10000, day: 15 })],
];

const fresh = (doc) => JSON.parse(JSON.stringify(doc));

test('a document grown by repayments gets the answers of a fresh computation', async (t) => {
  for (const [name, steps, grows = true, extend] of CASES) {
    await t.test(name, () => {
      const seen = [];
      Finance.withSharedIndex(() => {
        let doc = household();
        if (extend) extend(doc);
        for (const m of months) Finance.monthView(doc, m);
        Cashflow.project(doc, { asOf: AS_OF, months: 12 });
        for (const added of steps) {
          doc = Object.assign({}, doc, { payments: doc.payments.concat(added) });
          assert.equal(Finance.grownFrom(doc) !== null, grows, 'only repayments grow an index');
          const kept = JSON.stringify(months.map((m) => Finance.monthView(doc, m)));
          const forecast = JSON.stringify(Cashflow.project(doc, { asOf: AS_OF, months: 12 }));
          seen.push({ copy: fresh(doc), kept, forecast, balance: Finance.balance(doc, 'a') });
        }
      });
      // The same questions outside any shared run, where nothing is reused.
      for (const { copy, kept, forecast, balance } of seen) {
        assert.deepEqual(JSON.parse(kept), months.map((m) => JSON.parse(JSON.stringify(Finance.month(copy, m)))));
        assert.deepEqual(JSON.parse(forecast), JSON.parse(JSON.stringify(Cashflow.project(copy, { asOf: AS_OF, months: 12 }))));
        assert.equal(balance, Finance.balance(copy, 'a'));
      }
    });
  }
  await t.test('a document whose payments were changed in place is not taken for a parent', () => {
    Finance.withSharedIndex(() => {
      const doc = household();
      Finance.monthView(doc, '2026-03');
      Cashflow.project(doc, { asOf: AS_OF, months: 12 });
      // Against the rules of a shared run, but a stale index must never come of it.
      doc.payments.push(term('a', '2026-03', 10000, '2026-03-15'));
      const grown = Object.assign({}, doc, { payments: doc.payments.concat([extra('b', '2026-03', 1, 50000, '2026-03-24')]) });
      assert.equal(Finance.grownFrom(grown), null);
      assert.deepEqual(JSON.parse(JSON.stringify(Cashflow.project(grown, { asOf: AS_OF, months: 12 }))),
        JSON.parse(JSON.stringify(Cashflow.project(fresh(grown), { asOf: AS_OF, months: 12 }))));
    });
  });
});
