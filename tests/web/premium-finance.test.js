'use strict';
// The premium modules' engine: reports and their comparison, the CSV text, subscription figures, the
// year planner's reserves and placement in the payment plan, and the lessons.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');

load('engines/finance-engine.js', 'engines/premium-finance-engine.js');
const P = globalThis.PremiumFinance;
const plain = (v) => JSON.parse(JSON.stringify(v));

function refuses(fn, sentence, doc, name) {
  const before = doc === undefined ? null : JSON.stringify(doc);
  assert.throws(fn, (e) => e instanceof Error && e.message === sentence, name || sentence);
  if (before !== null) assert.equal(JSON.stringify(doc), before, (name || sentence) + ': the document stays as it was');
}

const tx = (id, date, amount, extra) => Object.assign({ id, date, amount, account: 'NL01', description: 'Boeking ' + id }, extra);
const ledger = (extra) => Object.assign({ version: 1, recurring: [], invoices: [], debts: [], payments: [], bankTransactions: [] }, extra);

test('periods and reports', async (t) => {
  await t.test('a span of 3,660 days is the longest period', () => {
    assert.deepEqual(plain(P.period('2014-01-01', '2024-01-09')), { from: '2014-01-01', to: '2024-01-09' });
    const too = 'Kies een begin- en einddatum met maximaal tien jaar ertussen.';
    for (const [from, to] of [['2014-01-01', '2024-01-10'], ['2024-03-02', '2024-03-01'], ['2024-02-30', '2024-03-01'], ['', '2024-01-01'], ['2024-1-01', '2024-01-02']]) {
      refuses(() => P.period(from, to), too, undefined, from + '..' + to);
    }
    assert.equal(P.date('2024-02-29'), true);
    assert.equal(P.date('2023-02-29'), false);
  });

  await t.test('filters, grouping and order', () => {
    const doc = ledger({
      bankTransactions: [
        tx('b', '2024-03-05', -2500, { counterparty: 'Albert Heijn', classification: { category: 'Boodschappen' } }),
        tx('a', '2024-03-05', -1000, { counterparty: 'Jumbo', classification: { category: 'Boodschappen' } }),
        tx('c', '2024-03-10', 250000, { counterparty: 'Werkgever', classification: { category: 'Salaris' } }),
        tx('d', '2024-03-12', -30000, { classification: { category: 'Sparen', expensePot: 'transfer' } }),
        tx('e', '2024-03-20', -700, { description: 'PINNEN CAFÉ', account: 'NL02' }),
        tx('f', '2024-04-01', -100),
        tx('g', 'not a date', -100),
      ],
    });
    const before = JSON.stringify(doc);
    const r = P.report(doc, { from: '2024-03-01', to: '2024-03-31' });
    assert.deepEqual(r.rows.map((x) => x.id), ['a', 'b', 'c', 'e'], 'dated rows only, sorted by date then id; transfers left out');
    assert.equal(r.income, 250000);
    assert.equal(r.expense, 4200);
    assert.equal(r.net, 245800);
    assert.equal(r.count, 4);
    assert.deepEqual(plain(r.categories.map((c) => [c.category, c.income, c.expense, c.count])),
      [['Boodschappen', 0, 3500, 2], ['Overig', 0, 700, 1], ['Salaris', 250000, 0, 1]]);
    assert.deepEqual(plain(r.rows.find((x) => x.id === 'e')), { id: 'e', date: '2024-03-20', amount: -700, account: 'NL02', name: 'PINNEN CAFÉ', description: 'PINNEN CAFÉ', category: 'Overig' });
    assert.deepEqual(plain(r.months), [{ month: '2024-03', income: 250000, expense: 4200 }]);
    assert.equal(JSON.stringify(doc), before, 'the document is only read');

    const withText = P.report(doc, { from: '2024-03-01', to: '2024-03-31', includeTransfers: 'true' });
    assert.equal(withText.rows.some((x) => x.id === 'd'), false, 'only the boolean true takes own transfers in');
    assert.equal(P.report(doc, { from: '2024-03-01', to: '2024-03-31', includeTransfers: true }).rows.some((x) => x.id === 'd'), true);
    assert.deepEqual(P.report(doc, { from: '2024-03-01', to: '2024-03-31', categories: ['Overig'] }).rows.map((x) => x.id), ['e']);
    assert.deepEqual(P.report(doc, { from: '2024-03-01', to: '2024-03-31', accounts: ['NL02'] }).rows.map((x) => x.id), ['e']);
    assert.deepEqual(P.report(doc, { from: '2024-03-01', to: '2024-03-31', search: 'Café' }).rows.map((x) => x.id), ['e'], 'search ignores case');
    assert.deepEqual(P.report(doc, { from: '2024-03-01', to: '2024-03-31', search: 'boodschap' }).rows.map((x) => x.id), ['a', 'b'], 'the category is searched too');
  });

  await t.test('an amount out of range refuses the whole report', () => {
    for (const amount of [1000000001, -1000000001, 1.5, '100']) {
      const doc = ledger({ bankTransactions: [tx('a', '2024-03-01', amount)] });
      refuses(() => P.report(doc, { from: '2024-03-01', to: '2024-03-31' }), 'Een bankbedrag is ongeldig.', doc, String(amount));
    }
  });

  await t.test('March 2024 is compared with 30 January to 29 February', () => {
    const doc = ledger({ bankTransactions: [tx('x', '2024-01-29', -1), tx('y', '2024-01-30', -500), tx('z', '2024-02-29', 2000), tx('m', '2024-03-01', -800)] });
    const c = P.compare(doc, { from: '2024-03-01', to: '2024-03-31' });
    assert.equal(c.previous.from, '2024-01-30');
    assert.equal(c.previous.to, '2024-02-29');
    assert.deepEqual(c.previous.rows.map((x) => x.id), ['y', 'z']);
    assert.equal(c.expenseChange, 300);
    assert.equal(c.incomeChange, -2000);
    assert.equal(c.netChange, -800 - 1500);
  });
});

test('CSV text', () => {
  const header = '\uFEFF"Datum";"Naam";"Categorie";"Rekening";"Bedrag EUR";"Omschrijving"';
  assert.equal(P.csv({ rows: [] }), header, 'without rows: the mark and the header only');
  const text = P.csv({
    rows: [
      { date: '2024-03-01', name: '  +31612345678', category: 'Overig', account: 'NL01', amount: -123456, description: '=SUM(A1)' },
      { date: '2024-03-02', name: '-12,34', category: 'Zeg "ja"', account: '', amount: 5, description: undefined },
      { date: '2024-03-03', name: '@home', category: '\tx', account: '-NL', amount: 0, description: '-5,5' },
    ],
  });
  assert.equal(text, header
    + '\r\n"2024-03-01";"\'  +31612345678";"Overig";"NL01";"-1234,56";"\'=SUM(A1)"'
    + '\r\n"2024-03-02";"-12,34";"Zeg ""ja""";"";"0,05";""'
    + '\r\n"2024-03-03";"\'@home";"\'\tx";"\'-NL";"0,00";"\'-5,5"');
});

test('subscription watches', () => {
  assert.equal(P.monthly(1000, 'weekly'), 4333);
  assert.equal(P.monthly(1000, 'every-now-and-then'), 1000);
  assert.equal(P.monthly(1200, 'yearly'), 100);
  assert.equal(P.monthly(1000, 'quarterly'), 333);
  const doc = ledger({
    recurring: [
      { id: 'net', kind: 'expense', name: 'Netflix', amount: 1399, frequency: 'monthly', day: 5 },
      { id: 'loon', kind: 'income', name: 'Loon', amount: 250000, frequency: 'monthly', day: 25 },
    ],
    bankTransactions: [
      tx('2', '2024-02-05', -1399, { classification: { sourceId: 'net' } }),
      tx('1', '2024-01-05', -1299, { reconciliation: { sourceId: 'net' } }),
      tx('3', '2024-02-06', 1399, { classification: { sourceId: 'net' } }),
    ],
  });
  const [watch, income, gone] = P.subscriptions(doc, [
    { id: 'w1', sourceId: 'net', renewalDate: '2024-03-01', noticeDays: 30, notes: '' },
    { id: 'w2', sourceId: 'loon', renewalDate: '2024-03-01', noticeDays: 0, notes: '' },
    { id: 'w3', sourceId: 'weg', renewalDate: 'nooit', noticeDays: 'x', notes: '' },
  ], '2024-01-20');
  assert.equal(watch.missing, false);
  assert.equal(watch.cancelDate, '2024-01-31');
  assert.equal(watch.daysLeft, 11);
  assert.equal(watch.deadlinePassed, false);
  assert.equal(watch.monthly, 1399);
  assert.equal(watch.yearly, 16788);
  assert.deepEqual(plain(watch.history), [{ date: '2024-01-05', amount: 1299 }, { date: '2024-02-05', amount: 1399 }]);
  assert.equal(watch.change, 100);
  assert.equal(income.missing, true, 'only expense items are watched');
  assert.equal(gone.missing, true);
  const late = P.subscriptions(doc, [{ id: 'w', sourceId: 'net', renewalDate: '2024-03-01', noticeDays: 'x', notes: '' }], '2024-03-02')[0];
  assert.equal(late.cancelDate, '2024-03-01', 'notice days that are no number count as 0');
  assert.equal(late.deadlinePassed, true);
  assert.equal(late.daysLeft, -1);
  const noDate = P.subscriptions(doc, [{ id: 'w', sourceId: 'net', renewalDate: '', noticeDays: 3, notes: '' }], '2024-03-02')[0];
  assert.equal(noDate.cancelDate, null);
  assert.equal(noDate.daysLeft, null);
  refuses(() => P.subscriptions(doc, [], '2024-13-01'), 'Ongeldige controledatum.');
});

test('annual reserves', () => {
  const e = (date, extra) => Object.assign({ id: 'e', name: 'Premie', kind: 'expense', amount: 1200, reserved: 0, date }, extra);
  const [now, ahead, past, income, partly] = P.annual([e('2025-06-28'), e('2026-05-01'), e('2025-06-14'), e('2025-12-01', { kind: 'income' }),
    e('2025-09-30', { reserved: 500 })], '2025-06-15');
  assert.equal(now.monthlyReserve, 1200);
  assert.equal(ahead.monthlyReserve, 100);
  assert.equal(past.monthlyReserve, 0);
  assert.equal(past.overdue, true);
  assert.equal(income.monthlyReserve, 0);
  assert.equal(partly.remaining, 700);
  assert.equal(partly.monthlyReserve, 175);
  refuses(() => P.annual([e('2025-06-28')], '15-06-2025'), 'Ongeldige plandatum.');
  for (const bad of [{ amount: -1 }, { reserved: 1.5 }, { kind: 'gift' }, { date: '2025-02-29' }]) {
    refuses(() => P.annual([e('2025-06-28', bad)], '2025-06-15'), 'Controleer naam, datum en bedragen van je jaarpost.', undefined, JSON.stringify(bad));
  }
});

test('placing annual entries in the payment plan', async (t) => {
  const entry = (extra) => Object.assign({ id: 'e1', name: 'Gemeentebelasting', kind: 'expense', amount: 45000, reserved: 0, date: '2025-03-31' }, extra);

  await t.test('a new expense becomes one invoice and saving again changes it', () => {
    const doc = Finance.seed();
    const first = P.integrateAnnual(doc, [entry({ priority: 'high' })]);
    assert.equal(doc.invoices.length, 0, 'the caller keeps its document');
    assert.deepEqual(plain(first.state.invoices), [{
      id: 'yp-e1', name: 'Gemeentebelasting', amount: 45000, category: 'Jaarplanning',
      notes: 'Uit de jaarplanner. Reserveringen zijn een spaardoel en worden niet nogmaals als uitgave geteld.',
      priority: 'high', dueDate: '2025-03-31', timing: 'exact',
    }]);
    assert.deepEqual(plain(first.state.extraIncomes), []);
    assert.deepEqual(plain(first.links), [{ id: 'e1', linkedId: 'yp-e1', existing: false }]);
    const again = P.integrateAnnual(first.state, [entry({ linkedId: 'yp-e1', linkedType: 'oneoff', amount: 47000 })]);
    assert.equal(again.state.invoices.length, 1);
    assert.equal(again.state.invoices[0].amount, 47000);
    assert.equal(Finance.validateState(again.state).valid, true, 'the plan stays valid');
  });

  await t.test('an income goes to the extra incomes', () => {
    const r = P.integrateAnnual(ledger(), [entry({ kind: 'income', name: ' Vakantiegeld ' })]);
    assert.deepEqual(plain(r.state.extraIncomes.map((x) => [x.id, x.name, x.date, x.dueDate])), [['yp-e1', 'Vakantiegeld', '2025-03-31', null]]);
    assert.equal(r.state.invoices.length, 0);
  });

  await t.test('an identical invoice is reused, not doubled', () => {
    const doc = ledger({ invoices: [{ id: 'inv-9', name: 'gemeentebelasting', amount: 45000, dueDate: '2025-03-31' }] });
    const r = P.integrateAnnual(doc, [entry()]);
    assert.equal(r.state.invoices.length, 1);
    assert.deepEqual(plain(r.links), [{ id: 'e1', linkedId: 'inv-9', existing: true }]);
  });

  await t.test('a recurring item with the same name, amount and date is linked', () => {
    const doc = ledger({ recurring: [{ id: 'r1', kind: 'expense', name: 'Gemeentebelasting', amount: 45000, frequency: 'yearly', day: 31, startDate: '2024-03-31' }] });
    const r = P.integrateAnnual(doc, [entry()]);
    assert.deepEqual(plain(r.links), [{ id: 'e1', linkedId: 'r1', linkedType: 'recurring', existing: true }]);
    assert.equal(r.state.invoices.length, 0);
    refuses(() => P.integrateAnnual(doc, [entry({ linkedId: 'r1', linkedType: 'recurring', amount: 46000 })]),
      'Deze jaarpost hoort bij een bestaande vaste last of inkomstenbron. Pas het bedrag of betaalmoment eerst daar aan en neem dezelfde gegevens hier over.', doc);
    refuses(() => P.integrateAnnual(doc, [entry({ linkedId: 'r-weg', linkedType: 'recurring' })]),
      'De gekoppelde vaste last of inkomstenbron ontbreekt. Kies Opnieuw koppelen bij deze jaarpost.', doc);
  });

  await t.test('refusals abort the whole integration', () => {
    const doc = ledger({
      invoices: [{ id: 'inv-1', name: 'Oud', amount: 100, dueDate: '2025-01-01' }],
      extraIncomes: [{ id: 'yp-e2', name: 'Was inkomst', amount: 100, date: '2025-01-01' }],
      payments: [{ id: 'p', eventId: 'invoice:inv-1', date: '2025-01-01', amount: 100 }],
    });
    const cases = [
      [[entry(), entry()], 'Een jaarpost is ongeldig of dubbel.'],
      [[entry({ id: 'a'.repeat(71) })], 'Een jaarpost is ongeldig of dubbel.'],
      [[entry({ name: '   ' })], 'Een jaarpost is ongeldig of dubbel.'],
      [[entry({ amount: 0 })], 'Een jaarpost is ongeldig of dubbel.'],
      [[entry({ id: 'e2' })], 'De soort van een ingeplande jaarpost kan pas worden gewijzigd nadat de oude betaalpost is verwijderd.'],
      [[entry({ linkedId: 'inv-weg' })], 'De gekoppelde betaalpost ontbreekt. Kies Opnieuw koppelen bij deze jaarpost.'],
      [[entry({ linkedId: 'inv-1' })], 'Deze jaarpost is al betaald. Pas de geregistreerde betaling eerst aan.'],
    ];
    for (const [entries, sentence] of cases) refuses(() => P.integrateAnnual(doc, entries), sentence, doc, JSON.stringify(entries[0]).slice(0, 60));
    const paidGenerated = ledger({ invoices: [{ id: 'yp-e1', name: 'Gemeentebelasting', amount: 45000, dueDate: '2025-03-31' }],
      payments: [{ id: 'p', eventId: 'invoice:yp-e1', date: '2025-03-01', amount: 45000 }] });
    refuses(() => P.integrateAnnual(paidGenerated, [entry({ linkedId: 'yp-e1', amount: 40000 })]), 'Deze jaarpost is al betaald. Pas de geregistreerde betaling eerst aan.', paidGenerated);
    assert.equal(P.integrateAnnual(paidGenerated, [entry({ linkedId: 'yp-e1' })]).state.invoices.length, 1, 'an unchanged paid item stays');
  });
});

test('lessons and goals', () => {
  assert.deepEqual(P.lessons('young-adult').map((l) => l.id), ['y-netto', 'y-buffer', 'y-rekening', 'y-18']);
  assert.deepEqual(P.lessons('baby').map((l) => l.id), ['j-keuze', 'j-wens', 'j-prive', 'j-nodig']);
  const teen = P.lessons('teen');
  assert.equal(teen[2].choices[teen[2].answerIndex], 'De afzender en officiële website met een ouder controleren');
  teen[0].choices.push('x');
  assert.equal(P.lessons('teen')[0].choices.length, 3, 'each call gives fresh choices');
  assert.deepEqual(plain(P.scoreLessons([{ id: 't-abo', choice: 2 }, { id: 't-budget', choice: 1 }, { id: 't-phish', choice: 3 }, { id: 't-lenen', choice: 1.5 }], 'teen')),
    { total: 4, answered: 2, correct: 1 });
  assert.deepEqual(plain(P.scoreLessons('nope', 'teen')), { total: 4, answered: 0, correct: 0 });
  assert.deepEqual(plain(P.learningGoals({ goals: [{ id: 'a', target: 2000, saved: 500 }, { id: 'b', target: 100, saved: 300 }, { id: 'c' }] })
    .map((g) => [g.id, g.remaining, g.progress])), [['a', 1500, 25], ['b', 0, 100], ['c', 0, 0]]);
  assert.deepEqual([...P.ids], ['inzicht-plus', 'documentenkluis', 'abonnementenbewaker', 'junior-groei', 'jaarplanner', 'begeleider']);
});
