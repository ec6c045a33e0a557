'use strict';
// The bank sync wizard in the whole page, driven through its screens: the choice step and its way back,
// fetching with its limits, the review with duplicate decisions and the balance choice, and the save
// through the real commit cycle, with where a failed save puts the focus.
const test = require('node:test');
const assert = require('node:assert/strict');
const { livePage, deferred } = require('./fixtures/live-bank-page.js');

const UID_A = '0f8fad5b-d9cb-469f-a165-70867728950e';
const UID_B = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
const UID_C = '16fd2706-8baf-433b-82eb-8c7fada847da';
const UID_D = '9b2e5c1a-4f3d-4e8b-a1c2-3d4e5f6a7b8c';
const IBANS = { [UID_A]: 'NL91ABNA0417164300', [UID_B]: 'NL20INGB0001234567', [UID_C]: 'NL02RABO0123456789', [UID_D]: 'NL39RABO0300065264' };
const LABELS = { [UID_A]: 'Betaalrekening', [UID_B]: 'Spaarrekening', [UID_C]: 'Zakelijk', [UID_D]: 'Vakantie' };
const later = () => Math.floor(Date.now() / 1000) + 86400 * 60;
const account = (uid) => ({ uid, label: LABELS[uid], ibanLast4: IBANS[uid].slice(-4), accountType: 'personal' });
const authorized = (uids) => ({ status: 'authorized', bankName: 'ING', expiresAt: later(), accounts: uids.map(account) });

// One booked row of the bank, as the host's read delivers it.
const booked = (id, date, amount, description = 'Boodschappen') => ({ id, status: 'booked', bookingDate: date, currency: 'EUR', amount,
  description, counterparty: 'Winkel', contraAccount: null, reference: null });
// The read answer of one account: its batch and a fresh interim balance (null: no balance row).
function readAnswer(uid, transactions, balanceCents = 100000) {
  return {
    accountType: 'personal', accountLabel: LABELS[uid], syncedAt: Math.floor(Date.now() / 1000),
    balances: balanceCents === null ? [] : [{ type: 'ITAV', amountCents: balanceCents, currency: 'EUR' }],
    batch: { provider: 'enable-banking', account: IBANS[uid], transactions },
  };
}
// A register row from an earlier statement file, without an account, as file imports often have.
function fileRow(id, date, amount) {
  return { id, date, amount, description: 'Bestand ' + id, counterparty: 'Winkel', account: '', contraAccount: '', reference: '',
    fingerprint: 'fp-' + id, occurrence: 1, fileName: 'export.csv', sourceRow: 1, importedAt: '2026-01-01T10:00:00.000Z' };
}

// The accounts page with these accounts; `reads` answers a read by uid (a value, an Error or a function).
async function wizardPage({ uids = [UID_A], reads = {}, prepare = null } = {}) {
  const page = livePage({
    answers: {
      status: [authorized(uids)],
      read: [(request) => {
        const answer = reads[request.accountUid];
        return typeof answer === 'function' ? answer(request) : answer;
      }],
    },
    prepare,
  });
  await page.open();
  return page;
}
const reads = (page) => page.calls.filter((c) => c.action === 'read').map((c) => c.accountUid);
const step = (page) => {
  const current = page.$('.ais-sync-steps [aria-current="step"]');
  return current ? current.textContent : '';
};
const review = (page, uid) => page.$$('[data-ais-review]').find((el) => el.getAttribute('data-ais-review') === uid);
const duplicateSelects = (page, uid) => page.$$('select[data-ais-duplicate]').filter((el) => el.getAttribute('data-uid') === uid);

test('"Terug" after "Keuzes aanpassen" returns to the review it came from, with what was fetched and decided', async () => {
  const page = await wizardPage({
    uids: [UID_A, UID_B],
    reads: { [UID_A]: (r) => readAnswer(UID_A, [booked('a1', page.today, '-12.50')]), [UID_B]: (r) => readAnswer(UID_B, []) },
    prepare: (doc, today) => { doc.bankTransactions = [fileRow('f1', today, -1250)]; return doc; },
  });
  await page.action('sync-all');
  await page.action('sync-start');
  assert.equal(step(page), 'Controleren');
  await page.choose(duplicateSelects(page, UID_A)[0], 'skip');
  await page.click('#ais-review-balance-enabled');  // the balance choice of the review: off
  assert.deepEqual(reads(page), [UID_A, UID_B]);

  await page.action('sync-options');
  assert.equal(step(page), 'Kiezen');
  await page.click(`input[data-ais-sync-read][value="${UID_B}"]`);  // changed here, then left with "Terug"
  await page.action('sync-cancel');
  assert.equal(step(page), 'Controleren');
  assert.deepEqual(reads(page), [UID_A, UID_B], 'nothing is fetched again');
  assert.equal(duplicateSelects(page, UID_A)[0].value, 'skip', 'the decision is kept');
  assert.equal(page.$('#ais-review-balance-enabled').checked, false, 'the balance choice of the review is kept');
  assert.match(page.text(), /Je keuzes staan klaar\./);
  await page.action('save-sync');
  assert.match(page.text(), /Je bent weer bij/);
  assert.deepEqual(page.stored().bankTransactions.map((r) => r.id), ['f1'], 'the skipped row stays out');

  // Opened from the accounts view, "Terug" goes back there.
  await page.action('done-accounts');
  await page.action('read-account', UID_A);
  assert.equal(step(page), 'Kiezen');
  await page.action('sync-cancel');
  assert.match(page.text(), /Rekeningen bijwerken/);
  assert.equal(page.$('.ais-sync'), null);
});

test('the balance choice rebases the planning balance and the review tells the shortfall the save will leave', async () => {
  // A bill of 200 euro waits; 300 euro are on the account whose stored role is living money, 100 on the other.
  const page = await wizardPage({
    uids: [UID_A, UID_B],
    reads: { [UID_A]: () => readAnswer(UID_A, [booked('a1', page.today, '-20.00')], 30000), [UID_B]: () => readAnswer(UID_B, [], 10000) },
    prepare: (doc, today) => {
      doc.invoices.push({ id: 'inv1', name: 'Energie', amount: 20000, dueDate: today, timing: 'exact', category: 'Wonen', notes: '', priority: 'normal' });
      doc.settings.cashSnapshot = { date: today, balance: 25000, reservedRent: 0, rentMonth: today.slice(0, 7), includedPaymentIds: [],
        reservedLiving: 0, reservedBills: [{ eventId: 'invoice:inv1', amount: 20000 }] };
      doc.settings.bankAccountMetadata = [{ uid: UID_A, account: IBANS[UID_A], bankLabel: LABELS[UID_A], bankType: 'personal' }];
      doc.settings.bankAccountRoles = [{ account: IBANS[UID_A], role: 'living' }];
      return doc;
    },
  });
  await page.action('sync-all');
  assert.match(page.text(), /2 rekening\(en\) ophalen\. 2 gekozen saldi vormen straks één nieuw totaal\./);
  await page.action('sync-start');
  const text = page.text();
  assert.match(text, /Je nieuwe totale plansaldo wordt € 400,00 uit Betaalrekening, Spaarrekening\./);
  assert.match(text, /Met dit saldo blijft € 100,00 van je reserveringen ongedekt\./);
  await page.action('save-sync');
  assert.match(page.text(), /Actueel plansaldo € 400,00/);
  assert.match(page.text(), /€ 100,00 van je reserveringen is niet gedekt door dit banksaldo\./);
  const saved = page.stored().settings;
  assert.equal(saved.cashSnapshot.balance, 40000);
  assert.equal(saved.cashSnapshot.reservedLiving, 30000);
  assert.deepEqual(saved.cashSnapshot.reservedBills, [{ eventId: 'invoice:inv1', amount: 10000 }]);
  assert.deepEqual(saved.bankBalanceSync.accounts.map((a) => [a.uid, a.balanceCents]), [[UID_A, 30000], [UID_B, 10000]]);
  assert.equal(saved.bankBalanceSync.includedBankTransactionIds.length, 1, 'the fetched row is in the balance');
});

test('possible duplicates are decided row by row, and an undecided one points its select', async () => {
  const page = await wizardPage({
    reads: { [UID_A]: () => readAnswer(UID_A, [booked('a1', page.today, '-12.50'), booked('a2', page.today, '-30.00'), booked('a3', page.today, '-5.00')]) },
    prepare: (doc, today) => { doc.bankTransactions = [fileRow('f1', today, -1250), fileRow('f2', today, -3000)]; return doc; },
  });
  await page.action('sync-all');
  await page.click('#ais-sync-balance-enabled');
  await page.action('sync-start');
  assert.match(page.text(), /Maak nog 2 keuze\(s\) bij mogelijke dubbelen\./);
  assert.match(page.text(), /Vergelijk met: Bestand f1/);
  await page.choose(duplicateSelects(page, UID_A)[0], 'include');
  await page.action('save-sync');
  assert.equal(page.message(), 'Controleer de mogelijke dubbele betalingen bij Betaalrekening · IBAN eindigt op 4300 en kies toevoegen of overslaan.');
  assert.equal(review(page, UID_A).open, true, 'the account review is unfolded');
  assert.equal(page.document.activeElement, duplicateSelects(page, UID_A)[1], 'the undecided select has the focus');
  assert.equal(page.document.scrolls.at(-1).element, duplicateSelects(page, UID_A)[1]);
  assert.equal(page.document.scrolls.at(-1).options.behavior, 'smooth');
  assert.equal(page.stored().bankTransactions.length, 2, 'nothing is saved');

  await page.choose(duplicateSelects(page, UID_A)[1], 'skip');
  await page.action('save-sync');
  assert.match(page.text(), /Je bent weer bij/);
  const figures = Object.fromEntries(page.$$('.ais-figure').map((f) => [f.querySelector('span').textContent, f.querySelector('strong').textContent]));
  assert.deepEqual(figures, { Toegevoegd: '2', 'Al bekend': '0', 'Bewust overgeslagen': '1', 'Niet opgehaald': '0' });
  assert.deepEqual(page.stored().bankTransactions.map((r) => r.bankId || r.id).sort(), ['ais:enable-banking:a1', 'ais:enable-banking:a3', 'f1', 'f2']);
});

test('more than 100 possible duplicates are skipped together with one box, which the failed save focuses', async () => {
  const rows = Array.from({ length: 101 }, (_, i) => i);
  const page = await wizardPage({
    reads: { [UID_A]: () => readAnswer(UID_A, rows.map((i) => booked('a' + i, page.today, '-' + (i + 1) + '.00'))) },
    prepare: (doc, today) => { doc.bankTransactions = rows.map((i) => fileRow('f' + i, today, -(i + 1) * 100)); return doc; },
  });
  page.reducedMotion = true;
  await page.action('sync-all');
  await page.click('#ais-sync-balance-enabled');
  await page.action('sync-start');
  assert.equal(duplicateSelects(page, UID_A).length, 0, 'no row-by-row choice above 100');
  assert.match(page.text(), /Ik heb gecontroleerd dat alle 101 mogelijke dubbelen kunnen worden overgeslagen\./);
  await page.action('save-sync');
  assert.match(page.message(), /^Controleer de mogelijke dubbele betalingen bij Betaalrekening/);
  assert.equal(page.document.activeElement, page.$(`#ais-skip-all-${UID_A}`));
  assert.equal(page.document.scrolls.at(-1).options.behavior, 'auto', 'no smooth scrolling when motion is reduced');

  await page.click(`#ais-skip-all-${UID_A}`);
  assert.match(page.text(), /Je keuzes staan klaar\./);
  await page.click(`#ais-skip-all-${UID_A}`);
  assert.match(page.text(), /Maak nog 101 keuze\(s\) bij mogelijke dubbelen\./, 'unticking takes the skips back');
  await page.click(`#ais-skip-all-${UID_A}`);
  await page.action('save-sync');
  assert.match(page.text(), /Je bent weer bij/);
  assert.equal(page.stored().bankTransactions.length, 101, 'every fetched row was skipped');
});

test('a skipped duplicate of a balance account must have one candidate: "Los eerst", then the balance takes it', async () => {
  const fetched = () => readAnswer(UID_A, [booked('a1', page.today, '-12.50'), booked('a2', page.today, '-30.00')], 50000);
  const page = await wizardPage({
    reads: { [UID_A]: fetched },
    prepare: (doc, today) => {
      // f1 came from a statement file of this account; f2 and f3 from files without an account.
      doc.bankTransactions = [Object.assign(fileRow('f1', today, -1250), { account: IBANS[UID_A] }), fileRow('f2', today, -3000),
        fileRow('f3', today, -3000)];
      return doc;
    },
  });
  await page.action('sync-all');
  await page.action('sync-start');
  await page.choose(duplicateSelects(page, UID_A)[0], 'skip');
  await page.choose(duplicateSelects(page, UID_A)[1], 'skip');
  await page.action('save-sync');
  assert.equal(page.message(), 'Los eerst de mogelijke dubbele boekingen van de geselecteerde rekening op. Het saldo blijft tot die tijd ongewijzigd.');
  assert.equal(page.stored().settings.bankBalanceSync, undefined, 'the balance is unchanged');
  assert.equal(review(page, UID_A).open, true);

  // Included, the row with two candidates is no longer claimed to be in the balance.
  await page.choose(duplicateSelects(page, UID_A)[1], 'include');
  await page.action('save-sync');
  assert.match(page.text(), /Actueel plansaldo € 500,00/);
  const saved = page.stored();
  const included = new Set(saved.settings.bankBalanceSync.includedBankTransactionIds);
  const idOf = (bankIdOrId) => saved.bankTransactions.find((r) => r.bankId === bankIdOrId || r.id === bankIdOrId).id;
  assert.ok(included.has('f1'), 'the skipped row with one candidate is confirmed as contained');
  assert.ok(included.has(idOf('ais:enable-banking:a2')), 'the included row is a fetched one');
  assert.ok(!included.has('f2') && !included.has('f3'));
});

test('four accounts of 8,000 rows: the fourth read fills the overview and the first three stay usable', async () => {
  const uids = [UID_A, UID_B, UID_C, UID_D];
  const big = {};
  for (const uid of uids) {
    const rows = Array.from({ length: 8000 }, (_, i) => booked(uid.slice(0, 4) + i, '2026-01-' + String(1 + (i % 28)).padStart(2, '0'), '-1.00'));
    big[uid] = readAnswer(uid, rows);
  }
  const page = await wizardPage({ uids, reads: big, prepare: (doc) => { doc.baselineDate = '2026-01-01'; return doc; } });
  await page.action('sync-all');
  await page.click('#ais-sync-balance-enabled');
  await page.action('sync-start');
  assert.deepEqual(reads(page), uids);
  assert.match(review(page, UID_D).textContent, /Niet opgehaald/);
  assert.match(review(page, UID_D).textContent, /Het gezamenlijke overzicht is vol\. Kies een kleinere selectie\./);
  for (const uid of [UID_A, UID_B, UID_C]) assert.match(review(page, uid).textContent, /8000 nieuw · 0 al bekend/);
  assert.match(page.text(), /Hier staan de eerste 40 van 8000 boekingen\./);
  assert.match(page.text(), /Je kunt alleen de opgehaalde gegevens opslaan\. 1 rekening\(en\) zijn nog niet opgehaald\./);
});

test('a read that fails for a balance account gives its own sentence, pointing at that account', async () => {
  const page = await wizardPage({
    uids: [UID_A, UID_B],
    reads: { [UID_A]: () => readAnswer(UID_A, []), [UID_B]: new Error('Er zijn te veel verzoeken. Wacht even en probeer het opnieuw.') },
  });
  await page.action('sync-all');
  await page.action('sync-start');
  assert.match(page.text(), /1 rekening\(en\) vragen aandacht/);
  assert.match(page.text(), /Controle nodig/);
  await page.action('save-sync');
  assert.equal(page.message(), 'Het saldo van Spaarrekening · IBAN eindigt op 4567 kon niet worden opgehaald. Er is geen saldo overgenomen. Probeer opnieuw of pas je selectie bewust aan.');
  assert.equal(review(page, UID_B).open, true);
  assert.equal(page.document.activeElement, review(page, UID_B), 'the account review has the focus');
  assert.equal(page.stored().settings.bankBalanceSync, undefined, 'no partial sum is taken');
  assert.equal(page.stored().settings.cashSnapshot, undefined);
});

test('writes that become disallowed during a fetch stop it without freezing the wizard', async () => {
  const first = deferred();
  const page = await wizardPage({ uids: [UID_A, UID_B], reads: { [UID_A]: () => first.promise, [UID_B]: () => readAnswer(UID_B, []) } });
  await page.action('sync-all');
  await page.action('sync-start');
  assert.equal(step(page), 'Ophalen');
  assert.match(page.text(), /Gegevens ophalen van Betaalrekening/);
  page.desktop.canWrite = false;
  first.resolve(readAnswer(UID_A, [booked('a1', page.today, '-1.00')]));
  await page.settle();
  assert.deepEqual(reads(page), [UID_A], 'the next account is not fetched');
  assert.equal(page.run('aisLive.run.busy'), false);
  assert.equal(step(page), 'Controleren');
  assert.doesNotMatch(page.text(), /Wordt opgehaald/);
  assert.match(page.text(), /2 rekening\(en\) vragen aandacht/, 'nothing of the stopped fetch is taken');
});

test('a save after the administration changed meanwhile is refused, and newer data elsewhere saves nothing', async () => {
  const page = await wizardPage({ reads: { [UID_A]: () => readAnswer(UID_A, [booked('a1', page.today, '-12.50')]) } });
  await page.action('sync-all');
  await page.action('sync-start');
  const stored = page.storage.get('zantorilek.public.proef.v1');
  page.holdFrames = true;
  await page.action('save-sync');
  assert.match(page.text(), /Boekingen controleren en verwerken/);
  page.run('state = Store.validate(Finance.clone(state))');  // another part of the page replaced it
  page.holdFrames = false;
  await page.settle();
  assert.equal(page.message(), 'Je administratie is intussen veranderd. Controleer het overzicht opnieuw voordat je opslaat.');
  assert.equal(page.document.activeElement, page.$('#ais-live-message'), 'the message line has the focus');
  assert.equal(step(page), 'Controleren', 'the review is kept');
  assert.equal(page.storage.get('zantorilek.public.proef.v1'), stored);

  page.run('externalChange = true');
  await page.action('save-sync');
  assert.equal(page.storage.get('zantorilek.public.proef.v1'), stored);
  assert.equal(page.$('#toast').textContent, 'Een ander venster heeft nieuwere gegevens. Herlaad eerst deze pagina.');
});
