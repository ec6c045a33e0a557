'use strict';
// A household adds a salary and its rent through the editors, finds them on their pages, deletes
// the rent, and after a restart finds everything as it left it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, unlockWithPin, waitFor, startXvfb, makeHome } = require('./harness.js');

async function fillEditor(page, values) {
  for (const [name, value] of Object.entries(values)) {
    const sel = `#modal-body [name="${name}"]`;
    const tag = await page.$eval(sel, (el) => el.tagName);
    if (tag === 'SELECT') await page.select(sel, value);
    else {
      await page.$eval(sel, (el) => { el.value = ''; });
      await page.type(sel, value);
    }
  }
  await page.click('#modal-body button[type="submit"]');
}

const pageText = (page) => page.$eval('#page', (el) => el.innerText);

test('incomes and fixed costs through the editors', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  let app = await launchApp({ ctx, xvfb });
  assert.equal(await createAccount(app.page, { name: 'Familie Bakker' }), 'open');
  const { page } = app;
  await page.evaluate(() => { const d = document.getElementById('modal'); if (d && d.open) d.close(); });

  await page.evaluate(() => { window.location.hash = '#inkomsten'; });
  await waitFor(() => page.$eval('#page', (el) => el.dataset.view === 'inkomsten'), { what: 'the incomes page' });
  await page.click('[data-action="add"]');
  await page.waitForSelector('#modal-body [data-action="add-income"]');
  await app.screenshot('pages-core-chooser');
  await page.click('#modal-body [data-action="add-income"]');
  await page.waitForSelector('#modal-body form[data-form="recurring"]');
  await page.select('#modal-body [name="name-choice"]', 'Salaris');
  await fillEditor(page, { amount: '2450,00', day: '25' });
  await waitFor(async () => (await pageText(page)).includes('Salaris'), { what: 'the salary on its page' });
  assert.match(await pageText(page), /€\s2\.450,00/);
  await app.screenshot('pages-core-incomes');

  await page.evaluate(() => { window.location.hash = '#lasten'; });
  await waitFor(() => page.$eval('#page', (el) => el.dataset.view === 'lasten'), { what: 'the fixed-costs page' });
  await page.click('[data-action="add"]');
  await page.waitForSelector('#modal-body form[data-form="recurring"]');
  await fillEditor(page, { name: 'Huur', amount: '875,00', day: '1', category: 'Wonen', planningRole: 'rent' });
  await waitFor(async () => (await pageText(page)).includes('Huur'), { what: 'the rent on its page' });
  await app.screenshot('pages-core-costs');

  // Delete the rent from its editor.
  await page.click('[data-action="edit-recurring"]');
  await page.waitForSelector('#modal-body [data-action="delete"]');
  await page.click('#modal-body [data-action="delete"]');
  await page.waitForSelector('#modal-body [data-action="confirm-delete"]');
  assert.match(await page.$eval('#modal-body', (el) => el.innerText), /Huur wordt verwijderd\./);
  await page.click('#modal-body [data-action="confirm-delete"]');
  await waitFor(async () => (await pageText(page)).includes('Nog geen terugkerende posten'), { what: 'the rent gone' });
  await page.evaluate(() => window.ZantDesktop.flush());

  assert.equal(await app.terminate(), 0, app.log());
  app.browser.disconnect();
  app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  assert.equal(await unlockWithPin(app.page, 'Familie Bakker'), 'open');
  await app.page.evaluate(() => { window.location.hash = '#inkomsten'; });
  await waitFor(async () => (await pageText(app.page)).includes('Salaris'), { what: 'the salary after a restart' });
  const kept = await app.page.evaluate(() => ({ recurring: state.recurring.map((r) => r.name), rent: state.settings.sourceRoles.rent || null }));
  assert.deepEqual(kept, { recurring: ['Salaris'], rent: null });
});
