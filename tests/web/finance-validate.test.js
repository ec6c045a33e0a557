'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/pot-icons.js');
const { Finance } = globalThis;

// A document that passes every check and touches most of them.
function valid() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-03-01';
  doc.settings.planStart = '2025-03';
  Object.assign(doc.settings, {
    livingBudget: 50000, buffer: 5000, groceriesWeekly: 8000, fuelMonthly: 10000, tobaccoMonthly: 5000,
    customLivingPots: [{ id: 'hond', name: 'Hond', period: 'weekly', amount: 1000, enabled: true, icon: 'bike' }],
    incomeCategories: ['Loon', 'Toeslag'], notificationReadIds: ['note:1.2'], onboardingComplete: true,
    livingFacilities: { groceries: true, buffer: false }, fuelTiming: 'salary', tobaccoTiming: 'monthEnd', tobaccoTimingFrom: '2025-04',
    extraPaymentSlots: { '2025-03': [{ date: '2025-03-24', amount: 1000, incomeName: 'Loon' }] },
    rentReserve: { amount: 0, asOf: '2025-03-01', month: '2025-03', nextIncomeDate: '2025-03-24', nextIncomeSourceId: 'loon' },
    cashSnapshot: { date: '2025-03-01', balance: 100000, reservedRent: 20000, rentMonth: '2025-03', includedPaymentIds: [], reservedLiving: 10000,
      reservedBills: [{ eventId: 'invoice:garage', amount: 5000 }] },
    bankAccountRoles: [{ account: 'NL91 ABNA 0417 1643 00', role: 'living' }],
    paymentFundingOverrides: [{ eventId: 'invoice:garage', mode: 'available' }],
    paymentPriorityOverrides: [{ eventId: 'debt:lening:2025-03', priority: 'urgent' }],
    appliedUpdates: ['u-1'],
  });
  doc.recurring.push(
    { id: 'loon', name: 'Loon', kind: 'income', frequency: 'monthly', day: 24, amount: 200000, timing: 'range', rangeEnd: 28 },
    { id: 'sport', name: 'Sport', kind: 'expense', frequency: 'fourweekly', weekday: 5, amount: 3000, startDate: '2025-01-01', category: 'Vrije tijd' },
  );
  doc.extraIncomes.push({ id: 'bonus', name: 'Bonus', amount: 5000, date: '2025-03-28' });
  doc.debts.push({ id: 'lening', name: 'Lening', balance: 100000, installment: 15000, day: 15, paused: false, priority: 'high' });
  doc.invoices.push({ id: 'garage', name: 'Garage', amount: 30000, dueDate: '2025-03-20', notes: '' });
  doc.amountOverrides = [{ eventId: 'invoice:garage', amount: 31000 }];
  doc.dateOverrides = [{ eventId: 'recurring:sport:2025-03-28', date: '2025-03-27', partAmount: 1000, remainderDate: '2025-03-29', note: 'deel' }];
  doc.payments.push(
    { id: 'p-1', eventId: 'invoice:garage', date: '2025-03-05', amount: 10000, partial: true, eventPlannedAmount: 31000, eventType: 'invoice', sourceId: 'garage' },
    { id: 'p-2', eventId: 'invoice:garage', date: '2025-03-06', amount: 10000, partial: true, eventPlannedAmount: 31000, eventType: 'invoice', sourceId: 'garage' },
    { id: 'p-3', eventId: 'debt:lening:2025-03', date: '2025-03-15', amount: 15000, debtId: 'lening' },
    { id: 'manual:x-1', eventId: 'manual:history:x', date: '2025-02-01', amount: 5000, debtId: 'lening', openingDebtIncluded: true },
    { id: 'p-4', eventId: 'income:bonus', date: '2025-03-28', amount: 5000, eventType: 'income', sourceId: 'bonus' },
  );
  return doc;
}

test('the reference document is valid and is not changed', () => {
  const doc = valid();
  const before = JSON.stringify(doc);
  assert.deepEqual(Finance.validateState(doc), { valid: true, errors: [] });
  assert.equal(JSON.stringify(doc), before);
  assert.deepEqual(Finance.validateState(Finance.seed()), { valid: true, errors: [] });
});

test('the document shape is checked first and alone', () => {
  assert.deepEqual(Finance.validateState([]), { valid: false, errors: ['Dit bestand bevat geen dashboardgegevens.'] });
  assert.deepEqual(Finance.validateState(null).errors, ['Dit bestand bevat geen dashboardgegevens.']);
  const doc = valid();
  doc.version = 2;
  doc.baselineDate = '2025-02-30';
  doc.recurring[0].amount = -1; // not reported: item checks do not run after a failed shape
  assert.deepEqual(Finance.validateState(doc).errors, ['Deze bestandsversie wordt niet ondersteund.', 'Ongeldige peildatum.']);
  const lists = valid();
  lists.recurring = {};
  lists.payments = new Array(10001).fill(null);
  lists.extraIncomes = 'x';
  assert.deepEqual(Finance.validateState(lists).errors, ['Ongeldige lijst: recurring.', 'Ongeldige lijst: payments.', 'Ongeldige lijst: extra inkomsten.']);
  const noExtra = valid();
  delete noExtra.extraIncomes;
  noExtra.payments.pop();
  assert.equal(Finance.validateState(noExtra).valid, true);
});

test('one fault gives exactly its message', () => {
  const cases = [
    ['duplicate recurring id', (d) => d.recurring.push({ ...d.recurring[0] }), 'Een regel bevat een ongeldige of dubbele identificatie.'],
    ['reserved id', (d) => { d.invoices[0].id = '__proto__'; d.amountOverrides = []; d.settings.paymentFundingOverrides = []; d.payments.splice(0, 2); d.settings.cashSnapshot.reservedBills = []; }, 'Een regel bevat een ongeldige of dubbele identificatie.'],
    ['blank name', (d) => { d.debts[0].name = '  '; }, 'Een naam ontbreekt of is te lang.'],
    ['long name', (d) => { d.debts[0].name = 'x'.repeat(301); }, 'Een naam ontbreekt of is te lang.'],
    ['category', (d) => { d.recurring[1].category = 5; }, 'Een categorie is ongeldig.'],
    ['reference', (d) => { d.debts[0].reference = 'x'.repeat(301); }, 'Een referentie is ongeldig.'],
    ['priority', (d) => { d.debts[0].priority = 'top'; }, 'Een betalingsprioriteit is ongeldig.'],
    ['notes', (d) => { d.invoices[0].notes = 'x'.repeat(10001); }, 'Een notitie is ongeldig.'],
    ['start date', (d) => { d.debts[0].startDate = '2025-02-30'; }, 'Ongeldige begindatum.'],
    ['end before start', (d) => { d.recurring[1].endDate = '2024-12-31'; }, 'Ongeldige einddatum.'],
    ['recurring amount', (d) => { d.recurring[0].amount = 0; }, 'Een terugkerend bedrag is ongeldig.'],
    ['recurring kind', (d) => { d.recurring[0].kind = 'living'; }, 'Een terugkerend bedrag is ongeldig.'],
    ['pay day', (d) => { d.recurring[0].day = 0; }, 'Een betaaldag is ongeldig.'],
    ['weekday', (d) => { d.recurring[1].weekday = 7; }, 'Een weekdag is ongeldig.'],
    ['first date', (d) => { delete d.recurring[1].startDate; }, 'Kies een eerste ontvangstdatum of betaaldatum voor deze herhaling.'],
    ['range', (d) => { d.recurring[0].rangeEnd = 20; }, 'Een betaalperiode is ongeldig.'],
    ['debt amounts', (d) => { d.debts[0].installment = 1.5; }, 'Een schuld of termijnbedrag is ongeldig.'],
    ['debt paused', (d) => { d.debts[0].paused = 'nee'; }, 'De pauzestatus van een schuld is ongeldig.'],
    ['invoice', (d) => { d.invoices[0].dueDate = '2025-02-29'; }, 'Een rekening is ongeldig.'],
    ['extra income', (d) => { d.extraIncomes[0].amount = 0; }, 'Een eenmalige ontvangst is ongeldig.'],
    ['amount overrides list', (d) => { d.amountOverrides = {}; }, 'De aangepaste rekeningbedragen zijn ongeldig.'],
    ['amount override of a term', (d) => { d.amountOverrides.push({ eventId: 'debt:lening:2025-03', amount: 1 }); }, 'Een aangepast rekeningbedrag is ongeldig of dubbel opgenomen.'],
    ['amount override twice', (d) => { d.amountOverrides.push({ eventId: 'invoice:garage', amount: 32000 }); }, 'Een aangepast rekeningbedrag is ongeldig of dubbel opgenomen.'],
    ['date overrides list', (d) => { d.dateOverrides = 'x'; }, 'De aangepaste betaaldatums zijn ongeldig.'],
    ['date before baseline', (d) => { d.dateOverrides.push({ eventId: 'invoice:garage', date: '2025-02-28' }); }, 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.'],
    ['part on an income', (d) => { d.dateOverrides.push({ eventId: 'recurring:loon:2025-03-24', date: '2025-03-20', partAmount: 5 }); }, 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.'],
    ['part on a debt term', (d) => { d.dateOverrides.push({ eventId: 'debt:lening:2025-04', date: '2025-04-02', partAmount: 5 }); }, 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.'],
    ['note without part', (d) => { d.dateOverrides.push({ eventId: 'invoice:garage', date: '2025-03-02', note: 'x' }); }, 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.'],
    ['remainder before baseline', (d) => { d.dateOverrides[0].remainderDate = '2025-02-01'; }, 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.'],
    ['payment without id', (d) => { delete d.payments[4].id; }, 'Een betaling is ongeldig of dubbel opgenomen.'],
    ['payment id twice', (d) => { d.payments[4].id = 'p-3'; }, 'Een betaling is ongeldig of dubbel opgenomen.'],
    ['full after part', (d) => { delete d.payments[1].partial; }, 'Een betaling is ongeldig of dubbel opgenomen.'],
    ['partial false', (d) => { d.payments[4].partial = false; }, 'Een deelbetaling is ongeldig.'],
    ['income part', (d) => { d.payments[4].partial = true; d.payments[4].eventPlannedAmount = 5000; }, 'Een deelbetaling is ongeldig.'],
    ['income of another receipt', (d) => { d.payments[4].sourceId = 'garage'; }, 'Een eenmalige ontvangst hoort niet bij een geldige inkomstenpost.'],
    ['planned date', (d) => { d.payments[2].eventPlannedDate = 'morgen'; }, 'Een oorspronkelijke geplande datum is ongeldig.'],
    ['event type', (d) => { d.payments[2].eventType = 'rent'; }, 'Een betalingssoort is ongeldig.'],
    ['unknown debt', (d) => { d.payments[2].debtId = 'weg'; }, 'Een aflossing hoort niet bij een geldige schuld of peildatum.'],
    ['debt payment reference', (d) => { d.payments[2].eventId = 'invoice:garage2'; }, 'Een aflossingsbetaling heeft een ongeldige verwijzing.'],
    ['payment reference', (d) => { d.payments[4].eventId = 'bonus'; }, 'Een betaling heeft een ongeldige verwijzing.'],
    ['history with part', (d) => { d.payments[3].partial = true; d.payments[3].eventPlannedAmount = 5000; }, 'Een historische aflossing is ongeldig.'],
    ['parts above the bill', (d) => { d.payments[1].amount = 21001; }, 'De deelbetalingen zijn samen hoger dan het factuurbedrag of horen niet bij dezelfde factuur.'],
    ['parts of another bill', (d) => { d.payments[1].eventPlannedAmount = 30000; }, 'De deelbetalingen zijn samen hoger dan het factuurbedrag of horen niet bij dezelfde factuur.'],
    ['repaid above the debt', (d) => { d.payments[2].amount = 100001; }, 'De aflossingen zijn hoger dan de ingevoerde schuld.'],
    ['budget', (d) => { d.settings.buffer = -1; }, 'Een budgetinstelling is ongeldig.'],
    ['pots list', (d) => { d.settings.customLivingPots = {}; }, 'Je eigen leefgeldpotjes zijn ongeldig.'],
    ['pot twice', (d) => { d.settings.customLivingPots.push({ ...d.settings.customLivingPots[0] }); }, 'Een eigen leefgeldpotje is ongeldig of dubbel opgenomen.'],
    ['pot enabled', (d) => { d.settings.customLivingPots[0].enabled = 1; }, 'Een eigen leefgeldpotje is ongeldig of dubbel opgenomen.'],
    ['pot icon', (d) => { d.settings.customLivingPots[0].icon = 'constructor'; }, 'Het symbool van een leefgeldpotje is ongeldig.'],
    ['income categories', (d) => { d.settings.incomeCategories.push(' loon '); }, 'Je inkomstencategorieën zijn ongeldig.'],
    ['read ids', (d) => { d.settings.notificationReadIds.push('a b'); }, 'De gelezen meldingen zijn ongeldig.'],
    ['onboarding', (d) => { d.settings.onboardingComplete = 'ja'; }, 'De inrichtingsstatus is ongeldig.'],
    ['facilities', (d) => { d.settings.livingFacilities.car = true; }, 'De gekozen voorzieningen zijn ongeldig.'],
    ['fuel timing', (d) => { d.settings.fuelTiming = 'monday'; }, 'Het betaalmoment voor vervoer is ongeldig.'],
    ['tobacco timing', (d) => { d.settings.tobaccoTiming = 'salary'; }, 'Het betaalmoment voor vrije tijd is ongeldig.'],
    ['tobacco from', (d) => { d.settings.tobaccoTimingFrom = '2025-13'; }, 'De eerste maand voor het betaalmoment van vrije tijd is ongeldig.'],
    ['extra priority', (d) => { d.settings.extraDebtPriority = 'random'; }, 'De prioriteit voor extra aflossen is ongeldig.'],
    ['slots', (d) => { d.settings.extraPaymentSlots = []; }, 'De extra betaalmomenten zijn ongeldig.'],
    ['slot month', (d) => { d.settings.extraPaymentSlots['2025-3'] = []; }, 'De extra betaalmomenten bevatten een ongeldige maand of lijst.'],
    ['slot outside its month', (d) => { d.settings.extraPaymentSlots['2025-03'][0].date = '2025-04-01'; }, 'Een extra betaalmoment bevat een ongeldige datum, bedrag of inkomstenbron.'],
    ['plan start', (d) => { d.settings.planStart = '2025-02'; }, 'De startmaand van het plan is ongeldig of ligt vóór de peildatum.'],
    ['rent reserve', (d) => { d.settings.rentReserve.nextIncomeSourceId = 'prototype'; }, 'De huurreservering is ongeldig.'],
    ['reservations', (d) => { d.settings.cashSnapshot.reservedLiving = 75001; }, 'Het beschermde leefgeld of de totale reserveringen zijn ongeldig.'],
    ['roles list', (d) => { d.settings.bankAccountRoles = 'NL'; }, 'De rekeningrollen zijn ongeldig.'],
    ['role twice', (d) => { d.settings.bankAccountRoles.push({ account: 'nl91-abna-0417-1643-00', role: 'general' }); }, 'Een rekeningrol is ongeldig of dubbel opgenomen.'],
    ['funding list', (d) => { d.settings.paymentFundingOverrides = {}; }, 'De betaalbronnen per betaling zijn ongeldig.'],
    ['funding mode', (d) => { d.settings.paymentFundingOverrides[0].mode = 'default'; }, 'Een betaalbron per betaling is ongeldig of dubbel opgenomen.'],
    ['priority list', (d) => { d.settings.paymentPriorityOverrides = 1; }, 'De prioriteiten per betaling zijn ongeldig.'],
    ['urgent income', (d) => { d.settings.paymentPriorityOverrides.push({ eventId: 'recurring:loon:2025-03-24', priority: 'urgent' }); }, 'Een prioriteit per betaling is ongeldig of dubbel opgenomen.'],
    ['urgent living', (d) => { d.settings.paymentPriorityOverrides.push({ eventId: 'living:fuel:2025-03', priority: 'urgent' }); }, 'Een prioriteit per betaling is ongeldig of dubbel opgenomen.'],
    ['applied updates', (d) => { d.settings.appliedUpdates.push('u-1'); }, 'De lijst met dashboardupdates is ongeldig.'],
  ];
  for (const [label, mutate, message] of cases) {
    const doc = valid();
    mutate(doc);
    const before = JSON.stringify(doc);
    assert.deepEqual(Finance.validateState(doc), { valid: false, errors: [message] }, label);
    assert.equal(JSON.stringify(doc), before, `${label}: document unchanged`);
  }
  const noSettings = valid();
  noSettings.settings = [];
  assert.deepEqual(Finance.validateState(noSettings).errors, ['De instellingen ontbreken.']);
});

test('the Part examples on identities, part payments and the cap of 20', () => {
  // the same id in two lists is fine
  const shared = valid();
  shared.invoices.push({ id: 'loon', name: 'Rekening', amount: 100, dueDate: '2025-03-02' });
  assert.equal(Finance.validateState(shared).valid, true);
  // two parts of 60 and 50 euros of a bill of 100
  const parts = valid();
  parts.invoices.push({ id: 'f', name: 'F', amount: 10000, dueDate: '2025-03-02' });
  parts.payments.push({ id: 'p-a', eventId: 'invoice:f', date: '2025-03-02', amount: 6000, partial: true, eventPlannedAmount: 10000 },
    { id: 'p-b', eventId: 'invoice:f', date: '2025-03-03', amount: 5000, partial: true, eventPlannedAmount: 10000 });
  assert.deepEqual(Finance.validateState(parts).errors, ['De deelbetalingen zijn samen hoger dan het factuurbedrag of horen niet bij dezelfde factuur.']);
  // a full payment and a part payment of one event
  const double = valid();
  double.payments.push({ id: 'p-z', eventId: 'debt:lening:2025-03', date: '2025-03-16', amount: 100, partial: true, eventPlannedAmount: 15000, debtId: 'lening' });
  assert.deepEqual(Finance.validateState(double).errors, ['Een betaling is ongeldig of dubbel opgenomen.']);
  // thirty faulty payments report only the first twenty messages
  const many = valid();
  for (let i = 0; i < 30; i += 1) many.payments.push({ id: 'q-' + i, eventId: 'invoice:garage', date: 'x', amount: 1 });
  const result = Finance.validateState(many);
  assert.equal(result.errors.length, 20);
  assert.ok(result.errors.every((m) => m === 'Een betaling is ongeldig of dubbel opgenomen.'));
});
