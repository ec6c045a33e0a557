'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
const { minimalDocument } = require('./fixtures/store-document.js');

load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js', 'engines/bank-import-engine.js',
  'engines/provider-catalog.js', 'engines/bank-insights-engine.js', 'engines/bank-recognition-engine.js',
  'engines/bank-plan-suggestions-engine.js');
const { BankImport, BankPlanSuggestions: S, BankRecognition, Finance, Store } = globalThis;

const OWN = 'NL01BANK0000000001';
const VATTENFALL = 'NL55INGB0000000555';
const DAY = '2024-05-10';
const MOMENT = '2024-05-10T09:00:00.000Z';

function refuses(doc, run, message, name) {
  const before = structuredClone(doc);
  assert.throws(run, (error) => {
    assert.equal(error.message, message, name);
    return true;
  }, name);
  assert.deepEqual(doc, before, (name || message) + ': the document was changed');
}

function withRows(rows, extra) {
  const doc = Object.assign(minimalDocument(), { baselineDate: '2024-01-01' }, extra || {});
  const full = rows.map((r) => Object.assign({ amount: -4500, description: '', counterparty: '', account: OWN, contraAccount: '',
    reference: '' }, r));
  return BankImport.importTransactions(doc, full, { fileName: 'historie.csv', importedAt: MOMENT }).state;
}

const energy = (dates, amounts) => dates.map((date, i) => ({ date, amount: -(amounts ? amounts[i] : 4500), counterparty: 'Vattenfall',
  contraAccount: VATTENFALL, description: 'Termijnbedrag energie' }));
const ENERGY_DATES = ['2024-02-03', '2024-03-02', '2024-04-04'];

test('a monthly bill of a known provider on the 3rd, 2nd and 4th: day 3, around, added automatically', () => {
  const doc = withRows(energy(ENERGY_DATES));
  const before = structuredClone(doc);
  const [p, ...rest] = S.suggest(doc, DAY);
  assert.deepEqual(rest, []);
  assert.deepEqual(doc, before, 'suggest changed the document');
  assert.match(p.id, /^bank-plan-[0-9a-z]+-[0-9a-z]+$/);
  assert.equal(p.id, 'bank-plan-' + BankImport.hash(JSON.stringify(['', 'vattenfall', 'expense'])));
  assert.deepEqual(p, { id: p.id, name: 'Vattenfall', kind: 'expense', amount: 4500, firstDate: '2024-06-03', frequency: 'monthly',
    day: 3, category: 'Energie', timing: 'around', autoEligible: true, variableAmount: false, bankAverageCents: 4500,
    bankObservationCount: 3, evidence: ENERGY_DATES.map((date) => ({ date, amount: 4500 })) });

  const strong = S.applyStrong(doc, DAY);
  assert.deepEqual([strong.added, strong.updated], [1, 0]);
  assert.deepEqual(strong.state.recurring, [{ id: p.id, name: 'Vattenfall', kind: 'expense', amount: 4500, frequency: 'monthly', day: 3,
    timing: 'around', startDate: '2024-06-03', category: 'Energie', estimated: true, bankAverageCents: 4500, bankObservationCount: 3,
    notes: 'Voorgesteld op basis van terugkerende boekingen in je bankhistorie.' }]);
  assert.deepEqual(strong.state.bankTransactions, doc.bankTransactions, 'bank rows are never changed');
  assert.doesNotThrow(() => Store.validate(strong.state));
  assert.deepEqual(S.suggest(strong.state, DAY), [], 'a planned payee is not proposed again');
});

test('varying amounts of a provider are estimated and only offered', () => {
  const doc = withRows(energy(ENERGY_DATES, [4500, 4750, 4500]));
  const [p] = S.suggest(doc, DAY);
  assert.equal(p.amount, 4583);
  assert.deepEqual(p.amountRange, { min: 4500, max: 4750 });
  assert.equal(p.variableAmount, true);
  assert.equal(p.autoEligible, false, 'a spread of 2.50 is above 5 % of the amount');
  const strong = S.applyStrong(doc, DAY);
  assert.equal(strong.added, 0);
  assert.deepEqual(strong.state, doc);
  const applied = S.apply(doc, [p.id], DAY);
  assert.equal(applied.added, 1);
  assert.equal(applied.state.recurring[0].amount, 4583);
  assert.doesNotThrow(() => Store.validate(applied.state));
});

test('weekly UWV benefit: five Fridays give weekday 5, four give nothing', () => {
  const fridays = ['2024-04-05', '2024-04-12', '2024-04-19', '2024-04-26', '2024-05-03'];
  const uwv = (dates) => dates.map((date) => ({ date, amount: 31000, counterparty: 'UWV', description: 'Uitkering WW',
    contraAccount: 'NL11UWVB0000000011' }));
  const [p, ...rest] = S.suggest(withRows(uwv(fridays)), DAY);
  assert.deepEqual(rest, []);
  assert.deepEqual([p.name, p.kind, p.frequency, p.weekday, p.category, p.firstDate, p.timing, p.autoEligible],
    ['UWV', 'income', 'weekly', 5, 'Uitkering', '2024-05-17', 'exact', true]);
  assert.equal(p.id, 'bank-plan-' + BankImport.hash(JSON.stringify([OWN, 'uwv', 'income', 'Uitkering', 'weekly'])));
  assert.deepEqual(S.suggest(withRows(uwv(fridays.slice(1))), DAY), []);
  const applied = S.applyStrong(withRows(uwv(fridays)), DAY);
  assert.equal(applied.added, 1);
  assert.doesNotThrow(() => Store.validate(applied.state));
});

test('a deleted proposal stays excluded', () => {
  const doc = withRows(energy(ENERGY_DATES));
  const added = S.applyStrong(doc, DAY).state;
  const id = added.recurring[0].id;
  // What the budgeting pages do when the user deletes the added item.
  added.recurring = [];
  added.settings.bankPlanExcludedIds = [id];
  assert.deepEqual(S.suggest(added, DAY), []);
  assert.equal(S.applyStrong(added, DAY).added, 0);
});

test('payees outside the catalogue: two debits never, three on a fixed day offered only', () => {
  const shop = (dates) => dates.map((date) => ({ date, amount: -2999, counterparty: 'Webwinkel Jansen', contraAccount: 'NL22SHOP0000000022' }));
  assert.deepEqual(S.suggest(withRows(shop(['2024-03-12', '2024-04-12'])), DAY), []);
  const [p] = S.suggest(withRows(shop(['2024-02-12', '2024-03-12', '2024-04-12'])), DAY);
  assert.deepEqual([p.name, p.day, p.timing, p.autoEligible, p.category], ['Webwinkel Jansen', 12, 'exact', false, 'Vaste lasten']);
});

test('salary: one employer in three months, and amounts too far apart', () => {
  const salary = (amounts) => ['2024-02-24', '2024-03-25', '2024-04-25'].map((date, i) => ({ date, amount: amounts[i],
    counterparty: 'Bakkerij de Vries BV', description: 'Salaris ' + date.slice(0, 7), contraAccount: 'NL33EMPL0000000033' }));
  const [p] = S.suggest(withRows(salary([250000, 250000, 252000])), DAY);
  assert.deepEqual([p.kind, p.category, p.day, p.amount, p.autoEligible], ['income', 'Salaris', 25, 250667, true]);
  assert.deepEqual(S.suggest(withRows(salary([50000, 250000, 50000])), DAY), [], 'a spread above the mean');
});

test('contract numbers split a provider into series with their own ids and names', () => {
  const rows = [];
  for (const date of ENERGY_DATES) {
    rows.push({ date, amount: -4500, counterparty: 'Vattenfall', contraAccount: VATTENFALL, description: 'Klantnummer: 100200300' });
    rows.push({ date, amount: -3100, counterparty: 'Vattenfall', contraAccount: VATTENFALL, description: 'Klantnummer: 900800700' });
  }
  const names = S.suggest(withRows(rows), DAY).map((p) => [p.name, p.amount]);
  assert.deepEqual(names, [['Vattenfall · kenmerk …200300', 4500], ['Vattenfall · kenmerk …800700', 3100]]);
});

test('an item already planned for the payee gets its bank average instead of a proposal', () => {
  const doc = withRows(energy(ENERGY_DATES, [4400, 4500, 4600]), { recurring: [{ id: 'stroom', name: 'Vattenfall', notes: '',
    amount: 4500, kind: 'expense', frequency: 'monthly', timing: 'exact', day: 3 }] });
  assert.deepEqual(S.suggest(doc, DAY), []);
  const strong = S.applyStrong(doc, DAY);
  assert.deepEqual([strong.added, strong.updated], [0, 1]);
  assert.deepEqual([strong.state.recurring[0].bankAverageCents, strong.state.recurring[0].bankObservationCount], [4500, 3]);
  assert.doesNotThrow(() => Store.validate(strong.state));
  assert.equal(S.applyStrong(strong.state, DAY).updated, 0, 'the same values are not written twice');
});

test('a bill or debt term the household planned under its own name is not proposed again', () => {
  // A payee outside the catalogue, debited on the 15th: offered as "KPN B.V." unless the plan holds it.
  const phone = ['2024-02-15', '2024-03-15', '2024-04-16'].map((date) => ({ date, amount: -2500, counterparty: 'KPN B.V.',
    contraAccount: 'NL11INGB0001112223', description: 'Factuur 40512 maandabonnement' }));
  const planned = (item) => withRows(phone, { recurring: [Object.assign({ id: 'u-telefoon', name: 'Telefoon', kind: 'expense',
    amount: 2500, frequency: 'monthly', day: 15, timing: 'exact', notes: '', category: 'Overig' }, item)] });
  const cases = [
    ['nothing planned', withRows(phone), ['KPN B.V.']],
    ['"Telefoon" of 25,00 on the 15th', planned({}), []],
    ['"Telefoon" two days off', planned({ day: 17 }), []],
    ['"Telefoon" on the 25th', planned({ day: 25 }), ['KPN B.V.']],
    ['"Telefoon" of 30,00', planned({ amount: 3000 }), ['KPN B.V.']],
    ['"Telefoon" ended before today', planned({ endDate: '2024-04-30' }), ['KPN B.V.']],
    ['another known provider on that day', planned({ name: 'Vodafone' }), ['KPN B.V.']],
    ['an income on that day', planned({ kind: 'income' }), ['KPN B.V.']],
    ['a debt whose agreed term it is', withRows(phone, { debts: [{ id: 'u-lening', name: 'Lening oom', balance: 60000, installment: 2500, day: 14 }] }), []],
    ['a debt with another term', withRows(phone, { debts: [{ id: 'u-lening', name: 'Lening oom', balance: 60000, installment: 5000, day: 15 }] }), ['KPN B.V.']],
  ];
  for (const [name, doc, expected] of cases) {
    assert.deepEqual(S.suggest(doc, DAY).map((p) => p.name), expected, name);
  }
  const strong = S.applyStrong(planned({}), DAY);
  assert.deepEqual([strong.added, strong.updated], [0, 1], 'the planned bill gets the bank average');
  assert.deepEqual([strong.state.recurring[0].bankAverageCents, strong.state.recurring[0].bankObservationCount], [2500, 3]);
});

test('a housing corporation paid in three of the last four months is proposed for review', () => {
  const rent = (dates, contras) => dates.map((date, i) => ({ date, amount: -85000, counterparty: 'Ymere', description: 'Huur',
    contraAccount: contras ? contras[i] : 'NL44YMER0000000044' }));
  const cases = [
    // February is missing: no monthly schedule, the interrupted bill takes the middle day.
    ['three of four months', ['2024-01-05', '2024-03-01', '2024-04-03'], 3],
    // Irregular by up to six days: the wide tolerance, marked for review as well.
    ['six days off', ['2024-01-28', '2024-03-01', '2024-04-02'], 1],
  ];
  for (const [name, dates, day] of cases) {
    const [p, ...rest] = S.suggest(withRows(rent(dates)), DAY);
    assert.deepEqual(rest, [], name);
    assert.deepEqual([p.name, p.day, p.category, p.autoEligible], ['Ymere', day, 'Wonen', false], name);
    assert.equal(S.applyStrong(withRows(rent(dates)), DAY).added, 0, name);
  }
  const split = rent(['2024-01-05', '2024-03-01', '2024-04-03'], ['NL44YMER0000000044', 'NL44YMER0000000044', 'NL66OTHR0000000066']);
  assert.deepEqual(S.suggest(withRows(split), DAY), [], 'paid to two accounts');
});

test('apply refuses a missing or changed selection, and an invalid day', () => {
  const doc = withRows(energy(ENERGY_DATES));
  refuses(doc, () => S.apply(doc, [], DAY), 'Kies welke vaste posten je wilt toevoegen.');
  refuses(doc, () => S.apply(doc, 'bank-plan-x', DAY), 'Kies welke vaste posten je wilt toevoegen.');
  refuses(doc, () => S.apply(doc, ['bank-plan-gone'], DAY), 'Een geselecteerd voorstel is gewijzigd. Bekijk de voorstellen opnieuw.');
  refuses(doc, () => S.suggest(doc, '2024-13-01'), 'Kies een geldige datum voor de voorstellen.');
  refuses(doc, () => S.applyStrong(doc, { asOf: 'morgen' }), 'Kies een geldige datum voor de voorstellen.');
});

test('after an import the recognition run adds the strong proposals and counts the rest', () => {
  const doc = withRows(energy(ENERGY_DATES).concat([{ date: '2024-04-12', amount: -2999, counterparty: 'Webwinkel Jansen' },
    { date: '2024-03-12', amount: -2999, counterparty: 'Webwinkel Jansen' }, { date: '2024-02-12', amount: -2999, counterparty: 'Webwinkel Jansen' }]));
  const run = BankRecognition.summarize(doc, Finance, { asOf: DAY, strong: true, imported: 6, duplicates: 0 });
  assert.equal(run.changed, true);
  assert.match(run.message, /^6 nieuwe bankregels ingeladen\. \d+ ingedeeld · 0 aan betalingen gekoppeld · 1 terugkerende post toegevoegd · 0 historische boekingen\. \d+ bankregels vragen nog controle\. 1 terugkerend voorstel kun je zelf beoordelen\.$/);
  assert.equal(run.state.recurring.length, 1);
  assert.doesNotThrow(() => Store.validate(run.state));
});
