'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js');
const { Finance } = globalThis;

function household(extra) {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  doc.settings.planStart = '2025-02';
  Object.assign(doc.settings, { livingBudget: 100000, buffer: 10000 }, extra || {});
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 300000, frequency: 'monthly', day: 25 });
  return doc;
}

test('plan: payoff, stop after twelve months, refusals', async (t) => {
  await t.test('without debt the start month is the payoff month', () => {
    const p = Finance.plan(household());
    assert.equal(p.payoffMonth, '2025-02');
    assert.equal(p.monthsToPayoff, 0);
    assert.equal(p.schedule.length, 1);
    assert.equal(p.schedule[0].closingDebt, 0);
    assert.equal(p.assumptions.length, 5);
  });
  await t.test('an unarranged debt without a complete budget stops after 12 months', () => {
    const doc = household({ livingBudget: null });
    doc.debts.push({ id: 'a', name: 'A', balance: 500000, installment: 0, day: 1 });
    const p = Finance.plan(doc);
    assert.equal(p.schedule.length, 12);
    assert.equal(p.monthsToPayoff, null);
    assert.equal(p.remainingDebt, 500000);
  });
  await t.test('with room it runs until repaid', () => {
    const doc = household();
    doc.debts.push({ id: 'a', name: 'A', balance: 500000, installment: 0, day: 1 });
    const p = Finance.plan(doc);
    assert.equal(p.payoffMonth, '2025-04');
    assert.equal(p.monthsToPayoff, 3);
  });
  for (const [name, settings, options, sentence] of [
    ['bad start', {}, { startMonth: '2025-13' }, 'Ongeldige startmaand.'],
    ['start before baseline', {}, { startMonth: '2024-12' }, 'Kies een startmaand vanaf de schuldopname.'],
    ['bad limits', { liquidityExtraLimits: [] }, {}, 'De betaalruimte per maand is ongeldig.'],
    ['bad limit entry', { liquidityExtraLimits: { '2025-02': -1 } }, {}, 'De betaalruimte per maand bevat een ongeldige maand of bedrag.'],
    ['bad maximum', { extraLimit: 'x' }, {}, 'Ongeldig maximum voor extra aflossen.'],
    ['bad priority', { extraDebtPriority: 'biggest' }, {}, 'De prioriteit voor extra aflossen is ongeldig.'],
    ['bad slots', { extraPaymentSlots: { '2025-02': [{ date: '2025-03-01', amount: 1 }] } }, {}, 'Een extra betaalmoment bevat een ongeldige datum, bedrag of inkomstenbron.'],
  ]) {
    await t.test('refuses ' + name, () => {
      const doc = household(settings);
      doc.debts.push({ id: 'a', name: 'A', balance: 1000, installment: 0, day: 1 });
      assert.throws(() => Finance.plan(doc, options), { message: sentence });
    });
  }
});

test('plan: extra order, caps and registered repayments', async (t) => {
  const two = (priority) => {
    const doc = household({ extraDebtPriority: priority });
    doc.debts.push({ id: 'big', name: 'Groot', balance: 500000, installment: 0, day: 1 },
      { id: 'small', name: 'Klein', balance: 10000, installment: 5000, day: 28 });
    return doc;
  };
  await t.test('unarranged first gives the extra to the unarranged debt', () => {
    const a = Finance.plan(two('unarrangedFirst')).schedule[0].allocations;
    assert.equal(a.find((x) => x.debtId === 'big').extra, 185000);
    assert.equal(a.find((x) => x.debtId === 'small').extra, 0);
  });
  await t.test('smallest first pays the small debt first', () => {
    const a = Finance.plan(two('smallestFirst')).schedule[0].allocations;
    assert.equal(a.find((x) => x.debtId === 'small').extra, 5000);
  });
  await t.test('urgent goes before both', () => {
    const doc = two('smallestFirst');
    doc.debts[0].priority = 'urgent';
    assert.equal(Finance.plan(doc).schedule[0].allocations.find((x) => x.debtId === 'big').extra, 185000);
  });
  await t.test('a month missing from the limits and a maximum of zero give no extra', () => {
    const doc = two('unarrangedFirst');
    doc.settings.liquidityExtraLimits = { '2025-03': 100 };
    const p = Finance.plan(doc, { months: 2 });
    assert.equal(p.schedule[0].extra, 0);
    assert.equal(p.schedule[1].extra, 100);
    assert.equal(Finance.plan(two('unarrangedFirst'), { extraLimit: 0, months: 1 }).schedule[0].extra, 0);
  });
  await t.test('committed extra above the maximum never hands out a negative extra', () => {
    const doc = two('unarrangedFirst');
    doc.settings.extraLimit = 1000;
    doc.payments.push({ id: 'p-1', eventId: 'manual:plan:big:2025-02:1', date: '2025-02-03', amount: 1000, debtId: 'big',
      partial: true, eventPlannedAmount: 5000, eventType: 'debt' });
    const row = Finance.plan(doc, { months: 1 }).schedule[0];
    const big = row.allocations.find((x) => x.debtId === 'big');
    assert.equal(big.extra, 4000, 'only the committed remainder');
    assert.ok(row.allocations.every((x) => x.extra >= 0 && x.remaining >= 0));
    assert.equal(row.extra, 4000);
  });
  await t.test('money repaid for a later month is not proposed earlier', () => {
    const doc = household({ livingBudget: 290000 });
    doc.debts.push({ id: 'a', name: 'A', balance: 10000, installment: 0, day: 1 });
    doc.payments.push({ id: 'manual:x', eventId: 'manual:x', date: '2025-01-05', amount: 10000, debtId: 'a', planMonth: '2025-04' });
    const p = Finance.plan(doc, { months: 4 });
    assert.equal(p.schedule[0].extra, 0);
    assert.equal(p.schedule[1].extra, 0);
    assert.equal(p.schedule[2].actual, 10000);
    assert.equal(p.payoffMonth, '2025-04');
  });
  await t.test('a term moved from 28 March to 2 April counts in April', () => {
    const doc = household({ livingBudget: null });
    doc.debts.push({ id: 'd', name: 'D', balance: 100000, installment: 5000, day: 28 });
    doc.dateOverrides = [{ eventId: 'debt:d:2025-03', date: '2025-04-02' }];
    const p = Finance.plan(doc, { months: 3 });
    assert.equal(p.schedule[1].minimum, 0);
    assert.deepEqual(p.schedule[2].allocations[0].minimumEntries.map((e) => e.id), ['debt:d:2025-03', 'debt:d:2025-04']);
  });
});

test('planRows: proposals, slots and sequence numbers', async (t) => {
  const doc = household();
  doc.debts.push({ id: 'a', name: 'A', balance: 500000, installment: 0, day: 1 });
  await t.test('a proposal on the last day, numbered after the highest registered', () => {
    const d = Finance.clone(doc);
    d.payments.push({ id: 'x', eventId: 'manual:plan:a:2025-02:4', date: '2025-02-03', amount: 100, debtId: 'a', eventType: 'debt' });
    const month = Finance.plan(d, { months: 1 }).schedule[0];
    const rows = Finance.planRows(d, month);
    const proposal = rows.find((r) => r.paid === false && r.kind === 'extra');
    assert.equal(proposal.id, 'manual:plan:a:2025-02:5');
    assert.equal(proposal.date, '2025-02-28');
    assert.equal(proposal.timingLabel, 'Voorgestelde betaaldatum');
    assert.equal(proposal.needsAgreement, true);
    assert.ok(rows.some((r) => r.id === 'manual:plan:a:2025-02:4' && r.paid));
  });
  await t.test('slots date the pieces on income moments', () => {
    const d = Finance.clone(doc);
    d.settings.extraPaymentSlots = { '2025-02': [{ date: '2025-02-25', amount: 50000, incomeName: 'Salaris' }] };
    const month = Finance.plan(d, { months: 1 }).schedule[0];
    assert.equal(month.extra, 50000);
    const rows = Finance.planRows(d, month);
    assert.equal(rows.length, 1);
    assert.deepEqual([rows[0].date, rows[0].amount, rows[0].timingLabel, rows[0].incomeName], ['2025-02-25', 50000, 'Extra na inkomsten · Salaris', 'Salaris']);
  });
  await t.test('refuses a month row without allocations', () => {
    assert.throws(() => Finance.planRows(doc, { month: '2025-02' }), { message: 'Deze planmaand is ongeldig.' });
  });
});

test('recordPlanPayment and recordPartialPlanPayment', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 1, 10, 12) });
  const base = () => {
    const doc = household();
    doc.debts.push({ id: 'a', name: 'A', balance: 500000, installment: 0, day: 1 }, { id: 'b', name: 'B', balance: 20000, installment: 5000, day: 20 });
    return doc;
  };
  const proposalOf = (doc) => {
    const month = Finance.plan(doc, { startMonth: '2025-02' }).schedule[0];
    return Finance.planRows(doc, month).find((r) => r.kind === 'extra');
  };
  await t.test('registers a proposal with its plan fields', () => {
    const doc = base();
    const row = proposalOf(doc);
    const record = Finance.recordPlanPayment(doc, row, '2025-02-10');
    assert.equal(record.id, row.id);
    assert.equal(record.eventId, row.id);
    assert.equal(record.eventCategory, 'Extra aflossing');
    assert.equal(record.notes, 'Geregistreerd vanuit het aflossingsplan; dit voert geen bankbetaling uit.');
    assert.equal(record.eventPlannedAmount, row.amount);
    assert.equal(doc.payments.length, 1);
    assert.equal(Finance.recordPlanPayment(doc, row, '2025-02-10').id, record.id, 'a settled row answers its record');
    assert.equal(doc.payments.length, 1);
  });
  await t.test('registers a term whole', () => {
    const doc = base();
    const month = Finance.plan(doc, { startMonth: '2025-02' }).schedule[0];
    const term = Finance.planRows(doc, month).find((r) => r.kind === 'minimum');
    const record = Finance.recordPlanPayment(doc, term, '2025-02-10');
    assert.equal(record.eventId, 'debt:b:2025-02');
    assert.equal(record.amount, 5000);
  });
  for (const [name, change, sentence] of [
    ['no id', () => ({}), 'Deze aflossing is ongeldig.'],
    ['changed amount', (r) => Object.assign({}, r, { amount: r.amount - 1 }), 'Het aflossingsvoorstel is gewijzigd. Sluit dit venster en open de betaling opnieuw.'],
    ['foreign id', (r) => Object.assign({}, r, { id: 'invoice:x' }), 'Deze aflossing hoort niet bij het aflossingsplan.'],
    ['bad date', (r) => r, 'Kies een geldige betaaldatum.', '2025-02-31'],
  ]) {
    await t.test('refuses ' + name + ' and leaves the document as it was', () => {
      const doc = base();
      const before = JSON.stringify(doc);
      assert.throws(() => Finance.recordPlanPayment(doc, change(proposalOf(doc)), name === 'bad date' ? '2025-02-31' : '2025-02-10'), { message: sentence });
      assert.equal(JSON.stringify(doc), before);
    });
  }
  await t.test('refuses a paused debt', () => {
    const doc = base();
    const row = proposalOf(doc);
    doc.debts[0].paused = true;
    const before = JSON.stringify(doc);
    assert.throws(() => Finance.recordPlanPayment(doc, row, '2025-02-10'), { message: 'Deze schuld is gepauzeerd. Hervat de planning bij de schuld om een aflossingsvoorstel te gebruiken.' });
    assert.equal(JSON.stringify(doc), before);
  });
  await t.test('after an income change the proposal is refused as changed', () => {
    const doc = base();
    const row = proposalOf(doc);
    doc.recurring[0].amount = 250000;
    const before = JSON.stringify(doc);
    assert.throws(() => Finance.recordPlanPayment(doc, row, '2025-02-10'), { message: /gewijzigd/ });
    assert.equal(JSON.stringify(doc), before);
  });
  await t.test('a partial plan payment registers part of a proposal', () => {
    const doc = base();
    const row = proposalOf(doc);
    const record = Finance.recordPartialPlanPayment(doc, row, '2025-02-10', 1000, 'deel');
    assert.equal(record.id, row.id);
    assert.equal(record.partial, true);
    assert.equal(record.amount, 1000);
    assert.equal(record.eventPlannedAmount, row.amount);
    assert.equal(doc.payments.length, 1);
    // the open rest stays committed in the plan of that month
    const month = Finance.plan(doc, { startMonth: '2025-02', months: 1 }).schedule[0];
    assert.ok(month.allocations.find((a) => a.debtId === 'a').extra >= row.amount - 1000);
  });
});

test('shared index: one index per document inside a run, never a stale one', async (t) => {
  const withDebt = () => {
    const doc = household();
    doc.debts.push({ id: 'a', name: 'A', balance: 50000, installment: 10000, day: 5 });
    return doc;
  };
  await t.test('queries inside a run answer what they answer outside it', () => {
    const doc = withDebt();
    Finance.recordPartialPayment(doc, 'debt:a:2025-02', '2025-02-05', 4000);
    const outside = [Finance.month(doc, '2025-02'), Finance.paymentProgress(doc, 'debt:a:2025-02'), Finance.balance(doc, 'a'), Finance.plan(doc)];
    const inside = Finance.withSharedIndex(() => [Finance.month(doc, '2025-02'), Finance.paymentProgress(doc, 'debt:a:2025-02'), Finance.balance(doc, 'a'), Finance.plan(doc)]);
    assert.deepEqual(inside, outside);
  });
  await t.test('an editing operation inside a run is seen by the next query', () => {
    const doc = withDebt();
    const [before, after, progress] = Finance.withSharedIndex(() => {
      const b = Finance.balance(doc, 'a');
      Finance.recordPayment(doc, 'debt:a:2025-02', '2025-02-05');
      return [b, Finance.balance(doc, 'a'), Finance.paymentProgress(doc, 'debt:a:2025-02')];
    });
    assert.equal(before, 50000);
    assert.equal(after, 40000, 'the registered term lowers the balance at once');
    assert.equal(progress.settled, true);
  });
  await t.test('a month asked for again in a run is the same, whatever the first reader did with it', () => {
    const doc = withDebt();
    Finance.recordPartialPayment(doc, 'debt:a:2025-02', '2025-02-05', 4000);
    const outside = Finance.month(doc, '2025-02');
    const seen = Finance.withSharedIndex(() => {
      const out = [];
      for (let i = 0; i < 3; i += 1) {
        const m = Finance.month(doc, '2025-02');
        out.push(structuredClone(m));
        // every reader may change what it got without reaching the next one
        for (const e of m.events) { e.amount = -1; e.receipts.push(null); }
        m.events.length = 0;
        m.income = -1;
      }
      out.push(Finance.plan(doc, { startMonth: '2025-02', months: 2 }));
      out.push(structuredClone(Finance.month(doc, '2025-02')));
      return out;
    });
    for (const m of [seen[0], seen[1], seen[2], seen[4]]) assert.deepEqual(m, outside);
    assert.deepEqual(seen[3], Finance.plan(doc, { startMonth: '2025-02', months: 2 }));
  });
  await t.test('an editing operation inside a run drops the months kept for that document', () => {
    const doc = withDebt();
    const [before, after] = Finance.withSharedIndex(() => {
      Finance.month(doc, '2025-02');
      const b = Finance.month(doc, '2025-02');
      Finance.recordPayment(doc, 'debt:a:2025-02', '2025-02-05');
      return [b, Finance.month(doc, '2025-02')];
    });
    const term = (m) => m.events.find((e) => e.id === 'debt:a:2025-02');
    assert.equal(term(before).paid, false);
    assert.equal(term(after).paid, true);
    assert.deepEqual(after, Finance.month(doc, '2025-02'));
  });
  await t.test('the plan kept in a run: copies for changers, one frozen view for readers, dropped on an edit', () => {
    const doc = withDebt();
    const outside = Finance.plan(doc);
    const [first, second, view, again, afterEdit] = Finance.withSharedIndex(() => {
      const a = Finance.plan(doc);
      a.schedule.length = 0;
      a.payoffMonth = 'x';
      const b = Finance.plan(doc);
      const v = Finance.planView(doc);
      const v2 = Finance.planView(doc);
      Finance.recordPayment(doc, 'debt:a:2025-02', '2025-02-05');
      return [a, b, v, v2, Finance.planView(doc)];
    });
    assert.equal(first.payoffMonth, 'x');
    assert.deepEqual(second, outside, 'a changed copy does not reach the next reader');
    assert.deepEqual(JSON.parse(JSON.stringify(view)), outside);
    assert.equal(view, again, 'readers share one plan');
    assert.ok(Object.isFrozen(view) && Object.isFrozen(view.schedule) && Object.isFrozen(view.schedule[0]));
    assert.notEqual(afterEdit, view, 'an edit drops the kept plan');
    assert.deepEqual(JSON.parse(JSON.stringify(afterEdit)), Finance.plan(doc));
    assert.equal(Object.isFrozen(Finance.planView(doc)), false, 'outside a run every reader gets its own plan');
  });
  await t.test('a remembered value lives for one run and one unchanged document', () => {
    const doc = withDebt();
    let builds = 0;
    const build = () => { builds += 1; return { n: builds }; };
    const [a, b, c] = Finance.withSharedIndex(() => {
      const x = Finance.remember(doc, 'k', build);
      const y = Finance.remember(doc, 'k', build);
      Finance.recordPayment(doc, 'debt:a:2025-02', '2025-02-05');
      return [x, y, Finance.remember(doc, 'k', build)];
    });
    assert.equal(a, b);
    assert.notEqual(c, a);
    Finance.remember(doc, 'k', build);
    assert.equal(builds, 3, 'outside a run nothing is kept');
  });
  await t.test('a direct change between two runs is seen by the second run', () => {
    const doc = withDebt();
    assert.equal(Finance.withSharedIndex(() => Finance.balance(doc, 'a')), 50000);
    doc.payments.push({ id: 'x', eventId: 'debt:a:2025-02', debtId: 'a', sourceId: 'a', date: '2025-02-05', amount: 10000 });
    assert.equal(Finance.withSharedIndex(() => Finance.balance(doc, 'a')), 40000);
    assert.equal(Finance.balance(doc, 'a'), 40000);
  });
  await t.test('a fault inside a run ends the sharing', () => {
    const doc = withDebt();
    assert.throws(() => Finance.withSharedIndex(() => { Finance.balance(doc, 'a'); throw new Error('stop'); }), /stop/);
    doc.payments.push({ id: 'x', eventId: 'debt:a:2025-02', debtId: 'a', sourceId: 'a', date: '2025-02-05', amount: 10000 });
    assert.equal(Finance.balance(doc, 'a'), 40000);
  });
  await t.test('livingFundedByDate answers the same with and without sharing', () => {
    const forecast = { rows: [
      { type: 'living', amount: 5000, requestedDate: '2025-02-03', scheduledDate: '2025-02-06', affordable: true },
      { type: 'living', amount: 5000, requestedDate: '2025-02-10', scheduledDate: '2025-02-08', affordable: true },
      { type: 'expense', amount: 5000, requestedDate: '2025-02-01', scheduledDate: null, affordable: false },
    ] };
    const broken = { rows: forecast.rows.concat([{ type: 'living', amount: 100, requestedDate: '2025-02-01', scheduledDate: null, affordable: false }]) };
    const days = ['2025-02-01', '2025-02-05', '2025-02-06', '2025-02-20', 'nonsense'];
    for (const f of [forecast, broken, { rows: [] }]) {
      const plain = days.map((d) => Finance.livingFundedByDate(f, d));
      const sharedAnswers = Finance.withSharedIndex(() => days.map((d) => Finance.livingFundedByDate(f, d)));
      assert.deepEqual(sharedAnswers, plain);
    }
    assert.deepEqual(days.map((d) => Finance.livingFundedByDate(forecast, d)), [false, false, true, true, false]);
  });
});

test('debt balance by date: payments in any order, before the baseline, odd amounts', () => {
  const doc = household();
  doc.debts.push({ id: 'a', name: 'A', balance: 50000, installment: 10000, day: 5 });
  const pay = (id, date, amount) => ({ id, eventId: 'manual:' + id, debtId: 'a', sourceId: 'a', date, amount });
  // registered out of date order, one before the baseline, one without a usable date
  doc.payments.push(pay('p3', '2025-03-10', 3000), pay('p1', '2025-02-01', 1000), pay('p0', '2024-12-31', 9999),
    pay('p2', '2025-03-10', 2000), pay('px', null, 7777), pay('p4', '2025-04-01', 'x'));
  const cases = [
    [undefined, 44000], ['2025-02-01', 50000], ['2025-02-02', 49000], ['2025-03-10', 49000],
    ['2025-03-11', 44000], ['2099-01-01', 44000], ['2025-01-01', 50000],
  ];
  for (const [date, expected] of cases) {
    assert.equal(Finance.balance(doc, 'a', date), expected, String(date));
    assert.equal(Finance.withSharedIndex(() => Finance.balance(doc, 'a', date)), expected, 'shared ' + date);
  }
  // paid beyond the balance stays at zero; amounts that are not whole cents keep payment order
  doc.payments.push(pay('p5', '2025-05-01', 60000));
  assert.equal(Finance.balance(doc, 'a'), 0);
  assert.equal(Finance.balance(doc, 'a', '2025-05-01'), 44000);
  const odd = household();
  odd.debts.push({ id: 'a', name: 'A', balance: 0.3, installment: 10000, day: 5 });
  odd.payments.push(pay('q2', '2025-03-01', 0.1), pay('q1', '2025-02-01', 0.2));
  let left = 0.3; left -= 0.1; left -= 0.2;
  assert.equal(Finance.balance(odd, 'a'), Math.max(0, left));
});
