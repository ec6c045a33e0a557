'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
const { validDocument, minimalDocument, bankRow } = require('./fixtures/store-document.js');

load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js');
const { Store, Finance } = globalThis;

function refuses(input, message, name) {
  const before = typeof input === 'string' ? input : structuredClone(input);
  assert.throws(() => Store.validate(input), (error) => {
    assert.equal(error.message, message, name);
    return true;
  }, name);
  assert.deepEqual(input, before, name + ': the input was changed');
}
const mutated = (change) => { const doc = validDocument(); change(doc); return doc; };
const same = (a, b, name) => assert.equal(JSON.stringify(a), JSON.stringify(b), name);

test('the fixture documents come back unchanged, field order included', () => {
  for (const [name, build] of [['full', validDocument], ['minimal', minimalDocument]]) {
    const input = build();
    const result = Store.validate(input);
    same(result, build(), name);
    assert.deepEqual(input, build(), name + ': input changed');
  }
});

test('the result shares no record or array with the input', () => {
  const input = validDocument();
  const seen = new Set();
  (function walk(v) { if (v && typeof v === 'object') { seen.add(v); Object.values(v).forEach(walk); } })(input);
  (function walk(v, path) {
    if (v && typeof v === 'object') {
      assert.ok(!seen.has(v), 'shared with the input at ' + path);
      for (const [k, child] of Object.entries(v)) walk(child, path + '.' + k);
    }
  })(Store.validate(input), 'document');
});

test('validation is idempotent over the fixtures, as object and as text', () => {
  const withDefaults = validDocument();
  delete withDefaults.recurring[0].timing;
  delete withDefaults.debts[0].notes;
  withDefaults.settings.bankAccounts[0].account = ' nl91 abna 0417 164300 ';
  withDefaults.settings.bankPlanExcludedIds = ['bank-plan-a', 'bank-plan-a'];
  withDefaults.settings.incomeCategories = ['  Salaris '];
  withDefaults.payments[2] = { id: 'p-3', eventId: 'income:gift', date: '2024-02-01', amount: 5000 };
  for (const [name, doc] of [['full', validDocument()], ['minimal', minimalDocument()], ['defaults', withDefaults],
    ['seed', Finance.seed()]]) {
    const once = Store.validate(doc);
    same(Store.validate(once), once, name);
    same(Store.validate(JSON.stringify(once)), once, name + ' as text');
  }
});

test('text input: size before parsing, JSON, object, version as written', () => {
  const text = JSON.stringify(minimalDocument());
  const padded = text + ' '.repeat(10000000 - text.length);
  assert.equal(padded.length, 10000000);
  assert.equal(Store.validate(padded).baselineDate, '2024-01-15');
  refuses(padded + ' ', 'Dit back-upbestand is te groot.', 'one character too many');
  refuses('{"version":1,', 'Dit is geen geldig JSON-back-upbestand.', 'broken JSON');
  for (const [name, input] of [['array', '[1]'], ['number', '1'], ['null', 'null'], ['array object', []], ['null object', null]]) {
    refuses(input, 'Dit bestand bevat geen dashboardgegevens.', name);
  }
  const version = 'Deze versie van het back-upbestand wordt niet ondersteund.';
  for (const written of ['1.0', '1e0', '10e-1', '"1"', '2', 'true']) {
    refuses(text.replace('"version":1', '"version":' + written), version, 'version ' + written);
  }
  refuses(text.replace('"version":1,', ''), version, 'version missing');
  refuses(text.replace('"version":1', '"version":1,"version":1.0'), version, 'the last of two versions counts');
  const nested = text.replace('"householdName"', '"version":1.0,"x":{"version":"2"},"householdName"');
  assert.equal(Store.validate(' \n' + nested.replace('"version":1', '"version" : 1')).version, 1, 'only the top level is read');
  refuses(Object.assign(minimalDocument(), { version: '1' }), version, 'version as text in an object');
});

test('the starting document is the seed after one validation', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2024, 2, 5, 9, 0, 0) });
  same(Store.validate(Finance.seed()), {
    version: 1, product: 'tessaryn', baselineDate: '2024-03-05',
    settings: { householdName: 'Mijn huishouden', setupComplete: false, onboardingComplete: false, groceriesWeekday: 1,
      sourceRoles: {}, livingBudget: null, buffer: null, extraLimit: null, openingBalance: null, smokingMonthly: 0,
      extraDebtPriority: 'fullPayoffFirst', planStart: '2024-03' },
    recurring: [], extraIncomes: [], debts: [], invoices: [], pausedInvoices: [], payments: [], bankTransactions: [],
  });
});

test('defaults are filled in and unknown fields dropped; closed records refuse them', () => {
  const doc = minimalDocument();
  doc.product = 'iets anders';
  doc.extra = 1;
  doc.settings = { planStart: '2024-01', payoffProjection: { a: 1 }, liquidityExtraLimits: {}, extraPaymentSlots: {}, theme: 'x',
    householdName: null, setupComplete: 'true' };
  delete doc.extraIncomes;
  doc.recurring = [{ id: 'a', name: 'A', amount: 1, kind: 'expense', frequency: 'monthly', day: 1, enabled: true, colour: 'red' }];
  doc.debts = [{ id: 'd', name: 'D', balance: 0, installment: 0, day: 3, baselineDate: '2024-01-01' }];
  doc.payments = [{ id: 'p', eventId: 'recurring:a:2024-02-01', date: '2024-02-01', amount: 1, foo: 'bar' }];
  const result = Store.validate(doc);
  same(result, {
    version: 1, product: 'tessaryn', baselineDate: '2024-01-15',
    settings: { householdName: 'Mijn huishouden', setupComplete: false, sourceRoles: {}, livingBudget: null, buffer: null,
      extraLimit: null, openingBalance: null, planStart: '2024-01' },
    recurring: [{ id: 'a', name: 'A', notes: '', amount: 1, kind: 'expense', frequency: 'monthly', timing: 'exact', day: 1 }],
    extraIncomes: [],
    debts: [{ id: 'd', name: 'D', notes: '', balance: 0, installment: 0, day: 3, timing: 'exact' }],
    invoices: [],
    payments: [{ id: 'p', eventId: 'recurring:a:2024-02-01', date: '2024-02-01', amount: 1 }],
  });
  const present = Store.validate(Object.assign(minimalDocument(), { pausedInvoices: [], amountOverrides: [], dateOverrides: [], bankTransactions: [] }));
  for (const key of ['pausedInvoices', 'amountOverrides', 'dateOverrides', 'bankTransactions']) assert.deepEqual(present[key], [], key);

  refuses(mutated((d) => { d.payments[0].fundingPlan.parts[0].extra = 1; }),
    'Een onderdeel van het geplande betaalpotje bevat onbekende velden.', 'funding part');
  refuses(mutated((d) => { d.bankTransactions[0].classification.note = ''; }), 'De categorie bij een bankregel bevat onbekende velden.', 'classification');
});

test('29 February is a date of 2024 and not of 2025', () => {
  const doc = (date) => { const d = minimalDocument(); d.invoices = [{ id: 'i', name: 'I', amount: 1, dueDate: date }]; return d; };
  assert.equal(Store.validate(doc('2024-02-29')).invoices[0].dueDate, '2024-02-29');
  refuses(doc('2025-02-29'), 'De vervaldatum is geen geldige datum.', '2025');
  refuses(Object.assign(minimalDocument(), { baselineDate: '2025-02-29' }), 'Peildatum is geen geldige datum.', 'baseline');
});

const LIST_CASES = [
  ['recurring missing', (d) => { delete d.recurring; }, 'De lijst vaste posten ontbreekt of is te groot.'],
  ['recurring too long', (d) => { d.recurring = new Array(10001).fill(d.recurring[0]); }, 'De lijst vaste posten ontbreekt of is te groot.'],
  ['extra incomes not a list', (d) => { d.extraIncomes = {}; }, 'De lijst extra inkomsten ontbreekt of is te groot.'],
  ['debts missing', (d) => { delete d.debts; }, 'De lijst schulden ontbreekt of is te groot.'],
  ['invoices missing', (d) => { d.invoices = null; }, 'De lijst rekeningen ontbreekt of is te groot.'],
  ['payments missing', (d) => { delete d.payments; }, 'De lijst betalingen ontbreekt of is te groot.'],
  ['bank rows not a list', (d) => { d.bankTransactions = 'x'; }, 'De lijst bankregels ontbreekt of is te groot.'],
  ['double recurring id', (d) => { d.recurring[1].id = 'salary'; }, 'De lijst vaste posten bevat een dubbele identificatie.'],
  ['double payment id', (d) => { d.payments[1].id = 'p-1'; }, 'De lijst betalingen bevat een dubbele identificatie.'],
  ['double bank id', (d) => { d.bankTransactions[1].id = 'b-1'; }, 'De lijst bankregels bevat een dubbele identificatie.'],
  ['item not an object', (d) => { d.debts[0] = 'x'; }, 'De schuld is ongeldig.'],
  ['receipt not an object', (d) => { d.extraIncomes[0] = []; }, 'De eenmalige ontvangst is ongeldig.'],
  ['settings missing', (d) => { d.settings = []; }, 'De budgetinstellingen ontbreken.'],
  ['baseline missing', (d) => { delete d.baselineDate; }, 'Peildatum is geen geldige datum.'],
];

const ITEM_CASES = [
  ['id with a space', (d) => { d.recurring[0].id = 'a b'; }, 'Identificatie is ongeldig.'],
  ['id a reserved word', (d) => { d.invoices[0].id = '__proto__'; }, 'Identificatie is ongeldig.'],
  ['id blank', (d) => { d.invoices[0].id = ' '; }, 'Identificatie ontbreekt of is ongeldig.'],
  ['id of 101', (d) => { d.invoices[0].id = 'a'.repeat(101); }, 'Identificatie ontbreekt of is ongeldig.'],
  ['name blank', (d) => { d.recurring[0].name = '   '; }, 'Naam ontbreekt of is ongeldig.'],
  ['name of 301', (d) => { d.recurring[0].name = 'x'.repeat(301); }, 'Naam ontbreekt of is ongeldig.'],
  ['notes a number', (d) => { d.debts[0].notes = 3; }, 'Notitie ontbreekt of is ongeldig.'],
  ['priority', (d) => { d.recurring[1].priority = 'top'; }, 'Een betalingsprioriteit is ongeldig.'],
  ['category too long', (d) => { d.recurring[1].category = 'x'.repeat(301); }, 'Categorie ontbreekt of is ongeldig.'],
  ['start date', (d) => { d.recurring[2].startDate = '2024-13-01'; }, 'Begindatum is geen geldige datum.'],
  ['end before start', (d) => { d.recurring[2].endDate = '2024-01-09'; }, 'De einddatum ligt vóór de begindatum.'],
  ['amount 0', (d) => { d.recurring[0].amount = 0; }, 'Het terugkerende bedrag moet een geldig bedrag in hele centen zijn.'],
  ['amount with cents fraction', (d) => { d.recurring[0].amount = 10.5; }, 'Het terugkerende bedrag moet een geldig bedrag in hele centen zijn.'],
  ['amount as text', (d) => { d.recurring[0].amount = '100'; }, 'Het terugkerende bedrag moet een geldig bedrag in hele centen zijn.'],
  ['amount above the cap', (d) => { d.recurring[0].amount = 1000000001; }, 'Het terugkerende bedrag moet een geldig bedrag in hele centen zijn.'],
  ['kind', (d) => { d.recurring[0].kind = 'saving'; }, 'Kies inkomsten of uitgaven.'],
  ['frequency', (d) => { d.recurring[0].frequency = 'daily'; }, 'De herhaling is ongeldig.'],
  ['timing', (d) => { d.recurring[0].timing = 'late'; }, 'Een betaalmoment is ongeldig.'],
  ['day 32', (d) => { d.recurring[0].day = 32; }, 'De betaaldag moet tussen 1 en 31 liggen.'],
  ['weekday 7', (d) => { d.recurring[3].weekday = 7; }, 'De weekdag is ongeldig.'],
  ['range end before day', (d) => { d.recurring[1].day = 6; }, 'De betaalperiode is ongeldig.'],
  ['range on a week cadence', (d) => { d.recurring[3].timing = 'range'; d.recurring[3].rangeEnd = 5; }, 'De betaalperiode is ongeldig.'],
  ['range end missing', (d) => { delete d.recurring[1].rangeEnd; }, 'De laatste betaaldag moet tussen 1 en 31 liggen.'],
  ['biweekly without start', (d) => { Object.assign(d.recurring[3], { frequency: 'biweekly' }); }, 'Kies een eerste datum om deze herhaling te plannen.'],
  ['quarterly without start', (d) => { delete d.recurring[2].startDate; }, 'Kies een eerste datum om deze herhaling te plannen.'],
  ['estimated as text', (d) => { d.recurring[3].estimated = 'yes'; }, 'De markering voor een geschat bedrag is ongeldig.'],
  ['bank average without count', (d) => { delete d.recurring[3].bankObservationCount; }, 'Het aantal bankboekingen voor het gemiddelde is ongeldig.'],
  ['bank count without average', (d) => { delete d.recurring[3].bankAverageCents; }, 'Het gemiddelde bankbedrag moet een geldig bedrag in hele centen zijn.'],
  ['bank count of 1', (d) => { d.recurring[3].bankObservationCount = 1; }, 'Het aantal bankboekingen voor het gemiddelde is ongeldig.'],
  ['receipt amount', (d) => { d.extraIncomes[0].amount = -1; }, 'Het ontvangen bedrag moet een geldig bedrag in hele centen zijn.'],
  ['receipt date', (d) => { d.extraIncomes[0].date = '2024-2-1'; }, 'De ontvangstdatum is geen geldige datum.'],
  ['debt balance', (d) => { d.debts[0].balance = null; }, 'De schuld moet een geldig bedrag in hele centen zijn.'],
  ['debt installment', (d) => { d.debts[0].installment = -5; }, 'Het termijnbedrag moet een geldig bedrag in hele centen zijn.'],
  ['debt day', (d) => { d.debts[0].day = 0; }, 'De betaaldag moet tussen 1 en 31 liggen.'],
  ['debt paused as number', (d) => { d.debts[0].paused = 1; }, 'De pauzestatus van een schuld is ongeldig.'],
  ['bill amount', (d) => { d.invoices[0].amount = 0; }, 'Het rekeningbedrag moet een geldig bedrag in hele centen zijn.'],
  ['bill due date', (d) => { d.invoices[0].dueDate = ''; }, 'De vervaldatum is geen geldige datum.'],
];

const OVERRIDE_CASES = [
  ['waiting bills not a list', (d) => { d.pausedInvoices = {}; }, 'De lijst met wachtende facturen is ongeldig.'],
  ['waiting bill blank', (d) => { d.pausedInvoices = ['']; }, 'De wachtende factuur ontbreekt of is ongeldig.'],
  ['waiting income', (d) => { d.pausedInvoices = ['recurring:salary:2024-02-25']; }, 'Een wachtende factuur is ongeldig of dubbel opgenomen.'],
  ['waiting unknown bill', (d) => { d.pausedInvoices = ['invoice:nope']; }, 'Een wachtende factuur is ongeldig of dubbel opgenomen.'],
  ['waiting bad date', (d) => { d.pausedInvoices = ['recurring:rent:2024-02-30']; }, 'Een wachtende factuur is ongeldig of dubbel opgenomen.'],
  ['waiting twice', (d) => { d.pausedInvoices.push(d.pausedInvoices[0]); }, 'Een wachtende factuur is ongeldig of dubbel opgenomen.'],
  ['amount overrides not a list', (d) => { d.amountOverrides = 1; }, 'De aangepaste rekeningbedragen zijn ongeldig.'],
  ['amount override not an object', (d) => { d.amountOverrides = [1]; }, 'Een aangepast rekeningbedrag is ongeldig.'],
  ['amount override on a debt term', (d) => { d.amountOverrides[0].eventId = 'debt:loan:2024-02'; }, 'Een aangepast bedrag hoort niet bij een geldige rekening.'],
  ['amount override twice', (d) => { d.amountOverrides.push({ eventId: 'recurring:rent:2024-02-01', amount: 1 }); }, 'Een rekeningbedrag is dubbel aangepast.'],
  ['amount override of 0', (d) => { d.amountOverrides[0].amount = 0; }, 'Het aangepaste rekeningbedrag moet een geldig bedrag in hele centen zijn.'],
  ['living custom pot of 91', (d) => { d.amountOverrides[0].eventId = 'living:custom-' + 'a'.repeat(91) + ':2024-02'; }, 'Een aangepast bedrag hoort niet bij een geldige rekening.'],
  ['date overrides not a list', (d) => { d.dateOverrides = 'x'; }, 'De aangepaste betaaldatums zijn ongeldig.'],
  ['date override not an object', (d) => { d.dateOverrides = [null]; }, 'Een aangepaste betaaldatum is ongeldig.'],
  ['date override event', (d) => { d.dateOverrides[1].eventId = 'debt:loan:2024-13'; }, 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.'],
  ['plan sequence with leading zero', (d) => { d.dateOverrides[1].eventId = 'manual:plan:loan:2024-02:01'; }, 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.'],
  ['date override twice', (d) => { d.dateOverrides[1].eventId = 'invoice:dentist'; }, 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.'],
  ['date before baseline', (d) => { d.dateOverrides[1].date = '2024-01-14'; }, 'De geplande betaaldatum ligt vóór de peildatum.'],
  ['part of an income', (d) => { d.dateOverrides[0].eventId = 'recurring:salary:2024-02-25'; }, 'Een gepland deelbedrag hoort bij een uitgave.'],
  ['part of a debt term', (d) => { d.dateOverrides[1].partAmount = 100; }, 'Een gepland deelbedrag hoort bij een uitgave.'],
  ['part amount 0', (d) => { d.dateOverrides[0].partAmount = 0; }, 'Het geplande deelbedrag moet een geldig bedrag in hele centen zijn.'],
  ['part note too long', (d) => { d.dateOverrides[0].note = 'x'.repeat(3001); }, 'Notitie bij het geplande deelbedrag ontbreekt of is ongeldig.'],
  ['remainder before baseline', (d) => { d.dateOverrides[0].remainderDate = '2023-12-31'; }, 'De geplande betaaldatum ligt vóór de peildatum.'],
  ['note without part', (d) => { d.dateOverrides[1].note = 'x'; }, 'Ongeldige velden bij een gepland deelbedrag.'],
];

const PAYMENT_CASES = [
  ['not an object', (d) => { d.payments[0] = 'p'; }, 'Een betaling is ongeldig.'],
  ['id with a colon of 251', (d) => { d.payments[3].id = 'p:' + 'a'.repeat(249); }, 'Betalingsidentificatie ontbreekt of is ongeldig.'],
  ['id with a dot', (d) => { d.payments[0].id = 'p.1'; }, 'Betalingsidentificatie is ongeldig.'],
  ['event id missing', (d) => { delete d.payments[0].eventId; }, 'Betalingsverwijzing ontbreekt of is ongeldig.'],
  ['date', (d) => { d.payments[0].date = '2024-02-30'; }, 'Betaaldatum is geen geldige datum.'],
  ['amount', (d) => { d.payments[0].amount = 0; }, 'Het betaalde bedrag moet een geldig bedrag in hele centen zijn.'],
  ['double full payment', (d) => { d.payments.push({ id: 'p-8', eventId: 'recurring:rent:2024-02-01', date: '2024-02-01', amount: 1 }); }, 'Een betaling is dubbel opgenomen.'],
  ['partial false', (d) => { d.payments[0].partial = false; }, 'De deelbetaling is ongeldig.'],
  ['source id', (d) => { d.payments[0].sourceId = 'a/b'; }, 'Postverwijzing is ongeldig.'],
  ['event name blank', (d) => { d.payments[0].eventName = ''; }, 'De oorspronkelijke naam ontbreekt of is ongeldig.'],
  ['event planned amount', (d) => { d.payments[3].eventPlannedAmount = 0; }, 'Het oorspronkelijke bedrag moet een geldig bedrag in hele centen zijn.'],
  ['event type', (d) => { d.payments[0].eventType = 'gift'; }, 'De oorspronkelijke betalingssoort is ongeldig.'],
  ['receipt unknown', (d) => { d.payments[2].eventId = 'income:nope'; }, 'De eenmalige ontvangst hoort niet bij een geldige inkomstenpost.'],
  ['receipt other source', (d) => { d.payments[2].sourceId = 'salary'; }, 'De eenmalige ontvangst hoort niet bij een geldige inkomstenpost.'],
  ['receipt other type', (d) => { d.payments[2].eventType = 'expense'; }, 'De eenmalige ontvangst hoort niet bij een geldige inkomstenpost.'],
  ['receipt with debt', (d) => { d.payments[2].debtId = 'loan'; }, 'De eenmalige ontvangst hoort niet bij een geldige inkomstenpost.'],
  ['funding plan not an object', (d) => { d.payments[0].fundingPlan = []; }, 'Het geplande betaalpotje bij de registratie is ongeldig.'],
  ['funding plan unknown key', (d) => { d.payments[0].fundingPlan.total = 1; }, 'Het geplande betaalpotje bij de registratie bevat onbekende velden.'],
  ['funding plan unfunded', (d) => { d.payments[0].fundingPlan.unfunded = 5; }, 'Het geplande betaalpotje moet de volledige betaling verdelen.'],
  ['funding plan empty', (d) => { d.payments[0].fundingPlan.parts = []; }, 'Het geplande betaalpotje moet de volledige betaling verdelen.'],
  ['funding part not an object', (d) => { d.payments[0].fundingPlan.parts = [1]; }, 'Een onderdeel van het geplande betaalpotje is ongeldig.'],
  ['funding part name', (d) => { d.payments[0].fundingPlan.parts[0].name = 'x'.repeat(201); }, 'De naam van het betaalpotje ontbreekt of is ongeldig.'],
  ['funding part source', (d) => { d.payments[0].fundingPlan.parts[0].sourceId = 'constructor'; }, 'De inkomstenbron van het betaalpotje is ongeldig.'],
  ['funding income after payment', (d) => { d.payments[0].fundingPlan.parts[0].incomeDate = '2024-02-02'; }, 'Een betaalpotje kan geen inkomsten van na de betaling of vóór de peildatum gebruiken.'],
  ['funding income before baseline', (d) => { d.payments[0].fundingPlan.parts[0].incomeDate = '2024-01-14'; }, 'Een betaalpotje kan geen inkomsten van na de betaling of vóór de peildatum gebruiken.'],
  ['funding kind', (d) => { d.payments[0].fundingPlan.parts[0].kind = 'loan'; }, 'De soort van het geplande betaalpotje is ongeldig.'],
  ['funding sum', (d) => { d.payments[0].fundingPlan.parts[0].amount = 94999; }, 'De geplande betaalpotjes zijn samen niet gelijk aan de geregistreerde betaling.'],
  ['funding of a recurring income', (d) => { d.payments[1].fundingPlan = { parts: [{ name: 'X', sourceId: null, incomeDate: '2024-01-20', amount: 250000, kind: 'opening' }], unfunded: 0 }; }, 'Een ontvangst heeft geen betaalpotje nodig.'],
  ['debt unknown', (d) => { d.payments[5].debtId = 'other'; }, 'Een aflossing hoort niet bij een geldige schuld of valt vóór de peildatum.'],
  ['debt before baseline', (d) => { d.payments[5].date = '2024-01-14'; }, 'Een aflossing hoort niet bij een geldige schuld of valt vóór de peildatum.'],
  ['debt of another event', (d) => { d.payments[5].eventId = 'recurring:rent:2024-03-01'; }, 'Een aflossing heeft een ongeldige betalingsverwijzing.'],
  ['no debt and a debt event', (d) => { delete d.payments[5].debtId; }, 'Een betaling heeft een ongeldige verwijzing.'],
  ['planned part event', (d) => { d.payments[0].eventId = 'planned:recurring:rent:2024-02-01'; }, 'Een betaling heeft een ongeldige verwijzing.'],
  ['history as text', (d) => { d.payments[6].openingDebtIncluded = 'true'; }, 'Een aflossing hoort niet bij een geldige schuld of valt vóór de peildatum.'],
  ['history on a debt event', (d) => { d.payments[6].eventId = 'debt:loan:2023-12'; }, 'Een historische aflossing is ongeldig.'],
  ['history after baseline', (d) => { d.payments[6].date = '2024-01-15'; }, 'Een historische aflossing is ongeldig.'],
  ['history without debt', (d) => { d.payments.push({ id: 'p-9', eventId: 'invoice:dentist', date: '2024-01-16', amount: 1, partial: true, eventPlannedAmount: 12000, eventType: 'invoice', sourceId: 'dentist', openingDebtIncluded: true }); }, 'Een historische aflossing is ongeldig.'],
  ['partial without planned amount', (d) => { delete d.payments[3].eventPlannedAmount; delete d.payments[4].eventPlannedAmount; }, 'Een deelbetaling moet bij een uitgave met een geldig factuurbedrag horen.'],
  ['partial receipt', (d) => { Object.assign(d.payments[1], { partial: true, eventPlannedAmount: 250000 }); }, 'Een deelbetaling moet bij een uitgave met een geldig factuurbedrag horen.'],
  ['partials of other amounts', (d) => { d.payments[4].eventPlannedAmount = 11000; }, 'De deelbetalingen horen niet bij dezelfde factuur of zijn samen te hoog.'],
  ['partials of other sources', (d) => { d.payments[3].sourceId = 'rent'; }, 'De deelbetalingen horen niet bij dezelfde factuur of zijn samen te hoog.'],
  ['partials above the planned amount', (d) => { d.payments[4].amount = 8001; }, 'De deelbetalingen horen niet bij dezelfde factuur of zijn samen te hoog.'],
  ['repaid above the balance', (d) => { d.debts[0].balance = 4999; }, 'De geregistreerde aflossingen zijn hoger dan de oorspronkelijke schuld.'],
];

const BANK_CASES = [
  ['not an object', (d) => { d.bankTransactions[0] = 1; }, 'Een bankregel is ongeldig.'],
  ['id', (d) => { d.bankTransactions[0].id = 'b 1'; }, 'Bankregelidentificatie is ongeldig.'],
  ['date', (d) => { d.bankTransactions[0].date = '01-02-2024'; }, 'De bankdatum is geen geldige datum.'],
  ['amount 0', (d) => { d.bankTransactions[2].amount = 0; }, 'Het bankbedrag is ongeldig.'],
  ['amount too big', (d) => { d.bankTransactions[2].amount = -1000000001; }, 'Het bankbedrag is ongeldig.'],
  ['description too long', (d) => { d.bankTransactions[2].description = 'x'.repeat(4001); }, 'De bankomschrijving ontbreekt of is ongeldig.'],
  ['counterparty', (d) => { d.bankTransactions[2].counterparty = 5; }, 'De tegenpartij ontbreekt of is ongeldig.'],
  ['reference too long', (d) => { d.bankTransactions[2].reference = 'x'.repeat(501); }, 'De bankreferentie ontbreekt of is ongeldig.'],
  ['fingerprint blank', (d) => { d.bankTransactions[2].fingerprint = ' '; }, 'Het bankregelkenmerk ontbreekt of is ongeldig.'],
  ['occurrence 0', (d) => { d.bankTransactions[2].occurrence = 0; }, 'De volgorde van een bankregel is ongeldig.'],
  ['source row too high', (d) => { d.bankTransactions[2].sourceRow = 1000001; }, 'De volgorde van een bankregel is ongeldig.'],
  ['imported at without time', (d) => { d.bankTransactions[2].importedAt = '2024-02-02'; }, 'Het importmoment is ongeldig.'],
  ['imported at not a time', (d) => { d.bankTransactions[2].importedAt = '2024-02-02Tnoon'; }, 'Het importmoment is ongeldig.'],
  ['bank id blank', (d) => { d.bankTransactions[2].bankId = ''; }, 'Het bankkenmerk ontbreekt of is ongeldig.'],
  ['balance fraction', (d) => { d.bankTransactions[0].balance = 1.5; }, 'Het saldo bij de bankregel is ongeldig.'],
  ['classification not an object', (d) => { d.bankTransactions[2].classification = 'x'; }, 'De categorie bij een bankregel is ongeldig.'],
  ['classification category', (d) => { d.bankTransactions[2].classification.category = ''; }, 'De bankcategorie ontbreekt of is ongeldig.'],
  ['classification unknown pot', (d) => { d.bankTransactions[2].classification.expensePot = 'custom-nope'; }, 'Het uitgavenpotje van de bankregel is ongeldig.'],
  ['classification origin', (d) => { d.bankTransactions[2].classification.origin = 'ai'; }, 'De herkomst van de bankcategorie is ongeldig.'],
  ['classification confidence', (d) => { d.bankTransactions[2].classification.confidence = 'sure'; }, 'De zekerheid van de bankherkenning is ongeldig.'],
  ['auto link as text', (d) => { d.bankTransactions[2].autoLinkDisabled = 'false'; }, 'De keuze voor automatisch koppelen van een bankregel is ongeldig.'],
  ['link not an object', (d) => { d.bankTransactions[0].reconciliation = true; }, 'De koppeling bij een bankregel is ongeldig.'],
  ['link created as text', (d) => { d.bankTransactions[0].reconciliation.createdPayment = 'no'; }, 'Een bankregel hoort niet bij een unieke betaling met dezelfde datum en hetzelfde bedrag.'],
  ['link automatic as number', (d) => { d.bankTransactions[0].reconciliation.automatic = 1; }, 'De herkomst van de automatische bankkoppeling is ongeldig.'],
  ['link to a missing payment', (d) => { d.bankTransactions[0].reconciliation.paymentId = 'p-99'; }, 'Een bankregel hoort niet bij een unieke betaling met dezelfde datum en hetzelfde bedrag.'],
  ['link other event', (d) => { d.bankTransactions[0].reconciliation.eventId = 'invoice:dentist'; }, 'Een bankregel hoort niet bij een unieke betaling met dezelfde datum en hetzelfde bedrag.'],
  ['link other amount', (d) => { d.bankTransactions[0].amount = -94999; }, 'Een bankregel hoort niet bij een unieke betaling met dezelfde datum en hetzelfde bedrag.'],
  ['link other date', (d) => { d.bankTransactions[0].date = '2024-02-02'; }, 'Een bankregel hoort niet bij een unieke betaling met dezelfde datum en hetzelfde bedrag.'],
  ['two rows link one payment', (d) => { d.bankTransactions.push(bankRow({ id: 'b-4', amount: -95000, fingerprint: 'fp-4', reconciliation: { paymentId: 'p-1', eventId: 'recurring:rent:2024-02-01', createdPayment: false } })); }, 'Een bankregel hoort niet bij een unieke betaling met dezelfde datum en hetzelfde bedrag.'],
  ['money in linked to an expense', (d) => { d.bankTransactions[0].amount = 95000; }, 'De richting van de bankregel komt niet overeen met de gekoppelde betaling.'],
  ['money out linked to a receipt', (d) => { d.bankTransactions[1].amount = -250000; }, 'De richting van de bankregel komt niet overeen met de gekoppelde betaling.'],
  ['imported twice', (d) => { d.bankTransactions[2].occurrence = 1; }, 'Een bankregel is dubbel geïmporteerd.'],
];

const DOCUMENT_CASES = [
  ['saved at not a time', (d) => { d.savedAt = 'gisteren'; }, 'Het opslagmoment is ongeldig.'],
  ['exported at too long', (d) => { d.exportedAt = '2024-02-06T09:30:00.000Z' + ' '.repeat(27); }, 'Het opslagmoment is ongeldig.'],
];

for (const [group, cases] of [['lists', LIST_CASES], ['items', ITEM_CASES], ['overrides', OVERRIDE_CASES],
  ['payments', PAYMENT_CASES], ['bank rows', BANK_CASES], ['stamps', DOCUMENT_CASES]]) {
  test('one fault each, with its exact refusal: ' + group, () => {
    for (const [name, change, message] of cases) refuses(mutated(change), message, name);
  });
}

test('control characters: a stored document keeps them, one that enters from outside loses them', () => {
  const targets = [
    ['name', (d, t) => { d.recurring[0].name = t; }, (d) => d.recurring[0].name],
    ['notes', (d, t) => { d.invoices[0].notes = t; }, (d) => d.invoices[0].notes],
    ['payment notes', (d, t) => { d.payments[3].notes = t; }, (d) => d.payments[3].notes],
    ['bank description', (d, t) => { d.bankTransactions[0].description = t; }, (d) => d.bankTransactions[0].description],
    ['household name', (d, t) => { d.settings.householdName = t; }, (d) => d.settings.householdName],
  ];
  for (const [name, put, get] of targets) {
    for (const control of ['\u0000', '\u0007', '\u001b', '\u007f', '\u0085', '\u009f']) {
      const input = mutated((d) => put(d, 'Tekst' + control + 'en meer'));
      const label = name + ' with U+' + control.charCodeAt(0).toString(16);
      assert.equal(get(Store.validate(input)), 'Tekst' + control + 'en meer', label + ': kept in a stored document');
      assert.equal(get(Store.validate(JSON.stringify(input))), 'Tekst' + control + 'en meer', label + ': kept, as text');
      const incoming = Store.validateIncoming(JSON.stringify(input));
      assert.equal(get(incoming.document), 'Teksten meer', label + ': removed on the way in');
      assert.equal(incoming.removed, 1, label);
    }
    const breaks = mutated((d) => put(d, 'Regel 1\r\n\tRegel 2'));
    assert.equal(get(Store.validate(breaks)), 'Regel 1\r\n\tRegel 2', name + ' keeps tab and line breaks');
    const incoming = Store.validateIncoming(breaks);
    assert.equal(get(incoming.document), 'Regel 1\r\n\tRegel 2', name + ': tab and line breaks are no control to remove');
    assert.equal(incoming.removed, 0);
  }
});

test('a document from outside whose control characters the family part cannot carry comes in cleaned', () => {
  const doc = mutated((d) => { d.settings.family.members[0].name = 'S\u0007a\u0000m'; d.settings.householdName = 'Thuis\u001b'; });
  assert.throws(() => Store.validate(doc), 'the family part refuses them');
  const before = structuredClone(doc);
  const { document, removed } = Store.validateIncoming(doc);
  assert.equal(document.settings.family.members[0].name, 'Sam');
  assert.equal(document.settings.householdName, 'Thuis');
  assert.equal(removed, 3);
  assert.deepEqual(doc, before, 'the input is not changed');
  same(Store.validate(document), document, 'the cleaned document is a stored one');
});

test('a document from outside: the text checks still come first, and no nesting exhausts the page', () => {
  const text = JSON.stringify(minimalDocument());
  const cases = [
    ['too large before parsing', ' '.repeat(Store.MAX_JSON + 1), 'Dit back-upbestand is te groot.'],
    ['no JSON', '{"version":1,', 'Dit is geen geldig JSON-back-upbestand.'],
    ['the version written as 1.0', text.replace('"version":1', '"version":1.0'), 'Deze versie van het back-upbestand wordt niet ondersteund.'],
    ['no object', '[1]', 'Dit bestand bevat geen dashboardgegevens.'],
  ];
  for (const [name, input, message] of cases) assert.throws(() => Store.validateIncoming(input), { message }, name);

  let deep = '"x\\u0007"';
  for (let i = 0; i < 100000; i += 1) deep = `[${deep}]`;
  const nested = Store.validateIncoming(text.replace('"recurring":[]', `"unknownPart":${deep},"recurring":[]`));
  assert.equal(nested.removed, 1, 'the deep text was walked');
  assert.equal('unknownPart' in nested.document, false);
  const own = Store.validateIncoming(text.replace('"recurring":[]', '"__proto__":{"polluted":true},"recurring":[]'));
  assert.equal(({}).polluted, undefined);
  assert.equal(own.document.polluted, undefined);
});

test('partial payments within the planned amount, then a full one', () => {
  const doc = minimalDocument();
  doc.invoices = [{ id: 'bill', name: 'Rekening', amount: 10000, dueDate: '2024-02-01' }];
  const part = (id, amount, extra) => Object.assign({ id, eventId: 'invoice:bill', date: '2024-02-01', amount, partial: true,
    eventPlannedAmount: 10000, eventType: 'invoice', sourceId: 'bill' }, extra);
  doc.payments = [part('a', 4000), part('b', 6000)];
  assert.equal(Store.validate(doc).payments.length, 2, 'two parts up to the planned amount');
  refuses(Object.assign(structuredClone(doc), { payments: [part('a', 4000), part('b', 6001)] }),
    'De deelbetalingen horen niet bij dezelfde factuur of zijn samen te hoog.', 'above the planned amount');
  const full = { id: 'c', eventId: 'invoice:bill', date: '2024-02-02', amount: 10000 };
  refuses(Object.assign(structuredClone(doc), { payments: [part('a', 4000), full] }), 'Een betaling is dubbel opgenomen.', 'full after partial');
  refuses(Object.assign(structuredClone(doc), { payments: [full, part('a', 4000)] }), 'Een betaling is dubbel opgenomen.', 'partial after full');
});

test('a repayment before the baseline date only as one already inside the balance, and it does not count', () => {
  const doc = minimalDocument();
  doc.debts = [{ id: 'loan', name: 'Lening', balance: 1000, installment: 0, day: 1 }];
  const older = { id: 'old', eventId: 'manual:x1', date: '2023-06-01', amount: 5000, debtId: 'loan' };
  refuses(Object.assign(structuredClone(doc), { payments: [older] }),
    'Een aflossing hoort niet bij een geldige schuld of valt vóór de peildatum.', 'without the mark');
  doc.payments = [Object.assign({}, older, { openingDebtIncluded: true }), { id: 'new', eventId: 'debt:loan:2024-02', date: '2024-02-01', amount: 1000, debtId: 'loan' }];
  assert.equal(Store.validate(doc).payments[0].openingDebtIncluded, true, 'the older one exceeds the balance and still passes');
  doc.payments[1].amount = 1001;
  refuses(doc, 'De geregistreerde aflossingen zijn hoger dan de oorspronkelijke schuld.', 'the newer ones count');
});

test('the built-in tobacco pot: a bank row may use it; a rule only when the household uses that pot', () => {
  const row = (pot) => bankRow({ id: 'b-s', classification: { category: 'Tabak', expensePot: pot, origin: 'manual', confidence: 'high', reason: '' } });
  const rule = { id: 'r-s', match: { description: 'sigaren' }, category: 'Tabak', expensePot: 'smoking' };
  const doc = () => Object.assign(minimalDocument(), { bankTransactions: [] });

  assert.equal(Store.validate(Object.assign(doc(), { bankTransactions: [row('smoking')] })).bankTransactions[0].classification.expensePot, 'smoking');
  const ruleOnly = doc();
  ruleOnly.settings.bankRecognitionRules = [rule];
  refuses(ruleOnly, 'Het uitgavenpotje van de bankregel is ongeldig.', 'rule without any tobacco use');
  for (const [name, change] of [
    ['tobacco budget', (d) => { d.settings.smokingMonthly = 2500; }],
    ['tobacco facility', (d) => { d.settings.livingFacilities = { smoking: true }; }],
    ['payment from the pot', (d) => { d.payments = [{ id: 'p', eventId: 'living:smoking:2024-02', date: '2024-02-01', amount: 100, sourceId: 'smoking' }]; }],
    ['bank row in the pot', (d) => { d.bankTransactions = [row('smoking')]; }],
  ]) {
    const d = structuredClone(ruleOnly);
    change(d);
    assert.equal(Store.validate(d).settings.bankRecognitionRules[0].expensePot, 'smoking', name);
  }
});

test('a document the host cannot store or the page cannot load again is refused', () => {
  const tooLarge = 'De administratie is te groot om op te slaan.';
  // 10,000 items of 10,000 characters of three UTF-8 bytes each: far below the character limit in
  // parts, over the host's byte limit as a whole.
  const doc = minimalDocument();
  doc.invoices = Array.from({ length: 600 }, (_, i) => ({ id: 'i' + i, name: 'R', notes: '€'.repeat(10000), amount: 1, dueDate: '2024-02-01' }));
  refuses(doc, tooLarge, 'over 15,728,640 bytes');
  const ascii = minimalDocument();
  ascii.invoices = Array.from({ length: 1001 }, (_, i) => ({ id: 'i' + i, name: 'R', notes: 'x'.repeat(10000), amount: 1, dueDate: '2024-02-01' }));
  refuses(ascii, tooLarge, 'over 10,000,000 characters as an object');

  const bytes = (n, unit) => unit.repeat(n);
  Store.checkSize(bytes(10000000, 'x'));
  assert.throws(() => Store.checkSize(bytes(10000001, 'x')), { message: tooLarge }, 'characters');
  Store.checkSize(bytes(15728640 / 3, '€'));
  assert.throws(() => Store.checkSize(bytes(15728640 / 3, '€') + 'x'), { message: tooLarge }, 'bytes');
  Store.checkSize(bytes(15728640 / 4, '😀'));
  assert.throws(() => Store.checkSize(bytes(15728640 / 4, '😀') + 'x'), { message: tooLarge }, 'four-byte characters');
  Store.checkSize(bytes(15728640 / 2, 'é'));
  assert.throws(() => Store.checkSize(bytes(15728640 / 2, 'é') + 'é'), { message: tooLarge }, 'two-byte characters');
});
