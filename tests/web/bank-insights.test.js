'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');

load('engines/finance-engine.js', 'engines/bank-pots-engine.js', 'engines/provider-catalog.js', 'engines/bank-insights-engine.js');
const B = globalThis.BankInsights;

const OWN_A = 'NL01BANK0000000001';
const OWN_B = 'NL02BANK0000000002';
let seq = 0;
const row = (fields) => Object.assign({
  id: 'bank-t' + (seq += 1), date: '2025-01-10', amount: -1000, description: '', counterparty: '', reference: '',
  account: OWN_A, contraAccount: ''
}, fields);
const doc = (fields) => Object.assign({
  version: 1, baselineDate: '2025-01-01', recurring: [], debts: [], invoices: [], payments: [], bankTransactions: [],
  settings: {}
}, fields);
const pick = (c) => [c.category, c.expensePot, c.confidence];

test('transfers: a worded pair of equal amounts, and a third row that breaks it', () => {
  const out = row({ amount: -25000, description: 'Naar spaarrekening', account: OWN_A });
  const into = row({ amount: 25000, description: 'Van betaalrekening', account: OWN_B });
  const state = doc({ bankTransactions: [out, into] });
  for (const r of [out, into]) {
    assert.deepEqual(B.classify(state, r), { category: 'Eigen overboekingen', expensePot: 'transfer', origin: 'automatic',
      confidence: 'high', reason: 'Overboeking tussen je eigen rekeningen.' });
  }
  const third = row({ amount: -25000, description: 'naar spaarrekening', account: OWN_A });
  const broken = doc({ bankTransactions: [out, into, third] });
  for (const r of [out, into, third]) assert.notEqual(B.classify(broken, r).expensePot, 'transfer', r.id);

  // Equal amounts without the wording, or more than a day apart, are no pair.
  const plain = doc({ bankTransactions: [row({ amount: -25000, account: OWN_A }), row({ amount: 25000, account: OWN_B })] });
  for (const r of plain.bankTransactions) assert.notEqual(B.classify(plain, r).expensePot, 'transfer');
  const late = row({ amount: 25000, description: 'van betaalrekening', account: OWN_B, date: '2025-01-12' });
  assert.notEqual(B.classify(doc({ bankTransactions: [out, late] }), late).expensePot, 'transfer');
});

test('transfers: a counter account that is an own account, whatever the text', () => {
  const r = row({ amount: -5000, counterparty: 'Albert Heijn', contraAccount: 'nl02 bank 0000 0000 02' });
  const viaRows = doc({ bankTransactions: [r, row({ account: OWN_B })] });
  assert.equal(B.classify(viaRows, r).expensePot, 'transfer');
  const viaSettings = doc({ bankTransactions: [r], settings: { bankAccounts: [{ account: OWN_B, label: 'Spaar' }] } });
  assert.equal(B.classify(viaSettings, r).expensePot, 'transfer');
  // A manual choice of another pot does not survive; a manual transfer classification does.
  const manual = { category: 'Sparen', expensePot: 'transfer', origin: 'manual', confidence: 'high', reason: 'Door jou ingedeeld.' };
  assert.deepEqual(B.classify(viaSettings, Object.assign({}, r, { classification: manual })), manual);
  const wrong = Object.assign({}, manual, { expensePot: 'groceries' });
  assert.equal(B.classify(viaSettings, Object.assign({}, r, { classification: wrong })).category, 'Eigen overboekingen');
});

test('keyword rules: groceries, fuel and chain names', () => {
  const cases = [
    ['Albert Heijn 1234', '', ['Boodschappen', 'groceries', 'high']],
    ['AH 1234', '', ['Boodschappen', 'groceries', 'high']],
    ['AH', '', ['Boodschappen', 'groceries', 'high']],
    ['AH Online', '', ['Boodschappen', 'groceries', 'high']],
    ['AH 1', '', ['Overig', 'other', 'low']],
    ['TOTAL AMOUNT', '', ['Overig', 'other', 'low']],
    ['Total', '', ['Vervoer', 'fuel', 'high']],
    ['TOTAL Utrecht 12', '', ['Vervoer', 'fuel', 'high']],
    ['', 'BEA betaalpas Total Zwolle', ['Vervoer', 'fuel', 'high']],
    ['', 'BEA total eur', ['Overig', 'other', 'low']],
    ['BP Express', '', ['Vervoer', 'fuel', 'high']],
    ['Shell Station A2', '', ['Vervoer', 'fuel', 'high']],
    // A payee that begins with a chain's name is that chain, whatever follows it.
    ['PLUS Van der Heijden', '', ['Boodschappen', 'groceries', 'high']],
    ['Coop de Vries', '', ['Boodschappen', 'groceries', 'high']],
    ['Boni Lelystad', '', ['Boodschappen', 'groceries', 'high']],
    ['DIRK 1234', '', ['Boodschappen', 'groceries', 'high']],
    ['Plusminus BV', '', ['Overig', 'other', 'low']],
    ['Sparta Rotterdam', '', ['Overig', 'other', 'low']],
    ['Dirk van den Broek', '', ['Boodschappen', 'groceries', 'high']],
    ['PLUS Amersfoort', '', ['Boodschappen', 'groceries', 'high']],
    ['Spar', '', ['Boodschappen', 'groceries', 'high']],
    ['COOP 0456 Zwolle', '', ['Boodschappen', 'groceries', 'high']],
    ['Picnic B.V.', '', ['Boodschappen', 'groceries', 'high']],
    ['Tabakshop Centrum', '', ['Tabak', 'other', 'high']],
    ['Kruidvat 1234', '', ['Persoonlijke verzorging', 'care', 'medium']],
    ['Geldmaat', 'Geldopname', ['Contante opname', 'other', 'high']],
    ['Gamma Utrecht', '', ['Winkelen', 'shopping', 'medium']],
    ['ING', 'Kosten betaalpakket', ['Bankkosten', 'fixed', 'high']],
    ['Eneco Services B.V.', 'termijn', ['Energie', 'fixed', 'medium']],
    ['Thuisbezorgd.nl', '', ['Afhalen & bezorgen', 'takeaway', 'medium']],
    ['Jan Modaal', '', ['Overig', 'other', 'low']]
  ];
  const state = doc();
  for (const [counterparty, description, expected] of cases) {
    assert.deepEqual(pick(B.classify(state, row({ counterparty, description }))), expected, JSON.stringify(counterparty + ' / ' + description));
  }
  const eneco = B.classify(state, row({ counterparty: 'Eneco Services B.V.' }));
  assert.equal(eneco.reason, 'Eneco herkend in je bankboeking.');
  // The smoking pot is used only when the household has it.
  const smoking = doc({ settings: { smokingMonthly: 2000 } });
  assert.equal(B.classify(smoking, row({ description: 'sigaretten' })).expensePot, 'smoking');
});

test('planned items: two insurance debts sharing an alias word need a reference or an equal amount', () => {
  const debts = [
    { id: 'd-car', name: 'OHRA autoverzekering', balance: 60000, installment: 3000, day: 1 },
    { id: 'd-home', name: 'OHRA woonverzekering', balance: 90000, installment: 4500, day: 1, reference: 'POL-778899' }
  ];
  const state = doc({ debts });
  const vague = B.classify(state, row({ amount: -1234, counterparty: 'OHRA', description: 'premie' }));
  assert.equal(vague.sourceId, undefined);
  assert.equal(vague.reason, 'OHRA herkend in je bankboeking.');
  const byAmount = B.classify(state, row({ amount: -3000, counterparty: 'OHRA', description: 'premie' }));
  assert.deepEqual([byAmount.sourceId, byAmount.category, byAmount.expensePot, byAmount.confidence, byAmount.reason],
    ['d-car', 'Aflossingen', 'debt', 'high', 'Naam en omschrijving passen bij OHRA autoverzekering.']);
  const byReference = B.classify(state, row({ amount: -1234, counterparty: 'OHRA', reference: 'POL-778899' }));
  assert.deepEqual([byReference.sourceId, byReference.confidence, byReference.reason],
    ['d-home', 'high', 'Referentie hoort bij OHRA woonverzekering.']);
});

test('planned items: a unique brand and the source category', () => {
  const recurring = [
    { id: 'r-gym', kind: 'expense', name: 'Basic-Fit abonnement', category: 'Sport', amount: 2999, frequency: 'monthly', day: 1 },
    { id: 'r-dentist', kind: 'expense', name: 'Tandartspraktijk Smit', category: 'Overig', amount: 4000, frequency: 'monthly', day: 1 },
    { id: 'r-wage', kind: 'income', name: 'Salaris Bakker Logistiek', category: 'Salaris', amount: 250000, frequency: 'monthly', day: 25 }
  ];
  const state = doc({ recurring });
  const gym = B.classify(state, row({ amount: -3499, counterparty: 'BASIC-FIT NEDERLAND B.V.' }));
  assert.deepEqual([gym.sourceId, gym.category, gym.expensePot, gym.confidence], ['r-gym', 'Sport', 'fixed', 'high']);
  const dentist = B.classify(state, row({ amount: -4000, counterparty: 'Tandartspraktijk Smit' }));
  assert.deepEqual([dentist.sourceId, dentist.category, dentist.expensePot], ['r-dentist', 'Zorg', 'health']);
  const wage = B.classify(state, row({ amount: 250000, counterparty: 'Bakker Logistiek BV', description: 'periode 1' }));
  assert.deepEqual([wage.sourceId, wage.category, wage.expensePot, wage.confidence], ['r-wage', 'Salaris', 'income', 'high']);
  // Money paid never goes to an income source.
  assert.notEqual(B.classify(state, row({ amount: -250000, counterparty: 'Bakker Logistiek BV' })).sourceId, 'r-wage');
});

test('income rules, including a salary payer inferred from a period-only description', () => {
  const employer = 'NL55EMPL0000000055';
  const first = row({ amount: 300000, counterparty: 'Bakkerij de Korenaar', contraAccount: employer, description: 'Salaris januari 2025' });
  const later = row({ amount: 300000, counterparty: 'Bakkerij de Korenaar', contraAccount: employer, description: 'februari 2025', date: '2025-02-25' });
  const state = doc({ bankTransactions: [first, later] });
  assert.deepEqual(pick(B.classify(state, first)), ['Salaris', 'income', 'medium']);
  const inferred = B.classify(state, later);
  assert.deepEqual([inferred.category, inferred.confidence, inferred.reason],
    ['Salaris', 'medium', 'Dezelfde betaler gebruikte bij een andere boeking een loonomschrijving.']);
  const otherAccount = Object.assign({}, later, { contraAccount: 'NL66OTHR0000000066' });
  assert.equal(B.classify(state, otherAccount).category, 'Overige inkomsten');
  const noAccount = Object.assign({}, later, { contraAccount: '', description: '02-2025' });
  assert.equal(B.classify(state, noAccount).category, 'Salaris');
  const notPeriod = Object.assign({}, later, { description: 'februari 2025 bonus' });
  assert.equal(B.classify(state, notPeriod).category, 'Overige inkomsten');
  // Two accounts for one payer leave the period-only row undecided.
  const twoAccounts = doc({ bankTransactions: [first, Object.assign({}, first, { id: 'x2', contraAccount: 'NL77SECO0000000077' }), later] });
  assert.equal(B.classify(twoAccounts, later).category, 'Overige inkomsten');

  const cases = [
    ['UWV', 'Terugbetaling te veel ontvangen', 'Uitkering', 'high'],
    ['Gemeente Utrecht', 'WW uitkering week 3', 'Uitkering', 'high'],
    ['Gemeente Utrecht', 'restitutie WW uitkering', 'Overige inkomsten', 'low'],
    ['Belastingdienst', 'KOT 2025 maart', 'Toeslagen', 'high'],
    ['Belastingdienst', 'Zorgtoeslag maart', 'Toeslagen', 'high'],
    ['SVB', 'Kinderbijslag 1e kwartaal', 'Uitkering', 'high'],
    ['Jansen', 'salaris', 'Salaris', 'medium'],
    ['Jansen', 'Refund salaris', 'Overige inkomsten', 'low'],
    ['Marktplaats', 'fiets', 'Overige inkomsten', 'low']
  ];
  for (const [counterparty, description, category, confidence] of cases) {
    const c = B.classify(doc(), row({ amount: 5000, counterparty, description }));
    assert.deepEqual([c.category, c.expensePot, c.confidence], [category, 'income', confidence], counterparty + ' / ' + description);
  }
});

test('saved rules: newest first, and a rule without a description still applies', () => {
  const rules = [
    { id: 'bank-rule-1', match: { counterparty: 'Sportvereniging De Zwaluw', direction: 'out' }, category: 'Sport', expensePot: 'leisure' },
    { id: 'bank-rule-2', match: { counterparty: ' sportvereniging  de zwaluw ', direction: 'out' }, category: 'Contributie', expensePot: 'fixed' },
    { id: 'bank-rule-3', match: { contraAccount: 'NL88CLUB0000000088', direction: 'out', amount: -1500 }, category: 'Club', expensePot: 'leisure', sourceId: 'r-club' },
    { id: 'bank-rule-4', match: { counterparty: 'Jansen', description: 'oppas' }, category: 'Oppas', expensePot: 'other' },
    { id: 'bank-rule-5', match: { counterparty: 'Verdwenen' }, category: 'Weg', expensePot: 'custom-gone' }
  ];
  const state = doc({ settings: { bankRecognitionRules: rules } });
  const club = B.classify(state, row({ counterparty: 'SPORTVERENIGING DE ZWALUW', description: 'contributie 2025' }));
  assert.deepEqual(club, { category: 'Contributie', expensePot: 'fixed', origin: 'rule', confidence: 'high',
    reason: 'Herkend met jouw opgeslagen indeling.' });
  assert.notEqual(B.classify(state, row({ amount: 1000, counterparty: 'Sportvereniging De Zwaluw' })).origin, 'rule');
  const byAccount = B.classify(state, row({ amount: -1500, contraAccount: 'nl88 club 0000 0000 88' }));
  assert.deepEqual([byAccount.category, byAccount.sourceId], ['Club', 'r-club']);
  assert.notEqual(B.classify(state, row({ amount: -1600, contraAccount: 'NL88CLUB0000000088' })).origin, 'rule');
  assert.equal(B.classify(state, row({ counterparty: 'Jansen', description: 'Oppas zaterdag' })).category, 'Oppas');
  assert.notEqual(B.classify(state, row({ counterparty: 'Jansen', description: 'schilderwerk' })).origin, 'rule');
  // A rule whose pot no longer exists is passed over.
  assert.notEqual(B.classify(state, row({ counterparty: 'Verdwenen' })).origin, 'rule');
});

test('manual classifications and links to payments', () => {
  const manual = { category: 'Vakantie', expensePot: 'custom-1cvrxmk', origin: 'manual', confidence: 'high', reason: 'Door jou ingedeeld.' };
  const withPot = doc({ settings: { bankExpensePots: [{ id: 'custom-1cvrxmk', label: 'Vakantie' }] } });
  const r = row({ counterparty: 'Albert Heijn', classification: manual });
  assert.deepEqual(B.classify(withPot, r), manual);
  assert.equal(B.classify(doc(), r).category, 'Boodschappen', 'a manual choice of a removed pot is recomputed');

  const recurring = [{ id: 'r-rent', kind: 'expense', name: 'Huur woning', category: 'Wonen', amount: 95000, frequency: 'monthly', day: 1 }];
  const payments = [
    { id: 'p-rent', eventId: 'recurring:r-rent:2025-01-01', date: '2025-01-10', amount: 95000, sourceId: 'r-rent', eventType: 'expense' },
    { id: 'p-food', eventId: 'living:groceries:2025-01-06', date: '2025-01-10', amount: 8000, eventType: 'living' },
    { id: 'p-misc', eventId: 'invoice:gone', date: '2025-01-10', amount: 700, eventName: 'Oude rekening', eventCategory: 'Zakelijk', eventType: 'invoice' }
  ];
  const state = doc({ recurring, payments });
  const rent = B.classify(state, row({ amount: -95000, counterparty: 'Stichting X', reconciliation: { eventId: 'recurring:r-rent:2025-01-01', paymentId: 'p-rent' } }));
  assert.deepEqual([rent.category, rent.expensePot, rent.reason, rent.sourceId], ['Wonen', 'fixed', 'Hoort bij de gekoppelde betaling: Huur woning.', 'r-rent']);
  const food = B.classify(state, row({ amount: -8000, reconciliation: { eventId: 'living:groceries:2025-01-06', paymentId: 'p-food' } }));
  assert.deepEqual([food.category, food.expensePot, food.reason, food.sourceId], ['Boodschappen', 'groceries', 'Hoort bij de gekoppelde leefgeldbetaling.', 'groceries']);
  const misc = B.classify(state, row({ amount: -700, reconciliation: { eventId: 'invoice:gone', paymentId: 'p-misc' } }));
  assert.deepEqual([misc.category, misc.expensePot, misc.reason], ['Zakelijk', 'business', 'Hoort bij de eerder gekoppelde betaling: Oude rekening.']);
  // A link whose amount, date or direction differs is not followed.
  for (const changed of [{ amount: -90000 }, { date: '2025-01-11' }, { amount: 95000 }]) {
    const c = B.classify(state, row(Object.assign({ amount: -95000, reconciliation: { eventId: 'recurring:r-rent:2025-01-01', paymentId: 'p-rent' } }, changed)));
    assert.notEqual(c.reason, 'Hoort bij de gekoppelde betaling: Huur woning.', JSON.stringify(changed));
  }
});

test('annotate classifies every row in a copy and leaves the document alone', () => {
  const state = doc({ bankTransactions: [row({ counterparty: 'Jumbo 123' }), row({ amount: 2000, counterparty: 'Tikkie', description: 'etentje' })] });
  const before = JSON.stringify(state);
  const out = B.annotate(state);
  assert.equal(JSON.stringify(state), before);
  assert.notEqual(out, state);
  assert.deepEqual(out.bankTransactions.map((r) => r.classification.category), ['Boodschappen', 'Overige inkomsten']);
  B.classify(state, state.bankTransactions[0]);
  assert.equal(JSON.stringify(state), before);
});

test('a stored pot list that fails validation is refused and the document is unchanged', () => {
  const state = doc({ settings: { bankExpensePots: [{ id: 'nope', label: 'x' }] }, bankTransactions: [row({})] });
  const before = JSON.stringify(state);
  assert.throws(() => B.annotate(state), { message: 'Een eigen uitgavenpotje is ongeldig.' });
  assert.throws(() => B.classify(state, state.bankTransactions[0]), { message: 'Een eigen uitgavenpotje is ongeldig.' });
  assert.equal(JSON.stringify(state), before);
});

test('normalizeAccount, pots and categories', () => {
  assert.equal(B.normalizeAccount(' nl91 abna 0417 1643 00 '), 'NL91ABNA0417164300');
  assert.equal(B.normalizeAccount(null), '');
  const pots = B.pots();
  assert.equal(pots.length, 20);
  assert.deepEqual([pots[0].id, pots[3].id, pots[19].id], ['groceries', 'smoking', 'other']);
  const categories = B.categories();
  assert.equal(categories.length, 29);
  assert.deepEqual([categories[0], categories[28]], ['Boodschappen', 'Overig']);
  categories.push('x');
  assert.equal(B.categories().length, 29);
});
