'use strict';
// The sandbox test of the bank connection in the real program: the panel on Gekoppelde rekeningen opens
// the dialog; a closed key dialog and a file that holds no key come back from the host as the dialog's
// sentences, without any request to the aggregator.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor, startXvfb, makeHome } = require('./harness.js');

const APP_ID = '5F2C8A1E-3B4D-4E6F-8A9B-0C1D2E3F4A5B';

test('bank sandbox: the panel, the dialog and the host answers of the key choice', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  const notKey = path.join(ctx.home, 'geen-sleutel.pem');
  fs.writeFileSync(notKey, '-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n');
  fs.writeFileSync(path.join(ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify([null, notKey]));

  const app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie Sandbox' }), 'open');

  await page.evaluate(() => { window.location.hash = '#gekoppelde-rekeningen'; });
  await waitFor(() => page.$('#ais-sandbox-open'), { what: 'the sandbox panel' });
  assert.match(await page.$eval('.ais-sandbox-panel', (el) => el.textContent), /Bankkoppeling testen.*Sandbox voor fictieve bankgegevens\./s);
  await app.screenshot('bank-sandbox-panel');

  await page.click('#ais-sandbox-open');
  await waitFor(() => page.$('#f-ais-sandbox-app'), { what: 'the sandbox form' });
  assert.match(await page.$eval('#ais-sandbox-dialog', (el) => el.textContent), /Gebruik alleen je sandbox-app-ID/);
  await app.screenshot('bank-sandbox-dialog');

  await page.type('#f-ais-sandbox-app', 'geen-id');
  await page.click('#ais-sandbox-form button[type="submit"]');
  await waitFor(() => page.$eval('#ais-sandbox-dialog', (el) => el.textContent.includes('Vul de sandbox-app-ID uit Enable Banking in.')),
    { what: 'the id check' });

  const submit = async (expected) => {
    await page.$eval('#f-ais-sandbox-app', (el, id) => { el.value = id; }, APP_ID);
    await page.click('#ais-sandbox-form button[type="submit"]');
    await waitFor(() => page.$eval('#ais-sandbox-dialog', (el, text) => el.textContent.includes(text), expected).catch(() => false),
      { what: expected });
  };
  await submit('Bestandskeuze geannuleerd.');
  await submit('Kies de RSA-privésleutel van de sandbox in PEM-formaat.');
  await app.screenshot('bank-sandbox-refused');

  // How a finished run looks (drawn from a status the host would give), and its test import.
  await page.evaluate(() => {
    const run = aisSandbox.run;
    const row = (id, amount, description) => ({ id, status: 'booked', bookingDate: '2024-03-05', currency: 'EUR', amount,
      description, counterparty: null, contraAccount: null, reference: null });
    run.result = { state: 'ready', balanceCents: 123456, mockIdentityUsed: true, batch: { provider: 'enable-banking',
      account: 'NL12DEMO0000000042', transactions: [row('r1', '-12.50', 'Huur maart'), row('r2', '2500.00', ''),
        row('r3', '-3.10', '<img src=x onerror=window.__sandboxPwned=1>'), { status: 'pending' }] } };
    aisSandboxPaint(run);
  });
  await waitFor(() => page.$('#ais-sandbox-import'), { what: 'the ready view' });
  assert.equal(await page.$$eval('.ais-sandbox-table tbody tr', (rows) => rows.length), 3);
  assert.equal(await page.evaluate(() => window.__sandboxPwned), undefined, 'a description from the bank stays text');
  await page.click('#ais-sandbox-import');
  await waitFor(() => page.$eval('#ais-sandbox-dialog', (el) => el.textContent.includes('Testimport 1: 3 toegevoegd, 0 al bekend.')),
    { what: 'the test import' });
  await app.screenshot('bank-sandbox-ready');

  // Closing the dialog resets the job; the host has none left.
  await page.keyboard.press('Escape');
  await waitFor(() => page.$eval('#modal', (el) => !el.open), { what: 'the dialog to close' });
  const status = await page.evaluate(() => window.ZantDesktop.aisSandboxStatus());
  assert.deepEqual(status, { state: 'idle' });
});
