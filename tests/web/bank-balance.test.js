'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
const { minimalDocument } = require('./fixtures/store-document.js');

load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js', 'engines/bank-balance-engine.js');
const { BankBalance, Store } = globalThis;

const IBAN = 'NL91ABNA0417164300';
const IBAN_2 = 'NL02RABO0123456789';
const seconds = (y, m, d, h, min) => Math.floor(new Date(y, m - 1, d, h, min, 0).getTime() / 1000);
const NOW = seconds(2024, 3, 10, 12, 0);
const TODAY = '2024-03-10';

const STALE = 'Haal een vers saldo op. Een saldo is maximaal 15 minuten bruikbaar op dezelfde dag.';
const SELECTION = 'Selecteer bewust welke opgehaalde rekeningen samen je nieuwe plansaldo vormen.';
const SAVED = 'Het opgeslagen rekeningoverzicht past niet bij je huidige plansaldo. Synchroniseer de saldorekeningen opnieuw.';

function refuses(doc, run, message, name) {
  const before = structuredClone(doc);
  assert.throws(run, (error) => {
    assert.equal(error.message, message, name);
    return true;
  }, name);
  assert.deepEqual(doc, before, (name || message) + ': the document was changed');
}

function source(fields) {
  return Object.assign({
    uid: 'acc-1', account: 'nl91 abna-0417 1643 00', label: 'Betaalrekening', accountType: 'personal',
    balances: [{ type: 'ITAV', currency: 'EUR', amountCents: 50000, referenceDate: null }],
    syncedAt: NOW - 60,
    batch: { provider: 'enable-banking', account: IBAN, transactions: [] },
  }, fields);
}

// A plan with an urgent rent item, so a reservation for an unpaid rent term ranks 12.
function planDoc() {
  const doc = minimalDocument();
  doc.baselineDate = '2024-01-01';
  doc.recurring = [{ id: 'rent', name: 'Huur', notes: '', priority: 'urgent', amount: 90000, kind: 'expense',
    frequency: 'monthly', timing: 'exact', day: 1 }];
  doc.debts = [{ id: 'loan', name: 'Lening', notes: '', balance: 100000, installment: 5000, day: 15, timing: 'exact' }];
  doc.settings.sourceRoles = { rent: 'rent' };
  doc.settings.cashSnapshot = { date: '2024-03-01', balance: 100000, reservedRent: 15000, rentMonth: '2024-04',
    includedPaymentIds: [], reservedLiving: 0, reservedBills: [{ eventId: 'recurring:rent:2024-03-01', amount: 20000 }] };
  return doc;
}

test('balance candidate: freshness is at most 900 seconds and the same local day', () => {
  const late = seconds(2024, 3, 10, 23, 59);
  const nextMorning = seconds(2024, 3, 11, 0, 5);
  const cases = [
    ['900 s old', { syncedAt: NOW - 900 }, {}, true],
    ['901 s old', { syncedAt: NOW - 901 }, {}, false],
    ['60 s ahead', { syncedAt: NOW + 60 }, {}, true],
    ['61 s ahead', { syncedAt: NOW + 61 }, {}, false],
    ['across midnight', { syncedAt: late }, { now: nextMorning }, false],
    ['same instant, other asOf', { syncedAt: NOW }, { asOf: '2024-03-09' }, false],
    ['text time', { syncedAt: String(NOW) }, {}, false],
  ];
  for (const [name, fields, options, ok] of cases) {
    const result = BankBalance.balanceCandidate(source(fields), Object.assign({ now: NOW }, options));
    assert.equal(result.ok, ok, name);
    if (!ok) assert.deepEqual(result, { ok: false, message: STALE }, name);
  }
  for (const options of [{ now: NOW, asOf: '2024-02-30' }, { now: NOW + 0.5, asOf: TODAY }, { now: 'x' }]) {
    assert.deepEqual(BankBalance.balanceCandidate(source(), options),
      { ok: false, message: 'De datum van het saldo is niet geldig.' }, JSON.stringify(options));
  }
});

test('balance candidate: the default clock is the current second and its local day', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: NOW * 1000 });
  assert.equal(BankBalance.balanceCandidate(source({ syncedAt: NOW - 900 })).ok, true);
  assert.equal(BankBalance.balanceCandidate(source({ syncedAt: NOW - 901 })).message, STALE);
});

test('balance candidate: ITAV before CLAV, only current euro rows, one amount', () => {
  const itav = (amountCents, extra) => Object.assign({ type: 'ITAV', currency: 'EUR', amountCents }, extra);
  const clav = (amountCents, referenceDate, extra) => Object.assign({ type: 'CLAV', currency: 'EUR', amountCents, referenceDate }, extra);
  const none = 'Geen actueel beschikbaar EUR-saldo ontvangen. Een geboekt of oud saldo wordt niet gebruikt.';
  const cases = [
    ['ITAV wins over CLAV', [itav(10000), clav(9000, TODAY)], { type: 'ITAV', cents: 10000, ref: null }],
    ['ITAV of today keeps its date', [itav(10000, { referenceDate: TODAY })], { type: 'ITAV', cents: 10000, ref: TODAY }],
    ['old ITAV falls back to CLAV', [itav(10000, { referenceDate: '2024-03-09' }), clav(9000, TODAY)], { type: 'CLAV', cents: 9000, ref: TODAY }],
    ['no currency counts as euro', [{ type: 'CLAV', amountCents: 700, referenceDate: TODAY }], { type: 'CLAV', cents: 700, ref: TODAY }],
    ['zero passes', [itav(0)], { type: 'ITAV', cents: 0, ref: null }],
    ['two ITAV amounts', [itav(10000), itav(10100)], 'De bank gaf tegenstrijdige beschikbare saldi. Haal deze rekening opnieuw op.'],
    ['CLAV of yesterday', [clav(9000, '2024-03-09')], none],
    ['CLAV without date', [clav(9000, null)], none],
    ['booked balance only', [{ type: 'CLBD', currency: 'EUR', amountCents: 9000, referenceDate: TODAY }], none],
    ['other currency', [itav(9000, { currency: 'USD' })], none],
    ['amount too large', [itav(1000000001)], none],
    ['amount as text', [itav('9000')], none],
    ['no rows', [], none],
    ['negative', [itav(-1)], 'Het beschikbare saldo van deze rekening is negatief. Tessaryn kan deze rekening nog niet opnemen in het plansaldo.'],
  ];
  for (const [name, balances, expected] of cases) {
    const result = BankBalance.balanceCandidate(source({ balances }), { now: NOW });
    if (typeof expected === 'string') {
      assert.deepEqual(result, { ok: false, message: expected }, name);
    } else {
      assert.equal(result.ok, true, name + ': ' + result.message);
      assert.deepEqual([result.balanceType, result.balanceCents, result.referenceDate], [expected.type, expected.cents, expected.ref], name);
    }
  }
});

test('balance candidate: account and uid forms, clean label and account type', () => {
  const ok = BankBalance.balanceCandidate(source(), { now: NOW });
  assert.deepEqual(ok, { ok: true, uid: 'acc-1', account: IBAN, label: 'Betaalrekening', balanceCents: 50000,
    balanceType: 'ITAV', referenceDate: null, syncedAt: NOW - 60, accountType: 'personal' });
  const plain = BankBalance.balanceCandidate(source({ label: 'Naam\u200b', accountType: 'company' }), { now: NOW });
  assert.deepEqual([plain.label, plain.accountType], ['Rekening', 'unknown']);
  const unknown = 'De opgehaalde rekening is niet herkenbaar. Haal de rekening opnieuw op.';
  for (const fields of [{ uid: 'acc 1' }, { uid: '__proto__' }, { uid: 'x'.repeat(101) }, { account: 'NL91ABNA' }, { account: null }]) {
    assert.deepEqual(BankBalance.balanceCandidate(source(fields), { now: NOW }), { ok: false, message: unknown }, JSON.stringify(fields));
  }
});

test('targets resolve uid and account from the stored settings', () => {
  const doc = minimalDocument();
  doc.settings.bankAccountMetadata = [{ uid: 'acc-1', account: IBAN, bankType: 'business' }, { uid: 'acc-2', bankType: 'personal' }];
  doc.settings.bankAccountIcons = [{ key: 'ais:acc-2', icon: 'home', account: IBAN_2 }];
  doc.settings.bankBalanceSync = { accounts: [{ uid: 'acc-3', account: 'NL18 INGB 0001 2345 67' }] };
  const cases = [
    ['uid to account by metadata', { uid: 'acc-1' }, { uid: 'acc-1', account: IBAN }],
    ['account to uid by metadata', { account: 'nl91-abna 0417164300' }, { uid: 'acc-1', account: IBAN }],
    ['metadata without account, icon has it', { uid: 'acc-2' }, { uid: 'acc-2', account: IBAN_2 }],
    ['audit has it', { uid: 'acc-3' }, { uid: 'acc-3', account: 'NL18INGB0001234567' }],
    ['nothing known', { uid: 'acc-9', label: 'x' }, { uid: 'acc-9', label: 'x' }],
    ['bad uid and account', { uid: 'a b', account: 'NL1' }, {}],
  ];
  for (const [name, target, expected] of cases) assert.deepEqual(BankBalance.targetFor(doc, target), expected, name);
  assert.equal(BankBalance.normalizeAccount(' nl91 abna-0417\t164300 '), IBAN);
});

test('display name: own name, bank name, target, audit, then the account digits', () => {
  const doc = minimalDocument();
  doc.settings.bankAccounts = [{ account: IBAN, label: 'Huishoudpot' }];
  doc.settings.bankAccountMetadata = [{ uid: 'acc-2', account: IBAN_2, bankLabel: 'Rabo Betalen', bankType: 'personal' }];
  doc.settings.bankBalanceSync = { accounts: [{ uid: 'acc-3', account: 'NL18INGB0001234567', label: 'ING Oranje' }] };
  const cases = [
    [{ account: IBAN, label: 'Van de bank' }, 'Huishoudpot'],
    [{ uid: 'acc-2', label: 'Van de bank' }, 'Rabo Betalen'],
    [{ uid: 'acc-3', label: '  Eigen keuze  ' }, 'Eigen keuze'],
    [{ uid: 'acc-3', label: 'Met\u0007bel' }, 'ING Oranje'],
    [{ account: 'NL55 TRIO 0123 4567 89' }, 'Rekening · 6789'],
    [{ ibanLast4: '1234' }, 'Rekening · 1234'],
    [{ ibanLast4: '12a4' }, 'Rekening zonder banknaam'],
    [null, 'Rekening zonder banknaam'],
  ];
  for (const [target, expected] of cases) assert.equal(BankBalance.label(doc, target), expected, JSON.stringify(target));
});

test('account type: manual wins, else the bank, and "bank" removes the manual choice', () => {
  const doc = minimalDocument();
  doc.settings.bankAccountMetadata = [{ uid: 'acc-1', account: IBAN, bankType: 'business' }];
  assert.deepEqual(BankBalance.typeInfo(doc, { uid: 'acc-1' }), { type: 'business', label: 'Zakelijk', source: 'bank' });
  assert.deepEqual(BankBalance.typeInfo(doc, { uid: 'acc-9', accountType: 'personal' }), { type: 'personal', label: 'Particulier', source: 'bank' });
  assert.deepEqual(BankBalance.typeInfo(doc, { account: IBAN_2 }), { type: 'unknown', label: 'Nog niet ingesteld', source: 'unknown' });

  const manual = BankBalance.setAccountType(doc, { uid: 'acc-1' }, 'personal');
  assert.deepEqual(manual.settings.bankAccountTypes, [{ account: IBAN, uid: 'acc-1', type: 'personal' }]);
  assert.deepEqual(BankBalance.typeInfo(manual, { account: IBAN }), { type: 'personal', label: 'Particulier', source: 'manual' });
  assert.equal(BankBalance.getAccountType(manual, { uid: 'acc-1' }), 'personal');
  const again = BankBalance.setAccountType(manual, { account: IBAN }, 'unknown');
  assert.deepEqual(again.settings.bankAccountTypes, [{ account: IBAN, uid: 'acc-1', type: 'unknown' }]);
  const back = BankBalance.setAccountType(again, { uid: 'acc-1' }, 'bank');
  assert.deepEqual(back.settings.bankAccountTypes, []);
  assert.deepEqual(BankBalance.typeInfo(back, { uid: 'acc-1' }).source, 'bank');
  assert.equal(doc.settings.bankAccountTypes, undefined, 'input untouched');

  refuses(doc, () => BankBalance.setAccountType(doc, { label: 'x' }, 'personal'), 'Kies een geldige rekening.');
  refuses(doc, () => BankBalance.setAccountType(doc, { uid: 'acc-1' }, 'private'), 'Kies Particulier, Zakelijk of Nog niet ingesteld.');
});

test('own account name: stored clean, removed when empty, refused when unusable', () => {
  const doc = minimalDocument();
  const named = BankBalance.setLabel(doc, { account: 'nl91 abna 0417 1643 00' }, '  Vaste lasten  ');
  assert.deepEqual(named.settings.bankAccounts, [{ account: IBAN, label: 'Vaste lasten' }]);
  assert.equal(BankBalance.label(named, { account: IBAN, label: 'Bank' }), 'Vaste lasten');
  const renamed = BankBalance.setLabel(named, { account: IBAN }, 'Gezamenlijk');
  assert.deepEqual(renamed.settings.bankAccounts, [{ account: IBAN, label: 'Gezamenlijk' }]);
  assert.deepEqual(BankBalance.setLabel(renamed, { account: IBAN }, '   ').settings.bankAccounts, []);
  assert.deepEqual(BankBalance.setLabel(renamed, { account: IBAN }, null).settings.bankAccounts, []);

  refuses(doc, () => BankBalance.setLabel(doc, { uid: 'acc-1' }, 'Naam'),
    'Haal deze rekening eerst één keer op om een eigen rekeningnaam te bewaren.');
  const bad = 'Gebruik een rekeningnaam van maximaal 100 tekens zonder besturingstekens.';
  for (const text of ['x'.repeat(101), 'Zero\u200bwidth', 'Tab\there', 42]) {
    refuses(doc, () => BankBalance.setLabel(doc, { account: IBAN }, text), bad, JSON.stringify(text));
  }
  assert.equal(BankBalance.setLabel(doc, { account: IBAN }, ' ' + 'x'.repeat(100) + ' ').settings.bankAccounts[0].label.length, 100);
});

test('planning role: manual entry, else the whole word in the name (Unicode word boundaries)', () => {
  const doc = minimalDocument();
  const cases = [
    ['Boodschappen', 'living'],
    ['Pot voor leefgeld', 'living'],
    ['LEEFGELD-rekening', 'living'],
    ['Boodschappenpot', 'general'],
    ['Weekleefgeld', 'general'],
    ['Caféleefgeld', 'general'],
    ['leefgeldé', 'general'],
    ['Leefgeld2', 'general'],
    ['💶 leefgeld', 'living'],
    ['Spaarrekening', 'general'],
  ];
  for (const [name, role] of cases) {
    assert.deepEqual(BankBalance.planningRoleInfo(doc, { account: IBAN, label: name }),
      { role, selection: 'automatic', source: 'automatic' }, name);
  }
  const general = BankBalance.setPlanningRole(doc, { account: IBAN }, 'general');
  assert.deepEqual(general.settings.bankAccountRoles, [{ account: IBAN, role: 'general' }]);
  assert.deepEqual(BankBalance.planningRoleInfo(general, { account: IBAN, label: 'Leefgeld' }),
    { role: 'general', selection: 'general', source: 'manual' });
  const living = BankBalance.setPlanningRole(general, { account: IBAN }, 'living');
  assert.deepEqual(living.settings.bankAccountRoles, [{ account: IBAN, role: 'living' }]);
  assert.deepEqual(BankBalance.setPlanningRole(living, { account: IBAN }, 'automatic').settings.bankAccountRoles, []);

  refuses(doc, () => BankBalance.setPlanningRole(doc, { uid: 'acc-1' }, 'living'),
    'Haal deze rekening eerst op om de rol voor je betaalplanning te bewaren.');
  refuses(doc, () => BankBalance.setPlanningRole(doc, { account: IBAN }, 'savings'), 'Kies een geldige rol voor deze rekening.');
});

test('settings lists stop at 100 entries', () => {
  const doc = minimalDocument();
  const account = (i) => 'NL' + String(10 + (i % 90)) + 'BANK' + String(i).padStart(10, '0');
  doc.settings.bankAccountRoles = Array.from({ length: 100 }, (_, i) => ({ account: account(i), role: 'general' }));
  doc.settings.bankAccountTypes = Array.from({ length: 100 }, (_, i) => ({ account: account(i), type: 'personal' }));
  doc.settings.bankAccountMetadata = Array.from({ length: 100 }, (_, i) => ({ uid: 'u' + i, account: account(i), bankType: 'personal' }));
  const full = 'Er zijn te veel rekeninginstellingen.';
  refuses(doc, () => BankBalance.setPlanningRole(doc, { account: IBAN }, 'living'), full, 'roles');
  refuses(doc, () => BankBalance.setAccountType(doc, { account: IBAN }, 'business'), full, 'types');
  refuses(doc, () => BankBalance.bindMetadata(doc, { uid: 'new', account: IBAN }), full, 'metadata');
  // Replacing an existing entry keeps the count.
  assert.equal(BankBalance.setPlanningRole(doc, { account: account(5) }, 'living').settings.bankAccountRoles.length, 100);
});

test('bindMetadata stores uid, account, bank name and type, replacing the old entry', () => {
  const doc = minimalDocument();
  assert.equal(BankBalance.bindMetadata(doc, { uid: 'acc-1' }), doc, 'no account: the same document');
  assert.equal(BankBalance.bindMetadata(doc, { account: IBAN }), doc, 'no uid: the same document');
  const bound = BankBalance.bindMetadata(doc, { uid: 'acc-1', account: IBAN, label: ' ABN Betalen ', accountType: 'business' });
  assert.deepEqual(bound.settings.bankAccountMetadata, [{ uid: 'acc-1', account: IBAN, bankLabel: 'ABN Betalen', bankType: 'business' }]);
  const rebound = BankBalance.bindMetadata(bound, { uid: 'acc-1', account: IBAN, bankLabel: 'ABN', label: 'x', accountType: 'other' });
  assert.deepEqual(rebound.settings.bankAccountMetadata, [{ uid: 'acc-1', account: IBAN, bankLabel: 'ABN', bankType: 'unknown' }]);
  const nameless = BankBalance.bindMetadata(doc, { uid: 'acc-1', account: IBAN, label: 'Bad\u0000' });
  assert.deepEqual(nameless.settings.bankAccountMetadata, [{ uid: 'acc-1', account: IBAN, bankType: 'unknown' }]);
  assert.equal(doc.settings.bankAccountMetadata, undefined);
  Store.validate(rebound);
});

test('reservations: the bill of rank 12 first, then the rent, the rest is shortfall', () => {
  const doc = planDoc();
  const before = structuredClone(doc);
  const result = BankBalance.rebaseReserves(doc, 50000, TODAY, 20000);
  assert.deepEqual(result, { reservedLiving: 20000, reservedRent: 10000,
    reservedBills: [{ eventId: 'recurring:rent:2024-03-01', amount: 20000 }], reservationShortfall: 5000 });
  assert.deepEqual(doc, before);

  // Living money is held within the balance; without a value it comes from the snapshot.
  assert.equal(BankBalance.rebaseReserves(doc, 10000, TODAY, 30000).reservedLiving, 10000);
  assert.equal(BankBalance.rebaseReserves(doc, 10000, TODAY, -5).reservedLiving, 0);
  doc.settings.cashSnapshot.reservedLiving = 4000;
  assert.equal(BankBalance.rebaseReserves(doc, 100000, TODAY).reservedLiving, 4000);
});

test('reservations: payments since the snapshot lower what is still wanted', () => {
  const doc = planDoc();
  doc.payments = [
    { id: 'p-1', eventId: 'recurring:rent:2024-03-01', date: '2024-03-02', amount: 15000, partial: true, eventType: 'expense',
      sourceId: 'rent', eventPlannedAmount: 90000 },
    { id: 'p-2', eventId: 'recurring:rent:2024-04-01', date: '2024-03-03', amount: 4000, partial: true, eventType: 'expense',
      sourceId: 'rent', eventPlannedAmount: 90000 },
    // Already in the opening balance, and one after asOf: neither counts.
    { id: 'p-3', eventId: 'recurring:rent:2024-04-01', date: '2024-03-04', amount: 1000, partial: true, eventType: 'expense',
      sourceId: 'rent', eventPlannedAmount: 90000 },
    { id: 'p-4', eventId: 'recurring:rent:2024-04-01', date: '2024-03-20', amount: 1000, partial: true, eventType: 'expense',
      sourceId: 'rent', eventPlannedAmount: 90000 },
  ];
  doc.settings.cashSnapshot.includedPaymentIds = ['p-3'];
  const result = BankBalance.rebaseReserves(doc, 100000, TODAY, 0);
  assert.deepEqual(result.reservedBills, [{ eventId: 'recurring:rent:2024-03-01', amount: 5000 }]);
  assert.equal(result.reservedRent, 11000);
  assert.equal(result.reservationShortfall, 0);
});

test('reservations: a debt term reservation finds its event by the month in its id', () => {
  const doc = planDoc();
  doc.settings.cashSnapshot.reservedBills = [
    { eventId: 'invoice:gone', amount: 3000 },
    { eventId: 'debt:loan:2024-03', amount: 8000 },
  ];
  doc.settings.cashSnapshot.reservedRent = 0;
  const result = BankBalance.rebaseReserves(doc, 100000, TODAY, 0);
  // The term is 5,000: the reservation is held to what is still open, and it ranks before
  // the unknown invoice (installment 3 x 10 + 4 against 44).
  assert.deepEqual(result.reservedBills, [{ eventId: 'debt:loan:2024-03', amount: 5000 }, { eventId: 'invoice:gone', amount: 3000 }]);
});

test('rebase: selection, baseline and candidate refusals leave the document alone', () => {
  const doc = planDoc();
  const options = { now: NOW };
  const second = source({ uid: 'acc-2', account: IBAN_2 });
  const cases = [
    ['nothing selected', [source()], [], SELECTION],
    ['not a list', [source()], 'acc-1', SELECTION],
    ['uid twice', [source()], ['acc-1', 'acc-1'], SELECTION],
    ['31 uids', [source()], Array.from({ length: 31 }, (_, i) => 'acc-' + i), SELECTION],
    ['missing source', [source()], ['acc-1', 'acc-2'], 'De saldoselectie bevat een ontbrekende of dubbele rekening.'],
    ['two sources, one uid', [source(), source()], ['acc-1'], 'De saldoselectie bevat een ontbrekende of dubbele rekening.'],
    ['same IBAN twice', [source(), source({ uid: 'acc-2' })], ['acc-1', 'acc-2'], 'Dezelfde bankrekening mag maar één keer meetellen.'],
    ['stale source', [source(), Object.assign(second, { syncedAt: NOW - 901 })], ['acc-1', 'acc-2'], STALE],
    ['too large', [source({ balances: [{ type: 'ITAV', amountCents: 600000000 }] }),
      source({ uid: 'acc-2', account: IBAN_2, balances: [{ type: 'ITAV', amountCents: 400000001 }] })], ['acc-1', 'acc-2'],
    'Het gezamenlijke saldo is te groot.'],
  ];
  for (const [name, sources, uids, message] of cases) refuses(doc, () => BankBalance.rebase(doc, sources, uids, options), message, name);
  doc.baselineDate = '2024-03-11';
  refuses(doc, () => BankBalance.rebase(doc, [source()], ['acc-1'], options), 'Het banksaldo ligt vóór de begindatum van je administratie.');
});

test('rebase: new snapshot and audit, included rows and payments, and a document the store accepts', () => {
  const doc = planDoc();
  doc.settings.bankAccounts = [{ account: IBAN_2, label: 'Leefgeld' }];
  doc.payments = [
    { id: 'p-b', eventId: 'recurring:rent:2024-03-01', date: '2024-03-01', amount: 90000, eventType: 'expense', sourceId: 'rent' },
    { id: 'p-a', eventId: 'debt:loan:2024-03', date: '2024-03-10', amount: 5000, eventType: 'debt', debtId: 'loan' },
  ];
  const row = (id, fields) => Object.assign({ id, date: '2024-03-05', amount: -100, description: '', counterparty: '', account: IBAN,
    contraAccount: '', reference: '', fingerprint: 'fp-' + id, occurrence: 1, fileName: 'x', sourceRow: 1,
    importedAt: '2024-03-10T10:00:00.000Z' }, fields);
  doc.bankTransactions = [
    row('b-booked', { bankId: 'ais:enable-banking:tx-1' }),
    row('b-pending', { bankId: 'ais:enable-banking:tx-2' }),
    row('b-later', { bankId: 'ais:enable-banking:tx-1', date: '2024-03-11', fingerprint: 'fp-later' }),
    row('b-other', { account: IBAN_2, bankId: 'ais:enable-banking:tx-3' }),
    row('b-confirmed', { account: IBAN_2 }),
    row('b-stranger', { account: IBAN_2 }),
  ];
  const sources = [
    source({ batch: { provider: 'enable-banking', account: IBAN, transactions: [{ id: 'tx-1', status: 'booked' }, { status: 'pending' }] } }),
    source({ uid: 'acc-2', account: IBAN_2, label: 'Rabo', balances: [{ type: 'CLAV', amountCents: 30000, referenceDate: TODAY }],
      bookedBankIds: ['ais:enable-banking:tx-3'], confirmedLocalIds: ['b-confirmed'], syncedAt: NOW - 10 }),
  ];
  const before = structuredClone(doc);
  const result = BankBalance.rebase(doc, sources, ['acc-2', 'acc-1'], { now: NOW });
  assert.deepEqual(doc, before);
  assert.deepEqual(result.audit, {
    version: 1, syncedAt: NOW, asOf: TODAY, balanceCents: 80000,
    accounts: [
      { uid: 'acc-2', account: IBAN_2, label: 'Rabo', balanceCents: 30000, balanceType: 'CLAV', referenceDate: TODAY,
        syncedAt: NOW - 10, accountType: 'personal' },
      { uid: 'acc-1', account: IBAN, label: 'Betaalrekening', balanceCents: 50000, balanceType: 'ITAV', referenceDate: null,
        syncedAt: NOW - 60, accountType: 'personal' },
    ],
    includedBankTransactionIds: ['b-booked', 'b-confirmed', 'b-other'],
  });
  const snapshot = result.state.settings.cashSnapshot;
  // The account named "Leefgeld" protects its 30,000; the March rent term is paid, April's rent is wanted.
  assert.deepEqual(snapshot, { date: TODAY, balance: 80000, reservedRent: 15000, rentMonth: '2024-04', includedPaymentIds: ['p-a', 'p-b'],
    reservedLiving: 30000, reservedBills: [] });
  assert.equal(result.reservationShortfall, 0);
  assert.equal(result.changed, true);
  assert.deepEqual(result.state.settings.bankBalanceSync, result.audit);
  const stored = Store.validate(result.state);
  assert.deepEqual(stored.settings.bankBalanceSync, result.audit);

  // Fetched again a little later with the same balances: nothing changed.
  const later = sources.map((s) => Object.assign({}, s, { syncedAt: s.syncedAt + 30 }));
  const again = BankBalance.rebase(result.state, later, ['acc-2', 'acc-1'], { now: NOW + 40 });
  assert.equal(again.changed, false);
  const otherOrder = BankBalance.rebase(result.state, later, ['acc-1', 'acc-2'], { now: NOW + 40 });
  assert.equal(otherOrder.changed, true, 'the audit lists the accounts in selection order');
});

test('rebase: reservedBills appears only when it was there or is needed', () => {
  const doc = planDoc();
  delete doc.settings.cashSnapshot.reservedBills;
  const result = BankBalance.rebase(doc, [source()], ['acc-1'], { now: NOW });
  assert.equal('reservedBills' in result.state.settings.cashSnapshot, false);
  delete doc.settings.cashSnapshot;
  const fresh = BankBalance.rebase(doc, [source()], ['acc-1'], { now: NOW });
  assert.deepEqual(fresh.state.settings.cashSnapshot, { date: TODAY, balance: 50000, reservedLiving: 0, reservedRent: 0,
    rentMonth: '2024-03', includedPaymentIds: [] });
  Store.validate(fresh.state);
});

test('saved living protection: recomputed from the audit and the roles', () => {
  const doc = planDoc();
  const synced = BankBalance.rebase(doc, [source(), source({ uid: 'acc-2', account: IBAN_2 })], ['acc-1', 'acc-2'], { now: NOW }).state;
  assert.equal(synced.settings.cashSnapshot.reservedLiving, 0);
  const withRole = BankBalance.setPlanningRole(synced, { account: IBAN_2 }, 'living');
  const before = structuredClone(withRole);
  const result = BankBalance.savedLivingProtection(withRole);
  assert.deepEqual(withRole, before);
  assert.equal(result.reservedLiving, 50000);
  assert.equal(result.state.settings.cashSnapshot.reservedLiving, 50000);
  assert.equal(result.state.settings.cashSnapshot.reservedRent, 15000);
  assert.deepEqual(result.state.settings.cashSnapshot.reservedBills, [{ eventId: 'recurring:rent:2024-03-01', amount: 20000 }]);
  assert.equal(result.reservationShortfall, 0);
  Store.validate(result.state);

  const row = { id: 'b-new', date: TODAY, amount: -100, description: '', counterparty: '', account: IBAN, contraAccount: '',
    reference: '', fingerprint: 'fp', occurrence: 1, fileName: '', sourceRow: 1 };
  const broken = [
    ['no audit', (d) => { delete d.settings.bankBalanceSync; }],
    ['no snapshot', (d) => { delete d.settings.cashSnapshot; }],
    ['other date', (d) => { d.settings.cashSnapshot.date = '2024-03-09'; }],
    ['other balance', (d) => { d.settings.cashSnapshot.balance += 1; }],
    ['no accounts', (d) => { d.settings.bankBalanceSync.accounts = []; }],
    ['payment not included', (d) => { d.payments.push({ id: 'p-x', eventId: 'debt:loan:2024-03', date: TODAY, amount: 5000, debtId: 'loan' }); }],
    ['same account twice', (d) => { d.settings.bankBalanceSync.accounts[1].account = IBAN; }],
    ['negative balance', (d) => { d.settings.bankBalanceSync.accounts[0].balanceCents = -1; d.settings.bankBalanceSync.accounts[1].balanceCents += 1; }],
    ['sum differs', (d) => { d.settings.bankBalanceSync.accounts[0].balanceCents -= 1; }],
    ['row imported after the audit', (d) => { d.bankTransactions = [Object.assign({}, row, { importedAt: new Date((NOW + 5) * 1000).toISOString() })]; }],
  ];
  for (const [name, change] of broken) {
    const d = structuredClone(withRole);
    change(d);
    refuses(d, () => BankBalance.savedLivingProtection(d), SAVED, name);
  }
  // Rows imported before the audit, rows of the day before, rows the audit lists and other accounts pass.
  const fine = structuredClone(withRole);
  fine.bankTransactions = [
    Object.assign({}, row, { importedAt: new Date((NOW - 5) * 1000).toISOString() }),
    Object.assign({}, row, { id: 'b-old', fingerprint: 'fp2', date: '2024-03-09', importedAt: new Date((NOW + 5) * 1000).toISOString() }),
    Object.assign({}, row, { id: 'b-else', fingerprint: 'fp3', account: 'NL18INGB0001234567', importedAt: new Date((NOW + 5) * 1000).toISOString() }),
  ];
  assert.equal(BankBalance.savedLivingProtection(fine).reservedLiving, 50000);
});
