'use strict';
// The bank connection in the real program against the bank-service double: consent through the browser
// hand-off, two accounts fetched for real (one over two service pages), the review with its choices
// adjusted and taken back, the save with the new planning balance, an account's own name and role, and
// after a restart the accounts with what was stored for them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { launchApp, createAccount, unlockWithPin, waitFor, startXvfb, makeHome } = require('./harness.js');

const UID_A = '0f8fad5b-d9cb-469f-a165-70867728950e';
const UID_B = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
const IBAN_A = 'NL91ABNA0417164300';
const IBAN_B = 'NL20INGB0001234567';
const CONSENT = `https://tilisy.enablebanking.com/ais/start?sessionid=${UID_A}&locale=NL`;
const FAKE = path.join(__dirname, '..', 'fakes', 'bank-service.js');

// The double of the maker's bank service, answering from a script file; resolves once it listens.
function startBankService(folder) {
  const script = path.join(folder, 'bank-script.json');
  const log = path.join(folder, 'bank-requests.log');
  fs.writeFileSync(script, '{}');
  fs.writeFileSync(log, '');
  const proc = spawn(process.execPath, [FAKE, '--script', script, '--log', log], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    proc.on('exit', (code) => reject(new Error(`the bank service double ended with ${code}`)));
    readline.createInterface({ input: proc.stdout }).once('line', (line) => {
      const { port, ca } = JSON.parse(line);
      resolve({
        base: `https://127.0.0.1:${port}/api/tessaryn/`, ca,
        script: (answers) => fs.writeFileSync(script, JSON.stringify(answers)),
        requests: () => fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)),
        stop: () => proc.stdin.end(),
      });
    });
  });
}

const localDay = (offset = 0) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
const booked = (id, days, amount, text, creditor) => ({
  status: 'BOOK', entry_reference: id, booking_date: localDay(-days), credit_debit_indicator: amount < 0 ? 'DBIT' : 'CRDT',
  transaction_amount: { amount: Math.abs(amount).toFixed(2), currency: 'EUR' }, remittance_information: [text],
  ...(creditor ? { creditor: { name: creditor } } : {}),
});
const firstPage = (iban, balance, transactions, key) => ({
  account: { currency: 'EUR', account_id: { iban }, usage: 'PRIV' },
  balances: { balances: [{ balance_type: 'ITAV', balance_amount: { amount: balance, currency: 'EUR' } }] },
  transactions: key ? { transactions, continuation_key: key } : { transactions },
});

function script(now) {
  const accounts = [{ uid: UID_A, label: 'Betaalrekening', ibanLast4: '4300', accountType: 'personal' },
    { uid: UID_B, label: 'Spaarrekening', ibanLast4: '4567', accountType: 'personal' }];
  return {
    banks: [{ json: { banks: [{ name: 'ING' }, { name: 'Rabobank' }] } }],
    start: [{ json: { handle: 'h'.repeat(43), expiresAt: now + 900, url: CONSENT } }],
    claim: [{ json: { status: 'authorized', sessionToken: 'v1.' + 't'.repeat(60), expiresAt: now + 86400 * 90, accounts } }],
    [`read:${UID_A}`]: [
      { json: firstPage(IBAN_A, '1234.56', [booked('a1', 0, -45.9, 'Albert Heijn 1234', 'Albert Heijn'),
        booked('a2', 1, 2150, 'Salaris december', null)], 'pagina-2') },
      { json: { transactions: [booked('a3', 2, -12.5, 'Bibliotheek', 'Bibliotheek'), { status: 'PDNG' }] } },
    ],
    [`read:${UID_B}`]: [{ json: firstPage(IBAN_B, '800.00', [booked('b1', 3, 50, 'Inleg', null)]) }],
    // The metadata refresh of the status after a restart.
    read: [{ json: { accounts } }],
  };
}

test('bank sync: consent, a real fetch of two accounts, the review, the save and the stored role after a restart', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  const bank = await startBankService(ctx.home);
  t.after(() => {
    bank.stop();
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  bank.script(script(Math.floor(Date.now() / 1000)));
  fs.writeFileSync(path.join(ctx.home, 'tessaryn-e2e-services.json'), JSON.stringify({ serviceBase: bank.base, bankCaFile: bank.ca }));
  // The consent page goes to "the browser": a stand-in that notes the address.
  const bin = path.join(ctx.home, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'xdg-open'), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$HOME/opened.txt"\n', { mode: 0o755 });
  const env = { PATH: `${bin}:${process.env.PATH}` };

  let app = await launchApp({ ctx, xvfb, env });
  t.after(() => app.close());
  let { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie Bank' }), 'open');
  const root = () => page.$eval('#ais-live-page', (el) => el.textContent.replace(/\s+/g, ' '));
  const shows = (text, what = text) => waitFor(() => root().then((s) => s.includes(text)).catch(() => false), { what, timeout: 40000 });
  // Both window sizes, with `focus` (a selector) scrolled into the middle of the view.
  const shoot = async (name, focus) => {
    for (const [width, height] of [[1400, 900], [1024, 700]]) {
      await page.setViewport({ width, height });
      if (focus) await page.$eval(focus, (el) => el.scrollIntoView({ block: 'center' }));
      await app.screenshot(`${name}-${width}x${height}`);
    }
    await page.setViewport({ width: 1400, height: 900 });
  };

  await page.evaluate(() => { window.location.hash = '#gekoppelde-rekeningen'; });
  await shows('Geen actieve bankkoppeling.');
  await page.click('[data-ais-live="banks"]');
  await waitFor(() => page.$('#f-ais-bank'), { what: 'the bank list' });
  await page.click('[data-ais-live="start"]');
  await shows('Rond de toestemming in je browser af.', 'the pending consent');
  assert.equal(fs.readFileSync(path.join(ctx.home, 'opened.txt'), 'utf8').trim(), CONSENT);
  // The page checks the consent on its own and finds it given.
  await shows('Actief · Toestemming voor ING', 'the authorised connection');
  assert.equal(await page.$$eval('.ais-account', (rows) => rows.length), 2);
  await shoot('bank-sync-accounts');

  await page.click('[data-ais-live="sync-all"]');
  await shows('Welke rekeningen doen mee?');
  assert.match(await root(), /2 rekening\(en\) ophalen\. 2 gekozen saldi vormen straks één nieuw totaal\./);
  await shoot('bank-sync-choice');
  await page.click('[data-ais-live="sync-start"]');
  await shows('Controleer je nieuwe overzicht', 'the review');
  const review = await root();
  assert.match(review, /Betaalrekening · IBAN eindigt op 4300 · 3 nieuw · 0 al bekend/);
  assert.match(review, /Spaarrekening · IBAN eindigt op 4567 · 1 nieuw · 0 al bekend/);
  assert.match(review, /Je nieuwe totale plansaldo wordt € 2\.034,56 uit Betaalrekening, Spaarrekening\./);
  assert.match(review, /Je keuzes staan klaar\./);
  const reads = () => bank.requests().filter((r) => r.action === 'read' && r.body && r.body.accountUid);
  assert.deepEqual(reads().map((r) => [r.body.accountUid, r.body.continuationKey || null]),
    [[UID_A, null], [UID_A, 'pagina-2'], [UID_B, null]]);
  await page.click(`[data-ais-review="${UID_A}"] summary`);
  await shoot('bank-sync-review');

  // Adjusting the choices and going back keeps the review: nothing is fetched again.
  await page.click('[data-ais-live="sync-options"]');
  await shows('Welke rekeningen doen mee?');
  await page.click('[data-ais-live="sync-cancel"]');
  await shows('Controleer je nieuwe overzicht', 'the review again');
  assert.equal(reads().length, 3);

  await page.click('[data-ais-live="save-sync"]');
  await shows('Je bent weer bij', 'the result');
  const result = await root();
  assert.match(result, /Actueel plansaldo € 2\.034,56/);
  assert.match(result, /Toegevoegd\s*4/);
  await shoot('bank-sync-result', '.ais-figures');
  assert.equal(await page.evaluate(() => state.bankTransactions.length), 4);
  assert.equal(await page.evaluate(() => state.settings.cashSnapshot.balance), 203456);

  // Back on the accounts the IBAN is known: an own name and the living-money role can be kept.
  await page.click('[data-ais-live="done-accounts"]');
  await shows('Rekeningen bijwerken');
  await page.click(`[data-ais-account="${UID_A}"] .ais-account-settings > summary`);
  await page.type(`#f-ais-label-${UID_A}`, 'Huishoudpot');
  await page.select(`#f-ais-role-${UID_A}`, 'living');
  await page.click(`[data-ais-live="save-account"][data-uid="${UID_A}"]`);
  await waitFor(() => page.$eval('#ais-live-message', (el) => el.textContent).then((s) => s.startsWith('Rekeningrol toegepast')),
    { what: 'the saved role' });
  assert.equal(await page.evaluate(() => state.settings.cashSnapshot.reservedLiving), 123456);

  // After a restart the row finds the stored IBAN again, with its own name and role.
  await page.evaluate(() => window.ZantDesktop.flush());
  await app.close();
  app = await launchApp({ ctx, xvfb, env });
  page = app.page;
  assert.equal(await unlockWithPin(page, 'Familie Bank'), 'open');
  await page.evaluate(() => { window.location.hash = '#gekoppelde-rekeningen'; });
  await shows('Actief · Toestemming voor ING', 'the stored connection');
  const row = await page.$eval(`[data-ais-account="${UID_A}"]`, (el) => el.textContent.replace(/\s+/g, ' '));
  assert.match(row, /Huishoudpot · IBAN eindigt op 4300/);
  assert.match(row, /Rekeningrol · Leefgeld · zelf gekozen/);
  assert.equal(await page.$eval(`#f-ais-label-${UID_A}`, (el) => el.disabled), false);
  assert.equal(await page.$eval(`#f-ais-role-${UID_A}`, (el) => el.value), 'living');
  await page.click(`[data-ais-account="${UID_A}"] .ais-account-settings > summary`);
  await page.click(`[data-ais-account="${UID_A}"] .bank-account-icon-picker > summary`);
  await shoot('bank-sync-restarted', `[data-ais-account="${UID_A}"] .bank-account-icon-picker`);
});
