'use strict';
// A person loads a bank statement file into the bank page, as the file input and the preview offer it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const CSV = [
  'Datum;Naam / Omschrijving;Rekening;Tegenrekening;Af Bij;Bedrag (EUR);Mededelingen',
  '20261201;Albert Heijn 1234;NL91ABNA0417164300;NL02RABO0123456789;Af;42,15;Boodschappen',
  '20261203;Werkgever BV;NL91ABNA0417164300;NL39RABO0300065264;Bij;2500,00;Salaris december',
  '20261205;<img src=x onerror=alert(1)>;NL91ABNA0417164300;;Af;9,99;Abonnement',
].join('\r\n') + '\r\n';

test('a statement file comes into the bank page through the preview', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  const file = path.join(app.ctx.home, 'afschrift-december.csv');
  fs.writeFileSync(file, CSV);

  assert.equal(await createAccount(page), 'open');
  await page.evaluate(() => { window.location.hash = '#bank'; });
  await page.waitForSelector('[data-bank-action="choose"]');
  const input = await page.$('#bank-csv-file');
  await input.uploadFile(file);
  await page.waitForSelector('#bank-import-confirm', { visible: true, timeout: 20000 });
  await app.screenshot('bank-import-preview');

  // The own account and the euro confirmation sit in a collapsible section that stays closed when the
  // file needs neither; open it as a person would before typing, or the keys go nowhere.
  const own = await page.$('#f-bank-import-own-account');
  if (own && !(await own.evaluate((el) => el.value))) {
    if (!(await page.$eval('details.bank-import-account', (el) => el.open))) await page.click('details.bank-import-account > summary');
    await own.type('NL91ABNA0417164300');
    assert.equal(await own.evaluate((el) => el.value), 'NL91ABNA0417164300');
  }
  const euro = await page.$('#bank-import-euro');
  if (euro && !(await euro.evaluate((el) => el.checked))) await euro.click();
  await page.click('[data-bank-action="preview"]');
  await waitFor(() => page.$eval('#bank-import-confirm', (el) => !el.disabled), { what: 'the import button to allow the import' });
  await page.click('#bank-import-confirm');
  // Closing the dialog leaves its last content in #modal-body, so wait for the dialog itself to close.
  await waitFor(() => page.evaluate(() => !document.getElementById('modal').open
    && Array.isArray(state.bankTransactions) && state.bankTransactions.length === 3), { what: 'three imported rows' })
    .catch(async (e) => {
      const why = await page.evaluate(() => ({
        open: document.getElementById('modal').open,
        rows: Array.isArray(state.bankTransactions) ? state.bankTransactions.length : 'none',
        toast: (document.getElementById('toast') || {}).innerText,
        dialog: (document.getElementById('modal-body') || {}).innerText,
      }));
      await app.screenshot('bank-import-stuck');
      throw new Error(`${e.message}: ${JSON.stringify(why).slice(0, 1500)}`);
    });
  await page.evaluate(() => window.ZantDesktop.flush());

  const register = await page.$eval('#page', (el) => el.textContent);
  assert.match(register, /Albert Heijn 1234/);
  assert.match(register, /Werkgever BV/);
  assert.ok(register.includes('<img src=x onerror=alert(1)>'), 'the hostile name is shown as text');
  assert.equal(await page.$('img[src="x"]'), null);
  const stored = JSON.parse(await page.evaluate(() => ZantDesktop.storage.getItem('zantorilek.public.proef.v1')));
  assert.equal(stored.bankTransactions.length, 3);
  await app.screenshot('bank-import-done');
});
