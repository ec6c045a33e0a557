'use strict';
// The linked-accounts page of an authorised connection in the whole page: the account rows with what the
// settings store for them, their settings form and icon saved through the commit cycle, the type filter,
// and the disconnect confirmation with its local counts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { livePage } = require('./fixtures/live-bank-page.js');

const UID_A = '0f8fad5b-d9cb-469f-a165-70867728950e';
const UID_B = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
const UID_C = '16fd2706-8baf-433b-82eb-8c7fada847da';
const IBAN_A = 'NL91ABNA0417164300';
const IBAN_B = 'NL20INGB0001234567';
const later = () => Math.floor(Date.now() / 1000) + 86400 * 60;
const authorized = (accounts) => ({ status: 'authorized', bankName: 'ING', expiresAt: later(), accounts });

function bankRow(id, date, amount, account, extra = {}) {
  return Object.assign({
    id, date, amount, description: 'Betaling ' + id, counterparty: 'Winkel', account, contraAccount: '', reference: '',
    fingerprint: 'fp-' + id, occurrence: 1, fileName: 'export.csv', sourceRow: 1, importedAt: '2026-01-01T10:00:00.000Z',
  }, extra);
}

// What a previous run left in the administration: the IBAN bound to the uid, an own name and a manual role.
function restarted(doc) {
  doc.settings.bankAccountMetadata = [{ uid: UID_A, account: IBAN_A, bankLabel: 'Betaalrekening', bankType: 'personal' }];
  doc.settings.bankAccounts = [{ account: IBAN_A, label: 'Huishoudpot' }];
  doc.settings.bankAccountRoles = [{ account: IBAN_A, role: 'living' }];
  return doc;
}

async function accountsPage(accounts, prepare) {
  const page = livePage({ answers: { status: [authorized(accounts)] }, prepare });
  await page.open();
  return page;
}

const row = (page, uid) => page.$(`[data-ais-account="${uid}"]`);
const rowText = (page, uid) => row(page, uid).textContent.replace(/\s+/g, ' ');

test('after a restart a row resolves the stored IBAN: its own name, its manual role and editable fields', async () => {
  const page = await accountsPage([
    { uid: UID_A, label: 'Betaalrekening', ibanLast4: '4300', accountType: 'personal' },
    { uid: UID_B, label: 'Boodschappen', ibanLast4: '4567' },
  ], restarted);
  assert.match(rowText(page, UID_A), /Huishoudpot · IBAN eindigt op 4300/);
  assert.match(rowText(page, UID_A), /Rekeningrol · Leefgeld · zelf gekozen/);
  assert.match(rowText(page, UID_A), /Particulier · doorgegeven door de bank/);
  const label = page.$(`#f-ais-label-${UID_A}`);
  assert.equal(label.disabled, false, 'the own name can be changed');
  assert.equal(label.value, 'Huishoudpot');
  assert.equal(page.$(`#f-ais-role-${UID_A}`).disabled, false);
  assert.equal(page.$(`#f-ais-role-${UID_A}`).value, 'living');

  // An account that was never read: the role follows its name, the IBAN-bound fields wait for a read.
  assert.match(rowText(page, UID_B), /Rekeningrol · Leefgeld · automatisch herkend/);
  assert.match(rowText(page, UID_B), /Eerst saldo en boekingen ophalen/);
  assert.equal(page.$(`#f-ais-label-${UID_B}`).disabled, true);
  assert.equal(page.$(`#f-ais-role-${UID_B}`).disabled, true);
});

test('saving an account applies type, name and role through the commit cycle', async () => {
  const page = await accountsPage([{ uid: UID_A, label: 'Betaalrekening', ibanLast4: '4300', accountType: 'personal' }], restarted);
  await page.choose(`#f-ais-type-${UID_A}`, 'business');
  await page.choose(`#f-ais-label-${UID_A}`, 'Gezamenlijke rekening');
  await page.choose(`#f-ais-role-${UID_A}`, 'general');
  await page.action('save-account', UID_A);
  assert.equal(page.message(), 'Rekeninginstellingen bewaard. Synchroniseer de saldorekeningen om de bescherming toe te passen.');
  const settings = page.stored().settings;
  assert.deepEqual(settings.bankAccountTypes, [{ account: IBAN_A, uid: UID_A, type: 'business' }]);
  assert.deepEqual(settings.bankAccounts, [{ account: IBAN_A, label: 'Gezamenlijke rekening' }]);
  assert.deepEqual(settings.bankAccountRoles, [{ account: IBAN_A, role: 'general' }]);
  assert.match(rowText(page, UID_A), /Gezamenlijke rekening · IBAN eindigt op 4300/);
  assert.match(rowText(page, UID_A), /Zakelijk · zelf ingesteld/);
  assert.match(rowText(page, UID_A), /Rekeningrol · Algemene betalingen · zelf gekozen/);

  // A refused name keeps the administration as it was and says why.
  const before = page.storage.get('zantorilek.public.proef.v1');
  await page.choose(`#f-ais-label-${UID_A}`, 'Naam\u0007met bel');
  await page.action('save-account', UID_A);
  assert.equal(page.message(), 'Gebruik een rekeningnaam van maximaal 100 tekens zonder besturingstekens.');
  assert.equal(page.storage.get('zantorilek.public.proef.v1'), before);
});

test('a role saved over an audited balance protects its living money in the saved snapshot', async () => {
  const page = await accountsPage([{ uid: UID_A, label: 'Betaalrekening', ibanLast4: '4300', accountType: 'personal' }], (doc, today) => {
    restarted(doc);
    doc.settings.bankAccountRoles = [];
    const syncedAt = Math.floor(Date.now() / 1000) - 60;
    doc.settings.cashSnapshot = { date: today, balance: 80000, reservedRent: 0, rentMonth: today.slice(0, 7), includedPaymentIds: [],
      reservedLiving: 0, reservedBills: [] };
    doc.settings.bankBalanceSync = { version: 1, syncedAt, asOf: today, balanceCents: 80000, includedBankTransactionIds: [],
      accounts: [{ uid: UID_A, account: IBAN_A, label: 'Betaalrekening', balanceCents: 80000, balanceType: 'ITAV', referenceDate: today,
        syncedAt, accountType: 'personal' }] };
    return doc;
  });
  assert.match(rowText(page, UID_A), /Rekeningrol · Algemene betalingen · automatisch herkend/);
  await page.choose(`#f-ais-role-${UID_A}`, 'living');
  await page.action('save-account', UID_A);
  assert.equal(page.message(), 'Rekeningrol toegepast op het opgeslagen saldo. Beoordeel je nieuwe betaalvoorstel.');
  assert.equal(page.stored().settings.cashSnapshot.reservedLiving, 80000);
});

test('an icon is saved for the account under its stored IBAN and its uid', async () => {
  const page = await accountsPage([{ uid: UID_A, label: 'Betaalrekening', ibanLast4: '4300' }], restarted);
  const choice = page.$$(`input[name="ais-icon-${UID_A}"]`).find((input) => input.value !== 'bank');
  await page.click(choice);
  await page.action('save-icon', UID_A);
  const icons = page.stored().settings.bankAccountIcons;
  assert.deepEqual(icons.map((e) => [e.key, e.icon]), [['account:' + IBAN_A, choice.value], ['ais:' + UID_A, choice.value]]);
  assert.equal(icons[1].account, IBAN_A);
  assert.equal(page.$$(`input[name="ais-icon-${UID_A}"]`).find((input) => input.checked).value, choice.value, 'the picker shows it after the repaint');
});

test('the type filter shows the accounts of one type, a manual type before the bank\u2019s', async () => {
  const page = await accountsPage([
    { uid: UID_A, label: 'Betaalrekening', ibanLast4: '4300', accountType: 'personal' },
    { uid: UID_B, label: 'Zaak', ibanLast4: '4567', accountType: 'business' },
    { uid: UID_C, label: 'Spaar', ibanLast4: '1111' },
  ], (doc) => {
    doc.settings.bankAccountMetadata = [{ uid: UID_B, account: IBAN_B, bankType: 'business' }];
    doc.settings.bankAccountTypes = [{ account: IBAN_B, uid: UID_B, type: 'personal' }];
    return doc;
  });
  const shown = () => page.$$('[data-ais-account]').map((el) => el.getAttribute('data-ais-account'));
  const cases = [
    ['Particulier', 'personal', [UID_A, UID_B]],
    ['Zakelijk', 'business', []],
    ['Nog niet ingesteld', 'unknown', [UID_C]],
    ['Alle rekeningen', '', [UID_A, UID_B, UID_C]],
  ];
  for (const [label, value, uids] of cases) {
    await page.click(`[data-ais-live="filter-accounts"][data-filter="${value}"]`);
    assert.deepEqual(shown(), uids, label);
    const pressed = page.$$('[data-ais-live="filter-accounts"]').filter((b) => b.getAttribute('aria-pressed') === 'true');
    assert.deepEqual(pressed.map((b) => b.textContent), [label], label);
  }
});

test('the disconnect confirmation counts the local rows, payments and names it may concern', async () => {
  const accounts = [{ uid: UID_A, label: 'Betaalrekening', ibanLast4: '4300' }, { uid: UID_B, label: 'Zaak', ibanLast4: '4567' }];
  const page = livePage({
    answers: { status: [authorized(accounts)], disconnect: [{ status: 'disconnected' }] },
    prepare: (doc, today) => {
      const day = Number(today.slice(8));
      for (const [id, amount] of [['huur', 5000], ['abo', 700], ['gym', 900]]) {
        doc.recurring.push({ id, kind: 'expense', name: id, category: 'Wonen', amount, frequency: 'monthly', day, startDate: today, enabled: true });
      }
      // Linked by the row's reconciliation, by a once-only source of a row, and by a row id as source.
      doc.payments.push({ id: 'p1', date: today, amount: 5000, eventId: 'recurring:huur:' + today, eventName: 'huur' });
      doc.payments.push({ id: 'p2', date: today, amount: 700, eventId: 'recurring:abo:' + today, eventName: 'abo', sourceId: 'bank-once-r2' });
      doc.payments.push({ id: 'p3', date: today, amount: 900, eventId: 'recurring:gym:' + today, eventName: 'gym', sourceId: 'r9' });
      doc.bankTransactions = [
        bankRow('r1', today, -5000, IBAN_A, { reconciliation: { paymentId: 'p1', eventId: 'recurring:huur:' + today, createdPayment: false } }),
        bankRow('r2', today, -700, IBAN_B),
        bankRow('r9', today, -900, 'NL02RABO0123456789'),
        bankRow('r10', today, -1, ''),
      ];
      // Two own names of these accounts and seven of others.
      doc.settings.bankAccounts = Array.from({ length: 9 }, (_, i) => ({
        account: i === 0 ? IBAN_A : i === 1 ? IBAN_B : `NL${10 + i}RABO012345678${i}`, label: 'Naam ' + i }));
      return doc;
    },
  });
  await page.open();
  await page.action('confirm-disconnect');
  const text = page.text();
  assert.match(text, /Wil je de banktoestemming intrekken\?/);
  assert.match(text, /Hiermee stopt het ophalen voor alle 2 rekeningen binnen deze toestemming bij ING\./);
  assert.match(text, /Dit zijn mogelijke overeenkomsten op basis van de laatste vier IBAN-cijfers\./);
  assert.match(text, /2 lokale bankboekingen/);
  assert.match(text, /2 betaalregistraties in je administratie/);
  assert.match(text, /2 lokale rekeningnamen/);
  assert.match(text, /Naam 0 · Naam 1/);
  assert.match(text, /Tessaryn bewaart je ingeladen boekingen, betaalregistraties en betaalplan op deze pc\./);

  // Back, and once more with one account without its last four digits: every local reference counts.
  await page.action('back');
  assert.match(page.text(), /Actief · Toestemming voor ING/);
  page.run('aisLive.run.connection.accounts[1].ibanLast4 = null');
  await page.action('confirm-disconnect');
  const broad = page.text();
  assert.match(broad, /Van een of meer rekeningen ontbreekt het IBAN-uiteinde\. Daarom toont Tessaryn alle lokale bankreferenties\./);
  assert.match(broad, /4 lokale bankboekingen/);
  assert.match(broad, /3 betaalregistraties in je administratie/);
  assert.match(broad, /9 lokale rekeningnamen/);
  assert.match(broad, /Naam 0 · Naam 1 · Naam 2 · Naam 3 · Naam 4 · Naam 5 · Naam 6 · Naam 7 …/);

  await page.action('disconnect');
  assert.equal(page.calls.at(-1).action, 'disconnect');
  assert.equal(page.message(), 'De toestemming is ingetrokken. Je ingeladen boekingen staan in Banktransacties.');
  assert.equal(page.stored().bankTransactions.length, 4, 'nothing is deleted locally');
});

test('one account and one row make the singular sentences', async () => {
  const page = livePage({
    answers: { status: [authorized([{ uid: UID_A, label: 'Betaalrekening', ibanLast4: '4300' }])] },
    prepare: (doc, today) => {
      doc.bankTransactions = [bankRow('r1', today, -5000, IBAN_A)];
      doc.settings.bankAccounts = [{ account: IBAN_A, label: 'Eigen' }];
      return doc;
    },
  });
  await page.open();
  await page.action('confirm-disconnect');
  const text = page.text();
  assert.match(text, /Hiermee stopt het ophalen voor de gekoppelde rekening binnen deze toestemming bij ING\./);
  assert.match(text, /1 lokale bankboeking(?!en)/);
  assert.match(text, /0 betaalregistraties in je administratie/);
  assert.match(text, /1 lokale rekeningnaam(?!en)/);
});
