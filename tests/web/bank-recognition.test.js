'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
const { minimalDocument } = require('./fixtures/store-document.js');

load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js', 'engines/bank-import-engine.js',
  'engines/provider-catalog.js', 'engines/bank-insights-engine.js', 'engines/bank-recognition-engine.js');
const { BankImport, BankRecognition, BankProcessing, Finance, Store } = globalThis;

const OWN = 'NL01BANK0000000001';
const SAVINGS = 'NL02BANK0000000002';
const MOMENT = '2024-03-20T09:00:00.000Z';

function refuses(doc, run, message, name) {
  const before = structuredClone(doc);
  assert.throws(run, (error) => {
    assert.equal(error.message, message, name);
    return true;
  }, name);
  assert.deepEqual(doc, before, (name || message) + ': the document was changed');
}

const valid = (doc, name) => assert.doesNotThrow(() => Store.validate(doc), name);

function planDoc(recurring, extra) {
  const doc = minimalDocument();
  doc.baselineDate = '2024-01-01';
  doc.recurring = recurring;
  return Object.assign(doc, extra || {});
}

const bankRow = (fields) => Object.assign({ date: '2024-03-15', amount: -4500, description: '', counterparty: '',
  account: OWN, contraAccount: '', reference: '' }, fields);

function withRows(doc, rows) {
  return BankImport.importTransactions(doc, rows.map(bankRow), { fileName: 'maart.csv', importedAt: MOMENT }).state;
}

const monthly = (id, name, amount, day, kind) => ({ id, name, notes: '', amount, kind: kind || 'expense', frequency: 'monthly',
  timing: 'exact', day });
const weekly = (id, name, amount, weekday) => ({ id, name, notes: '', amount, kind: 'income', frequency: 'weekly',
  timing: 'exact', weekday });

const recognize = (doc, asOf) => BankRecognition.recognize(doc, Finance, { asOf: asOf || '2024-03-20' });
const linkOf = (state, i) => state.bankTransactions[i || 0].reconciliation;

test('recognition: a clear payment is linked automatically, an unidentified one waits for review', () => {
  const cases = [
    // 40 for the exact amount, 14 for the due date, 25 for a name word: 79.
    ['name word in the description', monthly('energy', 'Vattenfall energie', 4500, 15), { counterparty: 'Vattenfall', description: 'Termijn maart' }, 1],
    // The same payment without a name or reference match scores 54, under the threshold.
    ['no name or reference', monthly('energy', 'Energierekening', 4500, 15), { counterparty: 'Leverancier X', description: 'Termijn maart' }, 0],
    ['other amount', monthly('energy', 'Vattenfall energie', 4600, 15), { counterparty: 'Vattenfall', description: 'Termijn maart' }, 0],
    ['money received against a bill', monthly('energy', 'Vattenfall energie', 4500, 15), { amount: 4500, counterparty: 'Vattenfall' }, 0],
  ];
  for (const [name, item, row, linked] of cases) {
    const doc = withRows(planDoc([item]), [row]);
    const before = structuredClone(doc);
    const result = recognize(doc);
    assert.deepEqual(doc, before, name + ': the input changed');
    assert.equal(result.linked, linked, name);
    assert.equal(result.review, 1 - linked, name);
    assert.deepEqual(result.errors, [], name);
    valid(result.state, name);
    if (linked) {
      assert.deepEqual(linkOf(result.state), { eventId: 'recurring:energy:2024-03-15', paymentId: linkOf(result.state).paymentId,
        createdPayment: true, automatic: true }, name);
      assert.equal(result.state.payments.length, 1, name);
    } else {
      assert.equal(linkOf(result.state), undefined, name);
      assert.equal(result.state.payments.length, 0, name);
    }
  }
});

test('recognition: the scores behind the threshold are the ones the matcher gives', () => {
  const hit = withRows(planDoc([monthly('energy', 'Vattenfall energie', 4500, 15)]), [{ counterparty: 'Vattenfall' }]);
  const miss = withRows(planDoc([monthly('energy', 'Energierekening', 4500, 15)]), [{ counterparty: 'Leverancier X' }]);
  assert.equal(BankImport.suggestMatches(hit, hit.bankTransactions[0].id, Finance)[0].score, 79);
  assert.equal(BankImport.suggestMatches(miss, miss.bankTransactions[0].id, Finance)[0].score, 54);
});

test('recognition: weekly income settles only its own week', () => {
  const plan = () => planDoc([weekly('ww', 'Uitkering WW', 30000, 5)]);
  const uwv = { amount: 30000, counterparty: 'UWV', description: 'Uitkering WW' };

  // Friday 15 March: the occurrences of 8, 15 and 22 March are all within the matcher's window.
  const onTime = recognize(withRows(plan(), [Object.assign({ date: '2024-03-15' }, uwv)]));
  assert.equal(onTime.linked, 1);
  assert.equal(linkOf(onTime.state).eventId, 'recurring:ww:2024-03-15');
  valid(onTime.state);

  const late = [
    ['4 days late (3 days before the next Friday)', '2024-03-19'],
    ['3 days late (4 days before the next Friday)', '2024-03-18'],
  ];
  for (const [name, date] of late) {
    const doc = withRows(plan(), [Object.assign({ date }, uwv)]);
    const result = recognize(doc, '2024-03-25');
    assert.equal(result.linked, 0, name);
    assert.equal(result.review, 1, name);
    assert.equal(linkOf(result.state), undefined, name);
  }

  const early = recognize(withRows(plan(), [Object.assign({ date: '2024-03-14' }, uwv)]));
  assert.equal(linkOf(early.state).eventId, 'recurring:ww:2024-03-15', 'one day early');
});

test('recognition: equal amounts of two creditors on one day are never chosen between', () => {
  const doc = withRows(planDoc([monthly('a', 'Vattenfall stroom', 4500, 15), monthly('b', 'Vattenfall gas', 4500, 15)]),
    [{ counterparty: 'Vattenfall' }]);
  const result = recognize(doc);
  assert.equal(result.linked, 0);
  assert.equal(result.review, 1);
});

test('recognition: rows the user unlinked, rows outside the period and linked rows are left alone', () => {
  const item = monthly('energy', 'Vattenfall energie', 4500, 15);
  let doc = withRows(planDoc([item]), [{ counterparty: 'Vattenfall' }]);
  doc = recognize(doc).state;
  doc = BankImport.unlinkTransaction(doc, doc.bankTransactions[0].id, { removeCreatedPayment: true }).state;
  const again = recognize(doc);
  assert.equal(again.linked, 0);
  assert.equal(again.review, 1);
  assert.equal(linkOf(again.state), undefined);

  const outside = [
    ['before the baseline', '2023-12-15'],
    ['after the day', '2024-03-21'],
  ];
  for (const [name, date] of outside) {
    const result = recognize(withRows(planDoc([item]), [{ counterparty: 'Vattenfall', date }]));
    assert.deepEqual([result.linked, result.review], [0, 0], name);
  }
  refuses(doc, () => BankRecognition.recognize(doc, Finance, { asOf: '2024-02-30' }), 'Kies een geldige datum voor bankherkenning.');
});

test('recognition: an automatic link on a row that proves to be an own transfer is taken back with its payment', () => {
  const item = monthly('energy', 'Vattenfall energie', 4500, 15);
  let doc = withRows(planDoc([item]), [{ counterparty: 'Vattenfall', contraAccount: SAVINGS }]);
  doc = recognize(doc).state;
  assert.equal(linkOf(doc).automatic, true, 'linked while the counter account was unknown');
  doc.settings.bankAccounts = [{ account: SAVINGS, label: 'Spaarrekening' }];
  const result = recognize(doc);
  assert.equal(result.corrected, 1);
  assert.equal(result.transfers, 1);
  assert.equal(linkOf(result.state), undefined);
  assert.deepEqual(result.state.payments, []);
  assert.equal(result.state.bankTransactions[0].classification.expensePot, 'transfer');
  valid(result.state);

  // A link the user made stays, even on a transfer.
  const manual = structuredClone(doc);
  delete manual.bankTransactions[0].reconciliation.automatic;
  assert.equal(recognize(manual).corrected, 0);
});

test('recognition: classified counts rows whose classification changed', () => {
  const doc = withRows(planDoc([]), [{ counterparty: 'Albert Heijn', amount: -1234 }, { counterparty: 'Jumbo', amount: -999 }]);
  const first = recognize(doc);
  assert.equal(first.classified, 2);
  assert.equal(recognize(first.state).classified, 0);
});

test('processing: an extra expense needs the confirmation, and undo gives the document back', () => {
  const doc = withRows(planDoc([]), [{ counterparty: 'Gamma', description: 'Bouwmarkt', reference: 'R-1' }]);
  const id = doc.bankTransactions[0].id;
  const details = { kind: 'expense', name: 'Verf' };
  refuses(doc, () => BankProcessing.record(doc, id, details, Finance, { asOf: '2024-03-20' }),
    'Bevestig dat deze uitgave boven op je geplande leefgeld en rekeningen komt.');

  const done = BankProcessing.record(doc, id, Object.assign({ acknowledgeAdditionalExpense: true }, details), Finance, { asOf: '2024-03-20' });
  valid(done.state);
  assert.deepEqual(done.state.invoices, [{ id: 'bank-once-' + id, name: 'Verf', amount: 4500, dueDate: '2024-03-15', timing: 'exact',
    category: 'Bankimport', notes: 'Uit bank CSV: maart.csv · 2024-03-15 · R-1' }]);
  assert.equal(done.payment.eventId, 'invoice:bank-once-' + id);
  assert.deepEqual([done.alreadyPaid, done.partial], [false, false]);
  assert.deepEqual(linkOf(done.state), { eventId: done.payment.eventId, paymentId: done.payment.id, createdPayment: true });

  refuses(done.state, () => BankProcessing.record(done.state, id, details, Finance, { asOf: '2024-03-20' }), 'Deze bankregel is al verwerkt.');

  const undone = BankProcessing.undo(done.state, done.payment.eventId, Finance).state;
  const expected = structuredClone(doc);
  expected.bankTransactions[0].autoLinkDisabled = true;
  assert.deepEqual(undone, expected);
  valid(undone);
  assert.equal(recognize(undone).linked, 0, 'automatic linking stays off for the row');
  assert.deepEqual(BankProcessing.undo(undone, done.payment.eventId, Finance).state, undone, 'nothing to undo');
});

test('processing: a one-off receipt and an extra repayment', () => {
  const doc = withRows(planDoc([], { debts: [{ id: 'loan', name: 'Lening', notes: '', balance: 100000, installment: 5000, day: 1, timing: 'exact' }] }),
    [{ amount: 2500, counterparty: 'Marktplaats koper' }, { amount: -10000, counterparty: 'Kredietbank', date: '2024-03-10' }]);
  const [inId, outId] = doc.bankTransactions.map((r) => r.id);
  const asOf = { asOf: '2024-03-20' };

  const income = BankProcessing.record(doc, inId, { kind: 'income' }, Finance, asOf);
  valid(income.state);
  assert.deepEqual(income.state.extraIncomes, [{ id: 'bank-once-' + inId, name: 'Marktplaats koper', amount: 2500, date: '2024-03-15',
    category: 'Eenmalige ontvangst', notes: 'Uit bank CSV: maart.csv · 2024-03-15' }]);
  const back = structuredClone(doc);
  back.bankTransactions[0].autoLinkDisabled = true;
  assert.deepEqual(BankProcessing.undo(income.state, 'income:bank-once-' + inId, Finance).state, back);

  const repay = BankProcessing.record(doc, outId, { kind: 'debt', debtId: 'loan' }, Finance, asOf);
  valid(repay.state);
  const p = repay.payment;
  assert.deepEqual([p.debtId, p.amount, p.date, p.eventName, p.eventType, p.eventDate, p.eventCategory, p.eventTimingLabel, p.sourceId],
    ['loan', 10000, '2024-03-10', 'Lening', 'debt', '2024-03-10', 'Extra aflossing', 'Werkelijke bankdatum', 'loan']);
  assert.equal(linkOf(repay.state, 1).createdPayment, true);
  const receiptGone = BankProcessing.undoReceipt(repay.state, p.id, Finance).state;
  const expected = structuredClone(doc);
  expected.bankTransactions[1].autoLinkDisabled = true;
  assert.deepEqual(receiptGone, expected);
  refuses(repay.state, () => BankProcessing.undoReceipt(repay.state, 'p-missing', Finance), 'Deze betalingsregistratie is niet gevonden.');
});

test('processing: refusals leave the document as it was', () => {
  const doc = withRows(planDoc([monthly('x', 'Bestaand', 100, 1)], { invoices: [] }),
    [{ amount: 2500 }, { amount: -700, date: '2023-12-01' }, { amount: -800, description: 'x'.repeat(301) }, { amount: -900 }]);
  const [inId, oldId, longId, outId] = doc.bankTransactions.map((r) => r.id);
  const run = (id, details) => () => BankProcessing.record(doc, id, details, Finance, { asOf: '2024-03-20' });
  const taken = structuredClone(doc);
  taken.invoices.push({ id: 'bank-once-' + outId, name: 'Al daar', amount: 900, dueDate: '2024-03-15', timing: 'exact', notes: '' });
  const cases = [
    ['missing row', doc, run('bank-none', { kind: 'income' }), 'Deze bankregel is niet gevonden.'],
    ['before the baseline', doc, run(oldId, { kind: 'expense', acknowledgeAdditionalExpense: true }), 'Verwerk alleen bankregels vanaf de peildatum tot en met vandaag.'],
    ['name too long', doc, run(longId, { kind: 'expense', acknowledgeAdditionalExpense: true }), 'Gebruik een omschrijving van maximaal 300 tekens.'],
    ['received as expense', doc, run(inId, { kind: 'expense' }), 'Deze verwerking past niet bij een bij- of afschrijving.'],
    ['paid as income', doc, run(outId, { kind: 'income' }), 'Deze verwerking past niet bij een bij- of afschrijving.'],
    ['unknown debt', doc, run(outId, { kind: 'debt', debtId: 'nope' }), 'Kies een bestaande schuld voor deze aflossing.'],
    ['one-off exists', taken, () => BankProcessing.record(taken, outId, { kind: 'expense', acknowledgeAdditionalExpense: true }, Finance,
      { asOf: '2024-03-20' }), 'Deze losse post bestaat al. Koppel de bankregel aan die betaling.'],
  ];
  for (const [name, state, fn, message] of cases) refuses(state, fn, message, name);
});

test('summary: the message and whether anything changed', () => {
  const doc = withRows(planDoc([monthly('energy', 'Vattenfall energie', 4500, 15)]),
    [{ counterparty: 'Vattenfall' }, { counterparty: 'Iemand', amount: -100, date: '2023-12-01' }]);
  const first = BankRecognition.summarize(doc, Finance, { asOf: '2024-03-20', imported: 2, duplicates: 1 });
  assert.equal(first.changed, true);
  assert.equal(first.message, '2 nieuwe bankregels ingeladen · 1 al bekend. 1 ingedeeld · 1 aan betalingen gekoppeld · '
    + '0 terugkerende posten toegevoegd · 1 historische boeking.');
  valid(first.state);
  const again = BankRecognition.summarize(first.state, Finance, { asOf: '2024-03-20', imported: 0, duplicates: 2 });
  assert.equal(again.changed, false);
  assert.equal(again.message, '0 nieuwe bankregels ingeladen · 2 al bekend. 1 ingedeeld · 0 aan betalingen gekoppeld · '
    + '0 terugkerende posten toegevoegd · 1 historische boeking.');
  // "Betalingen herkennen" on its own says what this run did, not what the last import brought in.
  const button = BankRecognition.summarize(doc, Finance, { asOf: '2024-03-20' });
  assert.equal(button.message, 'Herkenning klaar: 2 bankregels bekeken. 1 aan betalingen gekoppeld.');
  const nothing = BankRecognition.summarize(first.state, Finance, { asOf: '2024-03-20' });
  assert.equal(nothing.changed, false);
  assert.equal(nothing.message, 'Herkenning klaar: 2 bankregels bekeken. Geen nieuwe koppelingen met betalingen gevonden.');
  const broken = BankRecognition.summarize(first.state, Finance, { asOf: 'gisteren' });
  assert.match(broken.message, / Automatische bankherkenning kon niet worden afgerond\.$/);
  assert.deepEqual(broken.state, first.state, 'the last document reached is kept');
});
