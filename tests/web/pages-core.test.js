'use strict';
// The item editors, the budget form, receipts, undo and deletion, run on the page's own scripts in a
// small document: every change goes through the shell's commit cycle (checks, validation, save), undo
// and deletion through the buttons a person presses, and each refusal leaves the document as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');
const { makeDom, FormData } = require('./fixtures/mini-dom.js');
const { bankRow } = require('./fixtures/store-document.js');

const ENGINES = ['finance-engine.js', 'pot-icons.js', 'store-engine.js', 'bank-import-engine.js', 'bank-recognition-engine.js',
  'cashflow-engine.js'];
const APP = ['appearance-panel.js', 'editors.js', 'helpers.js', 'pages-debts-settings.js', 'pages-income-costs.js', 'profile.js', 'receipts.js',
  'render.js', 'save.js', 'commit.js', 'router.js'];
const TODAY = '2025-03-15';
const MAIN = 'zantorilek.public.proef.v1';
const SHELL = '<aside class="sidebar"><nav id="nav"></nav></aside><span id="crumb"></span><span id="household-name"></span>'
  + '<span id="household-avatar"></span><span id="user-initials"></span><p id="save-state"></p><main id="page"></main>'
  + '<dialog id="modal"><div id="modal-body"></div></dialog><div id="toast"></div>';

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

// The shell with the stored document opened as the page opens it, and the document-wide handlers.
function page(doc) {
  const { window, document } = makeDom(SHELL);
  const storage = new Map();
  window.ZantDesktop = {
    canWrite: true, isNative: true,
    storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
  };
  const p = scriptedPage({ bridge: ['appearance.js'], engines: ENGINES, app: APP, today: TODAY, document, window, globals: { FormData } });
  p.document = document;
  p.storage = storage;
  const start = doc || baseDoc(p.run);
  storage.set(MAIN, JSON.stringify(p.run('Store.validate')(JSON.parse(JSON.stringify(start)))));
  p.run("state = Store.load(Finance.seed); selectedMonth = '2025-03'; installHandlers();");
  p.state = () => JSON.parse(JSON.stringify(p.run('state')));
  p.stored = () => JSON.parse(storage.get(MAIN));
  // One form through the commit cycle: '' when the change was kept, else the sentence shown.
  p.commit = (type, values, id = '') => p.run('commit')(type, id, formData(values));
  p.show = (route) => { p.run(`view = ${JSON.stringify(route)}; render();`); return document.getElementById('page').textContent; };
  p.$ = (selector) => document.querySelector(selector);
  p.press = (selector) => {
    const el = document.querySelector(selector);
    assert.ok(el, `nothing to press at ${selector}`);
    el.click();
  };
  p.dialog = () => ({ open: document.getElementById('modal').open, text: document.getElementById('modal-body').textContent });
  p.toast = () => document.getElementById('toast').textContent;
  return p;
}

const RECURRING = { name: 'Salaris', amount: '2500,00', kind: 'income', frequency: 'weekly', day: '1', weekday: '5', timing: 'exact',
  rangeEnd: '1', category: 'Salaris', planningRole: 'none', startDate: '2025-01-03', endDate: '', notes: '' };

test('recurring editor', async (t) => {
  await t.test('a new item is appended; editing keeps its place', () => {
    const p = page();
    assert.equal(p.commit('recurring', { ...RECURRING, name: 'Eerste' }), '');
    assert.equal(p.commit('recurring', { ...RECURRING, name: 'Tweede' }), '');
    const [first] = p.state().recurring;
    assert.equal(p.commit('recurring', { ...RECURRING, name: 'Eerste nieuw' }, first.id), '');
    assert.deepEqual(p.stored().recurring.map((r) => r.name), ['Eerste nieuw', 'Tweede'], 'saved as shown');
    assert.deepEqual(p.stored().settings.incomeCategories, ['Salaris']);
    assert.equal(p.toast(), 'Bewaard. Je overzicht is bijgewerkt.');
  });

  await t.test('a weekday or frequency change after a registration is refused; amount and name are not', () => {
    const p = page();
    p.commit('recurring', RECURRING);
    const id = p.state().recurring[0].id;
    p.run(`Finance.recordPayment(state, 'recurring:${id}:2025-03-07', '2025-03-07', 250000)`);
    const before = p.state();
    const sentence = 'Deze post heeft geregistreerde betalingen. Stel een einddatum in en voeg een nieuwe post toe om de herhaling of weekdag te wijzigen.';
    for (const change of [{ weekday: '4' }, { frequency: 'monthly' }]) {
      assert.equal(p.commit('recurring', { ...RECURRING, ...change }, id), sentence, JSON.stringify(change));
      assert.deepEqual(p.state(), before);
    }
    assert.equal(p.commit('recurring', { ...RECURRING, name: 'Loon', amount: '2600,00' }, id), '');
    assert.equal(p.state().recurring[0].amount, 260000);
  });

  await t.test('roles: rent only on a cost, salary moves and sets transport timing', () => {
    const p = page();
    const cost = { ...RECURRING, name: 'Huur', kind: 'expense', frequency: 'monthly', category: 'Wonen', planningRole: 'rent' };
    assert.equal(p.commit('recurring', cost), '');
    const rentId = p.state().recurring[0].id;
    const before = p.state();
    assert.equal(p.commit('recurring', { ...cost, kind: 'income' }, rentId), 'Huur hoort bij een vaste last; salaris hoort bij inkomsten.');
    assert.deepEqual(p.state(), before);
    assert.equal(p.commit('recurring', { ...cost, planningRole: 'boss' }, rentId), 'Kies een geldige rol.');
    p.commit('recurring', { ...RECURRING, planningRole: 'salary' });
    p.commit('recurring', { ...RECURRING, name: 'Uitkering', planningRole: 'salary' });
    const s = p.state();
    assert.equal(s.settings.sourceRoles.salary, s.recurring[2].id);
    assert.equal(s.settings.sourceRoles.rent, rentId);
    assert.equal(s.settings.fuelTiming, 'salary');
  });

  await t.test('funding rule: the same choice keeps its start month; equal sources are refused', () => {
    const p = page();
    p.commit('recurring', RECURRING);
    const incomeId = p.state().recurring[0].id;
    const cost = { ...RECURRING, name: 'Energie', kind: 'expense', frequency: 'monthly', fundingIncomeSourceId: incomeId };
    assert.equal(p.commit('recurring', cost), '');
    const costId = p.state().recurring[1].id;
    assert.equal(p.state().settings.billFundingRules[0].startMonth, '2025-03');
    p.run("selectedMonth = '2025-05'");
    assert.equal(p.commit('recurring', cost, costId), '');
    assert.equal(p.state().settings.billFundingRules[0].startMonth, '2025-03');
    assert.equal(p.commit('recurring', { ...cost, secondFundingIncomeSourceId: incomeId }, costId), 'Kies twee verschillende inkomstenbronnen.');
    assert.equal(p.commit('recurring', { ...cost, fundingIncomeSourceId: '', secondFundingIncomeSourceId: incomeId }, costId), 'Kies twee verschillende inkomstenbronnen.');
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
    assert.equal(p.commit('extra-income', base), 'Een toekomstige ontvangst kun je alleen als verwacht toevoegen.');
    assert.deepEqual(p.state(), before);
    assert.equal(p.commit('extra-income', { ...base, incomeStatus: 'planned' }), '');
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
    for (const [change, sentence] of cases) assert.equal(p.commit('extra-income', { ...base, ...change }), sentence);
    assert.equal(p.commit('extra-income', base, 'u-gone'), 'Deze eenmalige ontvangst bestaat niet meer.');
  });

  await t.test('a receipt on the balance day with the box ticked is included once', () => {
    const doc = baseDoc(page().run);
    doc.settings.cashSnapshot = { date: '2025-03-10', balance: 10000, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: [] };
    const p = page(doc);
    assert.equal(p.commit('extra-income', { ...base, date: '2025-03-10', incomeIncludedInBalance: '1' }), '');
    const s = p.state();
    assert.deepEqual(s.settings.cashSnapshot.includedPaymentIds, [s.payments[0].id]);
    p.run('includeIncomeInSnapshot(state, state.payments[0], { get: () => "1" }, "income")');
    assert.equal(p.state().settings.cashSnapshot.includedPaymentIds.length, 1);
    assert.equal(p.commit('extra-income', { ...base, name: 'Later', date: '2025-03-12', incomeIncludedInBalance: '1' }),
      'Een ontvangst na je bevestigde saldo kan daar nog niet in zijn meegenomen.');
  });
});

test('debt editor keeps the baseline balance', () => {
  const p = page();
  const debt = { name: 'Energie', balance: '800,00', installment: '0', day: '1', timing: 'exact', startDate: '', reference: '', notes: '' };
  assert.equal(p.commit('debt', debt), '');
  const id = p.state().debts[0].id;
  p.run(`Finance.addDebtPayment(state, '${id}', 30000, '2025-03-01', '')`);
  assert.equal(p.commit('debt', { ...debt, balance: '500,00' }, id), '');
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
    assert.equal(p.commit('budget', values), '');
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
    p.commit('budget', values);
    assert.equal(p.state().settings.extraLimit, null);
    p.commit('budget', { ...values, extraLimit: '0' });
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
      assert.equal(p.commit('budget', form), sentence);
      assert.deepEqual(p.state(), before);
    }
  });
});

// A household whose fixed cost and loan each have a registration that a bank row is linked to, and whose
// credit card is paid from the salary.
function linkedHousehold(run) {
  const doc = baseDoc(run);
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 250000, frequency: 'monthly', day: 25, timing: 'exact', category: 'Salaris' },
    { id: 'power', kind: 'expense', name: 'Energie', amount: 12000, frequency: 'monthly', day: 5, timing: 'exact', category: 'Wonen' });
  doc.debts.push({ id: 'loan', name: 'Lening', balance: 60000, installment: 10000, day: 10, timing: 'exact', startDate: '2025-01-10' },
    { id: 'card', name: 'Creditcard', balance: 30000, installment: 5000, day: 28, timing: 'exact', startDate: '2025-01-28' });
  doc.settings.billFundingRules = [{ sourceId: 'card', incomeSourceId: 'sal', payOnIncome: false, startMonth: '2025-01' }];
  doc.payments.push({ id: 'p-power-mar', eventId: 'recurring:power:2025-03-05', date: '2025-03-05', amount: 12000 },
    { id: 'p-loan-mar', eventId: 'debt:loan:2025-03', date: '2025-03-10', amount: 10000, debtId: 'loan' });
  doc.bankTransactions.push(
    bankRow({ id: 'b-power', date: '2025-03-05', amount: -12000, counterparty: 'Energie', fingerprint: 'fp-power', importedAt: '2025-03-12T10:00:00.000Z',
      reconciliation: { paymentId: 'p-power-mar', eventId: 'recurring:power:2025-03-05', createdPayment: false } }),
    bankRow({ id: 'b-loan', date: '2025-03-10', amount: -10000, counterparty: 'Lening', fingerprint: 'fp-loan', sourceRow: 2, importedAt: '2025-03-12T10:00:00.000Z',
      reconciliation: { paymentId: 'p-loan-mar', eventId: 'debt:loan:2025-03', createdPayment: false } }));
  return doc;
}

// Open an item's editor on its page, press "Verwijderen" and answer the question.
function deleteThroughPage(p, route, editAction, id) {
  p.show(route);
  p.press(`[data-action="${editAction}"][data-id="${id}"]`);
  p.press('#modal-body [data-action="delete"]');
  const question = p.dialog().text;
  p.press('#modal-body [data-action="confirm-delete"]');
  return question;
}

test('deletion, as a person does it', async (t) => {
  await t.test('a recurring cost goes with its registrations, role and funding rule', () => {
    const p = page();
    p.commit('recurring', { ...RECURRING, frequency: 'monthly' });
    const incomeId = p.state().recurring[0].id;
    p.commit('recurring', { ...RECURRING, name: 'Huur', kind: 'expense', frequency: 'monthly', day: '1', startDate: '', planningRole: 'rent', fundingIncomeSourceId: incomeId });
    const id = p.state().recurring[1].id;
    p.run(`Finance.recordPayment(state, 'recurring:${id}:2025-02-01', '2025-02-01'); Finance.recordPayment(state, 'recurring:${id}:2025-03-01', '2025-03-01');`);
    const question = deleteThroughPage(p, 'lasten', 'edit-recurring', id);
    assert.match(question, /Huur wordt verwijderd\. Ook 2 bijbehorende betalingsregistratie\(s\) worden verwijderd\./);
    assert.equal(p.toast(), 'Post verwijderd.');
    assert.equal(p.dialog().open, false);
    const s = p.stored();
    assert.deepEqual(s.recurring.map((r) => r.id), [incomeId]);
    assert.equal(s.payments.length, 0);
    assert.equal(s.settings.sourceRoles.rent, undefined);
    assert.deepEqual(s.settings.billFundingRules, []);
  });

  // Deleting used to be refused by the validation for what the save would have cleaned afterwards.
  await t.test('bank links and funding rules of a deleted item go with it; the rest stays', () => {
    const cases = [
      ['a fixed cost with a bank-linked payment', 'lasten', 'edit-recurring', 'power', 'b-power', ['card']],
      ['a debt with a bank-linked payment', 'schulden', 'edit-debt', 'loan', 'b-loan', ['card']],
      ['a debt paid from the salary', 'schulden', 'edit-debt', 'card', null, []],
    ];
    for (const [name, route, action, id, unlinked, rules] of cases) {
      const p = page(linkedHousehold(page().run));
      deleteThroughPage(p, route, action, id);
      assert.equal(p.toast(), 'Post verwijderd.', name);
      const s = p.stored();
      assert.ok(![...s.recurring, ...s.debts].some((x) => x.id === id), `${name}: the item is gone`);
      assert.equal(s.bankTransactions.length, 2, `${name}: bank rows stay`);
      for (const row of s.bankTransactions) {
        assert.equal(!row.reconciliation, row.id === unlinked, `${name}: ${row.id} linked`);
        assert.equal(row.autoLinkDisabled === true, row.id === unlinked, `${name}: ${row.id} is not linked again on its own`);
      }
      assert.deepEqual(s.settings.billFundingRules.map((r) => r.sourceId), rules, `${name}: funding rules`);
    }
  });

  await t.test('the 1,001st excluded suggestion drops the oldest', () => {
    const doc = baseDoc(page().run);
    doc.settings.bankPlanExcludedIds = Array.from({ length: 1000 }, (_, i) => 'bank-plan-' + i);
    doc.recurring.push({ id: 'bank-plan-new', name: 'Net', amount: 100, kind: 'expense', frequency: 'monthly', timing: 'exact', day: 1 });
    const p = page(doc);
    deleteThroughPage(p, 'lasten', 'edit-recurring', 'bank-plan-new');
    const ids = p.stored().settings.bankPlanExcludedIds;
    assert.equal(ids.length, 1000);
    assert.equal(ids[0], 'bank-plan-1');
    assert.equal(ids[999], 'bank-plan-new');
  });

  await t.test('a receipt received while the question was open is not deleted', () => {
    const p = page();
    p.commit('extra-income', { name: 'Gift', amount: '50,00', date: '2025-03-01', incomeStatus: 'planned', category: '', notes: '' });
    const id = p.state().extraIncomes[0].id;
    p.show('inkomsten');
    p.press(`[data-action="edit-extra-income"][data-id="${id}"]`);
    p.press('#modal-body [data-action="delete"]');
    p.run(`Finance.recordPayment(state, 'income:${id}', '2025-03-01', 5000)`);
    const before = p.state();
    p.press('#modal-body [data-action="confirm-delete"]');
    assert.equal(p.toast(), 'Maak de ontvangst eerst ongedaan voordat je deze post verwijdert.');
    assert.deepEqual(p.state(), before);
  });
});

test('undoing a receipt, as a person does it', async (t) => {
  // Undo used to look the receipt up by its payment id and saved the document unchanged.
  const undoOnIncomePage = (p, eventId) => {
    p.show('inkomsten');
    p.press(`[data-action="payment"][data-id="${eventId}"]`);
    assert.match(p.dialog().text, /Geregistreerde ontvangst/);
    p.press('#modal-body [data-action="undo"]');
  };

  await t.test('a received one-off receipt: the registration goes, and the receipt can be edited again', () => {
    const p = page();
    p.commit('extra-income', { name: 'Teruggave', amount: '120,00', date: '2025-03-10', incomeStatus: 'received', category: '', notes: '' });
    const id = p.state().extraIncomes[0].id;
    assert.equal(p.stored().payments.length, 1);
    undoOnIncomePage(p, 'income:' + id);
    assert.equal(p.toast(), 'Registratie ongedaan gemaakt.');
    assert.equal(p.dialog().open, false);
    const s = p.stored();
    assert.deepEqual(s.payments, []);
    assert.deepEqual(s.extraIncomes.map((x) => x.id), [id], 'the receipt itself stays, as expected');
    p.press(`[data-action="edit-extra-income"][data-id="${id}"]`);
    assert.match(p.dialog().text, /Eenmalige inkomsten wijzigen/);
  });

  await t.test('a receipt made from a bank row: the item made for it goes and the row is unlinked', () => {
    const doc = baseDoc(page().run);
    doc.bankTransactions.push(bankRow({ id: 'b-gift', date: '2025-03-11', amount: 7500, counterparty: 'Oma', fingerprint: 'fp-gift',
      importedAt: '2025-03-12T10:00:00.000Z' }));
    const p = page(doc);
    const recorded = p.run("BankProcessing.record(state, 'b-gift', { kind: 'income' }, Finance)");
    p.context.__next = recorded.state;
    assert.equal(p.run("state = Store.validate(__next); save(''); state.payments.length"), 1);
    undoOnIncomePage(p, 'income:bank-once-b-gift');
    assert.equal(p.toast(), 'Registratie ongedaan gemaakt.');
    const s = p.stored();
    assert.deepEqual(s.payments, []);
    assert.deepEqual(s.extraIncomes, []);
    assert.equal(s.bankTransactions[0].reconciliation, undefined);
    assert.equal(s.bankTransactions[0].autoLinkDisabled, true);
  });
});

test('profile', async (t) => {
  await t.test('the dialog from the settings page explains transport money and saves the name', () => {
    const p = page();
    p.show('instellingen');
    p.press('#page [data-setup-action="profile"]');
    assert.match(p.dialog().text, /Voor vervoer bij inkomstenontvangst wijs je zelf een inkomstenbron met de rol Salaris aan\. Je bedragen pas je aan op Leefgeld & buffer\./);
    p.$('#modal-body [name="householdName"]').value = 'Familie Jansen';
    p.$('#modal-body form').requestSubmit();
    assert.equal(p.toast(), 'Je eigen instellingen zijn bewaard.');
    assert.equal(p.dialog().open, false);
    assert.equal(p.stored().settings.householdName, 'Familie Jansen');
  });

  await t.test('names and weekdays', () => {
    const p = page();
    const submit = (values) => p.run('submitProfile')(formData(values));
    assert.equal(submit({ householdName: '   ', groceriesWeekday: '1' }), 'Controleer de naam en de gekozen weekdag.');
    assert.equal(submit({ householdName: 'Gezin', groceriesWeekday: '7' }), 'Controleer de naam en de gekozen weekdag.');
    assert.equal(submit({ householdName: 'de familie van dijk', groceriesWeekday: '3' }), '');
    assert.equal(p.stored().settings.groceriesWeekday, 3);
    assert.equal(p.$('#household-avatar').textContent, 'DF');
    p.run("state.payments.push({ id: 'p-1', eventId: 'living:groceries:2025-03-05', date: '2025-03-05', amount: 100 })");
    assert.match(submit({ householdName: 'Gezin', groceriesWeekday: '4' }), /^Er zijn al boodschappenbetalingen geregistreerd\./);
    assert.equal(p.state().settings.groceriesWeekday, 3);
  });
});

test('income page lists a receipt in the month of its planned date', () => {
  const p = page();
  p.commit('extra-income', { name: 'Bonus', amount: '50,00', date: '2025-02-27', incomeStatus: 'planned', category: '', notes: '' });
  const id = p.state().extraIncomes[0].id;
  p.run(`Finance.recordPayment(state, 'income:${id}', '2025-03-02', 5000)`);
  assert.match(p.run('recurringPage("income")'), /Geen eenmalige inkomsten in deze maand/);
  p.run("selectedMonth = '2025-02'");
  assert.match(p.run('recurringPage("income")'), /Bonus/);
});

test('an occurrence row says when its payment date waits for the plan review', () => {
  const doc = baseDoc(page().run);
  doc.settings.cashSnapshot = { date: '2025-03-15', balance: 50000, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: [] };
  doc.recurring.push({ id: 'power', kind: 'expense', name: 'Energie', amount: 12000, frequency: 'monthly', day: 20, timing: 'exact', category: 'Wonen' });
  const p = page(doc);
  const row = (forecast) => {
    p.context.__forecast = forecast;
    const event = p.run("liquidityForecast = __forecast; Finance.month(state, '2025-03').events.find((e) => e.id === 'recurring:power:2025-03-20')");
    p.context.__event = event;
    return p.run('eventRow(__event)').replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ').trim();
  };
  // While a changed plan waits for approval the forecast keeps the approved moments; this one has none.
  const pending = p.run("Cashflow.project(state, { months: 12, freezeSchedule: true, schedulePins: {} })");
  const cash = pending.rows.find((r) => r.eventId === 'recurring:power:2025-03-20');
  assert.equal(cash.scheduleReviewPending, true);
  assert.equal(cash.scheduledDate, null);
  assert.equal(row(pending), '… voorstel Energie Betaalmoment nog te beoordelen € 120,00');
  assert.equal(row(p.run('Cashflow.project(state, { months: 12 })')), '20 mrt Energie Iedere 20e € 120,00');
});

