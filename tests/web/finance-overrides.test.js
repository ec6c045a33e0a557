'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js');
const { Finance } = globalThis;

function ledger() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-03-01';
  doc.settings.planStart = '2025-03';
  doc.recurring.push(
    { id: 'energie', name: 'Energie', kind: 'expense', frequency: 'monthly', day: 10, amount: 12000 },
    { id: 'loon', name: 'Loon', kind: 'income', frequency: 'monthly', day: 24, amount: 200000 },
  );
  doc.invoices.push({ id: 'garage', name: 'Garage', amount: 30000, dueDate: '2025-03-20' });
  doc.debts.push({ id: 'lening', name: 'Lening', balance: 100000, installment: 15000, day: 15 });
  doc.extraIncomes.push({ id: 'bonus', name: 'Bonus', amount: 5000, date: '2025-03-28' });
  return doc;
}

const ENERGY = 'recurring:energie:2025-03-10';

// A refusal throws the exact sentence and leaves the caller's document as it was.
function refuses(doc, fn, sentence, label) {
  const before = JSON.stringify(doc);
  assert.throws(fn, (e) => e instanceof Error && e.message === sentence, label);
  assert.equal(JSON.stringify(doc), before, `${label || sentence}: document unchanged`);
}

test('setEventAmount and clearEventAmount', () => {
  const doc = ledger();
  const e = Finance.setEventAmount(doc, ENERGY, 14000);
  assert.deepEqual([e.amount, e.defaultAmount], [14000, 12000]);
  Finance.setEventAmount(doc, ENERGY, 15000);
  assert.deepEqual(doc.amountOverrides, [{ eventId: ENERGY, amount: 15000 }], 'one entry per event');
  assert.equal(Finance.clearEventAmount(doc, ENERGY).amount, 12000);
  assert.deepEqual(doc.amountOverrides, []);
  assert.equal(Finance.setEventAmount(doc, 'invoice:garage', 31000).amount, 31000);
  assert.equal(Finance.setEventAmount(doc, 'income:bonus', 6000).amount, 6000);

  const target = 'Pas alleen een losse rekening of een terugkerende post aan. Schuldtermijnen wijzig je bij de betalingsregeling.';
  const cases = [
    ['a debt term', 'debt:lening:2025-03', 14000, target],
    ['a repayment proposal', 'manual:plan:lening:2025-03:1', 14000, target],
    ['garbage', 'recurring:energie:2025-02-30', 14000, target],
    ['unknown item', 'recurring:weg:2025-03-10', 14000, 'Deze nog niet betaalde post is niet gevonden.'],
    ['no occurrence that day', 'recurring:energie:2025-03-11', 14000, 'Deze nog niet betaalde post is niet gevonden.'],
    ['zero', ENERGY, 0, 'Vul een geldig bedrag groter dan nul in.'],
    ['above the bound', ENERGY, 1000000001, 'Vul een geldig bedrag groter dan nul in.'],
    ['text', ENERGY, '140', 'Vul een geldig bedrag groter dan nul in.'],
  ];
  for (const [label, id, amount, sentence] of cases) refuses(doc, () => Finance.setEventAmount(doc, id, amount), sentence, label);
  doc.payments.push({ id: 'p-1', eventId: 'invoice:garage', date: '2025-03-05', amount: 31000 });
  refuses(doc, () => Finance.setEventAmount(doc, 'invoice:garage', 100),
    'Deze betaling is al geregistreerd. Maak de registratie eerst ongedaan om het bedrag te wijzigen.', 'settled');
  refuses(doc, () => Finance.clearEventAmount(doc, 'invoice:garage'),
    'Deze betaling is al geregistreerd. Maak de registratie eerst ongedaan om het bedrag te wijzigen.', 'settled clear');
});

test('an amount override meets the part payments already made', () => {
  const doc = ledger();
  doc.payments.push({ id: 'p-1', eventId: ENERGY, date: '2025-03-05', amount: 8000, partial: true, eventPlannedAmount: 12000, eventDate: '2025-03-10' });
  refuses(doc, () => Finance.setEventAmount(doc, ENERGY, 7999), 'Het factuurbedrag mag niet lager zijn dan het al betaalde bedrag.');
  const e = Finance.setEventAmount(doc, ENERGY, 8000);
  assert.equal(doc.payments[0].eventPlannedAmount, 8000, 'the parts measure against the new face amount');
  assert.deepEqual([e.paid, e.remainingAmount], [true, 0], 'settled by its part payments');

  const other = ledger();
  other.recurring[0].amount = 5000;
  other.amountOverrides = [{ eventId: ENERGY, amount: 12000 }];
  other.payments.push({ id: 'p-1', eventId: ENERGY, date: '2025-03-05', amount: 6000, partial: true, eventPlannedAmount: 12000, eventDate: '2025-03-10' });
  refuses(other, () => Finance.clearEventAmount(other, ENERGY), 'Het standaardbedrag is lager dan het al betaalde bedrag.');
  other.recurring[0].amount = 7000;
  Finance.clearEventAmount(other, ENERGY);
  assert.equal(other.payments[0].eventPlannedAmount, 7000);
  assert.deepEqual(other.amountOverrides, []);
});

test('personal dates: the baseline is the earliest day', () => {
  const doc = ledger();
  refuses(doc, () => Finance.setEventDate(doc, ENERGY, '2025-02-28'), 'Kies een geldige geplande betaaldatum vanaf de peildatum.', 'before baseline');
  refuses(doc, () => Finance.setEventDate(doc, ENERGY, '2025-02-30'), 'Kies een geldige geplande betaaldatum vanaf de peildatum.', 'no such day');
  refuses(doc, () => Finance.setEventDate(doc, 'manual:abc', '2025-03-05'), 'Deze geplande betaling is ongeldig.', 'bad id');
  refuses(doc, () => Finance.setEventDate(doc, 'debt:weg:2025-03', '2025-03-05'), 'Deze nog niet betaalde post is niet gevonden.', 'unknown debt');
  assert.equal(Finance.setEventDate(doc, ENERGY, '2025-03-01').plannedDate, '2025-03-01');
  assert.equal(Finance.setEventDate(doc, ENERGY, '2025-03-12').plannedDate, '2025-03-12');
  assert.deepEqual(doc.dateOverrides, [{ eventId: ENERGY, date: '2025-03-12' }]);
  assert.equal(Finance.setEventDate(doc, 'debt:lening:2025-04', '2025-04-02').plannedDate, '2025-04-02');
  // a repayment proposal can get its own day before it exists
  const proposal = Finance.setEventDate(doc, 'manual:plan:lening:2025-05:1', '2025-05-20');
  assert.deepEqual([proposal.date, proposal.plannedDate, proposal.debtId], ['2025-05-31', '2025-05-20', 'lening']);
  refuses(doc, () => Finance.setEventDate(doc, 'manual:plan:weg:2025-05:1', '2025-05-20'), 'Deze nog niet betaalde post is niet gevonden.', 'proposal of no debt');
  refuses(doc, () => Finance.setEventDate(doc, 'manual:plan:lening:2025-05:0', '2025-05-20'), 'Deze geplande betaling is ongeldig.', 'sequence 0');
  assert.equal(Finance.clearEventDate(doc, ENERGY).plannedDate, null);
  assert.equal(doc.dateOverrides.some((e) => e.eventId === ENERGY), false);
  doc.payments.push({ id: 'p-1', eventId: 'invoice:garage', date: '2025-03-05', amount: 30000 });
  refuses(doc, () => Finance.setEventDate(doc, 'invoice:garage', '2025-03-09'),
    'Deze betaling is al geregistreerd. Maak de registratie eerst ongedaan om de planning te wijzigen.', 'settled');
});

test('a planned part of an open bill', () => {
  const doc = ledger();
  const part = Finance.setPlannedPaymentPart(doc, 'invoice:garage', '2025-03-05', 10000, 'eerste deel', 30000);
  assert.deepEqual(part, { eventId: 'invoice:garage', date: '2025-03-05', amount: 10000 });
  assert.deepEqual(doc.dateOverrides, [{ eventId: 'invoice:garage', date: '2025-03-05', partAmount: 10000, note: 'eerste deel' }]);
  const event = Finance.eventById(doc, 'invoice:garage');
  assert.deepEqual(Finance.plannedPaymentPart(doc, event),
    { id: 'planned:invoice:garage', eventId: 'invoice:garage', date: '2025-03-05', amount: 10000, note: 'eerste deel' });
  assert.equal(event.plannedDate, null, 'the rest keeps its own day');

  // moving the bill moves only the rest; clearing the bill's date removes only that
  Finance.setEventDate(doc, 'invoice:garage', '2025-03-25');
  assert.deepEqual(doc.dateOverrides[0], { eventId: 'invoice:garage', date: '2025-03-05', partAmount: 10000, note: 'eerste deel', remainderDate: '2025-03-25' });
  assert.equal(Finance.eventById(doc, 'invoice:garage').plannedDate, '2025-03-25');
  // the part itself moves through its planned: id
  assert.equal(Finance.setEventDate(doc, 'planned:invoice:garage', '2025-03-07').date, '2025-03-07');
  refuses(doc, () => Finance.setEventDate(doc, 'planned:invoice:garage', '2025-02-07'), 'Kies een geldige datum voor het geplande deelbedrag.');
  Finance.clearEventDate(doc, 'invoice:garage');
  assert.deepEqual(doc.dateOverrides[0], { eventId: 'invoice:garage', date: '2025-03-07', partAmount: 10000, note: 'eerste deel' });

  // clearing the part of a bill whose rest was moved leaves a plain personal date
  Finance.setEventDate(doc, 'invoice:garage', '2025-03-26');
  const parent = Finance.clearEventDate(doc, 'planned:invoice:garage');
  assert.equal(parent.id, 'invoice:garage');
  assert.deepEqual(doc.dateOverrides, [{ eventId: 'invoice:garage', date: '2025-03-26' }]);
  refuses(doc, () => Finance.clearEventDate(doc, 'planned:invoice:garage'), 'Dit geplande deelbedrag is niet meer open.');

  // a part on a bill with a personal date keeps that date for the rest
  Finance.setPlannedPaymentPart(doc, 'invoice:garage', '2025-03-04', 5000, '', 30000);
  assert.deepEqual(doc.dateOverrides, [{ eventId: 'invoice:garage', date: '2025-03-04', partAmount: 5000, remainderDate: '2025-03-26' }]);
  // planning the whole open amount moves the whole bill and leaves no part
  const whole = Finance.setPlannedPaymentPart(doc, 'invoice:garage', '2025-03-15', 30000, null, 30000);
  assert.deepEqual(whole, { eventId: 'invoice:garage', date: '2025-03-15', amount: 30000 });
  assert.deepEqual(doc.dateOverrides, [{ eventId: 'invoice:garage', date: '2025-03-15' }]);
});

test('planned parts: refusals', () => {
  const doc = ledger();
  doc.dateOverrides = [{ eventId: 'invoice:garage', date: '2025-03-04', partAmount: 5000 }];
  const cases = [
    ['amount above maximum', 'invoice:garage', '2025-03-05', 20000, '', 10000, 'Controleer het openstaande bedrag.'],
    ['zero', 'invoice:garage', '2025-03-05', 0, '', 10000, 'Controleer het openstaande bedrag.'],
    ['no maximum', 'invoice:garage', '2025-03-05', 100, '', undefined, 'Controleer het openstaande bedrag.'],
    ['long note', 'invoice:garage', '2025-03-05', 100, 'x'.repeat(3001), 30000, 'De betalingsnotitie is ongeldig.'],
    ['note not text', 'invoice:garage', '2025-03-05', 100, 5, 30000, 'De betalingsnotitie is ongeldig.'],
    ['a debt term', 'debt:lening:2025-03', '2025-03-05', 5000, '', 15000,
      'Voor een aflossing kun je het volledige geplande bedrag op een andere datum zetten. Een werkelijk betaald deel kun je op de bankdatum registreren.'],
    ['a proposal', 'manual:plan:lening:2025-03:1', '2025-03-05', 5000, '', 15000,
      'Voor een aflossing kun je het volledige geplande bedrag op een andere datum zetten. Een werkelijk betaald deel kun je op de bankdatum registreren.'],
    ['not below what is open', 'invoice:garage', '2025-03-05', 30000, '', 40000, 'Controleer het actuele openstaande bedrag.'],
    ['before the baseline', 'invoice:garage', '2025-02-20', 100, '', 30000, 'Kies een geldige datum voor het geplande deelbedrag.'],
    ['whole move before the baseline', 'invoice:garage', '2025-02-20', 30000, '', 30000, 'Kies een geldige geplande betaaldatum vanaf de peildatum.'],
    ['unknown', 'invoice:weg', '2025-03-05', 100, '', 30000, 'Deze nog niet betaalde post is niet gevonden.'],
  ];
  for (const [label, id, date, amount, note, max, sentence] of cases) {
    refuses(doc, () => Finance.setPlannedPaymentPart(doc, id, date, amount, note, max), sentence, label);
  }
  // a whole debt term may move to another day
  Finance.setPlannedPaymentPart(doc, 'debt:lening:2025-03', '2025-03-20', 15000, '', 15000);
  assert.equal(Finance.eventById(doc, 'debt:lening:2025-03').plannedDate, '2025-03-20');
});

test('paying from available money', () => {
  const doc = ledger();
  assert.equal(Finance.eventUsesAvailableFunds(doc, ENERGY), false);
  Finance.setEventFunding(doc, ENERGY, 'available');
  Finance.setEventFunding(doc, ENERGY, 'available');
  assert.deepEqual(doc.settings.paymentFundingOverrides, [{ eventId: ENERGY, mode: 'available' }]);
  assert.equal(Finance.eventUsesAvailableFunds(doc, 'planned:' + ENERGY), true, 'a part shares its parent\'s choice');
  Finance.setEventFunding(doc, 'planned:' + ENERGY, 'default');
  assert.deepEqual(doc.settings.paymentFundingOverrides, []);
  Finance.setEventFunding(doc, 'invoice:garage', 'available');
  Finance.setEventFunding(doc, 'invoice:garage', '');
  assert.deepEqual(doc.settings.paymentFundingOverrides, []);
  refuses(doc, () => Finance.setEventFunding(doc, 'recurring:loon:2025-03-24', 'available'), 'Kies een geldige betaalbron voor deze betaling.', 'income');
  refuses(doc, () => Finance.setEventFunding(doc, ENERGY, 'pot'), 'Kies een geldige betaalbron voor deze betaling.', 'mode');
});

test('urgency for one occurrence', () => {
  const doc = ledger();
  assert.equal(Finance.eventPriorityOverride(doc, ENERGY), 'automatic');
  assert.equal(Finance.setEventPriority(doc, ENERGY, 'urgent').priorityOverride, 'urgent');
  assert.equal(Finance.eventPriorityOverride(doc, 'planned:' + ENERGY), 'urgent');
  assert.equal(Finance.setEventPriority(doc, 'debt:lening:2025-03', 'urgent').priority, 'urgent');
  assert.equal(Finance.setEventPriority(doc, ENERGY, 'automatic').priorityOverride, null);
  assert.deepEqual(doc.settings.paymentPriorityOverrides, [{ eventId: 'debt:lening:2025-03', priority: 'urgent' }]);
  const sentence = 'Kies een prioriteit voor een openstaande rekening of afgesproken termijn.';
  refuses(doc, () => Finance.setEventPriority(doc, 'recurring:loon:2025-03-24', 'urgent'), sentence, 'income');
  refuses(doc, () => Finance.setEventPriority(doc, 'income:bonus', 'urgent'), sentence, 'extra income');
  refuses(doc, () => Finance.setEventPriority(doc, 'manual:plan:lening:2025-03:1', 'urgent'), sentence, 'manual id');
  refuses(doc, () => Finance.setEventPriority(doc, ENERGY, 'high'), sentence, 'priority word');
});

test('bills waiting for their invoice', () => {
  const doc = ledger();
  refuses(doc, () => Finance.setInvoicePaused(doc, ENERGY, 'ja'), 'Kies een factuur om te pauzeren of te hervatten.', 'flag');
  refuses(doc, () => Finance.setInvoicePaused(doc, 5, true), 'Kies een factuur om te pauzeren of te hervatten.', 'id');
  refuses(doc, () => Finance.setInvoicePaused(doc, 'recurring:loon:2025-03-24', true), 'Alleen een vaste last of losse rekening kan wachten op een factuur.', 'income');
  refuses(doc, () => Finance.setInvoicePaused(doc, 'debt:lening:2025-03', true), 'Alleen een vaste last of losse rekening kan wachten op een factuur.', 'debt');
  assert.equal(Finance.setInvoicePaused(doc, ENERGY, true), true);
  assert.equal(Finance.setInvoicePaused(doc, ENERGY, true), true);
  assert.deepEqual(doc.pausedInvoices, [ENERGY]);
  assert.equal(Finance.isInvoicePaused(doc, ENERGY), true);
  assert.equal(Finance.setInvoicePaused(doc, 'invoice:garage', false), false, 'resuming what is not listed does nothing');
  assert.equal(Finance.setInvoicePaused(doc, ENERGY, false), false);
  assert.deepEqual(doc.pausedInvoices, []);

  // a bill that already has a part payment cannot wait
  doc.payments.push({ id: 'p-1', eventId: 'invoice:garage', date: '2025-03-02', amount: 100, partial: true, eventPlannedAmount: 30000, eventDate: '2025-03-20' });
  refuses(doc, () => Finance.setInvoicePaused(doc, 'invoice:garage', true), 'Deze factuur heeft al een betalingsregistratie.');
});

test('resuming an older paused fixed cost moves it to the cash snapshot day', () => {
  const doc = ledger();
  doc.baselineDate = '2025-01-01';
  doc.invoices[0].dueDate = '2025-01-20';
  doc.pausedInvoices = ['recurring:energie:2025-01-10', 'invoice:garage', 'recurring:energie:2025-05-10'];
  doc.settings.cashSnapshot = { date: '2025-03-04', balance: 100000, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: [] };
  Finance.setInvoicePaused(doc, 'recurring:energie:2025-01-10', false);
  assert.deepEqual(doc.dateOverrides, [{ eventId: 'recurring:energie:2025-01-10', date: '2025-03-04' }]);
  Finance.setInvoicePaused(doc, 'invoice:garage', false);
  Finance.setInvoicePaused(doc, 'recurring:energie:2025-05-10', false);
  assert.equal(doc.dateOverrides.length, 1, 'an invoice and a later cost keep their days');
  assert.deepEqual(doc.pausedInvoices, []);
});
