'use strict';
// A household's year of bank rows in the real program: after an unlock the dashboard is drawn
// first, the rows are recognised silently behind it and the outcome is stored once; the bank page
// then shows the links, and a search finds a linked payee.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, createAccount, unlockWithPin, waitFor } = require('./harness.js');

const NAME = 'Jansen';
const MAIN = 'zantorilek.public.proef.v1';

const storedRows = (page) => page.evaluate((key) => JSON.parse(ZantDesktop.storage.getItem(key)).bankTransactions, MAIN);

test('the rows of a year are recognised after the unlock, behind the drawn dashboard', async (t) => {
  const { household } = await import('../../bench/households.mjs');
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: NAME }), 'open');

  // A year of statements stored through the page's own store, as nobody recognised them yet.
  const stored = await page.evaluate((doc) => { state = Store.validate(doc); return save(); }, household('small'));
  assert.equal(stored, true);
  await page.evaluate(() => window.ZantDesktop.flush());
  assert.equal((await storedRows(page)).filter((r) => r.reconciliation).length, 0);

  await page.click('#desktop-account-button');
  await page.click('#desktop-menu-lock');
  await waitFor(async () => (await page.$('[data-account-id]')) !== null, { what: 'the account list' });
  assert.equal(await unlockWithPin(page, NAME), 'open');
  assert.equal(await page.$eval('#page', (el) => el.dataset.view), 'overzicht', 'the dashboard is drawn');

  await waitFor(() => page.evaluate(() => !bankRecognitionBusy()), { what: 'the recognition to finish', timeout: 60000 });
  await page.evaluate(() => window.ZantDesktop.flush());
  const rows = await storedRows(page);
  const linked = rows.filter((r) => r.reconciliation && r.reconciliation.automatic === true);
  assert.ok(linked.length > 40, `the mirrored payments are linked and stored: ${linked.length}`);
  assert.ok(rows.every((r) => r.classification && r.classification.category), 'every row is classified');

  await page.evaluate(() => { window.location.hash = '#bank'; });
  await page.waitForSelector('#bank-register');
  await page.click('[data-bank-action="filter"][data-status="linked"]');
  const scope = `Alle rekeningen · ${linked.length} van 500 bankregels`;
  await waitFor(() => page.$eval('.bank-scope', (el, start) => el.textContent.startsWith(start), scope), { what: 'the linked rows' });
  const statuses = await page.$$eval('#bank-register tbody tr .pill', (pills) => pills.map((p) => p.textContent));
  assert.ok(statuses.length > 0 && statuses.every((s) => s === 'Gekoppeld'));
  for (const [width, height] of [[1400, 900], [1024, 700]]) {
    await page.setViewport({ width, height });
    await page.$eval('#bank-register', (el) => el.scrollIntoView());
    await app.screenshot(`bank-recognition-linked-${width}`);
  }

  await page.type('#bank-search', 'ziggo');
  await waitFor(() => page.$eval('#bank-register tbody', (el) => el.textContent.includes('Ziggo') && !el.textContent.includes('Eneco')),
    { what: 'the search among the linked rows' });
  assert.match(await page.$eval('#bank-register tbody tr', (tr) => tr.textContent), /Telefoon & internet/);
});
