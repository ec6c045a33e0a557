'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
const { minimalDocument } = require('./fixtures/store-document.js');

load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js', 'engines/bank-import-engine.js',
  'engines/bank-csv-engine.js');
const { BankCSV, BankImport, Finance, Store } = globalThis;

const IBAN = 'NL91ABNA0417164300';
const MOMENT = '2024-03-20T09:00:00.000Z';
const MISMATCH = 'Bedrag of richting komt niet overeen met deze betaling. Er is niets aangepast.';
const LINK_DATE = 'Koppel alleen bankregels vanaf de peildatum tot en met vandaag. Oudere regels blijven zichtbaar in het bankregister.';

function refuses(doc, run, message, name) {
  const before = structuredClone(doc);
  assert.throws(run, (error) => {
    assert.equal(error.message, message, name);
    return true;
  }, name);
  assert.deepEqual(doc, before, (name || message) + ': the document was changed');
}

const incoming = (fields) => Object.assign({ date: '2024-03-15', amount: -4500, description: 'Vattenfall klantnummer 123',
  counterparty: 'Vattenfall', account: 'nl91 abna 0417 1643 00', contraAccount: '', reference: '' }, fields);

function importInto(doc, rows, options) {
  return BankImport.importTransactions(doc, rows, Object.assign({ fileName: 'maart.csv', importedAt: MOMENT }, options));
}

// A plan with one energy bill of 45.00 due 15 March and a salary of 1,200.00 on the 25th.
function planDoc() {
  const doc = minimalDocument();
  doc.baselineDate = '2024-01-01';
  doc.recurring = [{ id: 'salary', name: 'Salaris', notes: '', amount: 120000, kind: 'income', frequency: 'monthly', timing: 'exact', day: 25 }];
  doc.invoices = [{ id: 'energy', name: 'Energierekening Vattenfall', notes: '', amount: 4500, dueDate: '2024-03-15', timing: 'exact' }];
  return doc;
}

function withRows(doc, rows) {
  return importInto(doc, rows).state;
}

test('the id hash: FNV-1a and djb2-xor over UTF-16 units, in base 36', () => {
  assert.equal(BankImport.hash('abc'), '7aigaz-375fut');
  assert.equal(BankImport.hash(''), (2166136261).toString(36) + '-' + (5381).toString(36));
  const { state } = importInto(minimalDocument(), [incoming()]);
  const row = state.bankTransactions[0];
  assert.equal(row.id, 'bank-' + BankImport.hash(row.fingerprint + ':1'));
});

test('fingerprint: bank id with the account, else the row with normalised texts', () => {
  const cases = [
    ['bank id', { account: 'nl91 abna 0417164300', bankId: '  tx-1 ', amount: -1 }, ['bank', IBAN, 'tx-1']],
    ['blank bank id', { date: '2024-03-01', amount: -1250, account: ' nl91abna0417164300', contraAccount: 'nl02 rabo 0123 4567 89',
      reference: ' REF  42 ', description: '  Café\tNoël\u00a0 BV ', counterparty: 'ÅSA', bankId: '   ' },
    ['row', '2024-03-01', -1250, IBAN, 'NL02RABO0123456789', 'ref 42', 'cafe noel bv', 'asa']],
    ['missing texts', { date: '2024-03-01', amount: 5 }, ['row', '2024-03-01', 5, '', '', '', '', '']],
  ];
  for (const [name, row, parts] of cases) assert.equal(BankImport.fingerprint(row), JSON.stringify(parts), name);
});

test('import: the stored row, in its order, and a document the store accepts', () => {
  const doc = planDoc();
  const before = structuredClone(doc);
  const result = importInto(doc, [
    incoming({ sourceRow: 7, balance: -1200, bankId: 'tx-9', fileName: 'eigen.csv' }),
    incoming({ date: '2024-03-16', amount: 120000, description: 'Loon', counterparty: null, reference: null, contraAccount: null }),
  ]);
  assert.deepEqual(doc, before);
  assert.equal(result.added, 2);
  assert.equal(result.duplicates, 0);
  const [first, second] = result.state.bankTransactions;
  assert.deepEqual(Object.keys(first), ['date', 'amount', 'description', 'counterparty', 'reference', 'account', 'contraAccount',
    'fileName', 'sourceRow', 'importedAt', 'bankId', 'balance', 'fingerprint', 'occurrence', 'id']);
  assert.deepEqual(first, { date: '2024-03-15', amount: -4500, description: 'Vattenfall klantnummer 123', counterparty: 'Vattenfall',
    reference: '', account: IBAN, contraAccount: '', fileName: 'maart.csv', sourceRow: 7, importedAt: MOMENT, bankId: 'tx-9',
    balance: -1200, fingerprint: JSON.stringify(['bank', IBAN, 'tx-9']), occurrence: 1, id: first.id });
  assert.deepEqual([second.counterparty, second.reference, second.sourceRow, 'bankId' in second, 'balance' in second], ['', '', 1, false, false]);
  assert.deepEqual(result.addedTransactions, result.state.bankTransactions);
  const stored = Store.validate(result.state);
  assert.equal(stored.bankTransactions.length, 2);

  // Without a file name in the options the row's own stays; without a moment it is now.
  const own = BankImport.importTransactions(doc, [incoming({ fileName: 'eigen.csv' })], { importedAt: MOMENT });
  assert.equal(own.state.bankTransactions[0].fileName, 'eigen.csv');
});

test('import: the default moment is now', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: Date.parse(MOMENT) });
  const { state } = BankImport.importTransactions(minimalDocument(), [incoming()], {});
  assert.equal(state.bankTransactions[0].importedAt, MOMENT);
});

test('import: duplicates by identity, twins by occurrence', () => {
  const file = [incoming(), incoming({ date: '2024-03-16', amount: -999 }), incoming({ bankId: 'tx-1', amount: -1 })];
  const once = importInto(planDoc(), file);
  assert.equal(once.added, 3);
  const twice = importInto(once.state, file);
  assert.deepEqual([twice.added, twice.duplicates, twice.addedTransactions], [0, 3, []]);
  assert.deepEqual(twice.state, once.state);

  const twins = importInto(planDoc(), [incoming(), incoming()]);
  assert.deepEqual(twins.state.bankTransactions.map((r) => r.occurrence), [1, 2]);
  assert.notEqual(twins.state.bankTransactions[0].id, twins.state.bankTransactions[1].id);
  const later = importInto(twins.state, [incoming()]);
  assert.deepEqual([later.added, later.duplicates], [0, 1]);

  // A bank id makes every repeat the same booking, also within one call.
  const sameId = importInto(planDoc(), [incoming({ bankId: 'tx-1' }), incoming({ bankId: 'tx-1' })]);
  assert.deepEqual([sameId.added, sameId.duplicates], [1, 1]);

  // A reader that brings its own identity keeps it.
  const own = importInto(planDoc(), [incoming({ fingerprint: 'reader-fp', occurrence: 3 })]);
  assert.deepEqual([own.state.bankTransactions[0].fingerprint, own.state.bankTransactions[0].occurrence], ['reader-fp', 3]);
  Store.validate(twins.state);
});

test('import: a known bank id with another date, amount or account refuses the whole import', () => {
  const stored = withRows(planDoc(), [incoming({ bankId: 'tx-1' })]);
  const conflict = 'Een bankregel met hetzelfde bankkenmerk heeft een andere datum, rekening of bedrag. Controleer het exportbestand; er is niets ingeladen.';
  for (const [name, change] of [['amount', { amount: -4600 }], ['date', { date: '2024-03-14' }]]) {
    refuses(stored, () => importInto(stored, [incoming({ amount: -1, bankId: 'tx-2' }), incoming(Object.assign({ bankId: 'tx-1' }, change))]),
      conflict, name);
  }
  // Another account is another identity; spacing and case of the same account are not.
  assert.equal(importInto(stored, [incoming({ bankId: 'tx-1', account: 'NL02RABO0123456789' })]).added, 1);
  assert.equal(importInto(stored, [incoming({ bankId: 'tx-1', account: 'NL91ABNA 0417164300' })]).duplicates, 1);
  // Same identity given by the reader, with another account stored on it.
  const own = withRows(planDoc(), [incoming({ fingerprint: 'fp', occurrence: 1 })]);
  refuses(own, () => importInto(own, [incoming({ fingerprint: 'fp', occurrence: 1, account: 'NL02RABO0123456789' })]), conflict, 'account');
});

test('import: refusals name the fault and load nothing', () => {
  const doc = withRows(planDoc(), [incoming({ date: '2024-03-01' })]);
  const field = (name) => 'Ongeldig veld bij de bankregel: ' + name + '.';
  const dateAmount = 'Een bankregel heeft een ongeldige datum of bedrag.';
  const cases = [
    ['not a list', { 0: incoming() }, {}, 'Laad maximaal 10.000 bankregels tegelijk in.'],
    ['10,001 rows', Array.from({ length: 10001 }, () => incoming()), {}, 'Laad maximaal 10.000 bankregels tegelijk in.'],
    ['moment without time', [incoming()], { importedAt: '2024-03-20' }, 'Het importmoment is ongeldig.'],
    ['moment unreadable', [incoming()], { importedAt: '2024-03-20Tnoon' }, 'Het importmoment is ongeldig.'],
    ['moment as number', [incoming()], { importedAt: 1710925200000 }, 'Het importmoment is ongeldig.'],
    ['amount 0', [incoming({ amount: 0 })], {}, dateAmount],
    ['29 February 2023', [incoming({ date: '2023-02-29' })], {}, dateAmount],
    ['fraction', [incoming({ amount: -45.5 })], {}, dateAmount],
    ['amount as text', [incoming({ amount: '-4500' })], {}, dateAmount],
    ['too large', [incoming({ amount: -1000000001 })], {}, dateAmount],
    ['list as row', [[]], {}, dateAmount],
    ['description', [incoming({ description: 'x'.repeat(4001) })], {}, field('omschrijving')],
    ['counterparty', [incoming({ counterparty: 12 })], {}, field('tegenpartij')],
    ['account', [incoming({ account: 'x'.repeat(101) })], {}, field('rekening')],
    ['contra account', [incoming({ contraAccount: 'x'.repeat(101) })], {}, field('tegenrekening')],
    ['reference', [incoming({ reference: 'x'.repeat(501) })], {}, field('referentie')],
    ['file name of the row', [incoming({ fileName: 'x'.repeat(301) })], { fileName: undefined }, field('bestandsnaam')],
    ['file name of the import', [incoming()], { fileName: 'x'.repeat(301) }, field('bestandsnaam')],
    ['bank id', [incoming({ bankId: 'x'.repeat(301) })], {}, field('bankkenmerk')],
    ['fingerprint', [incoming({ fingerprint: 'x'.repeat(10001) })], {}, field('bankregelkenmerk')],
    ['control character', [incoming({ description: 'a\u0007b' })], {}, field('omschrijving')],
    ['source row 0', [incoming({ sourceRow: 0 })], {}, 'Een bankregel heeft een ongeldig regelnummer.'],
    ['source row too high', [incoming({ sourceRow: 1000001 })], {}, 'Een bankregel heeft een ongeldig regelnummer.'],
    ['balance fraction', [incoming({ balance: 1.5 })], {}, 'Het banksaldo in een bankregel is ongeldig.'],
    ['balance too large', [incoming({ balance: 1000000001 })], {}, 'Het banksaldo in een bankregel is ongeldig.'],
    ['blank fingerprint', [incoming({ fingerprint: '  ' })], {}, 'Een bankregel heeft geen herkenbaar kenmerk.'],
    ['occurrence 0', [incoming({ occurrence: 0 })], {}, 'Een bankregel heeft een ongeldige volgorde.'],
    ['occurrence too high', [incoming({ occurrence: 10001 })], {}, 'Een bankregel heeft een ongeldige volgorde.'],
    ['good rows before a bad one', [incoming({ amount: -1 }), incoming({ amount: 0 })], {}, dateAmount],
  ];
  for (const [name, rows, options, message] of cases) refuses(doc, () => importInto(doc, rows, options), message, name);
});

test('import: the register holds at most 10,000 rows, and an id held by another identity refuses', () => {
  const rows = (n, from) => Array.from({ length: n }, (_, i) => incoming({ bankId: 'tx-' + (from + i) }));
  const full = withRows(minimalDocument(), rows(10000, 0));
  assert.equal(full.bankTransactions.length, 10000);
  assert.equal(importInto(full, rows(10, 0)).duplicates, 10, 'duplicates still fit');
  refuses(full, () => importInto(full, rows(1, 10000)), 'Je bankregister kan maximaal 10.000 regels bevatten.');

  const doc = minimalDocument();
  const { state } = importInto(doc, [incoming()]);
  const taken = structuredClone(state);
  taken.bankTransactions[0].fingerprint = 'another identity';
  refuses(taken, () => importInto(taken, [incoming()]), 'Twee bankregels hebben hetzelfde kenmerk gekregen. Er is niets ingeladen.');
});

test('suggestions: the scores and reasons of the plan', () => {
  const doc = withRows(planDoc(), [
    incoming(),
    incoming({ date: '2024-03-18' }),
    incoming({ amount: -3000, description: 'Vattenfall termijn' }),
    incoming({ date: '2024-03-25', amount: 125000, description: 'Loon maart', counterparty: 'Werkgever' }),
    incoming({ date: '2024-03-26', amount: 120000, description: 'Werkgever', counterparty: '' }),
    incoming({ date: '2024-03-15', amount: -4500, description: 'Betaling', counterparty: 'Onbekend' }),
    incoming({ date: '2024-03-30', amount: -4500 }),
  ]);
  const [onDay, later, part, salary, exact, plain, far] = doc.bankTransactions;
  const best = (row) => BankImport.suggestMatches(doc, row.id, Finance)[0];
  assert.deepEqual(best(onDay), { eventId: 'invoice:energy', name: 'Energierekening Vattenfall', date: '2024-03-15', amount: -4500,
    expectedAmount: 4500, amountDifference: false, partial: false, type: 'invoice', paid: false, paused: false, paymentId: null,
    score: 79, reason: 'Bedrag, naam en datum passen' });
  assert.equal(best(later).score, 73);
  assert.deepEqual([best(part).partial, best(part).score, best(part).reason], [true, 64, 'Deelbetaling: het restant blijft open']);
  assert.deepEqual([best(salary).eventId, best(salary).score, best(salary).amountDifference, best(salary).reason],
    ['recurring:salary:2024-03-25', 39, true, 'Werkelijke ontvangst wijkt af van de begroting']);
  assert.deepEqual([best(exact).score, best(exact).reason], [52, 'Zelfde bedrag rond deze datum; controleer de omschrijving']);
  assert.equal(best(plain).score, 54);
  assert.deepEqual(BankImport.suggestMatches(doc, far.id, Finance), [], 'fifteen days away');
  // A row given directly works the same as its id; an unknown id is refused.
  assert.deepEqual(BankImport.suggestMatches(doc, onDay, Finance), BankImport.suggestMatches(doc, onDay.id, Finance));
  refuses(doc, () => BankImport.suggestMatches(doc, 'bank-none', Finance), 'Deze bankregel is niet gevonden.');
});

test('suggestions: references, stop words, receipts and order', () => {
  const doc = planDoc();
  doc.invoices.push({ id: 'cjib', name: 'Onbetaalde premie regeling', notes: '', amount: 4500, dueDate: '2024-03-14', timing: 'exact',
    reference: 'Kenmerk 5566' });
  const state = withRows(doc, [incoming({ description: 'Premie regeling betaling', reference: 'KENMERK  5566' })]);
  const row = state.bankTransactions[0];
  const list = BankImport.suggestMatches(state, row.id, Finance);
  assert.deepEqual(list.map((c) => [c.eventId, c.score, c.reason]), [
    ['invoice:cjib', 40 + 12 + 30, 'Bedrag en referentie komen overeen'],
    ['invoice:energy', 40 + 14 + 25, 'Bedrag, naam en datum passen'],
  ]);

  // An existing receipt of the same date and amount: found whatever the distance, worth 10 more.
  const paid = structuredClone(state);
  paid.payments.push({ id: 'p-1', eventId: 'invoice:energy', date: '2024-03-15', amount: 4500, eventType: 'invoice', sourceId: 'energy' });
  const top = BankImport.suggestMatches(paid, row.id, Finance)[0];
  assert.deepEqual([top.eventId, top.paymentId, top.score, top.reason, top.paid],
    ['invoice:energy', 'p-1', 40 + 14 + 25 + 10, 'Al geregistreerd: bedrag en bankdatum komen overeen', true]);
  // The receipt linked by another row is no longer free, and the settled bill is no longer available.
  paid.bankTransactions.push(Object.assign({}, row, { id: 'bank-other', occurrence: 2,
    reconciliation: { eventId: 'invoice:energy', paymentId: 'p-1', createdPayment: true } }));
  assert.deepEqual(BankImport.suggestMatches(paid, row.id, Finance).map((c) => c.eventId), ['invoice:cjib']);
});

test('linking: a full payment, the link, and a document the store accepts', () => {
  const doc = withRows(planDoc(), [incoming()]);
  const id = doc.bankTransactions[0].id;
  doc.bankTransactions[0].autoLinkDisabled = true;
  const before = structuredClone(doc);
  const result = BankImport.linkTransaction(doc, id, 'invoice:energy', Finance, { asOf: '2024-03-20' });
  assert.deepEqual(doc, before);
  assert.deepEqual([result.alreadyPaid, result.partial, result.payment.amount, result.payment.date], [false, false, 4500, '2024-03-15']);
  const row = result.state.bankTransactions[0];
  assert.deepEqual(row.reconciliation, { eventId: 'invoice:energy', paymentId: result.payment.id, createdPayment: true });
  assert.equal('autoLinkDisabled' in row, false);
  Store.validate(result.state);
  refuses(result.state, () => BankImport.linkTransaction(result.state, id, 'invoice:energy', Finance, { asOf: '2024-03-20' }),
    'Deze bankregel is al gekoppeld.');
});

test('linking: a part payment leaves the rest open', () => {
  const doc = withRows(planDoc(), [incoming({ amount: -3000 }), incoming({ amount: -1500, description: 'rest' })]);
  const [first, second] = doc.bankTransactions;
  const one = BankImport.linkTransaction(doc, first.id, 'invoice:energy', Finance, { asOf: '2024-03-20' });
  assert.deepEqual([one.payment.partial, one.payment.amount, one.partial], [true, 3000, true]);
  assert.equal(Finance.paymentProgress(one.state, 'invoice:energy').remainingAmount, 1500);
  const two = BankImport.linkTransaction(one.state, second.id, 'invoice:energy', Finance, { asOf: '2024-03-20' });
  assert.deepEqual([two.payment.partial, two.payment.amount, two.partial], [true, 1500, false]);
  assert.equal(Finance.paymentProgress(two.state, 'invoice:energy').settled, true);
  Store.validate(two.state);
});

test('linking: money received that differs from the plan needs a confirmation', () => {
  const doc = withRows(planDoc(), [incoming({ date: '2024-03-25', amount: 125000, description: 'Loon' })]);
  const id = doc.bankTransactions[0].id;
  const event = 'recurring:salary:2024-03-25';
  refuses(doc, () => BankImport.linkTransaction(doc, id, event, Finance, { asOf: '2024-03-31' }),
    'De werkelijke ontvangst wijkt af van de begroting. Bevestig eerst dat je het bankbedrag als werkelijk ontvangen bedrag wilt registreren.');
  const result = BankImport.linkTransaction(doc, id, event, Finance, { asOf: '2024-03-31', allowAmountDifference: true });
  assert.deepEqual([result.payment.amount, result.payment.eventId, result.alreadyPaid], [125000, event, false]);
  Store.validate(result.state);
});

test('linking refusals: dates, direction, amount and unknown events', () => {
  const doc = withRows(planDoc(), [
    incoming(),
    incoming({ date: '2023-12-31', description: 'oud' }),
    incoming({ amount: -5000, description: 'te veel' }),
    incoming({ amount: 4500, description: 'terug' }),
  ]);
  const [row, old, tooMuch, refund] = doc.bankTransactions;
  const cases = [
    ['after today', row.id, 'invoice:energy', { asOf: '2024-03-14' }, LINK_DATE],
    ['before the baseline', old.id, 'invoice:energy', { asOf: '2024-03-20' }, LINK_DATE],
    ['invalid day', row.id, 'invoice:energy', { asOf: '2024-02-30' }, LINK_DATE],
    ['more than remains', tooMuch.id, 'invoice:energy', { asOf: '2024-03-20' }, MISMATCH],
    ['money in against a bill', refund.id, 'invoice:energy', { asOf: '2024-03-20' }, MISMATCH],
    ['money out against income', row.id, 'recurring:salary:2024-03-25', { asOf: '2024-03-20' }, MISMATCH],
    ['unknown event', row.id, 'invoice:nothing', { asOf: '2024-03-20' }, MISMATCH],
    ['unknown row', 'bank-none', 'invoice:energy', { asOf: '2024-03-20' }, 'Deze bankregel is niet gevonden.'],
  ];
  for (const [name, id, event, options, message] of cases) {
    refuses(doc, () => BankImport.linkTransaction(doc, id, event, Finance, options), message, name);
  }
  const settled = BankImport.linkTransaction(doc, row.id, 'invoice:energy', Finance, { asOf: '2024-03-20' }).state;
  const again = withRows(settled, [incoming({ description: 'nog eens' })]);
  const newId = again.bankTransactions[again.bankTransactions.length - 1].id;
  refuses(again, () => BankImport.linkTransaction(again, newId, 'invoice:energy', Finance, { asOf: '2024-03-20' }), MISMATCH, 'settled');
});

test('linking: the default day is the finance engine\'s today', (t) => {
  const doc = withRows(planDoc(), [incoming()]);
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2024, 2, 14, 12).getTime() });
  refuses(doc, () => BankImport.linkTransaction(doc, doc.bankTransactions[0].id, 'invoice:energy', Finance), LINK_DATE);
});

test('linking: the cash snapshot counts the payment when the balance already held it', () => {
  const base = withRows(planDoc(), [incoming()]);
  const id = base.bankTransactions[0].id;
  const snap = (date) => ({ date, balance: 100000, reservedRent: 0, rentMonth: '2024-03', includedPaymentIds: [] });
  const audit = (ids, asOf) => ({ version: 1, syncedAt: 1710489600, asOf, balanceCents: 100000,
    accounts: [{ uid: 'acc-1', account: IBAN, label: '', balanceCents: 100000, balanceType: 'ITAV', referenceDate: null,
      syncedAt: 1710489600, accountType: 'personal' }], includedBankTransactionIds: ids });
  const cases = [
    ['snapshot after the bank date', snap('2024-03-16'), undefined, true],
    ['snapshot before the bank date', snap('2024-03-14'), undefined, false],
    ['same day, no audit', snap('2024-03-15'), undefined, true],
    ['same day, the audit saw the row', snap('2024-03-15'), audit([id], '2024-03-15'), true],
    ['same day, the audit did not see it', snap('2024-03-15'), audit([], '2024-03-15'), false],
    ['later snapshot with an audit', snap('2024-03-16'), audit([], '2024-03-16'), true],
  ];
  for (const [name, snapshot, sync, included] of cases) {
    const doc = structuredClone(base);
    doc.settings.cashSnapshot = snapshot;
    if (sync) doc.settings.bankBalanceSync = sync;
    const result = BankImport.linkTransaction(doc, id, 'invoice:energy', Finance, { asOf: '2024-03-20' });
    assert.deepEqual(result.state.settings.cashSnapshot.includedPaymentIds, included ? [result.payment.id] : [], name);
    Store.validate(result.state);
  }
});

test('unlinking: keeps or removes the created payment, never one that existed before', () => {
  const doc = withRows(planDoc(), [incoming()]);
  const id = doc.bankTransactions[0].id;
  refuses(doc, () => BankImport.unlinkTransaction(doc, id), 'Deze bankregel heeft geen koppeling.');
  doc.settings.cashSnapshot = { date: '2024-03-16', balance: 100000, reservedRent: 0, rentMonth: '2024-03', includedPaymentIds: [] };
  const linked = BankImport.linkTransaction(doc, id, 'invoice:energy', Finance, { asOf: '2024-03-20' });
  const pid = linked.payment.id;
  assert.deepEqual(linked.state.settings.cashSnapshot.includedPaymentIds, [pid]);

  const kept = BankImport.unlinkTransaction(linked.state, id).state;
  assert.equal(kept.bankTransactions[0].reconciliation, undefined);
  assert.equal(kept.bankTransactions[0].autoLinkDisabled, true);
  assert.deepEqual(kept.payments.map((p) => p.id), [pid]);
  Store.validate(kept);

  const removed = BankImport.unlinkTransaction(linked.state, id, { removeCreatedPayment: true }).state;
  assert.deepEqual([removed.payments, removed.settings.cashSnapshot.includedPaymentIds], [[], []]);
  assert.equal(removed.bankTransactions[0].autoLinkDisabled, true);
  Store.validate(removed);

  // A receipt registered by hand before the link stays.
  const byHand = structuredClone(doc);
  byHand.payments.push({ id: 'p-hand', eventId: 'invoice:energy', date: '2024-03-15', amount: 4500, eventType: 'invoice', sourceId: 'energy' });
  const onReceipt = BankImport.linkTransaction(byHand, id, 'invoice:energy', Finance, { asOf: '2024-03-20' });
  assert.deepEqual([onReceipt.alreadyPaid, onReceipt.payment.id, onReceipt.state.payments.length], [true, 'p-hand', 1]);
  assert.equal(onReceipt.state.bankTransactions[0].reconciliation.createdPayment, false);
  refuses(onReceipt.state, () => BankImport.unlinkTransaction(onReceipt.state, id, { removeCreatedPayment: true }),
    'Deze betaling bestond al voor de bankkoppeling. Maak de registratie bij de betaling zelf ongedaan.');
  refuses(doc, () => BankImport.unlinkTransaction(doc, 'bank-none'), 'Deze bankregel is niet gevonden.');
});

// ---- overlapping exports -------------------------------------------------------------------

// Bookings of one account as a bank exports them. x and y share the bank id T1 (the bank reuses it),
// w shares T1 with y and also its date and amount; u has no id and occurs twice on one day; v and v2
// are one booking whose description the bank wrote differently in a later export.
const BOOKINGS = {
  x: '02-01-2024;-10,00;Bakker;T1', y: '03-01-2024;-25,00;Slager;T1', z: '04-01-2024;-5,00;Koffie;T2',
  w: '03-01-2024;-25,00;Groenteboer;T1', u: '05-01-2024;-7,50;Markt;', v: '06-01-2024;-12,00;Betaling 1;T3',
  v2: '06-01-2024;-12,00;Betaling 1 iDEAL;T3',
};
const exportOf = (...names) => ['Datum;Bedrag;Omschrijving;Transactie ID;Rekening',
  ...names.map((n) => `${BOOKINGS[n]};NL91ABNA0417164300`)].join('\n') + '\n';

function permutations(list) {
  if (list.length <= 1) return [list];
  return list.flatMap((item, i) => permutations(list.filter((_, k) => k !== i)).map((rest) => [item, ...rest]));
}

test('overlapping exports in any order store each booking once', async (t) => {
  const files = {
    A: exportOf('x', 'y', 'z'), B: exportOf('y', 'z'), C: exportOf('x'), D: exportOf('y', 'w'), E: exportOf('w'),
    G: exportOf('u', 'u'), H: exportOf('u'), V: exportOf('v'), V2: exportOf('v2', 'z'),
  };
  // Each set of exports, and the bookings (date, amount, description) the register must hold after
  // all of them, whatever the order.
  const cases = [
    ['two exports sharing one of two bookings under one id', ['A', 'B'], ['x', 'y', 'z']],
    ['three exports, one holding only the other booking of the id', ['A', 'B', 'C'], ['x', 'y', 'z']],
    ['a second booking with the same date and amount under the reused id', ['A', 'D', 'E'], ['x', 'y', 'z', 'w']],
    ['a booking without id that occurs twice in one export', ['G', 'H'], ['u', 'u']],
    // The booking keeps the description of the export that brought it first.
    ['one booking described differently in a later export', ['V', 'V2'], (order) => (order[0] === 'V' ? ['v', 'z'] : ['v2', 'z'])],
  ];
  const describe = (r) => `${r.date} ${r.amount} ${r.description}`;
  const expectedOf = (names) => names.map((n) => {
    const [date, amount, description] = BOOKINGS[n].split(';');
    return `${date.split('-').reverse().join('-')} ${BankCSV.parseAmount(amount)} ${description}`;
  }).sort();
  for (const [name, set, bookings] of cases) {
    await t.test(name, () => {
      for (const order of permutations(set)) {
        let doc = minimalDocument();
        for (const file of order) {
          const analysis = BankCSV.analyze(files[file]);
          const mapped = BankCSV.mapRows(analysis, analysis.suggestedMapping, {});
          assert.deepEqual(mapped.errors, [], file);
          doc = Store.validate(importInto(doc, mapped.transactions, { fileName: file + '.csv' }).state);
        }
        const stored = doc.bankTransactions.map(describe).sort();
        const wanted = expectedOf(typeof bookings === 'function' ? bookings(order) : bookings);
        assert.deepEqual(stored, wanted, `${name}: ${order.join(' then ')}`);
      }
    });
  }

  await t.test('a booking imported a second time from its own export counts as known', () => {
    let doc = minimalDocument();
    const counts = [];
    for (const file of ['A', 'A', 'B', 'C']) {
      const a = BankCSV.analyze(files[file]);
      const result = importInto(doc, BankCSV.mapRows(a, a.suggestedMapping, {}).transactions);
      counts.push([file, result.added, result.duplicates]);
      doc = result.state;
    }
    assert.deepEqual(counts, [['A', 3, 0], ['A', 0, 3], ['B', 0, 2], ['C', 0, 1]]);
  });
});
