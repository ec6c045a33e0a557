'use strict';
// Gekoppelde rekeningen in the real program: the page asks the host for the connection status, and asking
// for the banks reaches a bank service that does not answer in tests, so the page must show the sentence
// instead of waiting for ever.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, waitFor, startXvfb, makeHome } = require('./harness.js');

const UNREACHABLE = [
  'De bankservice is niet bereikbaar. Controleer je internetverbinding.',
  'De bankservice reageert niet op tijd. Probeer het opnieuw.',
  'Er kon geen verbinding met de bankservice worden gemaakt. Probeer het opnieuw.',
];

test('linked accounts: no connection, then an unreachable bank service', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  const app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie Koppeling' }), 'open');

  await page.evaluate(() => { window.location.hash = '#gekoppelde-rekeningen'; });
  await waitFor(() => page.$eval('#ais-live-page', (el) => el.textContent.includes('Geen actieve bankkoppeling.')).catch(() => false),
    { what: 'the disconnected status' });
  assert.match(await page.$eval('#page', (el) => el.textContent), /Bekijk je banktoestemming en haal gegevens op per gekoppelde rekening\./);
  await app.screenshot('bank-connection-none');

  await page.click('[data-ais-live="banks"]');
  await waitFor(() => page.$eval('#ais-live-message', (el) => !el.hidden && el.textContent.length > 0).catch(() => false),
    { timeout: 40000, what: 'the service sentence' });
  const message = await page.$eval('#ais-live-message', (el) => el.textContent);
  assert.ok(UNREACHABLE.includes(message), `the page shows a service sentence: ${message}`);
  assert.match(await page.$eval('#ais-live-page', (el) => el.textContent), /Beschikbare banken ophalen/, 'the user can try again');
  await app.screenshot('bank-connection-unreachable');

  // The bank page's button opens the same connection as a dialog.
  await page.evaluate(() => { window.location.hash = '#bank'; });
  await waitFor(() => page.$('[data-ais-live="open"]'), { what: 'the connect button' });
  await page.click('[data-ais-live="open"]');
  await waitFor(() => page.$eval('#ais-live-dialog', (el) => el.textContent.includes('Geen actieve bankkoppeling.')).catch(() => false),
    { what: 'the dialog status' });
  await app.screenshot('bank-connection-dialog');

  // How an authorised connection with two accounts looks (drawn from a status the service would give).
  await page.evaluate(() => { document.getElementById('modal').close(); window.location.hash = '#gekoppelde-rekeningen'; });
  await waitFor(() => page.$eval('#ais-live-page', (el) => el.textContent.includes('Geen actieve bankkoppeling.')).catch(() => false),
    { what: 'the page again' });
  await page.evaluate(() => {
    const run = aisLive.run;
    run.connection = { status: 'authorized', bankName: 'ING', expiresAt: Math.floor(Date.now() / 1000) + 86400 * 80, accounts: [
      { uid: '0f8fad5b-d9cb-469f-a165-70867728950e', label: 'Betaalrekening', ibanLast4: '4300', accountType: 'personal' },
      { uid: '7c9e6679-7425-40de-944b-e07fc1f90ae7', label: '<img src=x onerror=window.__aisPwned=1>' }] };
    aisLivePaint(run);
  });
  assert.equal(await page.$$eval('.ais-account', (rows) => rows.length), 2);
  assert.equal(await page.evaluate(() => window.__aisPwned), undefined, 'a label from the bank stays text');
  await app.screenshot('bank-connection-authorized');
  await page.click('[data-ais-live="sync-all"]');
  await waitFor(() => page.$eval('#ais-live-page', (el) => el.textContent.includes('Welke rekeningen doen mee?')).catch(() => false),
    { what: 'the choice step' });
  await app.screenshot('bank-connection-choice');
});
