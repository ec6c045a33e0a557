'use strict';
// The scenario planner: its changes run on a fresh copy each time, never on the administration,
// and the refusals name the field at fault. Today is 15 March 2025 throughout.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, scriptedPage } = require('./load.js');

const ENGINES = ['finance-engine.js', 'cashflow-engine.js', 'scenario-engine.js'];
load(...ENGINES.map((f) => 'engines/' + f));
const { Finance, Cashflow, Scenario } = globalThis;

const TODAY = '2025-03-15';
const END_30 = '2025-04-13';
const END_90 = '2025-06-12';

// Salary on the 25th, two bills right after it, and a one-off income 40 days ahead.
function household() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  Object.assign(doc.settings, { livingBudget: 0, buffer: 0,
    cashSnapshot: { date: TODAY, balance: 70000, reservedRent: 0, rentMonth: '2025-03' } });
  doc.recurring.push(
    { id: 'sal', kind: 'income', name: 'Salaris', amount: 200000, frequency: 'monthly', day: 25 },
    { id: 'ene', kind: 'expense', name: 'Energie', amount: 60000, frequency: 'monthly', day: 26 },
    { id: 'tel', kind: 'expense', name: 'Telefoon', amount: 30000, frequency: 'monthly', day: 27 },
  );
  doc.extraIncomes.push({ id: 'bonus', name: 'Bonus', amount: 50000, date: '2025-04-24' });
  return doc;
}

function withToday(t) {
  t.mock.timers.enable({ apis: ['Date'], now: Date.parse(TODAY + 'T12:00:00') });
}

const baseOf = (doc) => Cashflow.project(doc, { asOf: TODAY, months: 4 });
const bill = (date, amount) => ({ days: 30, incomeId: '', incomeDate: '', incomeAmount: '', invoiceDate: date, invoiceAmount: amount });

test('window end and the incomes a scenario may change', (t) => {
  withToday(t);
  assert.equal(Scenario.windowEnd(TODAY, 30), END_30);
  assert.equal(Scenario.windowEnd(TODAY, 90), END_90);
  assert.equal(Scenario.windowEnd('2024-12-15', 30), '2025-01-13');
  assert.throws(() => Scenario.windowEnd(TODAY, 60), { message: 'Kies een periode van 30 of 90 dagen.' });
  const base = baseOf(household());
  assert.deepEqual(Scenario.incomes(base, END_30).map((i) => i.eventId), ['recurring:sal:2025-03-25']);
  assert.deepEqual(Scenario.incomes(base, END_90).map((i) => i.eventId),
    ['recurring:sal:2025-03-25', 'income:bonus', 'recurring:sal:2025-04-25', 'recurring:sal:2025-05-25']);
});

test('refused changes name their field and leave the administration as it was', (t) => {
  withToday(t);
  const doc = household();
  const base = baseOf(doc);
  const before = JSON.stringify(doc);
  const salary = (fields) => Object.assign({ days: 30, incomeId: 'recurring:sal:2025-03-25', incomeDate: '', incomeAmount: '',
    invoiceDate: '', invoiceAmount: '' }, fields);
  const cases = [
    ['nothing filled in', bill('  ', ''), 'Vul een wijziging in om het scenario te berekenen.'],
    ['a bill dated today', bill(TODAY, '125,50'), 'Kies voor de extra rekening een datum vanaf morgen binnen deze periode.'],
    ['a bill after the window', bill('2025-04-14', '125,50'), 'Kies voor de extra rekening een datum vanaf morgen binnen deze periode.'],
    ['a bill on no date', bill('2025-02-30', '125,50'), 'Kies voor de extra rekening een datum vanaf morgen binnen deze periode.'],
    ['a bill without a date', bill('', '125,50'), 'Kies voor de extra rekening een datum vanaf morgen binnen deze periode.'],
    ['a bill of nothing', bill('2025-04-01', '0,00'), 'Vul een geldig bedrag groter dan nul in voor de extra rekening.'],
    ['a bill of text', bill('2025-04-01', 'veel'), 'Vul een geldig bedrag groter dan nul in voor de extra rekening.'],
    ['no income chosen', salary({ incomeId: '', incomeDate: '2025-03-28' }), 'Kies een verwachte inkomstenpost binnen deze periode.'],
    ['an income after the window', salary({ incomeId: 'income:bonus', incomeDate: '2025-04-10' }), 'Kies een verwachte inkomstenpost binnen deze periode.'],
    ['an unknown income', salary({ incomeId: '__proto__', incomeAmount: '10,00' }), 'Kies een verwachte inkomstenpost binnen deze periode.'],
    ['an income moved to today', salary({ incomeDate: TODAY }), 'Kies een ontvangstdatum vanaf morgen binnen deze periode.'],
    ['an income moved past the end', salary({ incomeDate: '2025-04-14' }), 'Kies een ontvangstdatum vanaf morgen binnen deze periode.'],
    ['an income of nothing', salary({ incomeAmount: '0' }), 'Vul een geldig nieuw ontvangstbedrag groter dan nul in.'],
    ['a valid income with a bad bill', salary({ incomeAmount: '1800,00', invoiceDate: TODAY, invoiceAmount: '5' }),
      'Kies voor de extra rekening een datum vanaf morgen binnen deze periode.'],
  ];
  for (const [name, change, message] of cases) {
    assert.throws(() => Scenario.simulate(doc, base, change, END_30), { message }, name);
    assert.equal(JSON.stringify(doc), before, name + ': document unchanged');
  }
  // The baseline bounds a scenario date as well.
  const late = household();
  late.baselineDate = '2025-04-05';
  assert.throws(() => Scenario.simulate(late, baseOf(late), bill('2025-04-01', '10'), END_30),
    { message: 'Kies voor de extra rekening een datum vanaf morgen binnen deze periode.' });
});

test('an extra bill on the last day is added to a fresh copy each time, never to the administration', (t) => {
  withToday(t);
  const doc = household();
  const base = baseOf(doc);
  const before = JSON.stringify(doc);
  for (const round of [1, 2]) {
    const scenario = Scenario.simulate(doc, base, bill(END_30, '125,50'), END_30);
    const row = scenario.rows.find((r) => r.eventId.startsWith('invoice:'));
    assert.equal(row.eventId, 'invoice:scenario-kosten-1', 'round ' + round);
    assert.equal(row.name, 'Extra rekening (scenario)');
    assert.equal(row.amount, 12550);
    assert.equal(scenario.asOf, TODAY);
    assert.equal(JSON.stringify(doc), before, 'round ' + round + ': document unchanged');
  }
  const summary = (f) => Scenario.summary(f, END_30);
  assert.equal(summary(base).endBalance - summary(Scenario.simulate(doc, base, bill('2025-04-10', '125,50'), END_30)).endBalance, 12550);
  // Ids already in use are skipped.
  doc.invoices.push({ id: 'scenario-kosten-1', name: 'Eerder', amount: 100, dueDate: '2025-06-01', timing: 'exact', category: 'Eenmalig' });
  const next = Scenario.simulate(doc, baseOf(doc), bill('2025-04-01', '10'), END_30);
  assert.ok(next.rows.some((r) => r.eventId === 'invoice:scenario-kosten-2'));
});

test('moving the salary a week later lowers the lowest balance and changes payment moments', (t) => {
  withToday(t);
  const doc = household();
  const base = baseOf(doc);
  const before = JSON.stringify(doc);
  const moved = Scenario.simulate(doc, base, { days: 30, incomeId: 'recurring:sal:2025-03-25', incomeDate: '2025-04-01',
    incomeAmount: '', invoiceDate: '', invoiceAmount: '' }, END_30);
  const a = Scenario.summary(base, END_30);
  const b = Scenario.summary(moved, END_30);
  assert.ok(b.lowest < a.lowest, `lowest ${b.lowest} below ${a.lowest}`);
  const changed = Scenario.changes(base, moved, END_30);
  assert.equal(b.lowest, 10000, 'energy is paid from the cash at hand');
  assert.deepEqual(changed.map((c) => [c.row.eventId, c.base, c.scenario]),
    [['recurring:tel:2025-03-27', '2025-03-27', '2025-04-01 · na de betaalperiode']], 'the phone bill waits for the salary');
  assert.equal(b.delayed, a.delayed + 1);
  // A lower amount reaches the forecast too.
  const less = Scenario.simulate(doc, base, { days: 30, incomeId: 'recurring:sal:2025-03-25', incomeAmount: '1800,00' }, END_30);
  assert.equal(Scenario.summary(less, END_30).endBalance, a.endBalance - 20000);
  assert.equal(JSON.stringify(doc), before);
});

test('coverage texts of a forecast row', () => {
  const E = '2025-04-13';
  assert.equal(Scenario.coverage(undefined, E), '—');
  assert.equal(Scenario.coverage({ scheduledDate: '2025-04-13', late: false }, E), '2025-04-13');
  assert.equal(Scenario.coverage({ scheduledDate: '2025-04-02', late: true }, E, (d) => 'op ' + d), 'op 2025-04-02 · na de betaalperiode');
  assert.equal(Scenario.coverage({ scheduledDate: '2025-04-14', late: false }, E), 'Geen dekking binnen periode');
  assert.equal(Scenario.coverage({ scheduledDate: null, late: false }, E), 'Geen dekking binnen periode');
});

// ---- the page

function pageContext(doc) {
  const page = scriptedPage({ engines: ENGINES, app: ['helpers.js', 'render.js', 'router.js', 'commit.js', 'scenarios.js'], today: TODAY });
  page.context.__doc = doc;
  page.run('state = __doc;');
  return page.run;
}

test('scenario page: the form, the comparison and the refusals, with nothing saved', () => {
  const doc = household();
  const before = JSON.stringify(doc);
  const run = pageContext(doc);
  const html = run("pageMarkup('scenarios')");
  assert.match(html, /Planner · scenario’s/);
  assert.match(html, /<option value="income:bonus" data-scenario-date="2025-04-24" hidden disabled>Bonus · 24 april 2025 · €\s500,00<\/option>/);
  assert.match(html, /<option value="recurring:sal:2025-03-25" data-scenario-date="2025-03-25">/);
  assert.ok(!/data-form=/.test(html), 'the form never goes through the commit cycle');
  assert.ok(!/style=/.test(html));

  run('globalThis.__data = ' + JSON.stringify({ days: '30', incomeId: '', incomeDate: '', incomeAmount: '', invoiceDate: END_30, invoiceAmount: '125,50' }));
  const result = run('compareScenario({ get: (k) => __data[k] })');
  assert.match(result, /Vergelijking tot en met 13 april 2025/);
  assert.match(result, /Verwacht eindsaldo op 13 april 2025/);
  for (const [name, data, message] of [
    ['a bill today', { days: '30', invoiceDate: TODAY, invoiceAmount: '5' }, 'Kies voor de extra rekening een datum vanaf morgen binnen deze periode.'],
    ['a strange window', { days: '45', invoiceDate: '2025-04-01', invoiceAmount: '5' }, 'Kies een periode van 30 of 90 dagen.'],
  ]) {
    run('globalThis.__data = ' + JSON.stringify(data));
    assert.throws(() => run('compareScenario({ get: (k) => (k in __data ? __data[k] : null) })'), { message }, name);
  }
  run('externalChange = true');
  run('globalThis.__data = ' + JSON.stringify({ days: '30', invoiceDate: '2025-04-01', invoiceAmount: '5' }));
  assert.throws(() => run('compareScenario({ get: (k) => (k in __data ? __data[k] : null) })'),
    { message: 'Een ander venster heeft nieuwere gegevens. Herlaad Tessaryn om verder te rekenen.' });
  assert.equal(JSON.stringify(doc), before);

  delete doc.settings.cashSnapshot;
  const unknown = run("pageMarkup('scenarios')");
  assert.match(unknown, /Vul eerst je actuele saldo in/);
  assert.match(unknown, /data-action="cash-snapshot">Saldo invullen</);
  assert.ok(!/data-scenario-form/.test(unknown));
});

test('switching the window shows later incomes and clears a choice that fell outside', () => {
  const run = pageContext(household());
  const option = (date) => ({ date, hidden: false, disabled: false, selected: false, getAttribute: () => date });
  const options = [option('2025-03-25'), option('2025-04-24')];
  const choice = { value: '', querySelectorAll: () => options };
  const form = { querySelector: (s) => (s === '[data-scenario-income]' ? choice : null) };
  const apply = run('applyScenarioWindow');
  apply(form, 90);
  assert.deepEqual(options.map((o) => [o.hidden, o.disabled]), [[false, false], [false, false]]);
  options[1].selected = true;
  choice.value = 'income:bonus';
  apply(form, 30);
  assert.deepEqual(options.map((o) => [o.hidden, o.disabled]), [[false, false], [true, true]]);
  assert.equal(choice.value, '', 'the hidden choice is cleared');
});
