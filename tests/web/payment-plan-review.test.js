'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js', 'engines/payment-plan-review.js');
const { PaymentPlanReview: Review, Finance } = globalThis;

const SIG = 'p1:' + '0123456789abcdef'.repeat(2) + ':42';
const row = (extra) => Object.assign({ eventId: 'recurring:huur:2025-03-01', date: '2025-03-01', amount: 90000, kind: 'fixed', debtId: null }, extra);
const pending = (extra) => Object.assign({ id: 'review-1', createdAt: '2025-03-10T09:00:00.000Z', reason: 'Nieuw banksaldo', sourceSignature: SIG, baselineRows: [row()] }, extra);

function refuses(fn, sentence, label, doc) {
  const before = doc ? JSON.stringify(doc) : null;
  assert.throws(fn, (e) => e instanceof Error && e.message === sentence, label);
  if (doc) assert.equal(JSON.stringify(doc), before, `${label}: document unchanged`);
}

function ledger() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-03-01';
  doc.settings.planStart = '2025-03';
  doc.recurring.push({ id: 'huur', name: 'Huur', kind: 'expense', frequency: 'monthly', day: 1, amount: 90000 });
  doc.payments.push({ id: 'p-1', eventId: 'recurring:huur:2025-03-01', date: '2025-03-01', amount: 90000, notes: 'betaald' });
  doc.bankTransactions.push({ id: 'b1', date: '2025-03-01', amount: -90000, account: 'NL01', description: 'huur',
    reconciliation: { paymentId: 'p-1', eventId: 'recurring:huur:2025-03-01', createdPayment: false } });
  return doc;
}

test('validate accepts the record and answers a deep copy with absent parts as null', () => {
  assert.deepEqual(Review.validate({ version: 1 }), { version: 1, pending: null, lastAccepted: null });
  const record = { version: 1, pending: pending(), lastAccepted: { id: 'review-0', at: '2025-03-01T08:00:00+01:00', sourceSignature: SIG } };
  const copy = Review.validate(record);
  assert.deepEqual(copy, record);
  copy.pending.baselineRows[0].amount = 1;
  assert.equal(record.pending.baselineRows[0].amount, 90000);
});

test('validate refuses each fault with its sentence', () => {
  const format = 'De betaalplancontrole heeft een onbekend formaat.';
  const approval = 'De goedkeuring van het betaalplan is ongeldig.';
  const plan = 'Het te beoordelen betaalplan is ongeldig.';
  const rowFault = 'Een regel van het vorige betaalplan is ongeldig.';
  const cases = [
    ['not an object', [], format], ['version 2', { version: 2 }, format], ['extra key', { version: 1, extra: 1 }, format],
    ['pending extra key', { version: 1, pending: pending({ note: 1 }) }, approval],
    ['long id', { version: 1, pending: pending({ id: 'x'.repeat(101) }) }, approval],
    ['bad time', { version: 1, pending: pending({ createdAt: '2025-03-10 09:00' }) }, approval],
    ['bad signature', { version: 1, pending: pending({ sourceSignature: 'p1:ABC:1' }) }, approval],
    ['blank reason', { version: 1, pending: pending({ reason: '  ' }) }, plan],
    ['long reason', { version: 1, pending: pending({ reason: 'x'.repeat(501) }) }, plan],
    ['rows not a list', { version: 1, pending: pending({ baselineRows: {} }) }, plan],
    ['too many rows', { version: 1, pending: pending({ baselineRows: new Array(10001).fill(row()) }) }, plan],
    ['amount above the bound', { version: 1, pending: pending({ baselineRows: [row({ amount: 1000000001 })] }) }, rowFault],
    ['kind rent', { version: 1, pending: pending({ baselineRows: [row({ kind: 'rent' })] }) }, rowFault],
    ['row without debtId', { version: 1, pending: pending({ baselineRows: [{ eventId: 'x', date: null, amount: 0, kind: 'fixed' }] }) }, rowFault],
    ['row twice', { version: 1, pending: pending({ baselineRows: [row(), row()] }) }, rowFault],
    ['row date', { version: 1, pending: pending({ baselineRows: [row({ date: '2025-02-29' })] }) }, rowFault],
    ['accepted extra key', { version: 1, lastAccepted: { id: 'a', at: '2025-03-01T00:00:00Z', sourceSignature: SIG, x: 1 } }, approval],
    ['accepted time', { version: 1, lastAccepted: { id: 'a', at: 'gisteren', sourceSignature: SIG } }, approval],
  ];
  for (const [label, record, sentence] of cases) refuses(() => Review.validate(record), sentence, label);
});

test('plan facts ignore cosmetic changes and follow plan changes', () => {
  const base = Review.factsJSON(ledger(), '2025-03-10');
  const same = [
    ['household name', (d) => { d.settings.householdName = 'Familie'; }],
    ['theme', (d) => { d.settings.theme = 'dark'; }],
    ['payment notes', (d) => { d.payments[0].notes = 'anders'; }],
    ['funding plan', (d) => { d.payments[0].fundingPlan = { parts: [], unfunded: 0 }; }],
    ['bank description', (d) => { d.bankTransactions[0].description = 'anders'; }],
    ['review record', (d) => { d.settings.paymentPlanReview = { version: 1, pending: null, lastAccepted: null }; }],
    ['key order', (d) => { d.recurring[0] = { amount: 90000, day: 1, frequency: 'monthly', kind: 'expense', name: 'Huur', id: 'huur' }; }],
    ['empty pause list', (d) => { d.pausedInvoices = []; }],
  ];
  for (const [label, mutate] of same) {
    const doc = ledger();
    mutate(doc);
    assert.equal(Review.factsJSON(doc, '2025-03-10'), base, label);
  }
  const changed = [
    ['payment amount', (d) => { d.payments[0].amount = 89000; }],
    ['bank link', (d) => { delete d.bankTransactions[0].reconciliation; }],
    ['viewing day', null],
    ['a living setting', (d) => { d.settings.livingBudget = 1; }],
  ];
  for (const [label, mutate] of changed) {
    const doc = ledger();
    if (mutate) mutate(doc);
    assert.notEqual(Review.factsJSON(doc, mutate ? '2025-03-10' : '2025-03-11'), base, label);
  }
  const a = ledger();
  a.pausedInvoices = ['recurring:huur:2025-04-01', 'invoice:b'];
  const b = ledger();
  b.pausedInvoices = ['invoice:b', 'recurring:huur:2025-04-01'];
  assert.equal(Review.factsJSON(a, '2025-03-10'), Review.factsJSON(b, '2025-03-10'));
  assert.ok(Review.factsJSON(a, '2025-03-10').includes('"pausedInvoices":["invoice:b","recurring:huur:2025-04-01"]'));
  const sync = ledger();
  sync.settings.bankBalanceSync = { version: 1, syncedAt: 5, asOf: '2025-03-01', accounts: [{ uid: 'u', account: 'NL01', balanceCents: 5, balanceType: 'x', referenceDate: '2025-03-01', name: 'weg' }], includedBankTransactionIds: ['b1'] };
  assert.ok(Review.factsJSON(sync, '2025-03-10').includes('"bankBalanceSync":{"accounts":[{"account":"NL01","balanceCents":5,"balanceType":"x","referenceDate":"2025-03-01","uid":"u"}],"includedBankTransactionIds":["b1"]}'));
});

test('the signature is pinned: the same facts give the same text on every machine', () => {
  const empty = { baselineDate: '2025-03-01' };
  const facts = Review.factsJSON(empty, '2025-03-10');
  assert.equal(facts, '{"amountOverrides":[],"asOf":"2025-03-10","bank":[],"baselineDate":"2025-03-01","dateOverrides":[],"debts":[],'
    + '"extraIncomes":[],"family":null,"invoices":[],"payments":[],"recurring":[],"settings":{}}');
  assert.equal(Review.signature(empty, '2025-03-10'), 'p1:2202a5f9f2ef110f580dc2dca9f46b28:199');
  // non-ASCII text hashes per UTF-16 code unit, and the length counts code units
  const text = { baselineDate: '2025-03-01', recurring: [{ id: 'x', name: 'Iedere 2 weken · woensdag €😀' }] };
  assert.equal(Review.signature(text, '2025-03-10'), 'p1:4a6475bfea126ae65e8a65abaf74953b:248');
  assert.match(Review.signature(ledger(), '2025-03-10'), /^p1:[0-9a-f]{32}:\d+$/);
});

test('captureRows keeps open rows of the six kinds, the last one per id', () => {
  const rows = [
    { id: 'a', displayDate: '2025-03-05', amount: 100, kind: 'fixed' },
    { id: 'b', displayDate: 'geen', amount: 200, kind: 'living', paid: true },
    { id: 'c', displayDate: 'geen', amount: 300, kind: 'installment', debtId: 'lening' },
    { id: 'a', displayDate: '2025-03-06', amount: 150, kind: 'fixed' },
    { id: 'd', amount: 1, kind: 'rent' }, { id: 'e f', amount: 1, kind: 'fixed' }, { id: 'g', amount: 1, kind: 'extra', paused: true },
  ];
  assert.deepEqual(Review.captureRows(rows), [
    { eventId: 'a', date: '2025-03-06', amount: 150, kind: 'fixed', debtId: null },
    { eventId: 'c', date: null, amount: 300, kind: 'installment', debtId: 'lening' },
  ]);
  refuses(() => Review.captureRows([{ id: 'a', amount: -1, kind: 'fixed' }]), 'Een regel van het vorige betaalplan is ongeldig.');
});

test('stage keeps the first baseline; accept needs the reviewed facts', () => {
  const doc = ledger();
  const first = Review.stage(doc, { id: 'r1', time: '2025-03-10T09:00:00Z', reason: 'Nieuw saldo', asOf: '2025-03-10',
    baselineRows: [{ eventId: 'x', date: '2025-03-20', amount: 100, kind: 'invoice' }, { id: 'y', displayDate: '2025-03-21', amount: 5, kind: 'income' },
      { eventId: 'z', date: '2025-03-22', amount: 7, kind: 'extra', debtId: 'd' }] });
  assert.deepEqual(first.baselineRows.map((r) => [r.eventId, r.date]), [['x', '2025-03-20'], ['y', '2025-03-21'], ['z', '2025-03-22']]);
  assert.equal(first.sourceSignature, Review.signature(doc, '2025-03-10'));
  assert.deepEqual(Review.pins(doc.settings.paymentPlanReview), [{ eventId: 'x', date: '2025-03-20' }]);
  assert.deepEqual(Review.pins({ version: 1, pending: null }), []);

  doc.payments[0].amount = 80000;
  const second = Review.stage(doc, { id: 'r2', time: '2025-03-11T09:00:00Z', reason: 'Betaling gewijzigd', asOf: '2025-03-11', baselineRows: [] });
  assert.deepEqual([second.id, second.reason, second.createdAt], ['r2', 'Betaling gewijzigd', '2025-03-11T09:00:00Z']);
  assert.deepEqual(second.baselineRows, first.baselineRows, 'the baseline is the plan last approved');
  assert.notEqual(second.sourceSignature, first.sourceSignature);
  refuses(() => Review.stage(doc, { id: 'r3', time: 'nu', reason: 'x', asOf: '2025-03-11' }), 'De goedkeuring van het betaalplan is ongeldig.', 'bad time', doc);

  const reviewed = Review.factsJSON(doc, '2025-03-11');
  const changedDoc = JSON.parse(JSON.stringify(doc));
  changedDoc.bankTransactions[0].amount = -80000;
  const gewijzigd = 'Je gegevens zijn inmiddels gewijzigd. Bekijk eerst het bijgewerkte voorstel en geef daarna opnieuw akkoord.';
  refuses(() => Review.accept(changedDoc, { id: 'r2', reviewedFactsJSON: reviewed, asOf: '2025-03-11', time: '2025-03-11T10:00:00Z' }), gewijzigd, 'one bank row differs', changedDoc);
  assert.equal(changedDoc.settings.paymentPlanReview.pending.id, 'r2', 'still pending');
  refuses(() => Review.accept(doc, { id: 'r1', reviewedFactsJSON: reviewed, asOf: '2025-03-11', time: '2025-03-11T10:00:00Z' }), gewijzigd, 'old id', doc);
  const record = Review.accept(doc, { id: 'r2', reviewedFactsJSON: reviewed, asOf: '2025-03-11', time: '2025-03-11T10:00:00Z' });
  assert.deepEqual(record, { version: 1, pending: null, lastAccepted: { id: 'r2', at: '2025-03-11T10:00:00Z', sourceSignature: Review.signature(doc, '2025-03-11') } });
  assert.deepEqual(doc.settings.paymentPlanReview, record);
  assert.equal(Review.factsJSON(doc, '2025-03-11'), reviewed, 'staging and accepting never change the facts');
  refuses(() => Review.accept(doc, { id: 'r2', reviewedFactsJSON: reviewed, asOf: '2025-03-11', time: '2025-03-11T10:00:00Z' }), gewijzigd, 'nothing pending', doc);
});

test('changes lists moved, changed, dropped and new rows by date', () => {
  const before = [
    { eventId: 'a', date: '2025-03-05', amount: 100 }, { eventId: 'b', date: '2025-03-06', amount: 100 },
    { eventId: 'c', date: '2025-03-07', amount: 100 }, { eventId: 'd', date: null, amount: 100 },
  ];
  const after = [
    { eventId: 'a', date: '2025-03-05', amount: 100 }, { eventId: 'b', date: '2025-03-09', amount: 100 },
    { eventId: 'd', date: null, amount: 90 }, { eventId: 'e', date: '2025-03-01', amount: 5 }, { eventId: 'f', date: '2025-03-09', amount: 5 },
  ];
  assert.deepEqual(Review.changes(before, after).map((c) => [c.eventId, c.before && c.before.date, c.after && c.after.date]), [
    ['e', null, '2025-03-01'], ['c', '2025-03-07', null], ['b', '2025-03-06', '2025-03-09'], ['f', null, '2025-03-09'], ['d', null, null],
  ]);
  assert.deepEqual(Review.changes(before, before), []);
});
