'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load, SRC } = require('./load.js');
const { validDocument, minimalDocument, ACCOUNT } = require('./fixtures/store-document.js');

const ENGINES = ['engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js'];
load(...ENGINES);
const { Store } = globalThis;

function refuses(doc, message, name, store) {
  const before = typeof doc === 'string' ? doc : structuredClone(doc);
  assert.throws(() => (store || Store).validate(doc), (error) => {
    assert.equal(error.message, message, name);
    return true;
  }, name);
  assert.deepEqual(doc, before, name + ': the input was changed');
}
const withSettings = (change) => { const doc = validDocument(); change(doc.settings, doc); return doc; };
const settingsOf = (change) => Store.validate(withSettings(change)).settings;

const BANK_CASES = [
  ['own pots', (s) => { s.bankExpensePots = [{ id: 'custom-a', label: 'Boodschappen', x: 1 }]; }, 'Een eigen uitgavenpotje is ongeldig.'],
  ['accounts not a list', (s) => { s.bankAccounts = {}; }, 'De lijst met bankrekeningen is ongeldig.'],
  ['account not an object', (s) => { s.bankAccounts = ['x']; }, 'Een bankrekening is ongeldig.'],
  ['account unknown key', (s) => { s.bankAccounts[0].iban = 1; }, 'Een bankrekening bevat onbekende velden.'],
  ['account number blank', (s) => { s.bankAccounts[0].account = ' \t'; }, 'Het bankrekeningnummer ontbreekt of is ongeldig.'],
  ['account twice', (s) => { s.bankAccounts.push({ account: 'nl91abna 0417164300', label: 'Tweede' }); }, 'Een bankrekening komt meer dan één keer voor.'],
  ['account label', (s) => { s.bankAccounts[0].label = ''; }, 'De naam van de bankrekening ontbreekt of is ongeldig.'],
  ['icons too many', (s) => { s.bankAccountIcons = new Array(2001).fill(s.bankAccountIcons[0]); }, 'De rekeningsymbolen zijn ongeldig.'],
  ['icon unknown key', (s) => { s.bankAccountIcons[0].colour = 'red'; }, 'Een rekeningsymbool bevat onbekende velden.'],
  ['icon unknown symbol', (s) => { s.bankAccountIcons[0].icon = 'rocket'; }, 'Een rekeningsymbool is ongeldig.'],
  ['icon bad storage key', (s) => { s.bankAccountIcons[0].key = 'iban:NL'; }, 'Een rekeningsymbool is ongeldig.'],
  ['icon key twice', (s) => { s.bankAccountIcons[1].key = s.bankAccountIcons[0].key; delete s.bankAccountIcons[1].account; }, 'Een rekening heeft meer dan één symbool.'],
  ['icon account on an account key', (s) => { s.bankAccountIcons[0].account = ACCOUNT; }, 'De koppeling van het rekeningsymbool is ongeldig.'],
  ['icon account not a storage key', (s) => { s.bankAccountIcons[1].account = 'NL/91'; }, 'De koppeling van het rekeningsymbool is ongeldig.'],
  ['kinds too many', (s) => { s.bankAccountTypes = new Array(101).fill(s.bankAccountTypes[0]); }, 'De rekeninggegevens zijn ongeldig.'],
  ['kind not an object', (s) => { s.bankAccountTypes = [null]; }, 'Een rekeninggegeven is ongeldig.'],
  ['kind unknown key', (s) => { s.bankAccountTypes[0].bankLabel = 'x'; }, 'Een rekeninggegeven bevat onbekende velden.'],
  ['kind account not an IBAN', (s) => { s.bankAccountTypes[0].account = '123456789'; }, 'Het rekeningnummer is ongeldig.'],
  ['kind without account or uid', (s) => { s.bankAccountTypes[0] = { type: 'personal' }; }, 'Een rekeningverwijzing ontbreekt.'],
  ['kind type', (s) => { s.bankAccountTypes[0].type = 'joint'; }, 'De rekeningsoort is ongeldig.'],
  ['kind twice', (s) => { s.bankAccountTypes.push({ account: ACCOUNT, type: 'business' }); }, 'Een rekeninggegeven is dubbel opgenomen.'],
  ['details uid', (s) => { s.bankAccountMetadata[0].uid = 'a b'; }, 'De rekeningverwijzing is ongeldig.'],
  ['details bank label', (s) => { s.bankAccountMetadata[0].bankLabel = 'x'.repeat(101); }, 'De banknaam van de rekening ontbreekt of is ongeldig.'],
  ['details bank type', (s) => { s.bankAccountMetadata[0].bankType = 'savings'; }, 'De rekeningsoort is ongeldig.'],
  ['roles not a list', (s) => { s.bankAccountRoles = 'living'; }, 'De rekeningrollen zijn ongeldig.'],
  ['role not an object', (s) => { s.bankAccountRoles = [1]; }, 'Een rekeningrol is ongeldig.'],
  ['role unknown key', (s) => { s.bankAccountRoles[0].uid = 'a'; }, 'Een rekeningrol bevat onbekende velden.'],
  ['role value', (s) => { s.bankAccountRoles[0].role = 'savings'; }, 'Een rekeningrol is ongeldig of dubbel opgenomen.'],
  ['role account twice', (s) => { s.bankAccountRoles.push({ account: 'NL91-ABNA-0417-1643-00', role: 'general' }); }, 'Een rekeningrol is ongeldig of dubbel opgenomen.'],
  ['sync not an object', (s) => { s.bankBalanceSync = []; }, 'De controle van de banksaldosynchronisatie is ongeldig.'],
  ['sync unknown key', (s) => { s.bankBalanceSync.note = ''; }, 'De banksaldosynchronisatie bevat onbekende velden.'],
  ['sync version', (s) => { s.bankBalanceSync.version = 2; }, 'De banksaldosynchronisatie is ongeldig.'],
  ['sync moment past 9999', (s) => { s.bankBalanceSync.syncedAt = 253402300800; }, 'Het synchronisatiemoment is ongeldig.'],
  ['sync date', (s) => { s.bankBalanceSync.asOf = null; }, 'De banksaldopeildatum is geen geldige datum.'],
  ['sync no accounts', (s) => { s.bankBalanceSync.accounts = []; }, 'De banksaldosynchronisatie is ongeldig.'],
  ['sync account not an object', (s) => { s.bankBalanceSync.accounts = [1]; }, 'Een gesynchroniseerd saldo is ongeldig.'],
  ['sync account unknown key', (s) => { s.bankBalanceSync.accounts[0].iban = ''; }, 'Een gesynchroniseerd saldo bevat onbekende velden.'],
  ['sync account balance type', (s) => { s.bankBalanceSync.accounts[0].balanceType = 'XPCD'; }, 'Een gesynchroniseerde rekening is ongeldig of dubbel opgenomen.'],
  ['sync account twice', (s) => { s.bankBalanceSync.accounts.push(Object.assign({}, s.bankBalanceSync.accounts[0], { uid: 'acc-2', balanceCents: 0 })); }, 'Een gesynchroniseerde rekening is ongeldig of dubbel opgenomen.'],
  ['sync total', (s) => { s.bankBalanceSync.balanceCents = 150001; }, 'Het gezamenlijke banksaldo komt niet overeen met de geselecteerde rekeningen.'],
  ['sync rows twice', (s) => { s.bankBalanceSync.includedBankTransactionIds = ['b-1', 'b-1']; }, 'De banksaldo-bankregels zijn dubbel opgenomen.'],
  ['sync rows missing', (s) => { delete s.bankBalanceSync.includedBankTransactionIds; }, 'De banksaldosynchronisatie is ongeldig.'],
  ['declined suggestions upper case', (s) => { s.bankPlanExcludedIds = ['bank-plan-ABC']; }, 'De uitgesloten bankvoorstellen zijn ongeldig.'],
  ['rules not a list', (s) => { s.bankRecognitionRules = 5; }, 'De regels voor bankherkenning zijn ongeldig.'],
  ['rule unknown key', (s) => { s.bankRecognitionRules[0].enabled = true; }, 'Een bankherkenningsregel bevat onbekende velden.'],
  ['rule twice', (s) => { s.bankRecognitionRules.push(structuredClone(s.bankRecognitionRules[0])); }, 'Een bankherkenningsregel komt meer dan één keer voor.'],
  ['rule match not an object', (s) => { s.bankRecognitionRules[0].match = 'huur'; }, 'De herkenning bij een bankregel is ongeldig.'],
  ['rule match unknown key', (s) => { s.bankRecognitionRules[0].match.regex = '.*'; }, 'De herkenning bij een bankregel bevat onbekende velden.'],
  ['rule direction', (s) => { s.bankRecognitionRules[0].match.direction = 'both'; }, 'De richting bij een bankherkenningsregel is ongeldig.'],
  ['rule amount 0', (s) => { s.bankRecognitionRules[0].match.amount = 0; }, 'Het bedrag bij een bankherkenningsregel is ongeldig.'],
  ['rule amount against direction', (s) => { s.bankRecognitionRules[0].match.amount = 95000; }, 'Het bedrag past niet bij de richting van de bankherkenningsregel.'],
  ['rule recognises nothing', (s) => { s.bankRecognitionRules[0].match = { direction: 'out' }; }, 'Een bankherkenningsregel moet een tegenpartij, tegenrekening of omschrijving herkennen.'],
  ['rule pot', (s) => { s.bankRecognitionRules[0].expensePot = 'smoking'; }, 'Het uitgavenpotje van de bankregel is ongeldig.'],
];

const PLAN_CASES = [
  ['household name blank', (s) => { s.householdName = '  '; }, 'De naam van je huishouden ontbreekt of is ongeldig.'],
  ['household name of 81', (s) => { s.householdName = 'x'.repeat(81); }, 'De naam van je huishouden ontbreekt of is ongeldig.'],
  ['onboarding as text', (s) => { s.onboardingComplete = 'yes'; }, 'De inrichtingsstatus is ongeldig.'],
  ['facilities not an object', (s) => { s.livingFacilities = ['groceries']; }, 'De gekozen voorzieningen zijn ongeldig.'],
  ['facility unknown', (s) => { s.livingFacilities.pets = true; }, 'De voorzieningen bevat onbekende velden.'],
  ['facility not a boolean', (s) => { s.livingFacilities.groceries = 1; }, 'Een voorziening heeft geen geldige keuze.'],
  ['pots too many', (s) => { s.customLivingPots = new Array(101).fill(s.customLivingPots[0]); }, 'Je eigen leefgeldpotjes zijn ongeldig.'],
  ['pot not an object', (s) => { s.customLivingPots = ['x']; }, 'Een eigen leefgeldpotje is ongeldig.'],
  ['pot unknown key', (s) => { s.customLivingPots[0].colour = 'red'; }, 'Het leefgeldpotje bevat onbekende velden.'],
  ['pot id of 91', (s) => { s.customLivingPots[0].id = 'a'.repeat(91); }, 'Een eigen leefgeldpotje is ongeldig of dubbel opgenomen.'],
  ['pot twice', (s) => { s.customLivingPots.push(Object.assign({}, s.customLivingPots[0], { name: 'Ander' })); }, 'Een eigen leefgeldpotje is ongeldig of dubbel opgenomen.'],
  ['pot period', (s) => { s.customLivingPots[0].period = 'yearly'; }, 'Kies een geldige herhaling en status voor je leefgeldpotje.'],
  ['pot enabled as text', (s) => { s.customLivingPots[0].enabled = 'true'; }, 'Kies een geldige herhaling en status voor je leefgeldpotje.'],
  ['pot name blank', (s) => { s.customLivingPots[0].name = ' '; }, 'De naam van je potje ontbreekt of is ongeldig.'],
  ['pot amount', (s) => { s.customLivingPots[0].amount = -1; }, 'Je potjesbudget moet een geldig bedrag in hele centen zijn.'],
  ['pot icon', (s) => { s.customLivingPots[0].icon = 'rocket'; }, 'Kies een geldig symbool voor je leefgeldpotje.'],
  ['income categories not a list', (s) => { s.incomeCategories = 'Salaris'; }, 'Je inkomstencategorieën zijn ongeldig.'],
  ['income category blank', (s) => { s.incomeCategories = [' ']; }, 'Een inkomstencategorie ontbreekt of is ongeldig.'],
  ['income category twice in other case', (s) => { s.incomeCategories = ['IJs', ' ijs ']; }, 'Een inkomstencategorie is dubbel opgenomen.'],
  ['read notices twice', (s) => { s.notificationReadIds = ['a', 'a']; }, 'De gelezen meldingen zijn ongeldig.'],
  ['read notice with a slash', (s) => { s.notificationReadIds = ['a/b']; }, 'De gelezen meldingen zijn ongeldig.'],
  ['groceries weekday', (s) => { s.groceriesWeekday = 7; }, 'Kies een geldige boodschappenweekdag.'],
  ['roles not an object', (s) => { s.sourceRoles = ['rent']; }, 'De rollen voor de betaalplanning zijn ongeldig.'],
  ['role unknown', (s) => { s.sourceRoles.pension = 'salary'; }, 'De rol bij de betaalplanning is ongeldig.'],
  ['role id', (s) => { s.sourceRoles.rent = 'a b'; }, 'De bron bij de betaalplanning is ongeldig.'],
  ['rent role on an income', (s) => { s.sourceRoles.rent = 'salary'; }, 'De bron bij de betaalplanning bestaat niet of heeft de verkeerde soort.'],
  ['salary role missing item', (s) => { s.sourceRoles.salary = 'gone'; }, 'De bron bij de betaalplanning bestaat niet of heeft de verkeerde soort.'],
  ['living budget', (s) => { s.livingBudget = 1.5; }, 'Een budgetbedrag moet een geldig bedrag in hele centen zijn.'],
  ['tobacco budget', (s) => { s.smokingMonthly = -1; }, 'Een budgetbedrag moet een geldig bedrag in hele centen zijn.'],
  ['extra priority', (s) => { s.extraDebtPriority = 'largestFirst'; }, 'De prioriteit voor extra aflossen is ongeldig.'],
  ['priorities not a list', (s) => { s.paymentPriorityOverrides = {}; }, 'De prioriteiten per betaling zijn ongeldig.'],
  ['priority not an object', (s) => { s.paymentPriorityOverrides = [1]; }, 'Een prioriteit per betaling is ongeldig.'],
  ['priority unknown key', (s) => { s.paymentPriorityOverrides[0].note = ''; }, 'Een prioriteit per betaling bevat onbekende velden.'],
  ['priority other than urgent', (s) => { s.paymentPriorityOverrides[0].priority = 'high'; }, 'Een prioriteit per betaling is ongeldig of dubbel opgenomen.'],
  ['priority of an income', (s) => { s.paymentPriorityOverrides[0].eventId = 'recurring:salary:2024-02-25'; }, 'Een prioriteit per betaling is ongeldig of dubbel opgenomen.'],
  ['priority of living money', (s) => { s.paymentPriorityOverrides[0].eventId = 'living:fuel:2024-02'; }, 'Een prioriteit per betaling is ongeldig of dubbel opgenomen.'],
  ['priority twice', (s) => { s.paymentPriorityOverrides.push({ eventId: 'invoice:dentist', priority: 'urgent' }); }, 'Een prioriteit per betaling is ongeldig of dubbel opgenomen.'],
  ['funding source mode', (s) => { s.paymentFundingOverrides[0].mode = 'reserve'; }, 'Een betaalbron per betaling is ongeldig of dubbel opgenomen.'],
  ['funding source event', (s) => { s.paymentFundingOverrides[0].eventId = 'debt:loan'; }, 'Een betaalbron per betaling is ongeldig of dubbel opgenomen.'],
  ['funding source unknown key', (s) => { s.paymentFundingOverrides[0].x = 1; }, 'Een betaalbron per betaling bevat onbekende velden.'],
  ['bill rules not a list', (s) => { s.billFundingRules = 'x'; }, 'De regels voor betaalpotjes zijn ongeldig.'],
  ['bill rule not an object', (s) => { s.billFundingRules = [[]]; }, 'Een regel voor een betaalpotje is ongeldig.'],
  ['bill rule twice', (s) => { s.billFundingRules.push({ sourceId: 'rent', incomeSourceId: 'salary' }); }, 'Een rekening heeft meer dan één betaalpotje.'],
  ['bill rule on an income', (s) => { s.billFundingRules[0].sourceId = 'salary'; }, 'Een betaalpotje moet een bestaande rekening of schuldregeling aan een bestaande inkomstenbron koppelen.'],
  ['bill rule from an expense', (s) => { s.billFundingRules[0].incomeSourceId = 'sport'; }, 'Een betaalpotje moet een bestaande rekening of schuldregeling aan een bestaande inkomstenbron koppelen.'],
  ['bill rule three incomes', (s) => { s.billFundingRules[0].incomeSourceIds = ['salary', 'a', 'b']; }, 'Kies twee inkomstenbronnen voor dit betaalpotje.'],
  ['bill rule same income twice', (s) => { s.billFundingRules[0].incomeSourceIds = ['salary', 'salary']; }, 'Kies twee verschillende bestaande inkomstenbronnen voor dit betaalpotje.'],
  ['bill rule missing income', (s) => { s.billFundingRules[0].incomeSourceIds = ['salary', 'bonus']; }, 'Kies twee verschillende bestaande inkomstenbronnen voor dit betaalpotje.'],
  ['bill rule month before baseline', (s) => { s.billFundingRules[0].startMonth = '2023-12'; }, 'De ingangsmaand van het betaalpotje is ongeldig.'],
  ['bill rule pay on income', (s) => { s.billFundingRules[0].payOnIncome = 'ja'; }, 'Het betaalmoment bij ontvangst van het inkomen is ongeldig.'],
  ['cash not an object', (s) => { s.cashSnapshot = 5; }, 'De stand van het beschikbare geld is ongeldig.'],
  ['cash date', (s) => { s.cashSnapshot.date = '2024-02-31'; }, 'De datum van de geldstand is geen geldige datum.'],
  ['cash rent month', (s) => { s.cashSnapshot.rentMonth = '2024-13'; }, 'De huurmaand bij de geldstand is ongeldig.'],
  ['cash included not a list', (s) => { delete s.cashSnapshot.includedPaymentIds; }, 'De betaalverwijzingen bij de geldstand zijn ongeldig.'],
  ['cash included twice', (s) => { s.cashSnapshot.includedPaymentIds = ['p-7', 'p-7']; }, 'De geldstand bevat dubbele betaalverwijzingen.'],
  ['cash bills not a list', (s) => { s.cashSnapshot.reservedBills = {}; }, 'De gereserveerde rekeningen zijn ongeldig.'],
  ['cash bill not an object', (s) => { s.cashSnapshot.reservedBills = ['x']; }, 'Een rekeningreservering is ongeldig.'],
  ['cash bill twice', (s) => { s.cashSnapshot.reservedBills.push({ eventId: 'invoice:dentist', amount: 0 }); }, 'Een gereserveerde rekening is ongeldig of dubbel opgenomen.'],
  ['cash bill of an income', (s) => { s.cashSnapshot.reservedBills[0].eventId = 'recurring:salary:2024-02-25'; }, 'Inkomsten kunnen geen gereserveerde rekening zijn.'],
  ['rent and living above balance', (s) => { s.cashSnapshot.reservedLiving = 60001; }, 'De reserveringen voor huur en leefgeld zijn hoger dan het beschikbare geld.'],
  ['all reservations above balance', (s) => { s.cashSnapshot.reservedBills[0].amount = 40001; }, 'De totale reserveringen zijn hoger dan het beschikbare geld.'],
  ['fuel timing', (s) => { s.fuelTiming = 'monthEnd'; }, 'Het betaalmoment voor vervoer is ongeldig.'],
  ['leisure timing', (s) => { s.tobaccoTiming = 'salary'; }, 'Het betaalmoment voor vrije tijd is ongeldig.'],
  ['leisure timing from', (s) => { s.tobaccoTimingFrom = '2024-1'; }, 'De ingangsmaand voor vrije tijd is ongeldig.'],
  ['rent reserve not an object', (s) => { s.rentReserve = true; }, 'De huurreservering is ongeldig.'],
  ['rent reserve month', (s) => { s.rentReserve.month = '2024-00'; }, 'De huurmaand is ongeldig.'],
  ['rent reserve income source', (s) => { s.rentReserve.nextIncomeSourceId = ''; }, 'De eerstvolgende inkomstenbron ontbreekt of is ongeldig.'],
  ['applied updates too many', (s) => { s.appliedUpdates = Array.from({ length: 101 }, (_, i) => 'u' + i); }, 'De lijst met dashboardupdates is ongeldig.'],
  ['applied update twice', (s) => { s.appliedUpdates = ['a', 'a']; }, 'De lijst met dashboardupdates bevat een dubbele identificatie.'],
  ['applied update id', (s) => { s.appliedUpdates = ['a.b']; }, 'Dashboardupdate is ongeldig.'],
  ['buffer assumed', (s) => { s.bufferAssumed = 0; }, 'De markering voor de voorlopige buffer is ongeldig.'],
  ['plan start missing', (s) => { delete s.planStart; }, 'De startmaand voor het plan is ongeldig.'],
  ['plan start before baseline', (s) => { s.planStart = '2023-12'; }, 'De startmaand voor het plan ligt vóór de peildatum.'],
  ['plan review', (s) => { s.paymentPlanReview = { version: 2 }; }, 'De betaalplancontrole heeft een onbekend formaat.'],
  ['family', (s) => { s.family.members[0].role = 'pet'; }, 'Een gezinslid is ongeldig.'],
];

for (const [group, cases] of [['bank settings', BANK_CASES], ['plan settings', PLAN_CASES]]) {
  test('one fault each, with its exact refusal: ' + group, () => {
    for (const [name, change, message] of cases) refuses(withSettings(change), message, name);
  });
}

test('settings in the order of validation: own pots first, the family last', () => {
  refuses(withSettings((s, d) => { s.bankExpensePots = 'x'; delete d.recurring; }), 'Je kunt maximaal 100 eigen uitgavenpotjes bewaren.', 'pots before the lists');
  refuses(withSettings((s, d) => { s.planStart = 'x'; d.payments[0].amount = 0; }), 'Het betaalde bedrag moet een geldig bedrag in hele centen zijn.', 'payments before the settings');
  refuses(withSettings((s, d) => { s.family = 5; d.savedAt = 'x'; }), 'Het opslagmoment is ongeldig.', 'stamps before the family');
});

test('settings are rebuilt: normalised numbers, trimmed texts, repeats removed, defaults', () => {
  const s = settingsOf((s) => {
    s.bankAccounts[0].account = ' nl91 abna\t0417 164300 ';
    s.bankAccountRoles[0].account = 'nl91-abna-0417-1643-00';
    s.bankPlanExcludedIds = ['bank-plan-b', 'bank-plan-a', 'bank-plan-b'];
    s.incomeCategories = ['  Toeslag  '];
    s.customLivingPots[0].name = '  Uitjes ';
    s.bankRecognitionRules[0].match.contraAccount = 'nl02 rabo 0123 4567 89';
    s.livingFacilities = { other: false, groceries: true };
    s.payoffProjection = { months: [] };
    s.liquidityExtraLimits = {};
    s.extraPaymentSlots = {};
    s.groceriesWeekly = null;
    delete s.livingBudget;
  });
  assert.equal(s.bankAccounts[0].account, ACCOUNT);
  assert.equal(s.bankAccountRoles[0].account, ACCOUNT);
  assert.deepEqual(s.bankPlanExcludedIds, ['bank-plan-b', 'bank-plan-a']);
  assert.deepEqual(s.incomeCategories, ['Toeslag']);
  assert.equal(s.customLivingPots[0].name, 'Uitjes');
  assert.equal(s.bankRecognitionRules[0].match.contraAccount, 'NL02RABO0123456789');
  assert.equal(JSON.stringify(s.livingFacilities), '{"groceries":true,"other":false}');
  for (const key of ['payoffProjection', 'liquidityExtraLimits', 'extraPaymentSlots', 'groceriesWeekly']) assert.ok(!(key in s), key + ' dropped');
  assert.equal(s.livingBudget, null);
  assert.equal(Store.validate(withSettings((s) => { s.householdName = null; })).settings.householdName, 'Mijn huishouden');
  assert.equal(Store.validate(withSettings((s) => { s.setupComplete = 1; })).settings.setupComplete, false);
});

test('two income sources for a bill rule are rebuilt with the rule\'s own source first', () => {
  const doc = validDocument();
  doc.recurring.push({ id: 'extra', name: 'Bijbaan', notes: '', amount: 30000, kind: 'income', frequency: 'monthly', timing: 'exact', day: 5 });
  doc.settings.billFundingRules[0].incomeSourceIds = ['extra', 'salary'];
  assert.deepEqual(Store.validate(doc).settings.billFundingRules[0].incomeSourceIds, ['salary', 'extra']);
});

test('the family record is normalised against the rebuilt recurring list', () => {
  const doc = validDocument();
  doc.recurring = doc.recurring.filter((item) => item.id !== 'family-kid');
  doc.settings.family.members[0].name = '  Sam  ';
  const family = Store.validate(doc).settings.family;
  assert.deepEqual(family.allowances, [], 'the link to the removed item is dropped');
  assert.equal(family.members[0].name, 'Sam');
  const absent = validDocument();
  delete absent.settings.family;
  assert.ok(!('family' in Store.validate(absent).settings), 'absent stays absent');
});

// A page without one of the optional engines, in its own context rather than by patching globals.
function storeWithout(missing) {
  const context = vm.createContext({ console });
  for (const rel of ENGINES) {
    if (rel === missing) continue;
    vm.runInContext(fs.readFileSync(path.join(SRC, rel), 'utf8'), context, { filename: rel });
  }
  return context.Store;
}

test('without the review engine a review record is refused, without the icon engine every symbol', () => {
  // Text input, so that the document is built inside the other context.
  const noReview = storeWithout('engines/payment-plan-review.js');
  refuses(JSON.stringify(validDocument()), 'De controle van het betaalvoorstel ontbreekt.', 'review', noReview);
  const noReviewRecord = validDocument();
  delete noReviewRecord.settings.paymentPlanReview;
  assert.equal(noReview.validate(JSON.stringify(noReviewRecord)).settings.planStart, '2024-01');
  refuses(JSON.stringify(validDocument()), 'Een rekeningsymbool is ongeldig.', 'icons', storeWithout('engines/bank-account-icons.js'));
});
