'use strict';
// The item editors, the budget form, receipts and deletion, run on the page's own scripts in a
// small scripted context; each refusal also checks that the document is left as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');

const ENGINES = ['finance-engine.js', 'pot-icons.js', 'store-engine.js'];
const APP = ['editors.js', 'helpers.js', 'pages-debts-settings.js', 'pages-income-costs.js', 'profile.js', 'receipts.js',
  'render.js', 'save.js', 'commit.js', 'router.js'];
const TODAY = '2025-03-15';

function makeContext() {
  const storage = new Map();
  const document = { getElementById: () => null, querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} } };
  const window = {
    location: { hash: '' }, addEventListener() {}, scrollTo() {},
    ZantDesktop: { canWrite: true, storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) } },
  };
  const { run, context } = scriptedPage({ engines: ENGINES, app: APP, today: TODAY, document, window });
  return { run, context };
}


function formData(values) {
  const entries = Object.entries(values).flatMap(([k, v]) => (Array.isArray(v) ? v.map((x) => [k, x]) : [[k, v]]));
  return {
    get: (k) => { const e = entries.find(([n]) => n === k); return e ? e[1] : null; },
    getAll: (k) => entries.filter(([n]) => n === k).map(([, v]) => v),
  };
}

function baseDoc(run) {
  const doc = run('Finance.seed()');
  doc.baselineDate = '2025-01-01';
  doc.settings.planStart = '2025-03';
  return doc;
}

function page(doc) {
  const p = makeContext();
  p.context.__doc = JSON.parse(JSON.stringify(doc || baseDoc(p.run)));
  p.run("state = Store.validate(__doc); selectedMonth = '2025-03';");
  p.apply = (fn, values, id = '') => p.run(`${fn}`)(formData(values), id);
  p.state = () => JSON.parse(JSON.stringify(p.run('state')));
  // The commit cycle's own restore, as the shell runs it.
  p.commit = (fn, values, id = '') => {
    const before = p.run('Finance.clone(state)');
    try {
      p.apply(fn, values, id);
      return '';
    } catch (error) {
      p.context.__before = before;
      p.run('state = __before');
      return error.message;
    }
  };
  return p;
}

const RECURRING = { name: 'Salaris', amount: '2500,00', kind: 'income', frequency: 'weekly', day: '1', weekday: '5', timing: 'exact',
  rangeEnd: '1', category: 'Salaris', planningRole: 'none', startDate: '2025-01-03', endDate: '', notes: '' };

test('recurring editor', async (t) => {
  await t.test('a new item is appended; editing keeps its place', () => {
    const p = page();
    assert.equal(p.commit('applyRecurring', { ...RECURRING, name: 'Eerste' }), '');
    assert.equal(p.commit('applyRecurring', { ...RECURRING, name: 'Tweede' }), '');
    const [first] = p.state().recurring;
    assert.equal(p.commit('applyRecurring', { ...RECURRING, name: 'Eerste nieuw' }, first.id), '');
    assert.deepEqual(p.state().recurring.map((r) => r.name), ['Eerste nieuw', 'Tweede']);
    assert.deepEqual(p.state().settings.incomeCategories, ['Salaris']);
  });

  await t.test('a weekday or frequency change after a registration is refused; amount and name are not', () => {
    const p = page();
    p.commit('applyRecurring', RECURRING);
    const id = p.state().recurring[0].id;
    p.run(`Finance.recordPayment(state, 'recurring:${id}:2025-03-07', '2025-03-07', 250000)`);
    const before = p.state();
    const sentence = 'Deze post heeft geregistreerde betalingen. Stel een einddatum in en voeg een nieuwe post toe om de herhaling of weekdag te wijzigen.';
    for (const change of [{ weekday: '4' }, { frequency: 'monthly' }]) {
      assert.equal(p.commit('applyRecurring', { ...RECURRING, ...change }, id), sentence, JSON.stringify(change));
      assert.deepEqual(p.state(), before);
    }
    assert.equal(p.commit('applyRecurring', { ...RECURRING, name: 'Loon', amount: '2600,00' }, id), '');
    assert.equal(p.state().recurring[0].amount, 260000);
  });

  await t.test('roles: rent only on a cost, salary moves and sets transport timing', () => {
    const p = page();
    const cost = { ...RECURRING, name: 'Huur', kind: 'expense', frequency: 'monthly', category: 'Wonen', planningRole: 'rent' };
    assert.equal(p.commit('applyRecurring', cost), '');
    const rentId = p.state().recurring[0].id;
    const before = p.state();
    assert.equal(p.commit('applyRecurring', { ...cost, kind: 'income' }, rentId), 'Huur hoort bij een vaste last; salaris hoort bij inkomsten.');
    assert.deepEqual(p.state(), before);
    assert.equal(p.commit('applyRecurring', { ...cost, planningRole: 'boss' }, rentId), 'Kies een geldige rol.');
    p.commit('applyRecurring', { ...RECURRING, planningRole: 'salary' });
    p.commit('applyRecurring', { ...RECURRING, name: 'Uitkering', planningRole: 'salary' });
    const s = p.state();
    assert.equal(s.settings.sourceRoles.salary, s.recurring[2].id);
    assert.equal(s.settings.sourceRoles.rent, rentId);
    assert.equal(s.settings.fuelTiming, 'salary');
  });

  await t.test('funding rule: the same choice keeps its start month; equal sources are refused', () => {
    const p = page();
    p.commit('applyRecurring', RECURRING);
    const incomeId = p.state().recurring[0].id;
    const cost = { ...RECURRING, name: 'Energie', kind: 'expense', frequency: 'monthly', fundingIncomeSourceId: incomeId };
    assert.equal(p.commit('applyRecurring', cost), '');
    const costId = p.state().recurring[1].id;
    assert.equal(p.state().settings.billFundingRules[0].startMonth, '2025-03');
    p.run("selectedMonth = '2025-05'");
    assert.equal(p.commit('applyRecurring', cost, costId), '');
    assert.equal(p.state().settings.billFundingRules[0].startMonth, '2025-03');
    assert.equal(p.commit('applyRecurring', { ...cost, secondFundingIncomeSourceId: incomeId }, costId), 'Kies twee verschillende inkomstenbronnen.');
    assert.equal(p.commit('applyRecurring', { ...cost, fundingIncomeSourceId: '', secondFundingIncomeSourceId: incomeId }, costId), 'Kies twee verschillende inkomstenbronnen.');
  });

  await t.test('priorities parse to the five values', () => {
    const p = page();
    assert.equal(p.run('parsePaymentPriority(null)'), 'automatic');
    assert.equal(p.run("parsePaymentPriority('low')"), 'low');
    assert.throws(() => p.run("parsePaymentPriority('constructor')"), /Kies een geldige prioriteit\./);
  });
});

test('one-off receipt editor', async (t) => {
  const base = { name: 'Teruggave', amount: '120,00', date: '2025-03-20', incomeStatus: 'received', category: '', notes: '' };
  await t.test('a received receipt dated after today is refused; expected it is saved without payment', () => {
    const p = page();
    const before = p.state();
    assert.equal(p.commit('applyExtraIncome', base), 'Een toekomstige ontvangst kun je alleen als verwacht toevoegen.');
    assert.deepEqual(p.state(), before);
    assert.equal(p.commit('applyExtraIncome', { ...base, incomeStatus: 'planned' }), '');
    assert.equal(p.state().extraIncomes[0].category, 'Overige inkomsten');
    assert.equal(p.state().payments.length, 0);
  });

  await t.test('refusals in their order', () => {
    const p = page();
    const cases = [
      [{ name: '  ' }, 'Vul een omschrijving van maximaal 300 tekens in.'],
      [{ amount: '0' }, 'Vul een bedrag groter dan € 0,00 in.'],
      [{ date: '2024-12-31' }, 'Kies een geldige ontvangstdatum vanaf je peildatum.'],
      [{ incomeStatus: 'maybe' }, 'Kies of het geld al ontvangen is of nog wordt verwacht.'],
    ];
    for (const [change, sentence] of cases) assert.equal(p.commit('applyExtraIncome', { ...base, ...change }), sentence);
    assert.equal(p.commit('applyExtraIncome', base, 'u-gone'), 'Deze eenmalige ontvangst bestaat niet meer.');
  });

  await t.test('a receipt on the balance day with the box ticked is included once', () => {
    const doc = baseDoc(page().run);
    doc.settings.cashSnapshot = { date: '2025-03-10', balance: 10000, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: [] };
    const p = page(doc);
    assert.equal(p.commit('applyExtraIncome', { ...base, date: '2025-03-10', incomeIncludedInBalance: '1' }), '');
    const s = p.state();
    assert.deepEqual(s.settings.cashSnapshot.includedPaymentIds, [s.payments[0].id]);
    p.run('includeIncomeInSnapshot(state, state.payments[0], { get: () => "1" }, "income")');
    assert.equal(p.state().settings.cashSnapshot.includedPaymentIds.length, 1);
    assert.equal(p.commit('applyExtraIncome', { ...base, name: 'Later', date: '2025-03-12', incomeIncludedInBalance: '1' }),
      'Een ontvangst na je bevestigde saldo kan daar nog niet in zijn meegenomen.');
  });
});

test('debt editor keeps the baseline balance', () => {
  const p = page();
  const debt = { name: 'Energie', balance: '800,00', installment: '0', day: '1', timing: 'exact', startDate: '', reference: '', notes: '' };
  assert.equal(p.commit('applyDebt', debt), '');
  const id = p.state().debts[0].id;
  p.run(`Finance.addDebtPayment(state, '${id}', 30000, '2025-03-01', '')`);
  assert.equal(p.commit('applyDebt', { ...debt, balance: '500,00' }, id), '');
  assert.equal(p.state().debts[0].balance, 80000);
  assert.equal(p.run(`Finance.balance(state, '${id}')`), 50000);
});

test('budget form', async (t) => {
  const values = { 'facility-groceries': '1', groceriesWeekly: '100,00', 'facility-transport': '1', fuelMonthly: '50,00',
    tobaccoMonthly: '75,00', 'facility-buffer': '1', buffer: '40,00', 'custom-pot-list-present': '1',
    'custom-pot-id': ['u-pot1'], 'custom-pot-name-u-pot1': 'Kapper', 'custom-pot-period-u-pot1': 'weekly',
    'custom-pot-amount-u-pot1': '10,00', 'custom-pot-enabled-u-pot1': '1', extraLimit: '', planStart: '2025-03' };
  await t.test('an unchecked facility stores 0 and false; the living budget adds the pots', () => {
    const p = page();
    assert.equal(p.commit('applyBudget', values), '');
    const s = p.state().settings;
    assert.equal(s.tobaccoMonthly, 0);
    assert.equal(s.livingFacilities.leisure, false);
    assert.equal(s.livingFacilities.groceries, true);
    assert.equal(s.livingBudget, Math.round(10000 * 52 / 12) + 5000 + Math.round(1000 * 52 / 12));
    assert.equal(s.buffer, 4000);
    assert.equal(s.bufferAssumed, false);
  });
  await t.test('an empty extra limit stores null, 0 stores 0', () => {
    const p = page();
    p.commit('applyBudget', values);
    assert.equal(p.state().settings.extraLimit, null);
    p.commit('applyBudget', { ...values, extraLimit: '0' });
    assert.equal(p.state().settings.extraLimit, 0);
  });
  await t.test('pot refusals', () => {
    const p = page();
    const ids = Array.from({ length: 51 }, (_, i) => 'u-p' + i);
    const many = { ...values, 'custom-pot-id': ids };
    for (const id of ids) { many['custom-pot-name-' + id] = 'Pot'; many['custom-pot-period-' + id] = 'monthly'; }
    const cases = [
      [many, 'Controleer je eigen leefgeldpotjes.'],
      [{ ...values, 'custom-pot-id': ['u-pot1', 'u-pot1'] }, 'Controleer je eigen leefgeldpotjes.'],
      [{ ...values, 'custom-pot-period-u-pot1': 'daily' }, 'Vul een naam en geldige herhaling in voor ieder eigen potje.'],
      [{ ...values, groceriesWeekly: 'veel' }, 'Vul een geldig bedrag in bij Boodschappen.'],
    ];
    const before = p.state();
    for (const [form, sentence] of cases) {
      assert.equal(p.commit('applyBudget', form), sentence);
      assert.deepEqual(p.state(), before);
    }
  });
});

test('deletion', async (t) => {
  await t.test('a recurring cost goes with its registrations, role and funding rule', () => {
    const p = page();
    p.commit('applyRecurring', { ...RECURRING, frequency: 'monthly' });
    const incomeId = p.state().recurring[0].id;
    p.commit('applyRecurring', { ...RECURRING, name: 'Huur', kind: 'expense', frequency: 'monthly', day: '1', startDate: '', planningRole: 'rent', fundingIncomeSourceId: incomeId });
    const id = p.state().recurring[1].id;
    p.run(`Finance.recordPayment(state, 'recurring:${id}:2025-02-01', '2025-02-01'); Finance.recordPayment(state, 'recurring:${id}:2025-03-01', '2025-03-01');`);
    assert.equal(p.run(`relatedPayments(state, 'recurring', '${id}').length`), 2);
    p.run(`deleteItem(state, 'recurring', '${id}')`);
    const s = p.state();
    assert.deepEqual(s.recurring.map((r) => r.id), [incomeId]);
    assert.equal(s.payments.length, 0);
    assert.equal(s.settings.sourceRoles.rent, undefined);
    assert.deepEqual(s.settings.billFundingRules, []);
  });
  await t.test('the 1,001st excluded suggestion drops the oldest', () => {
    const p = page();
    p.run(`state.settings.bankPlanExcludedIds = Array.from({ length: 1000 }, (_, i) => 'bank-plan-' + i);
      state.recurring.push({ id: 'bank-plan-new', name: 'Net', amount: 100, kind: 'expense', frequency: 'monthly', timing: 'exact', day: 1 });
      deleteItem(state, 'recurring', 'bank-plan-new');`);
    const ids = p.state().settings.bankPlanExcludedIds;
    assert.equal(ids.length, 1000);
    assert.equal(ids[0], 'bank-plan-1');
    assert.equal(ids[999], 'bank-plan-new');
  });
  await t.test('a received receipt cannot be deleted', () => {
    const p = page();
    p.commit('applyExtraIncome', { name: 'Gift', amount: '50,00', date: '2025-03-01', incomeStatus: 'received', category: '', notes: '' });
    const id = p.state().extraIncomes[0].id;
    assert.throws(() => p.run(`refuseReceived('extra-income', '${id}')`), /Maak de ontvangst eerst ongedaan voordat je deze post verwijdert\./);
  });
});

test('profile', async (t) => {
  await t.test('names and weekdays', () => {
    const p = page();
    const apply = (values) => { try { p.run('applyProfile')(p.run('state'), formData(values)); return ''; } catch (e) { return e.message; } };
    assert.equal(apply({ householdName: '   ', groceriesWeekday: '1' }), 'Controleer de naam en de gekozen weekdag.');
    assert.equal(apply({ householdName: 'Gezin', groceriesWeekday: '7' }), 'Controleer de naam en de gekozen weekdag.');
    assert.equal(apply({ householdName: 'de familie van dijk', groceriesWeekday: '3' }), '');
    assert.equal(p.state().settings.groceriesWeekday, 3);
    p.run("state.payments.push({ id: 'p-1', eventId: 'living:groceries:2025-03-05', date: '2025-03-05', amount: 100 })");
    assert.match(apply({ householdName: 'Gezin', groceriesWeekday: '4' }), /^Er zijn al boodschappenbetalingen geregistreerd\./);
    assert.equal(p.state().settings.groceriesWeekday, 3);
  });
});

test('income page lists a receipt in the month of its planned date', () => {
  const p = page();
  p.commit('applyExtraIncome', { name: 'Bonus', amount: '50,00', date: '2025-02-27', incomeStatus: 'planned', category: '', notes: '' });
  const id = p.state().extraIncomes[0].id;
  p.run(`Finance.recordPayment(state, 'income:${id}', '2025-03-02', 5000)`);
  assert.match(p.run('recurringPage("income")'), /Geen eenmalige inkomsten in deze maand/);
  p.run("selectedMonth = '2025-02'");
  assert.match(p.run('recurringPage("income")'), /Bonus/);
});
