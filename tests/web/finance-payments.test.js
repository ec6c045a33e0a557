'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/pot-icons.js');
const { Finance } = globalThis;

function ledger() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-03-01';
  doc.settings.planStart = '2025-03';
  doc.recurring.push(
    { id: 'energie', name: 'Energie', kind: 'expense', frequency: 'monthly', day: 10, amount: 12000, category: 'Wonen' },
    { id: 'loon', name: 'Loon', kind: 'income', frequency: 'monthly', day: 24, amount: 200000 },
  );
  doc.invoices.push({ id: 'garage', name: 'Garage', amount: 30000, dueDate: '2025-03-20' });
  doc.debts.push({ id: 'lening', name: 'Lening', balance: 100000, installment: 15000, day: 15 },
    { id: 'oom', name: 'Oom', balance: 50000, installment: 0, day: 1 });
  return doc;
}

const ENERGY = 'recurring:energie:2025-03-10';
const TERM = 'debt:lening:2025-03';

function refuses(doc, fn, sentence, label) {
  const before = JSON.stringify(doc);
  assert.throws(fn, (e) => e instanceof Error && e.message === sentence, label);
  assert.equal(JSON.stringify(doc), before, `${label || sentence}: document unchanged`);
}

const clock = (t) => t.mock.timers.enable({ apis: ['Date'], now: new Date('2025-03-12T09:00:00Z') });

test('recordPayment registers a whole occurrence with its snapshot', (t) => {
  clock(t);
  const doc = ledger();
  doc.dateOverrides = [{ eventId: ENERGY, date: '2025-03-11' }];
  const record = Finance.recordPayment(doc, ENERGY);
  assert.match(record.id, /^p-[0-9a-z]+-[0-9a-z]{7}$/);
  assert.equal(record.id.split('-')[1], Date.now().toString(36));
  const { id, ...rest } = record;
  assert.deepEqual(rest, {
    eventId: ENERGY, date: '2025-03-12', amount: 12000, sourceId: 'energie', eventName: 'Energie', eventType: 'expense',
    eventDate: '2025-03-10', eventCategory: 'Wonen', eventTimingLabel: 'Iedere 10e', eventPlannedAmount: 12000, eventPlannedDate: '2025-03-11',
  });
  assert.equal(doc.payments.length, 1);
  assert.equal(Finance.recordPayment(doc, ENERGY, '2025-03-13', 500), record, 'a settled occurrence answers its record');
  assert.equal(doc.payments.length, 1);
  // an income may be received with any amount
  assert.equal(Finance.recordPayment(doc, 'recurring:loon:2025-03-24', '2025-03-24', 150000).amount, 150000);
  assert.equal(Finance.validateState(doc).valid, true);
});

test('recordPayment refusals', () => {
  const doc = ledger();
  const cases = [
    ['unknown', 'invoice:weg', '2025-03-05', undefined, 'Deze betaling is niet gevonden.'],
    ['manual id', 'manual:abc', '2025-03-05', undefined, 'Deze betaling is niet gevonden.'],
    ['bad date', ENERGY, '2025-02-30', undefined, 'Kies een geldige betaaldatum.'],
    ['zero', ENERGY, '2025-03-05', 0, 'Vul een geldig bedrag groter dan nul in.'],
    ['fraction', ENERGY, '2025-03-05', 10.5, 'Vul een geldig bedrag groter dan nul in.'],
    ['term before the baseline', TERM, '2025-02-28', undefined,
      'De schuldstand geldt vanaf 2025-03-01. Registreer alleen nieuwe aflossingen vanaf die datum.'],
    ['term above the debt', TERM, '2025-03-15', 100001, 'Deze aflossing is hoger dan de openstaande schuld.'],
    ['less than the term', TERM, '2025-03-15', 10000, 'Deze termijn is €\u00a0150,00. Vink de termijn pas af wanneer het volledige bedrag is betaald.'],
  ];
  for (const [label, id, date, amount, sentence] of cases) refuses(doc, () => Finance.recordPayment(doc, id, date, amount), sentence, label);
});

test('a debt term is registered whole, or paid in parts', () => {
  const doc = ledger();
  const part = Finance.recordPartialPayment(doc, TERM, '2025-03-10', 10000, 'eerste deel');
  assert.deepEqual([part.partial, part.debtId, part.eventType, part.sourceId, part.eventPlannedAmount, part.eventDate, part.notes],
    [true, 'lening', 'debt', 'lening', 15000, '2025-03-15', 'eerste deel']);
  const term = Finance.eventById(doc, TERM);
  assert.deepEqual([term.paid, term.remainingAmount, term.partial], [false, 5000, true]);
  assert.equal(Finance.balance(doc, 'lening'), 90000);
  // recordPayment of a part-paid occurrence registers the open rest as a part
  const rest = Finance.recordPayment(doc, TERM, '2025-03-15');
  assert.deepEqual([rest.partial, rest.amount], [true, 5000]);
  assert.equal(Finance.eventById(doc, TERM).paid, true);
  refuses(doc, () => Finance.recordPartialPayment(doc, TERM, '2025-03-16', 100), 'Deze betaling is al volledig betaald.');
  assert.equal(Finance.validateState(doc).valid, true);
});

test('recordPartialPayment refusals', () => {
  const doc = ledger();
  const sentence = 'Vul een geldig betaald bedrag in dat niet hoger is dan het openstaande restant.';
  const cases = [
    ['income', 'recurring:loon:2025-03-24', '2025-03-05', 100, undefined, 'Kies een geldige uitgaande betaling voor de deelbetaling.'],
    ['unknown', 'invoice:weg', '2025-03-05', 100, undefined, 'Kies een geldige uitgaande betaling voor de deelbetaling.'],
    ['above the rest', 'invoice:garage', '2025-03-05', 30001, undefined, sentence],
    ['zero', 'invoice:garage', '2025-03-05', 0, undefined, sentence],
    ['bad date', 'invoice:garage', '2025-13-05', 100, undefined, sentence],
    ['long notes', 'invoice:garage', '2025-03-05', 100, 'x'.repeat(10001), 'De betalingsnotitie is ongeldig.'],
    ['debt before the baseline, unconfirmed', TERM, '2025-02-20', 100, undefined, 'Bevestig dat deze oudere aflossing al is verwerkt in je beginschuld.'],
  ];
  for (const [label, id, date, amount, notes, s] of cases) refuses(doc, () => Finance.recordPartialPayment(doc, id, date, amount, notes), s, label);
  doc.payments.push({ id: 'p-1', eventId: 'invoice:garage', date: '2025-03-02', amount: 30000 });
  refuses(doc, () => Finance.recordPartialPayment(doc, 'invoice:garage', '2025-03-05', 100), 'Deze betaling is al volledig betaald.', 'settled');
});

test('a part payment against a planned part', () => {
  const doc = ledger();
  doc.dateOverrides = [{ eventId: 'invoice:garage', date: '2025-03-05', partAmount: 10000, remainderDate: '2025-03-28' }];
  // without the option, the part stays while at least its amount is open
  Finance.recordPartialPayment(doc, 'invoice:garage', '2025-03-03', 15000);
  assert.deepEqual(doc.dateOverrides, [{ eventId: 'invoice:garage', date: '2025-03-05', partAmount: 10000, remainderDate: '2025-03-28' }]);
  refuses(doc, () => Finance.recordPartialPayment(doc, 'invoice:garage', '2025-03-05', 10001, '', { confirmPlannedPart: true }),
    'Het geplande deelbedrag is gewijzigd. Open de betaling opnieuw.', 'more than the part');
  Finance.recordPartialPayment(doc, 'invoice:garage', '2025-03-04', 8000);
  assert.equal(doc.dateOverrides[0].partAmount, 7000, 'the part shrinks to what is still open');
  // paying the planned part itself clears it and restores the rest's personal date
  Finance.recordPartialPayment(doc, 'invoice:garage', '2025-03-05', 7000, '', { confirmPlannedPart: true });
  assert.deepEqual(doc.dateOverrides, [{ eventId: 'invoice:garage', date: '2025-03-28' }]);
  assert.equal(Finance.eventById(doc, 'invoice:garage').paid, true);
  assert.equal(Finance.validateState(doc).valid, true);
});

test('repayments by hand and older repayments inside the opening debt', (t) => {
  clock(t);
  const doc = ledger();
  const cases = [
    ['unknown debt', 'weg', 100, '2025-03-05', undefined, 'Deze schuld is niet gevonden.'],
    ['bad date', 'oom', 100, '2025-03-32', undefined, 'Kies een geldige betaaldatum.'],
    ['above the balance', 'oom', 50001, '2025-03-05', undefined, 'Vul een geldig bedrag in tot de openstaande schuld.'],
    ['zero', 'oom', 0, '2025-03-05', undefined, 'Vul een geldig bedrag in tot de openstaande schuld.'],
    ['older, unconfirmed', 'oom', 100, '2025-02-05', undefined, 'Bevestig dat deze oudere aflossing al is verwerkt in je beginschuld.'],
    ['notes', 'oom', 100, '2025-03-05', { a: 1 }, 'De betalingsnotitie is ongeldig.'],
  ];
  for (const [label, debt, amount, date, notes, s] of cases) refuses(doc, () => Finance.addDebtPayment(doc, debt, amount, date, notes), s, label);

  const now = Finance.addDebtPayment(doc, 'oom', 5000);
  assert.match(now.id, /^manual:[0-9a-z]+-[0-9a-z]{7}$/);
  assert.deepEqual({ ...now, id: 0 }, { id: 0, eventId: now.id, date: '2025-03-12', amount: 5000, debtId: 'oom', notes: '' });
  assert.equal(Finance.balance(doc, 'oom'), 45000);
  // an older repayment may exceed the balance: it is already inside it
  const older = Finance.addDebtPayment(doc, 'oom', 60000, '2025-02-10', 'oud', { openingDebtIncluded: true });
  assert.equal(older.openingDebtIncluded, true);
  assert.equal(Finance.balance(doc, 'oom'), 45000);
  // a part payment of a debt occurrence dated before the baseline becomes a repayment by hand
  const early = Finance.recordPartialPayment(doc, TERM, '2025-02-27', 2000, '', { openingDebtIncluded: true });
  assert.ok(early.eventId.startsWith('manual:') && early.openingDebtIncluded === true);
  assert.equal(Finance.validateState(doc).valid, true, JSON.stringify(Finance.validateState(doc).errors));
});

test('a part payment of a repayment proposal keeps the debt of the first part', () => {
  const doc = ledger();
  const id = 'manual:plan:oom:2025-03:1';
  doc.payments.push({ id, eventId: id, date: '2025-03-05', amount: 5000, partial: true, debtId: 'oom', sourceId: 'oom', eventType: 'debt',
    eventName: 'Oom', eventDate: '2025-03-31', eventCategory: 'Extra aflossing', eventTimingLabel: 'Voorgestelde betaaldatum', eventPlannedAmount: 20000, notes: '' });
  const event = Finance.month(doc, '2025-03').events.find((e) => e.id === id);
  assert.deepEqual([event.type, event.debtId, event.remainingAmount], ['debt', 'oom', 15000]);
  const second = Finance.recordPartialPayment(doc, id, '2025-03-08', 5000);
  assert.deepEqual([second.eventType, second.debtId, second.sourceId, second.eventPlannedAmount, second.partial], ['debt', 'oom', 'oom', 20000, true]);
  assert.deepEqual(Finance.validateState(doc), { valid: true, errors: [] });
  // a repayment by hand that was registered whole takes no further parts
  const whole = Finance.addDebtPayment(doc, 'oom', 1000, '2025-03-09');
  refuses(doc, () => Finance.recordPartialPayment(doc, whole.id, '2025-03-10', 100), 'Deze betaling is al volledig betaald.');
});

test('recordPartialPlanPayment on rows of the repayment plan', () => {
  const doc = ledger();
  refuses(doc, () => Finance.recordPartialPlanPayment(doc, null, '2025-03-05', 100), 'Deze aflossing is ongeldig.', 'no row');
  const term = Finance.recordPartialPlanPayment(doc, { id: TERM, debtId: 'lening', amount: 15000, kind: 'minimum' }, '2025-03-05', 4000);
  assert.deepEqual([term.eventId, term.partial, term.amount], [TERM, true, 4000]);
  const older = Finance.recordPartialPlanPayment(doc, { id: 'manual:plan:oom:2025-03:1', debtId: 'oom', amount: 9000, kind: 'extra' },
    '2025-02-05', 4000, '', { openingDebtIncluded: true });
  assert.equal(older.openingDebtIncluded, true);
  refuses(doc, () => Finance.recordPartialPlanPayment(doc, { id: 'manual:plan:oom:2025-03:1', debtId: 'oom', amount: 9000, kind: 'extra' }, '2025-03-05', 9001),
    'Het betaalde bedrag is hoger dan het aflossingsvoorstel.');
});

test('updateReceipt changes date, amount and notes', () => {
  const doc = ledger();
  doc.settings.cashSnapshot = { date: '2025-03-06', balance: 0, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: ['p-1'] };
  doc.payments.push({ id: 'p-1', eventId: 'invoice:garage', date: '2025-03-05', amount: 10000, partial: true, eventPlannedAmount: 30000, eventDate: '2025-03-20',
    fundingPlan: { parts: [{ name: 'x', sourceId: null, incomeDate: '2025-03-01', amount: 10000, kind: 'opening' }], unfunded: 0 } });
  doc.payments.push({ id: 'p-2', eventId: 'invoice:garage', date: '2025-03-05', amount: 15000, partial: true, eventPlannedAmount: 30000, eventDate: '2025-03-20' });
  const cases = [
    ['unknown', 'p-9', {}, 'Deze betalingsregistratie is niet gevonden.'],
    ['bad date', 'p-1', { date: '2025-02-29' }, 'Controleer datum, bedrag en notitie.'],
    ['bad amount', 'p-1', { amount: -1 }, 'Controleer datum, bedrag en notitie.'],
    ['bad notes', 'p-1', { notes: 'x'.repeat(10001) }, 'Controleer datum, bedrag en notitie.'],
    ['parts above the bill', 'p-1', { amount: 15001 }, 'De deelbetalingen zijn samen hoger dan het factuurbedrag.'],
  ];
  for (const [label, id, changes, s] of cases) refuses(doc, () => Finance.updateReceipt(doc, id, changes), s, label);
  const changed = Finance.updateReceipt(doc, 'p-1', { amount: 15000, date: '2025-03-07', notes: 'bijgewerkt' });
  assert.deepEqual([changed.amount, changed.date, changed.notes, changed.fundingPlan], [15000, '2025-03-07', 'bijgewerkt', undefined]);
  assert.deepEqual(doc.settings.cashSnapshot.includedPaymentIds, [], 'a date after the snapshot leaves the snapshot');
  assert.equal(Finance.eventById(doc, 'invoice:garage').paid, true);
});

test('an older part repayment leaves its occurrence', () => {
  const doc = ledger();
  const part = Finance.recordPartialPayment(doc, TERM, '2025-03-05', 5000);
  refuses(doc, () => Finance.updateReceipt(doc, part.id, { date: '2025-02-27' }), 'Bevestig dat deze oudere aflossing al is verwerkt in je beginschuld.');
  const moved = Finance.updateReceipt(doc, part.id, { date: '2025-02-27', openingDebtIncluded: true });
  assert.deepEqual([moved.eventId, moved.eventDate, moved.eventPlannedAmount, moved.partial, moved.openingDebtIncluded],
    ['manual:history:' + part.id, '2025-02-27', 5000, undefined, true]);
  assert.equal(Finance.balance(doc, 'lening'), 100000);
  assert.equal(Finance.eventById(doc, TERM).paidAmount, 0);
  assert.deepEqual(Finance.validateState(doc), { valid: true, errors: [] });
  // moved back after the baseline it is an ordinary repayment again, within the balance
  const back = Finance.updateReceipt(doc, part.id, { date: '2025-03-02' });
  assert.deepEqual([back.openingDebtIncluded, back.eventDate, back.eventId], [undefined, '2025-03-02', 'manual:history:' + part.id]);
  refuses(doc, () => Finance.updateReceipt(doc, part.id, { amount: 100001 }), 'Controleer de actuele restschuld.');
  assert.equal(Finance.updateReceipt(doc, part.id, { amount: 100000 }).amount, 100000);
});

test('bank-linked payments: no date or amount change, and undo unlinks', () => {
  const doc = ledger();
  doc.settings.cashSnapshot = { date: '2025-03-01', balance: 0, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: ['p-1', 'p-2'] };
  doc.payments.push({ id: 'p-1', eventId: 'invoice:garage', date: '2025-03-05', amount: 30000 });
  doc.bankTransactions.push({ id: 'b1', date: '2025-03-05', amount: -30000, reconciliation: { paymentId: 'p-1', eventId: 'invoice:garage', createdPayment: true } });
  refuses(doc, () => Finance.updateReceipt(doc, 'p-1', { amount: 29000 }), 'Ontkoppel eerst de bijbehorende bankregel voordat je datum of bedrag wijzigt.', 'amount');
  refuses(doc, () => Finance.updateReceipt(doc, 'p-1', { date: '2025-03-06' }), 'Ontkoppel eerst de bijbehorende bankregel voordat je datum of bedrag wijzigt.', 'date');
  assert.equal(Finance.updateReceipt(doc, 'p-1', { notes: 'via de bank', amount: 30000 }).notes, 'via de bank');
  refuses(doc, () => Finance.undoReceipt(doc, 'p-9'), 'Deze betalingsregistratie is niet gevonden.');
  Finance.undoReceipt(doc, 'p-1');
  assert.deepEqual(doc.payments, []);
  assert.deepEqual(doc.bankTransactions[0], { id: 'b1', date: '2025-03-05', amount: -30000, autoLinkDisabled: true });
  assert.deepEqual(doc.settings.cashSnapshot.includedPaymentIds, ['p-2']);
});

test('undoPayment undoes every receipt of an occurrence', () => {
  const doc = ledger();
  Finance.recordPartialPayment(doc, 'invoice:garage', '2025-03-02', 1000);
  Finance.recordPartialPayment(doc, 'invoice:garage', '2025-03-03', 2000);
  Finance.recordPayment(doc, ENERGY, '2025-03-10');
  Finance.undoPayment(doc, 'invoice:garage');
  assert.deepEqual(doc.payments.map((p) => p.eventId), [ENERGY]);
  Finance.undoPayment(doc, 'invoice:weg');
  assert.equal(doc.payments.length, 1);
});
