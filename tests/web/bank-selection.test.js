'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
const { minimalDocument, bankRow } = require('./fixtures/store-document.js');

load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js', 'engines/bank-import-engine.js',
  'engines/bank-balance-engine.js', 'engines/provider-catalog.js', 'engines/bank-insights-engine.js');
const { BankInsights: B, BankImport, Store } = globalThis;

const PAY = 'NL01BANK0000000001';
const SAVE = 'NL02BANK0000000002';
const CLUB = 'NL88CLUB0000000088';

let seq = 0;
const row = (fields) => {
  seq += 1;
  return bankRow(Object.assign({ id: 'bank-r' + seq, fingerprint: 'fp-' + seq, sourceRow: seq, date: '2024-02-10',
    amount: -1000, account: PAY }, fields));
};
function doc(rows, settings, fields) {
  const d = minimalDocument();
  d.bankTransactions = rows;
  Object.assign(d.settings, settings);
  return Object.assign(d, fields);
}

// A refusal throws the exact sentence and leaves the caller's document as it was.
function refuses(d, run, message, name) {
  const before = structuredClone(d);
  assert.throws(run, (error) => {
    assert.equal(error.message, message, name);
    return true;
  }, name);
  assert.deepEqual(d, before, (name || message) + ': the document was changed');
}
const valid = (state, name) => assert.doesNotThrow(() => Store.validate(state), name);
const byId = (state, id) => state.bankTransactions.find((r) => r.id === id);

function atToday(t, day) {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(day + 'T12:00:00') });
}

// ---- accounts ---------------------------------------------------------------------------------

test('accounts: groups per own account, unknown rows and accounts known only by name', () => {
  const rows = [
    row({ amount: 250000, counterparty: 'Werkgever BV', description: 'Salaris januari 2024' }),
    row({ amount: -4500, counterparty: 'Albert Heijn 1234' }),
    row({ amount: -30000, counterparty: 'Spaar', contraAccount: SAVE }),
    row({ amount: 30000, account: SAVE, contraAccount: PAY }),
    row({ amount: -1200, account: '' }),
  ];
  const d = doc(rows, {
    bankAccounts: [{ account: PAY, label: 'Betaalrekening' }, { account: 'NL03BANK0000000003', label: 'Reserve' }],
    bankAccountTypes: [{ account: PAY, type: 'personal' }],
    bankAccountIcons: [{ key: 'account:' + PAY, icon: 'home' }],
  });
  const list = B.accounts(d);
  assert.deepEqual(list.map((a) => a.label), ['Betaalrekening', SAVE, 'Rekening onbekend', 'Reserve']);
  const [pay, save, unknown, reserve] = list;
  assert.deepEqual(pay, { account: PAY, label: 'Betaalrekening', accountType: 'personal', icon: 'home', incoming: 250000,
    outgoing: 4500, net: 245500, transferIncoming: 0, transferOutgoing: 30000, transferCount: 1, transfers: 30000,
    count: 2, linked: 0, open: 2 });
  assert.deepEqual([save.transferIncoming, save.transfers, save.incoming, save.count, save.accountType, save.icon],
    [30000, 30000, 0, 0, 'unknown', 'bank']);
  assert.deepEqual([unknown.account, unknown.outgoing, unknown.count, unknown.accountType], ['__unknown__', 1200, 1, 'unknown']);
  assert.deepEqual([reserve.account, reserve.count, reserve.incoming, reserve.outgoing, reserve.net, reserve.transfers],
    ['NL03BANK0000000003', 0, 0, 0, 0, 0]);
});

test('accounts: labels from the own name, a Knab export file name, else the account', () => {
  const KNAB = 'NL12KNAB0123456789';
  const cases = [
    ['Knab file name', 'Knab Transactieoverzicht betaalrekening J. de Vries ' + KNAB + ' - 2024-01-01 - 2024-03-31.csv', 'J. de Vries'],
    ['any case, no spaces around hyphens', 'KNAB transactieoverzicht SPAARREKENING  Gezin Jansen  ' + KNAB + '-2024-01-01-2024-03-31.CSV',
      'Gezin Jansen'],
    ['another account number', 'Knab Transactieoverzicht betaalrekening J. de Vries NL99KNAB0000000001 - 2024-01-01 - 2024-03-31.csv', KNAB],
    ['no dates', 'Knab Transactieoverzicht betaalrekening J. de Vries ' + KNAB + '.csv', KNAB],
    ['another bank', 'export.csv', KNAB],
  ];
  for (const [name, fileName, label] of cases) {
    const d = doc([row({ account: KNAB, fileName })]);
    assert.equal(B.accounts(d)[0].label, label, name);
  }
  const long = 'x'.repeat(120);
  const clipped = doc([row({ account: KNAB, fileName: 'Knab Transactieoverzicht betaalrekening ' + long + ' ' + KNAB + ' - 2024-01-01 - 2024-03-31.csv' })]);
  assert.equal(B.accounts(clipped)[0].label, 'x'.repeat(100));
  // The own name wins over the file name.
  const named = doc([row({ account: KNAB, fileName: cases[0][1] })], { bankAccounts: [{ account: KNAB, label: 'Knab gezamenlijk' }] });
  assert.equal(B.accounts(named)[0].label, 'Knab gezamenlijk');
});

test('accounts: sorted by label in Dutch collation, then by account', () => {
  const accounts = ['NL05BANK0000000005', 'NL04BANK0000000004', 'NL06BANK0000000006', 'NL07BANK0000000007'];
  const d = doc([], { bankAccounts: [
    { account: accounts[0], label: 'Zorg' }, { account: accounts[1], label: 'école' }, { account: accounts[2], label: 'Energie' },
    { account: accounts[3], label: 'Zorg' },
  ] });
  assert.deepEqual(B.accounts(d).map((a) => a.label + '/' + a.account.slice(-1)), ['école/4', 'Energie/6', 'Zorg/5', 'Zorg/7']);
});

// ---- select -----------------------------------------------------------------------------------

test('select: 250 rows, newest first, and a search narrows the register', () => {
  const rows = [];
  for (let i = 0; i < 250; i += 1) {
    const day = String(1 + (i % 28)).padStart(2, '0');
    rows.push(row({ date: '2024-02-' + day, counterparty: i % 10 === 0 ? 'Sportvereniging De Zwaluw' : 'Winkel ' + i }));
  }
  const d = doc(rows);
  const all = B.select(d, {}, globalThis.Finance).rows;
  assert.equal(all.length, 250);
  for (let i = 1; i < all.length; i += 1) {
    const [a, b] = [all[i - 1], all[i]];
    assert.ok(a.date > b.date || (a.date === b.date && a.id < b.id), 'order at ' + i);
  }
  // The page shows the first 100, then 200: the same rows each time.
  assert.deepEqual(all.slice(0, 100).map((r) => r.id), B.select(d, {}).rows.slice(0, 100).map((r) => r.id));
  assert.equal(all.slice(0, 200).length, 200);
  const found = B.select(d, { search: 'ZWALUW' }).rows;
  assert.equal(found.length, 25);
  assert.ok(found.every((r) => r.counterparty === 'Sportvereniging De Zwaluw'));
  assert.ok(all.every((r) => r.classification && r.classification.category), 'rows carry their classification');
  assert.equal(d.bankTransactions[0].classification, undefined, 'the document itself is not annotated');
});

test('select: filters, each only when set and not "all"', (t) => {
  atToday(t, '2024-03-01');
  const r = {
    salary: row({ date: '2024-01-25', amount: 250000, counterparty: 'Werkgever BV', description: 'Salaris januari 2024',
      reconciliation: { paymentId: 'p-1', eventId: 'recurring:salary:2024-01-25', createdPayment: false } }),
    shop: row({ date: '2024-02-03', amount: -4500, counterparty: 'Albert Heijn 1234', reference: 'AH-REF-77' }),
    other: row({ date: '2024-02-05', amount: -900, counterparty: 'Onbekend', fileName: 'Maart export.csv' }),
    old: row({ date: '2024-01-02', amount: -700, counterparty: 'Onbekend' }),
    future: row({ date: '2024-03-10', amount: -800, counterparty: 'Onbekend' }),
    out: row({ date: '2024-02-06', amount: -30000, contraAccount: SAVE }),
    into: row({ date: '2024-02-06', amount: 30000, account: SAVE, contraAccount: PAY }),
    loose: row({ date: '2024-02-07', amount: -100, account: '', counterparty: 'Kiosk' }),
  };
  const d = doc(Object.values(r), { bankAccountTypes: [{ account: SAVE, type: 'business' }] }, {
    recurring: [{ id: 'salary', name: 'Salaris', notes: '', amount: 250000, kind: 'income', frequency: 'monthly', timing: 'exact', day: 25 }],
    payments: [{ id: 'p-1', eventId: 'recurring:salary:2024-01-25', date: '2024-01-25', amount: 250000, eventType: 'income' }],
  });
  valid(d, 'fixture');
  const names = new Map(Object.entries(r).map(([k, v]) => [v.id, k]));
  const pick = (filters) => B.select(d, filters).rows.map((x) => names.get(x.id)).sort();
  const cases = [
    ['nothing set', {}, Object.keys(r)],
    ['"all" everywhere', { account: 'all', accountType: 'all', category: 'all', expensePot: 'all', direction: 'all', status: 'all' },
      Object.keys(r)],
    ['account, normalised', { account: 'nl02 bank 0000 0000 02' }, ['into']],
    ['rows without account', { account: '__unknown__' }, ['loose']],
    ['account type', { accountType: 'business' }, ['into']],
    ['category', { category: 'Boodschappen' }, ['shop']],
    ['pot', { expensePot: 'income' }, ['salary']],
    ['in', { direction: 'in' }, ['into', 'salary']],
    ['out', { direction: 'out' }, ['future', 'loose', 'old', 'other', 'out', 'shop']],
    ['transfer', { direction: 'transfer' }, ['into', 'out']],
    ['linked', { status: 'linked' }, ['salary']],
    ['recognized', { status: 'recognized' }, ['into', 'out', 'salary', 'shop']],
    ['unrecognized', { status: 'unrecognized' }, ['future', 'loose', 'old', 'other']],
    ['open: no transfers, nothing before the baseline or after today', { status: 'open' }, ['loose', 'other', 'shop']],
    ['dates inclusive', { dateFrom: '2024-02-03', dateTo: '2024-02-06' }, ['into', 'other', 'out', 'shop']],
    ['without transfers', { includeTransfers: false }, ['future', 'loose', 'old', 'other', 'salary', 'shop']],
    ['search a reference', { search: 'ah ref' }, ['shop']],
    ['search a file name', { search: 'maart' }, ['other']],
    ['search an account', { search: '0000000002' }, ['into', 'out']],
    ['search a date', { search: '2024-02-07' }, ['loose']],
    ['search a pot label', { search: 'inkomsten' }, ['salary']],
    ['search with accents', { search: 'Kíosk' }, ['loose']],
    ['blank search', { search: '  ' }, Object.keys(r)],
  ];
  for (const [name, filters, expected] of cases) assert.deepEqual(pick(filters), expected.slice().sort(), name);
});

test('select: totals, categories, pots and the full account list', () => {
  const rows = [
    row({ amount: 250000, counterparty: 'Werkgever BV', description: 'Salaris februari 2024' }),
    row({ amount: -4500, counterparty: 'Jumbo' }),
    row({ amount: -30000, contraAccount: SAVE }),
    row({ amount: -2000, counterparty: 'Club', classification: { category: 'Sport', expensePot: 'custom-1cvrxmk', origin: 'manual',
      confidence: 'high', reason: 'Door jou ingedeeld.' } }),
    row({ amount: 1000, account: SAVE, counterparty: 'Rente' }),
  ];
  const d = doc(rows, {
    bankExpensePots: [{ id: 'custom-1cvrxmk', label: 'Vakantie' }],
    bankRecognitionRules: [{ id: 'r-1', match: { counterparty: 'Nergens' }, category: 'Hobby', expensePot: 'leisure' }],
  });
  valid(d, 'fixture');
  const out = B.select(d, { account: PAY });
  assert.deepEqual(out.totals, { incoming: 250000, outgoing: 6500, net: 243500, transferIncoming: 0, transferOutgoing: 30000,
    transferCount: 1, transfers: 30000, count: 3, linked: 0, open: 3 });
  for (const name of ['Sport', 'Hobby', 'Vakantie', 'Overig', 'Boodschappen']) assert.ok(out.categories.includes(name), name);
  const sorted = out.categories.slice().sort(new Intl.Collator('nl').compare);
  assert.deepEqual(out.categories, sorted);
  assert.equal(new Set(out.categories).size, out.categories.length, 'no doubles');
  assert.deepEqual(out.pots.at(-1), { id: 'custom-1cvrxmk', label: 'Vakantie' });
  assert.deepEqual(out.accounts.map((a) => a.account), [PAY, SAVE], 'accounts over all rows, not only the selected');
});

// ---- manual classification --------------------------------------------------------------------

const CLUB_ROW = { amount: -1500, counterparty: ' Sportvereniging De Zwaluw ', contraAccount: 'nl88 club 0000 0000 88', description: 'Contributie' };

test('manualClassify: one row without a rule; with remember every similar row follows', () => {
  const first = row(CLUB_ROW);
  const second = row(Object.assign({}, CLUB_ROW, { amount: -3000, date: '2024-03-10', counterparty: 'SPORTVERENIGING DE ZWALUW' }));
  const d = doc([first, second]);
  const choice = { category: '  Sport  ', expensePot: 'leisure' };

  const single = B.manualClassify(d, first.id, choice, {}).state;
  assert.deepEqual(byId(single, first.id).classification, { category: 'Sport', expensePot: 'leisure', origin: 'manual',
    confidence: 'high', reason: 'Door jou ingedeeld.' });
  assert.equal(byId(single, second.id).classification, undefined, 'only the one row changes');
  assert.equal(single.settings.bankRecognitionRules, undefined);
  valid(single, 'single');

  const remembered = B.manualClassify(d, first.id, choice, { remember: true }).state;
  const rules = remembered.settings.bankRecognitionRules;
  const id = 'bank-rule-' + BankImport.hash(JSON.stringify(['sportvereniging de zwaluw', CLUB, 'out', null]));
  assert.deepEqual(rules, [{ id, match: { counterparty: 'Sportvereniging De Zwaluw', contraAccount: CLUB, direction: 'out' },
    category: 'Sport', expensePot: 'leisure' }]);
  assert.deepEqual(byId(remembered, second.id).classification, { category: 'Sport', expensePot: 'leisure', origin: 'rule',
    confidence: 'high', reason: 'Herkend met jouw opgeslagen indeling.' });
  valid(remembered, 'remembered');
  assert.equal(d.bankTransactions[0].classification, undefined, 'the caller keeps its document');
});

test('manualClassify: a chosen item ties the rule to the amount; the same choice twice replaces the rule', () => {
  const first = row(CLUB_ROW);
  const other = row(Object.assign({}, CLUB_ROW, { amount: -3000, date: '2024-03-10' }));
  const d = doc([first, other], {}, {
    recurring: [{ id: 'club', name: 'Sportclub', notes: '', amount: 1500, kind: 'expense', frequency: 'monthly', timing: 'exact', day: 10 }],
  });
  const choice = { category: 'Sport', expensePot: 'leisure', sourceId: 'club' };
  const once = B.manualClassify(d, first.id, choice, { remember: true }).state;
  const [rule] = once.settings.bankRecognitionRules;
  assert.deepEqual(rule.match, { counterparty: 'Sportvereniging De Zwaluw', contraAccount: CLUB, direction: 'out', amount: -1500 });
  assert.equal(rule.id, 'bank-rule-' + BankImport.hash(JSON.stringify(['sportvereniging de zwaluw', CLUB, 'out', -1500])));
  assert.equal(rule.sourceId, 'club');
  assert.equal(byId(once, first.id).classification.sourceId, 'club');
  assert.notEqual(byId(once, other.id).classification.origin, 'rule', 'another amount does not follow an item rule');
  valid(once, 'with item');

  const twice = B.manualClassify(once, first.id, Object.assign({}, choice, { category: 'Contributie' }), { remember: true }).state;
  assert.equal(twice.settings.bankRecognitionRules.length, 1);
  assert.equal(twice.settings.bankRecognitionRules[0].id, rule.id);
  assert.equal(twice.settings.bankRecognitionRules[0].category, 'Contributie');
  valid(twice, 'replaced');
});

test('manualClassify: the 501st rule is refused, while replacing one of 500 still works', () => {
  const target = row(CLUB_ROW);
  const rules = [];
  for (let i = 0; i < 500; i += 1) rules.push({ id: 'r-' + i, match: { counterparty: 'Partij ' + i }, category: 'Overig', expensePot: 'other' });
  const full = doc([target], { bankRecognitionRules: rules });
  refuses(full, () => B.manualClassify(full, target.id, { category: 'Sport', expensePot: 'leisure' }, { remember: true }),
    'Er zijn al 500 herkenningsregels opgeslagen.', '501st rule');

  const id = 'bank-rule-' + BankImport.hash(JSON.stringify(['sportvereniging de zwaluw', CLUB, 'out', null]));
  const withOwn = structuredClone(full);
  withOwn.settings.bankRecognitionRules[250] = { id, match: { counterparty: 'Sportvereniging De Zwaluw', contraAccount: CLUB, direction: 'out' },
    category: 'Oud', expensePot: 'other' };
  const next = B.manualClassify(withOwn, target.id, { category: 'Sport', expensePot: 'leisure' }, { remember: true }).state;
  assert.equal(next.settings.bankRecognitionRules.length, 500);
  assert.equal(next.settings.bankRecognitionRules[250].category, 'Sport', 'replaced in place');
  valid(next, 'replaced at 500');
});

test('manualClassify: refusals', () => {
  const plain = row(CLUB_ROW);
  const bare = row({ amount: -500, counterparty: '  ', contraAccount: '' });
  const transfer = row({ amount: -30000, contraAccount: SAVE });
  const d = doc([plain, bare, transfer, row({ account: SAVE, amount: 100 })]);
  const CHOICE = 'Kies een categorie van maximaal 100 tekens en een geldig uitgavenpotje.';
  const SOURCE = 'De gekozen uitgavenpost is ongeldig.';
  const ok = { category: 'Sport', expensePot: 'leisure' };
  const cases = [
    ['no choice', plain.id, null, {}, CHOICE],
    ['blank category', plain.id, { category: '   ', expensePot: 'leisure' }, {}, CHOICE],
    ['category of 101', plain.id, { category: 'x'.repeat(101), expensePot: 'leisure' }, {}, CHOICE],
    ['unknown pot', plain.id, { category: 'Sport', expensePot: 'custom-gone' }, {}, CHOICE],
    ['smoking pot while not in use', plain.id, { category: 'Sport', expensePot: 'smoking' }, {}, CHOICE],
    ['source id with a space', plain.id, Object.assign({ sourceId: 'a b' }, ok), {}, SOURCE],
    ['empty source id', plain.id, Object.assign({ sourceId: '' }, ok), {}, SOURCE],
    ['source id of 101', plain.id, Object.assign({ sourceId: 'a'.repeat(101) }, ok), {}, SOURCE],
    ['source id __proto__', plain.id, Object.assign({ sourceId: '__proto__' }, ok), {}, SOURCE],
    ['source id constructor', plain.id, Object.assign({ sourceId: 'constructor' }, ok), {}, SOURCE],
    ['missing row', 'bank-none', ok, {}, 'Deze bankregel is niet gevonden.'],
    ['transfer to another pot', transfer.id, ok, {},
      'Dit is een overboeking tussen je eigen rekeningen. Kies daarvoor het potje Eigen overboekingen.'],
    ['remember without counterparty or counter account', bare.id, ok, { remember: true },
      'Deze regel heeft geen herkenbare tegenpartij of tegenrekening. Bewaar de categorie zonder herkenningsregel.'],
  ];
  for (const [name, id, choice, options, message] of cases) refuses(d, () => B.manualClassify(d, id, choice, options), message, name);
  // A transfer may be given another category inside its own pot.
  const kept = B.manualClassify(d, transfer.id, { category: 'Sparen', expensePot: 'transfer' }, {}).state;
  assert.equal(B.annotate(kept).bankTransactions[2].classification.category, 'Sparen');
  assert.equal(B.manualClassify(d, bare.id, ok, { remember: 'yes' }).state.settings.bankRecognitionRules, undefined,
    'remember must be true itself');
});

// ---- bulk classification ----------------------------------------------------------------------

test('bulkClassify: a new pot drops the specific item, a category alone keeps it', () => {
  const withItem = (fields) => row(Object.assign({ classification: { category: 'Sport', expensePot: 'leisure', sourceId: 'club',
    origin: 'manual', confidence: 'high', reason: 'Door jou ingedeeld.' } }, fields));
  const a = withItem({ counterparty: 'Club A' });
  const b = withItem({ counterparty: 'Club B' });
  const c = row({ counterparty: 'Jumbo' });
  const d = doc([a, b, c]);

  const moved = B.bulkClassify(d, [a.id, c.id], { expensePot: 'fixed' });
  assert.equal(moved.changed, 2);
  assert.deepEqual(byId(moved.state, a.id).classification, { category: 'Sport', expensePot: 'fixed', origin: 'manual',
    confidence: 'high', reason: 'Door jou voor meerdere bankregels ingedeeld.' });
  assert.deepEqual(byId(moved.state, c.id).classification, { category: 'Boodschappen', expensePot: 'fixed', origin: 'manual',
    confidence: 'high', reason: 'Door jou voor meerdere bankregels ingedeeld.' });
  assert.deepEqual(byId(moved.state, b.id), b, 'rows outside the selection stay');
  valid(moved.state, 'moved');

  const renamed = B.bulkClassify(d, [a.id, b.id], { category: ' Contributie ' });
  assert.deepEqual(byId(renamed.state, a.id).classification, { category: 'Contributie', expensePot: 'leisure', sourceId: 'club',
    origin: 'manual', confidence: 'high', reason: 'Door jou voor meerdere bankregels ingedeeld.' });
  valid(renamed.state, 'renamed');

  // The same pot as before keeps the item; doing the same twice changes nothing the second time.
  const samePot = B.bulkClassify(d, [a.id], { expensePot: 'leisure' });
  assert.equal(byId(samePot.state, a.id).classification.sourceId, 'club');
  assert.equal(B.bulkClassify(renamed.state, [a.id, b.id], { category: 'Contributie' }).changed, 0);
  assert.deepEqual(d.bankTransactions, [a, b, c], 'the caller keeps its rows');
});

test('bulkClassify: refusals, and transfers stay in their pot', () => {
  const plain = row({ counterparty: 'Jumbo' });
  const transfer = row({ amount: -30000, contraAccount: SAVE });
  const d = doc([plain, transfer, row({ account: SAVE, amount: 100 })]);
  const many = Array.from({ length: 10001 }, (_, i) => 'bank-' + i);
  const cases = [
    ['not a list', 'x', { category: 'A' }, 'Selecteer tussen 1 en 10.000 bankregels.'],
    ['empty', [], { category: 'A' }, 'Selecteer tussen 1 en 10.000 bankregels.'],
    ['10,001 ids', many, { category: 'A' }, 'Selecteer tussen 1 en 10.000 bankregels.'],
    ['other key', [plain.id], { category: 'A', origin: 'rule' }, 'Wijzig alleen de categorie en/of het uitgavenpotje.'],
    ['no keys', [plain.id], {}, 'Kies een categorie en/of uitgavenpotje om te wijzigen.'],
    ['no patch', [plain.id], null, 'Kies een categorie en/of uitgavenpotje om te wijzigen.'],
    ['blank category', [plain.id], { category: ' ' }, 'Gebruik een categorie van maximaal 100 tekens.'],
    ['category of 101', [plain.id], { category: 'x'.repeat(101) }, 'Gebruik een categorie van maximaal 100 tekens.'],
    ['category not text', [plain.id], { category: 5 }, 'Gebruik een categorie van maximaal 100 tekens.'],
    ['unknown pot', [plain.id], { expensePot: 'custom-gone' }, 'Kies een geldig uitgavenpotje.'],
    ['invalid id', [plain.id, 'a b'], { category: 'A' }, 'De selectie bevat een ongeldige of dubbele bankregel.'],
    ['reserved id', ['__proto__'], { category: 'A' }, 'De selectie bevat een ongeldige of dubbele bankregel.'],
    ['repeated id', [plain.id, plain.id], { category: 'A' }, 'De selectie bevat een ongeldige of dubbele bankregel.'],
    ['gone id', [plain.id, 'bank-gone'], { category: 'A' }, 'Een geselecteerde bankregel bestaat niet meer. Vernieuw de selectie.'],
    ['transfer to another pot', [plain.id, transfer.id], { expensePot: 'other' },
      'De selectie bevat een overboeking tussen je eigen rekeningen. Die kan alleen in het potje Eigen overboekingen blijven.'],
  ];
  for (const [name, ids, patch, message] of cases) refuses(d, () => B.bulkClassify(d, ids, patch), message, name);

  const renamed = B.bulkClassify(d, [plain.id, transfer.id], { category: 'Sparen' }).state;
  assert.deepEqual([byId(renamed, transfer.id).classification.category, byId(renamed, transfer.id).classification.expensePot],
    ['Sparen', 'transfer']);
  valid(renamed, 'category on a transfer');
});

// ---- account names ----------------------------------------------------------------------------

test('editAccount: renames an entry or appends one; refusals', () => {
  const d = doc([row({})], { bankAccounts: [{ account: PAY, label: 'Oud' }] });
  const renamed = B.editAccount(d, ' nl01 bank 0000 0000 01 ', '  Vaste lasten ').state;
  assert.deepEqual(renamed.settings.bankAccounts, [{ account: PAY, label: 'Vaste lasten' }]);
  assert.equal(B.accounts(renamed)[0].label, 'Vaste lasten');
  valid(renamed, 'renamed');
  const added = B.editAccount(d, 'nl02 bank 0000 0000 02', 'Spaarpot').state;
  assert.deepEqual(added.settings.bankAccounts, [{ account: PAY, label: 'Oud' }, { account: SAVE, label: 'Spaarpot' }]);
  valid(added, 'added');

  const NAME = 'Geef deze rekening een naam van maximaal 100 tekens.';
  const cases = [
    ['empty account', '  ', 'Naam'],
    ['unknown account', '__unknown__', 'Naam'],
    ['account of 101', 'A'.repeat(101), 'Naam'],
    ['account not text', 42, 'Naam'],
    ['blank label', PAY, '   '],
    ['label of 101', PAY, 'x'.repeat(101)],
    ['label not text', PAY, null],
  ];
  for (const [name, account, label] of cases) refuses(d, () => B.editAccount(d, account, label), NAME, name);
});
