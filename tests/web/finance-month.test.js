'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js');
const { Finance } = globalThis;

function ledger(parts) {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  doc.settings.planStart = '2025-01';
  return Object.assign(doc, parts || {});
}

const monthly = (id, kind, day, amount, extra) => Object.assign({ id, name: id, kind, frequency: 'monthly', day, amount }, extra);
const ids = (m) => m.events.map((e) => e.id);
const find = (m, id) => m.events.find((e) => e.id === id);
let seq = 0;
const paid = (eventId, date, amount, extra) => Object.assign({ id: 'p-t' + (seq += 1), eventId, date, amount }, extra);

test('month refuses an invalid month', () => {
  for (const m of ['2025-13', '2025-1', '', null]) assert.throws(() => Finance.month(ledger(), m), { message: 'Ongeldige maand.' });
});

test('recurring items: a changed due day never adds a second occurrence to a registered month', () => {
  const doc = ledger({ recurring: [monthly('huur', 'expense', 5, 90000)] });
  // March was paid while the rent was still due on the 1st
  doc.payments.push(paid('recurring:huur:2025-03-01', '2025-03-01', 90000, { eventDate: '2025-03-01', eventName: 'Huur oud', eventType: 'expense' }));
  const march = Finance.month(doc, '2025-03');
  assert.deepEqual(ids(march), ['recurring:huur:2025-03-01']);
  assert.equal(find(march, 'recurring:huur:2025-03-01').paid, true);
  assert.equal(find(march, 'recurring:huur:2025-03-01').name, 'Huur oud');
  assert.deepEqual(ids(Finance.month(doc, '2025-04')), ['recurring:huur:2025-04-05']);

  // a weekly item keeps every occurrence in a month with registrations
  const weekly = ledger({ recurring: [{ id: 'w', name: 'Werkster', kind: 'expense', frequency: 'weekly', weekday: 1, amount: 2000 }] });
  weekly.payments.push(paid('recurring:w:2025-03-03', '2025-03-03', 2000));
  const m = Finance.month(weekly, '2025-03');
  assert.equal(m.events.length, 5);
  assert.deepEqual(m.events.map((e) => e.paid), [true, false, false, false, false]);
});

test('event fields and sums of an ordinary month', () => {
  const doc = ledger({
    recurring: [monthly('loon', 'income', 25, 250000), monthly('energie', 'expense', 10, 12000, { category: 'Wonen', estimated: true })],
    extraIncomes: [{ id: 'teruggave', name: 'Teruggave', amount: 40000, date: '2025-03-20' }],
    invoices: [{ id: 'tand', name: 'Tandarts', amount: 8000, dueDate: '2025-03-12', timing: 'before' }],
  });
  const m = Finance.month(doc, '2025-03');
  const energy = find(m, 'recurring:energie:2025-03-10');
  assert.deepEqual(
    { sourceId: energy.sourceId, type: energy.type, category: energy.category, priority: energy.priority, estimated: energy.estimated,
      timing: energy.timing, rangeEnd: energy.rangeEnd, timingLabel: energy.timingLabel, paid: energy.paid, plannedDate: energy.plannedDate,
      defaultAmount: energy.defaultAmount, plannedAmount: energy.plannedAmount, remainingAmount: energy.remainingAmount },
    { sourceId: 'energie', type: 'expense', category: 'Wonen', priority: 'automatic', estimated: true, timing: 'exact', rangeEnd: null,
      timingLabel: 'Iedere 10e', paid: false, plannedDate: null, defaultAmount: 12000, plannedAmount: 12000, remainingAmount: 12000 });
  const income = find(m, 'income:teruggave');
  assert.equal(income.category, 'Extra inkomsten');
  assert.equal(income.oneOff, true);
  assert.equal(income.timingLabel, 'Eenmalige ontvangst');
  assert.equal(find(m, 'invoice:tand').timingLabel, 'Te betalen vóór deze datum');
  assert.equal(find(m, 'invoice:tand').category, 'Eenmalig');
  assert.deepEqual(
    { income: m.income, expenses: m.expenses, invoices: m.invoices, totalOutflow: m.totalOutflow, available: m.available },
    { income: 290000, expenses: 12000, invoices: 8000, totalOutflow: 20000, available: 270000 });
});

test('events sort by date, incomes first, then by name', () => {
  const doc = ledger({
    recurring: [monthly('b', 'expense', 5, 100, { name: 'Zorg' }), monthly('a', 'expense', 5, 100, { name: 'abonnement' }),
      monthly('c', 'income', 5, 100, { name: 'Zzz loon' }), monthly('d', 'expense', 4, 100, { name: 'Zeta' }),
      monthly('e', 'expense', 5, 100, { name: 'Énergie' })],
  });
  assert.deepEqual(Finance.month(doc, '2025-03').events.map((e) => e.name), ['Zeta', 'Zzz loon', 'abonnement', 'Énergie', 'Zorg']);
});

test('debt terms follow the balance, the arrangement and the baseline', () => {
  const debt = (extra) => Object.assign({ id: 'lening', name: 'Lening', balance: 3000, installment: 10000, day: 15 }, extra);
  // 100 euros a month with 30 euros left shows a term of 30 euros
  let doc = ledger({ debts: [debt()] });
  let term = find(Finance.month(doc, '2025-03'), 'debt:lening:2025-03');
  assert.equal(term.amount, 3000);
  assert.equal(term.deadline, '2025-03-15');
  assert.equal(term.category, 'Betalingsregelingen');
  assert.equal(term.debtId, 'lening');

  // nothing left: no term, unless that term was paid
  doc = ledger({ debts: [debt({ balance: 10000 })] });
  doc.payments.push(paid('debt:lening:2025-03', '2025-03-15', 10000, { debtId: 'lening', eventDate: '2025-03-15' }));
  assert.equal(Finance.balance(doc, 'lening'), 0);
  assert.equal(find(Finance.month(doc, '2025-03'), 'debt:lening:2025-03').paid, true, 'a paid term stays visible');
  assert.equal(find(Finance.month(doc, '2025-04'), 'debt:lening:2025-04'), undefined);

  // timing "before" plans the term a day earlier; before the baseline there is none
  doc = ledger({ debts: [debt({ balance: 100000, timing: 'before', day: 1 })] });
  assert.equal(find(Finance.month(doc, '2025-03'), 'debt:lening:2025-03').date, '2025-02-28');
  doc.baselineDate = '2025-03-02';
  assert.equal(find(Finance.month(doc, '2025-03'), 'debt:lening:2025-03'), undefined);

  // an extra repayment earlier in the month caps the term at the current balance
  doc = ledger({ debts: [debt({ balance: 15000 })] });
  doc.payments.push(paid('manual:x-1', '2025-03-02', 12000, { debtId: 'lening' }));
  assert.equal(find(Finance.month(doc, '2025-03'), 'debt:lening:2025-03').amount, 3000);
  assert.equal(Finance.balance(doc, 'lening', '2025-03-02'), 15000);
  assert.equal(Finance.balance(doc, 'lening', '2025-03-03'), 3000);
  assert.equal(Finance.balance(doc, 'weg'), 0);
});

test('repayments by hand show in their logical month as debt events of their debt', () => {
  const doc = ledger({ debts: [{ id: 'oom', name: 'Oom Piet', balance: 50000, installment: 0, day: 1 }] });
  doc.payments.push({ id: 'manual:m1-aaaaaaa', eventId: 'manual:m1-aaaaaaa', date: '2025-03-08', amount: 5000, debtId: 'oom', notes: '' });
  doc.payments.push(paid('manual:plan:oom:2025-04:1', '2025-03-30', 2000, { debtId: 'oom', eventType: 'debt' }));
  const march = Finance.month(doc, '2025-03');
  assert.deepEqual(ids(march), ['manual:m1-aaaaaaa'], 'no debt: term without an arrangement');
  const e = march.events[0];
  assert.deepEqual({ name: e.name, type: e.type, debtId: e.debtId, sourceId: e.sourceId, category: e.category, timingLabel: e.timingLabel, paid: e.paid },
    { name: 'Oom Piet · extra aflossing', type: 'debt', debtId: 'oom', sourceId: 'oom', category: 'Extra aflossing', timingLabel: 'Handmatig geregistreerd', paid: true });
  assert.equal(march.installments, 5000);
  // a proposal counts in the month inside its id, whatever day it was paid
  assert.deepEqual(ids(Finance.month(doc, '2025-04')), ['manual:plan:oom:2025-04:1']);
});

test('a paid invoice shows in the month of its registered date', () => {
  const doc = ledger({ invoices: [{ id: 'f1', name: 'Garage', amount: 30000, dueDate: '2025-04-02' }] });
  doc.payments.push(paid('invoice:f1', '2025-03-28', 30000, { eventDate: '2025-03-28' }));
  assert.deepEqual(ids(Finance.month(doc, '2025-03')), ['invoice:f1']);
  assert.deepEqual(ids(Finance.month(doc, '2025-04')), []);
  assert.equal(Finance.eventById(doc, 'invoice:f1').paid, true);
});

test('an amount override counts until the occurrence is paid or part-paid', () => {
  const doc = ledger({ recurring: [monthly('energie', 'expense', 10, 12000)] });
  doc.amountOverrides = [{ eventId: 'recurring:energie:2025-03-10', amount: 15000 }, { eventId: 'recurring:energie:2025-04-10', amount: 15000 }];
  let e = find(Finance.month(doc, '2025-03'), 'recurring:energie:2025-03-10');
  assert.deepEqual([e.amount, e.plannedAmount, e.defaultAmount], [15000, 15000, 12000]);
  doc.payments.push(paid('recurring:energie:2025-03-10', '2025-03-10', 14000, { eventPlannedAmount: 14000 }));
  doc.payments.push(paid('recurring:energie:2025-04-10', '2025-04-05', 5000, { partial: true, eventPlannedAmount: 13000, eventDate: '2025-04-10' }));
  e = find(Finance.month(doc, '2025-03'), 'recurring:energie:2025-03-10');
  assert.deepEqual([e.amount, e.plannedAmount, e.paid], [14000, 14000, true]);
  e = find(Finance.month(doc, '2025-04'), 'recurring:energie:2025-04-10');
  assert.deepEqual([e.amount, e.plannedAmount, e.paid, e.partial, e.paidAmount, e.remainingAmount], [13000, 13000, false, true, 5000, 8000]);
});

test('paused bills and paused debts in the sums', () => {
  const doc = ledger({
    recurring: [monthly('water', 'expense', 10, 4000)],
    debts: [{ id: 'd', name: 'Lening', balance: 100000, installment: 10000, day: 20, paused: true }],
  });
  doc.pausedInvoices = ['recurring:water:2025-03-10'];
  doc.payments.push(paid('debt:d:2025-03', '2025-03-05', 4000, { partial: true, eventPlannedAmount: 10000, debtId: 'd', eventType: 'debt', sourceId: 'd', eventDate: '2025-03-20' }));
  const m = Finance.month(doc, '2025-03');
  assert.equal(find(m, 'recurring:water:2025-03-10').paused, true);
  const term = find(m, 'debt:d:2025-03');
  assert.deepEqual([term.paused, term.paidAmount, term.amount], [true, 4000, 10000]);
  assert.deepEqual([m.expenses, m.installments, m.totalOutflow, m.paidOutflow], [0, 4000, 4000, 4000]);
  assert.equal(Finance.isInvoicePaused(doc, 'recurring:water:2025-03-10'), true);
});

test('an orphan part payment keeps a removed bill visible, in one month only', () => {
  const doc = ledger({ debts: [{ id: 'd', name: 'Lening', balance: 100000, installment: 10000, day: 1, timing: 'before' }] });
  doc.payments.push(paid('invoice:weg', '2025-03-02', 2000, { partial: true, eventPlannedAmount: 5000, eventDate: '2025-03-05', eventName: 'Oude rekening' }));
  // a part-paid term dated on the last day of February still belongs to March
  doc.payments.push(paid('debt:d:2025-03', '2025-02-20', 3000, { partial: true, eventPlannedAmount: 10000, debtId: 'd', eventType: 'debt', sourceId: 'd', eventDate: '2025-02-28' }));
  const march = Finance.month(doc, '2025-03');
  const orphan = find(march, 'invoice:weg');
  assert.deepEqual([orphan.type, orphan.name, orphan.amount, orphan.remainingAmount], ['invoice', 'Oude rekening', 5000, 3000]);
  assert.equal(find(march, 'debt:d:2025-03').remainingAmount, 7000);
  assert.equal(find(Finance.month(doc, '2025-02'), 'debt:d:2025-03'), undefined, 'not again in February');
});

test('receipts, progress and the settling payment', () => {
  const doc = ledger({ invoices: [{ id: 'f', name: 'Rekening', amount: 10000, dueDate: '2025-03-10' }] });
  assert.equal(Finance.paidFor(doc, 'invoice:f'), undefined);
  assert.deepEqual(Finance.paymentProgress(doc, 'invoice:f'), { originalAmount: 10000, paidAmount: 0, remainingAmount: 10000, partial: false, settled: false, receipts: [] });
  const plan = (amount) => ({ parts: [{ name: 'Loon', sourceId: null, incomeDate: '2025-03-01', amount, kind: 'income-received' }], unfunded: 0 });
  doc.payments.push(paid('invoice:f', '2025-03-05', 6000, { partial: true, eventPlannedAmount: 10000, id: 'p-b', fundingPlan: plan(6000), notes: 'eerste' }));
  let progress = Finance.paymentProgress(doc, 'invoice:f');
  assert.deepEqual([progress.paidAmount, progress.remainingAmount, progress.partial, progress.settled], [6000, 4000, true, false]);
  assert.equal(Finance.paidFor(doc, 'invoice:f'), undefined);
  doc.payments.push(paid('invoice:f', '2025-03-05', 4000, { partial: true, eventPlannedAmount: 10000, id: 'p-a', fundingPlan: plan(4000), notes: 'tweede' }));
  const merged = Finance.paidFor(doc, 'invoice:f');
  assert.equal(merged.amount, 10000);
  assert.equal(merged.notes, 'eerste', 'the latest receipt by date, then id, gives the fields');
  assert.deepEqual(merged.receiptIds, ['p-b', 'p-a']);
  assert.deepEqual(merged.fundingPlan.parts.map((p) => p.amount), [6000, 4000]);
  assert.equal(Finance.receiptsFor(doc, 'invoice:f').length, 2);
  progress = Finance.paymentProgress(doc, 'invoice:f', 12000);
  assert.deepEqual([progress.remainingAmount, progress.settled], [2000, false]);
  const e = Finance.eventById(doc, 'invoice:f');
  assert.deepEqual([e.paid, e.amount, e.paidAmount, e.paymentDate], [true, 10000, 10000, '2025-03-05']);
  // a full registration settles at once
  doc.payments.splice(0, 2, paid('invoice:f', '2025-03-06', 9000));
  assert.equal(Finance.paymentProgress(doc, 'invoice:f').remainingAmount, 0);
  assert.equal(Finance.paidFor(doc, 'invoice:f').amount, 9000);
});

test('eventById finds each id form in its month and nothing else', () => {
  const doc = ledger({
    recurring: [monthly('huur', 'expense', 1, 90000)],
    extraIncomes: [{ id: 'bonus', name: 'Bonus', amount: 10000, date: '2025-05-02' }],
    debts: [{ id: 'd', name: 'Lening', balance: 50000, installment: 5000, day: 9 }],
    invoices: [{ id: 'f', name: 'Rekening', amount: 1000, dueDate: '2025-06-30' }],
  });
  doc.settings.livingBudget = 40000;
  for (const id of ['recurring:huur:2025-03-01', 'income:bonus', 'debt:d:2025-07', 'invoice:f', 'living:budget:2025-03']) {
    assert.equal(Finance.eventById(doc, id).id, id, id);
  }
  for (const id of ['recurring:huur:2025-03-02', 'manual:abc', 'planned:invoice:f', 'income:weg', 'living:fuel:2025-03', 'debt:d:2025-13', 'x']) {
    assert.equal(Finance.eventById(doc, id), undefined, id);
  }
});

test('order classes, ranks and priorities', () => {
  const doc = ledger({ recurring: [monthly('huur', 'expense', 1, 90000)], invoices: [{ id: 'boete', name: 'Boete', amount: 100, dueDate: '2025-03-01', priority: 'urgent' }] });
  doc.settings.sourceRoles = { rent: 'huur' };
  const cases = [
    [{ type: 'living' }, 'living', 0], [{ kind: 'living', debtId: 'x' }, 'living', 0],
    [{ type: 'expense', sourceId: 'huur' }, 'rent', 1], [{ kind: 'fixed', sourceId: 'huur' }, 'rent', 1],
    [{ type: 'expense', sourceId: 'gas' }, 'fixed', 2], [{ type: 'expense', priorityOverride: 'urgent' }, 'fixed', 2],
    [{ kind: 'extra' }, 'extra', 5], [{ eventId: 'manual:plan:d:2025-03:1', type: 'debt', debtId: 'd' }, 'extra', 5],
    [{ type: 'debt' }, 'installment', 3], [{ kind: 'minimum' }, 'installment', 3], [{ id: 'manual:x', debtId: 'd' }, 'installment', 3],
    [{ type: 'debt', priorityOverride: 'urgent' }, 'installment', 2],
    [{ type: 'invoice', sourceId: 'f' }, 'invoice', 4], [{ type: 'invoice', priority: 'urgent' }, 'invoice', 2],
    [{ type: 'invoice', sourceId: 'boete' }, 'invoice', 2], [{ id: 'invoice:boete', type: 'invoice' }, 'invoice', 2],
    [{ type: 'invoice', sourceId: 'boete', priority: 'normal' }, 'invoice', 4], [{ type: 'invoice', priorityOverride: 'urgent' }, 'invoice', 2],
  ];
  for (const [event, cls, rank] of cases) {
    assert.equal(Finance.obligationClass(doc, event), cls, JSON.stringify(event));
    assert.equal(Finance.obligationRank(doc, event), rank, JSON.stringify(event));
  }
  assert.deepEqual(Finance.priorities, ['automatic', 'urgent', 'high', 'normal', 'low']);
  const priorities = [['urgent', 0, 2], ['high', 1, 3], ['normal', 2, 4], ['low', 3, 6], ['automatic', 2, null], [undefined, 2, null]];
  for (const [p, rank, payment] of priorities) {
    assert.equal(Finance.priorityRank(p), rank, `priorityRank ${p}`);
    assert.equal(Finance.priorityRank({ priority: p }), rank, `priorityRank of an item with ${p}`);
    assert.equal(Finance.paymentPriority(p), payment, `paymentPriority ${p}`);
    assert.equal(Finance.paymentPriority({ priority: p }), payment, `paymentPriority of an item with ${p}`);
  }
});

test('an occurrence made urgent carries the override while unpaid', () => {
  const doc = ledger({ recurring: [monthly('gas', 'expense', 3, 5000), monthly('loon', 'income', 3, 5000)] });
  doc.settings.paymentPriorityOverrides = [{ eventId: 'recurring:gas:2025-03-03', priority: 'urgent' }, { eventId: 'recurring:loon:2025-03-03', priority: 'urgent' }];
  const m = Finance.month(doc, '2025-03');
  assert.deepEqual([find(m, 'recurring:gas:2025-03-03').priorityOverride, find(m, 'recurring:gas:2025-03-03').priority], ['urgent', 'urgent']);
  assert.equal(find(m, 'recurring:loon:2025-03-03').priorityOverride, null, 'never an income');
  doc.payments.push(paid('recurring:gas:2025-03-03', '2025-03-03', 5000));
  assert.equal(find(Finance.month(doc, '2025-03'), 'recurring:gas:2025-03-03').priorityOverride, null);
});

test('funding from income moves an unpaid bill to its income day', () => {
  const doc = ledger({
    recurring: [monthly('loon', 'income', 24, 200000), monthly('toeslag', 'income', 20, 30000), monthly('verzekering', 'expense', 1, 9000)],
  });
  doc.settings.billFundingRules = [
    { sourceId: 'verzekering', incomeSourceId: 'toeslag', payOnIncome: true },
    { sourceId: 'verzekering', incomeSourceId: 'loon', payOnIncome: true },
  ];
  let e = find(Finance.month(doc, '2025-03'), 'recurring:verzekering:2025-03-01');
  assert.deepEqual([e.incomePlannedDate, e.incomePlannedSourceId], ['2025-03-20', 'toeslag'], 'the first matching rule wins');

  // two sources: the later of the two income days
  doc.settings.billFundingRules = [{ sourceId: 'verzekering', incomeSourceId: 'toeslag', incomeSourceIds: ['toeslag', 'loon'], payOnIncome: true }];
  e = find(Finance.month(doc, '2025-03'), 'recurring:verzekering:2025-03-01');
  assert.deepEqual([e.incomePlannedDate, e.incomePlannedSourceId], ['2025-03-24', 'loon']);
  // a salary received early anchors on its payment date
  doc.payments.push(paid('recurring:loon:2025-03-24', '2025-03-21', 200000, { eventDate: '2025-03-24' }));
  e = find(Finance.month(doc, '2025-03'), 'recurring:verzekering:2025-03-01');
  assert.equal(e.incomePlannedDate, '2025-03-21');
  // without one of the incomes that month the bill keeps its own date
  doc.recurring[1].endDate = '2025-02-28';
  e = find(Finance.month(doc, '2025-03'), 'recurring:verzekering:2025-03-01');
  assert.equal(e.incomePlannedDate, null);

  // a personal date, or the choice for available money, wins over the income day
  doc.recurring[1].endDate = '';
  doc.dateOverrides = [{ eventId: 'recurring:verzekering:2025-03-01', date: '2025-03-02' }];
  e = find(Finance.month(doc, '2025-03'), 'recurring:verzekering:2025-03-01');
  assert.deepEqual([e.plannedDate, e.incomePlannedDate], ['2025-03-02', null]);
  doc.dateOverrides = [];
  doc.settings.paymentFundingOverrides = [{ eventId: 'recurring:verzekering:2025-03-01', mode: 'available' }];
  assert.equal(find(Finance.month(doc, '2025-03'), 'recurring:verzekering:2025-03-01').incomePlannedDate, null);
  assert.equal(Finance.incomePaymentPlan(doc, { id: 'x', type: 'invoice', sourceId: 'verzekering', date: '2025-03-01' }), null);
});

// ---- living money -----------------------------------------------------------------------------

function living(settings, parts) {
  const doc = ledger(parts);
  Object.assign(doc.settings, { livingBudget: 50000, groceriesWeekly: 8000, fuelMonthly: 10000, tobaccoMonthly: 5000, smokingMonthly: 0, otherMonthly: 0 }, settings);
  return doc;
}

test('living money: 496.67 euros of pots is not a budget of 500, so one budget event', () => {
  const doc = living();
  assert.equal(Math.round(8000 * 52 / 12) + 10000 + 5000, 49667);
  const m = Finance.month(doc, '2025-03');
  assert.deepEqual(m.events.map((e) => [e.id, e.name, e.date, e.amount]), [['living:budget:2025-03', 'Leefgeld', '2025-03-03', 50000]]);
  const e = m.events[0];
  assert.deepEqual([e.type, e.category, e.timing, e.timingLabel, e.notes, e.sourceId],
    ['living', 'Leefgeld', 'exact', 'Maandelijks leefgeld', 'Begrote uitgave voor levensonderhoud; apart van vaste lasten en aflossingen.', 'budget']);
  assert.equal(m.living, 50000);
  assert.equal(Finance.livingBudgetForMonth(doc, '2025-03'), 50000);
  // no valid budget, no living money
  doc.settings.livingBudget = null;
  assert.deepEqual(Finance.month(doc, '2025-03').events, []);
});

test('living money: pots that add up give weekly groceries and monthly pots', () => {
  const doc = living({ livingBudget: 49667 });
  const m = Finance.month(doc, '2025-03');
  assert.deepEqual(m.events.map((e) => e.id), [
    'living:groceries:2025-03-03', 'living:fuel:2025-03', 'living:tobacco:2025-03', 'living:groceries:2025-03-10',
    'living:groceries:2025-03-17', 'living:groceries:2025-03-24', 'living:groceries:2025-03-31',
  ], 'five Mondays, five grocery days; the monthly pots once on the first');
  assert.deepEqual(m.events.map((e) => e.name).slice(0, 3), ['Boodschappen', 'Vervoer', 'Vrije tijd']);
  assert.equal(m.living, 5 * 8000 + 15000);
  assert.equal(find(m, 'living:groceries:2025-03-10').timingLabel, 'Wekelijks leefgeld');

  // another weekday, and own pots in the average
  doc.settings.groceriesWeekday = 5;
  doc.settings.customLivingPots = [
    { id: 'hond', name: 'Hond', period: 'weekly', amount: 1000, enabled: true },
    { id: 'kapper', name: 'Kapper', period: 'monthly', amount: 2500, enabled: true },
    { id: 'uit', name: 'Uit', period: 'monthly', amount: 9999, enabled: false },
  ];
  assert.equal(Finance.customLivingAverage(doc.settings), 4333 + 2500);
  doc.settings.livingBudget = 49667 + 6833;
  const friday = Finance.month(doc, '2025-03');
  assert.equal(friday.events.filter((e) => e.sourceId === 'custom-hond').length, 4);
  assert.equal(find(friday, 'living:custom-kapper:2025-03').date, '2025-03-07');
  assert.equal(friday.events.some((e) => e.sourceId === 'custom-uit'), false, 'a disabled pot adds nothing');
});

test('living money: a budget that starts mid-month keeps only paid or moved earlier days', () => {
  const doc = living({ livingBudget: 49667 });
  doc.baselineDate = '2025-03-12';
  doc.payments.push(paid('living:groceries:2025-03-03', '2025-03-03', 8000));
  doc.dateOverrides = [{ eventId: 'living:groceries:2025-03-10', date: '2025-03-13' }];
  const dates = Finance.month(doc, '2025-03').events.filter((e) => e.sourceId === 'groceries').map((e) => e.date);
  assert.deepEqual(dates, ['2025-03-03', '2025-03-10', '2025-03-17', '2025-03-24', '2025-03-31']);
  doc.dateOverrides = [];
  const without = Finance.month(doc, '2025-03').events.filter((e) => e.sourceId === 'groceries').map((e) => e.date);
  assert.deepEqual(without, ['2025-03-03', '2025-03-17', '2025-03-24', '2025-03-31']);
  // the monthly pots on the first living day (before the baseline) are dropped as well
  assert.equal(find(Finance.month(doc, '2025-03'), 'living:fuel:2025-03'), undefined);
});

test('living money: leisure at month end from a chosen month', () => {
  const doc = living({ livingBudget: 49667, tobaccoTiming: 'monthEnd', tobaccoTimingFrom: '2025-04' });
  assert.equal(find(Finance.month(doc, '2025-03'), 'living:tobacco:2025-03').date, '2025-03-03');
  const april = find(Finance.month(doc, '2025-04'), 'living:tobacco:2025-04');
  assert.deepEqual([april.date, april.timingLabel], ['2025-04-30', 'Eind van de maand']);
  delete doc.settings.tobaccoTimingFrom;
  assert.equal(find(Finance.month(doc, '2025-03'), 'living:tobacco:2025-03').date, '2025-03-31');
});

test('living money: transport follows the salary', () => {
  const doc = living({ livingBudget: 49667, fuelTiming: 'salary' }, { recurring: [monthly('loon', 'income', 24, 200000, { name: 'Salaris' })] });
  let fuel = () => find(Finance.month(doc, '2025-03'), 'living:fuel:2025-03');
  assert.deepEqual([fuel().date, fuel().timingLabel], ['2025-03-03', 'Geen ontvangst ingepland · leefgeldmoment'], 'no salary role yet');
  doc.settings.sourceRoles = { salary: 'loon' };
  assert.deepEqual([fuel().date, fuel().timingLabel], ['2025-03-24', 'Bij ontvangst · Salaris']);
  doc.dateOverrides = [{ eventId: 'recurring:loon:2025-03-24', date: '2025-03-21' }];
  assert.deepEqual([fuel().date, fuel().timingLabel], ['2025-03-21', 'Bij geplande ontvangst · Salaris']);
  // the February salary paid early on the last day of February does not move March
  doc.payments.push(paid('recurring:loon:2025-03-24', '2025-02-28', 200000, { eventDate: '2025-03-24' }));
  assert.deepEqual([fuel().date, fuel().timingLabel], ['2025-03-21', 'Bij geplande ontvangst · Salaris']);
  doc.payments.push(paid('recurring:loon:2025-03-24x', '2025-03-19', 1, { eventId: 'recurring:loon:2025-03-24', partial: true, eventPlannedAmount: 200000 }));
  doc.payments.splice(0, 1);
  assert.deepEqual([fuel().date, fuel().timingLabel], ['2025-03-19', 'Bij ontvangen inkomsten · Salaris']);
  // a salary that does not occur after the baseline in this month
  doc.payments = [];
  doc.dateOverrides = [];
  doc.baselineDate = '2025-03-25';
  fuel = () => find(Finance.month(doc, '2025-04'), 'living:fuel:2025-04');
  assert.equal(fuel().date, '2025-04-24');
  doc.baselineDate = '2025-04-25';
  assert.equal(find(Finance.month(doc, '2025-04'), 'living:fuel:2025-04'), undefined, 'its living day lies before the baseline');
});

test('registered living payments stay visible when the budget changed', () => {
  const doc = ledger();
  doc.payments.push(paid('living:groceries:2025-03-03', '2025-03-04', 7500, { sourceId: 'groceries', eventName: 'Boodschappen' }));
  const e = Finance.month(doc, '2025-03').events[0];
  assert.deepEqual([e.id, e.name, e.date, e.amount, e.paid, e.timingLabel], ['living:groceries:2025-03-03', 'Boodschappen', '2025-03-03', 7500, true, 'Geregistreerd leefgeld']);
  assert.equal(Finance.month(doc, '2025-03').paidLiving, 7500);
});

test('livingFundedByDate checks every unpaid living row of a forecast', () => {
  const row = (extra) => Object.assign({ type: 'living', amount: 5000, requestedDate: '2025-03-03', scheduledDate: '2025-03-03', affordable: true }, extra);
  const cases = [
    ['no rows', {}, '2025-03-01', true],
    ['covered on its own day', { rows: [row()] }, '2025-03-01', true],
    ['paid later than wished but by the date', { rows: [row({ scheduledDate: '2025-03-05' })] }, '2025-03-05', true],
    ['scheduled after both', { rows: [row({ scheduledDate: '2025-03-06' })] }, '2025-03-05', false],
    ['not affordable', { rows: [row({ affordable: false })] }, '2025-03-05', false],
    ['no scheduled day', { rows: [row({ scheduledDate: null })] }, '2025-03-05', false],
    ['paid rows do not count', { rows: [row({ scheduledDate: null, paid: true })] }, '2025-03-05', true],
    ['zero amount passes', { rows: [row({ amount: 0, scheduledDate: null })] }, '2025-03-05', true],
    ['broken amount', { rows: [row({ amount: 1.5 })] }, '2025-03-05', false],
    ['other classes ignored', { rows: [row({ type: 'expense', scheduledDate: null })] }, '2025-03-05', true],
    ['original date as wish', { rows: [row({ requestedDate: undefined, originalDate: '2025-03-09', scheduledDate: '2025-03-09' })] }, '2025-03-01', true],
    ['invalid date', { rows: [] }, '2025-02-30', false],
  ];
  for (const [name, forecast, date, expected] of cases) assert.equal(Finance.livingFundedByDate(forecast, date), expected, name);
});

test('rentStatus describes the rent reserve against rent and next income', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date('2025-03-10T10:00:00Z') });
  const doc = ledger({ recurring: [monthly('huur', 'expense', 1, 90000), monthly('loon', 'income', 24, 200000)] });
  assert.equal(Finance.rentStatus(doc), null);
  doc.settings.sourceRoles = { rent: 'huur' };
  doc.settings.rentReserve = { amount: 60000, asOf: '2025-03-01', month: '2025-04', nextIncomeDate: '2025-03-24', nextIncomeSourceId: 'loon' };
  doc.payments.push(paid('recurring:huur:2025-04-01', '2025-03-05', 20000, { partial: true, eventPlannedAmount: 90000, eventDate: '2025-04-01', sourceId: 'huur', eventType: 'expense' }));
  assert.deepEqual(Finance.rentStatus(doc), {
    month: '2025-04', asOf: '2025-03-01', amountAvailable: 60000, rentAmount: 90000, rentPaid: 20000, rentFullyPaid: false,
    remainingRent: 70000, rentEventId: 'recurring:huur:2025-04-01', shortfall: 10000, nextIncomeDate: '2025-03-24',
    nextIncomeAmount: 200000, nextIncomeEventId: 'recurring:loon:2025-03-24', nextIncomeReceived: false,
    availableAfterIncome: 260000, remainingAfterRent: 190000, pastSnapshot: false,
  });
  doc.settings.rentReserve.nextIncomeDate = '2025-03-09';
  const s = Finance.rentStatus(doc);
  assert.deepEqual([s.nextIncomeAmount, s.availableAfterIncome, s.remainingAfterRent, s.pastSnapshot], [null, null, null, true]);
  doc.settings.sourceRoles = {};
  const none = Finance.rentStatus(doc);
  assert.deepEqual([none.rentAmount, none.remainingRent, none.shortfall, none.rentFullyPaid, none.rentEventId], [null, null, null, false, null]);
});

test('debtPaymentMonth and plannedDateFor read ids and overrides', () => {
  const cases = [
    [{ eventId: 'debt:d:2025-03', date: '2025-02-27' }, '2025-03'],
    [{ eventId: 'debt:d:2025-03', date: '2025-04-02', eventPlannedDate: '2025-04-02' }, '2025-04'],
    [{ eventId: 'manual:plan:d:2025-05:2', date: '2025-04-30' }, '2025-05'],
    [{ eventId: 'manual:abc', date: '2025-04-30' }, '2025-04'],
    [{ eventId: 'manual:abc', date: '2025-04-30', planMonth: '2025-06' }, '2025-06'],
  ];
  for (const [p, m] of cases) assert.equal(Finance.debtPaymentMonth(p), m, JSON.stringify(p));
  const doc = ledger();
  doc.dateOverrides = [{ eventId: 'invoice:a', date: '2025-03-01' }, { eventId: 'invoice:b', date: '2025-03-01', partAmount: 100, remainderDate: '2025-03-09' },
    { eventId: 'invoice:c', date: '2025-03-01', partAmount: 100 }];
  assert.deepEqual(['invoice:a', 'invoice:b', 'invoice:c', 'invoice:d'].map((id) => Finance.plannedDateFor(doc, id)), ['2025-03-01', '2025-03-09', null, null]);
  assert.equal(Finance.debtPaymentDate({ day: 31, timing: 'before' }, '2025-02'), '2025-02-27');
});
