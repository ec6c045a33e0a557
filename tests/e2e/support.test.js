'use strict';
// A household opens Help & Ondersteuning from the sidebar, searches the local manual, opens an export
// guide, and sees the host refuse a link that only the page's list allows.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, waitFor, startXvfb, makeHome } = require('./harness.js');

test('the help centre', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  let app = null;
  t.after(async () => {
    if (app) await app.close();
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  app = await launchApp({ ctx, xvfb });
  assert.equal(await createAccount(app.page, { name: 'Familie de Vries' }), 'open');
  const { page } = app;
  await page.evaluate(() => { const d = document.getElementById('modal'); if (d && d.open) d.close(); });

  await page.click('#nav a[data-route="ondersteuning"]');
  await waitFor(() => page.$eval('#page', (el) => el.dataset.view === 'ondersteuning'), { what: 'the help page' });
  const total = await page.$$eval('#support-results details.support-item', (items) => items.length);
  assert.ok(total > 50, `all entries are listed (${total})`);
  assert.match(await page.$eval('#support-count', (el) => el.textContent), new RegExp(`^${total} onderwerpen gevonden$`));
  await app.screenshot('support-start');

  // Typing keeps the focus in the field: only the results are redrawn.
  await page.click('#support-query');
  await page.type('#support-query', 'knab');
  await waitFor(() => page.$eval('#support-results details', (el) => el.dataset.supportEntry === 'knab'), { what: 'the Knab guide first' });
  assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'support-query');
  await page.click('#support-results details[data-support-entry="knab"] summary');
  await waitFor(() => page.$eval('details[data-support-entry="knab"]', (el) => el.open), { what: 'the guide opened' });
  const guide = await page.$eval('details[data-support-entry="knab"]', (el) => el.innerText);
  assert.match(guide, /Waar: Internetbankieren/);
  assert.match(guide, /Goed om te weten/);
  await page.$eval('details[data-support-entry="knab"]', (el) => el.scrollIntoView({ block: 'start' }));
  await app.screenshot('support-knab');

  // The bank filter switches the category; an article opens with its sections.
  await page.select('#support-bank', 'wise');
  await waitFor(() => page.$eval('#support-category', (el) => el.value === 'bankexport'), { what: 'the category follows the bank' });
  await page.$eval('#support-query', (el) => { el.value = ''; el.dispatchEvent(new Event('input', { bubbles: true })); });
  await page.click('#support-results details[data-support-entry="wise"] summary');
  await page.click('details[data-support-entry="wise"] a[data-support-url]');
  await waitFor(() => page.$eval('#toast', (el) => el.textContent === 'Open alleen de officiële verwijzingen uit Help & Ondersteuning.'),
    { what: 'the host refuses a link outside its own list' });

  await page.click('[data-action="support-clear"]');
  await page.click('[data-action="support-tile"][data-id="backup"]');
  await waitFor(() => page.$eval('#support-query', (el) => el.value === 'back-up' && document.activeElement === el), { what: 'the tile filled the search' });
  await page.click('#support-results details[data-support-entry="backup-maken"] summary');
  const article = await page.$eval('details[data-support-entry="backup-maken"]', (el) => el.innerText);
  assert.match(article, /Onderdeel van de lokale Tessaryn-handleiding · gecontroleerd op 5 november 2026\./);
  await page.$eval('details[data-support-entry="backup-maken"]', (el) => el.scrollIntoView({ block: 'start' }));
  await app.screenshot('support');
});
