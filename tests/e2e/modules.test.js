'use strict';
// The Modules page and the year planner in the real program: an entry is saved into the encrypted module
// store, placed once in the payment plan, and is still there after locking and unlocking the account.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, createAccount, unlockWithPin, waitFor } = require('./harness.js');

const NAME = 'Gemeentebelasting <b>2025</b>';

async function typeInto(page, selector, text) {
  await page.$eval(selector, (el) => { el.value = ''; });
  await page.type(selector, text);
}

test('Modules page and year planner', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie Modules' }), 'open');

  await page.evaluate(() => { window.location.hash = '#modules'; });
  await page.waitForSelector('#coach-report-form');
  const entries = await page.$$eval('.module-entry a', (links) => links.map((a) => [a.textContent, a.getAttribute('href')]));
  assert.deepEqual(entries.slice(0, 6).map((e) => e[1]),
    ['#inzicht-plus', '#documentenkluis', '#abonnementenbewaker', '#junior-groei', '#jaarplanner', '#begeleider']);
  // The printed overview: nothing chosen gives its sentence, one section a report.
  await page.click('#coach-report-form button[type="submit"]');
  assert.equal(await page.$eval('#coach-message', (el) => el.textContent), 'Kies minimaal één onderdeel.');
  await page.click('#coach-report-form input[value="debt"]');
  await page.click('#coach-report-form button[type="submit"]');
  await page.waitForSelector('#coach-report:not([hidden])');
  assert.match(await page.$eval('#coach-report', (el) => el.textContent), /Totaal openstaand/);
  assert.equal(await page.$eval('#coach-print', (el) => el.disabled), false);
  await app.screenshot('modules-page');

  await page.click('a[href="#jaarplanner"]');
  await page.waitForSelector('form[data-premium-form="year"]', { timeout: 15000 });
  await typeInto(page, 'form[data-premium-form="year"] input[name="name"]', NAME);
  await typeInto(page, 'form[data-premium-form="year"] input[name="amount"]', '450,00');
  await page.$eval('form[data-premium-form="year"] input[name="date"]', (el) => {
    const d = new Date();
    const later = new Date(d.getFullYear(), d.getMonth() + 3, 15, 12);
    el.value = later.getFullYear() + '-' + String(later.getMonth() + 1).padStart(2, '0') + '-15';
  });
  await page.click('form[data-premium-form="year"] button[type="submit"]');
  await waitFor(() => page.evaluate(() => {
    const notice = document.querySelector('.module-notice');
    const alert = document.querySelector('.module-page .module-alert');
    return (notice && notice.textContent) || (alert && 'error: ' + alert.textContent) || '';
  }), { what: 'the saved entry' }).then((text) => {
    assert.equal(text, 'Jaarposten staan één keer in je betaalagenda. Overzicht en aflossingsplan rekenen dezelfde posten mee.');
  });
  const row = await page.$eval('.module-calendar tbody tr', (el) => el.textContent);
  assert.ok(row.includes(NAME), 'the name is shown as text');
  assert.ok(row.includes('Gekoppeld'));
  assert.equal(await page.$('.module-calendar b'), null, 'no markup from the name');
  const invoices = await page.evaluate(() => state.invoices.filter((i) => i.id.startsWith('yp-')).map((i) => [i.name, i.amount, i.timing]));
  assert.deepEqual(invoices, [[NAME, 45000, 'exact']]);
  await page.$eval('.module-calendar', (el) => el.scrollIntoView({ block: 'center' }));
  await app.screenshot('modules-jaarplanner');

  // The host's store: the record carries revision 1.
  const record = await page.evaluate(() => window.ZantDesktop.premiumInvoke('premium_data',
    { moduleId: 'jaarplanner', operation: 'load', expected: null, data: null }));
  assert.equal(record.revision, 1);
  assert.equal(record.data.entries[0].name, NAME);
  const stale = await page.evaluate(() => window.ZantDesktop.premiumInvoke('premium_data',
    { moduleId: 'jaarplanner', operation: 'save', expected: 0, data: { entries: [] } }).then(() => 'saved', (e) => e.message));
  assert.equal(stale, 'Deze gegevens zijn ondertussen gewijzigd. Heropen de pagina om de nieuwste versie te laden.');

  // Lock through the header menu, unlock, and find the entry and its invoice again.
  await page.evaluate(() => window.ZantDesktop.flush());
  await page.click('#desktop-account-button');
  await page.click('#desktop-menu-lock');
  await page.waitForFunction(() => document.documentElement.dataset.bridge === 'ready' && !!document.querySelector('[data-account-id]'), { timeout: 20000 });
  assert.equal(await unlockWithPin(page, 'Familie Modules'), 'open');
  await page.evaluate(() => { window.location.hash = '#jaarplanner'; });
  await page.waitForSelector('.module-calendar tbody tr', { timeout: 15000 });
  assert.ok((await page.$eval('.module-calendar tbody tr', (el) => el.textContent)).includes(NAME));
  assert.equal(await page.evaluate(() => state.invoices.filter((i) => i.id.startsWith('yp-')).length), 1);

  // The documents vault opens with its list, ready to take a document.
  await page.evaluate(() => { window.location.hash = '#documentenkluis'; });
  await page.waitForSelector('.module-page[data-module="documentenkluis"] [data-premium-action="document-add"]', { timeout: 15000 });
  await app.screenshot('modules-documentenkluis');
});
