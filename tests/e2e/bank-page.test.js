'use strict';
// The bank transactions page in the real program: a register of 10,000 rows opens, pages, filters
// and searches; a hostile counterparty stays text; a manual classification survives a restart.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, unlockWithPin, waitFor, startXvfb, makeHome } = require('./harness.js');

const HOSTILE = '<img src=x onerror=window.__bankPwned=1>';
const NAME = 'Familie Bank';

// Puts generated rows into the administration through the page's own state and save.
async function loadRegister(page, count) {
  return page.evaluate(async (count, hostile) => {
    const parties = ['Albert Heijn 1234', 'Jumbo Utrecht', 'Eneco Services B.V.', 'Ziggo B.V.', 'Jan Jansen', 'Werkgever BV', 'NS Reizigers'];
    const accounts = ['NL91ABNA0417164300', 'NL20INGB0001234567', ''];
    const rows = [];
    for (let i = 0; i < count; i += 1) {
      const month = String(1 + (i % 12)).padStart(2, '0');
      const day = String(1 + (i % 28)).padStart(2, '0');
      rows.push({
        id: 'gen-' + i, date: `${2024 + (i % 2)}-${month}-${day}`, amount: i % 5 === 0 ? 150000 + i : -(250 + (i % 9000)),
        description: 'Boeking ' + i, counterparty: parties[i % parties.length], account: accounts[i % accounts.length],
        contraAccount: '', reference: '', fingerprint: 'fp-' + i, occurrence: 1, fileName: 'export.csv', sourceRow: i + 1,
        importedAt: '2025-12-01T10:00:00.000Z',
      });
    }
    rows[7].counterparty = hostile;
    rows[7].date = '2025-12-28';
    state.baselineDate = '2024-01-01';
    state.bankTransactions = rows;
    const ok = save();
    await window.ZantDesktop.flush();
    return ok;
  }, count, HOSTILE);
}

const rowCount = (page) => page.$$eval('#bank-register tbody tr[data-bank-row]', (rows) => rows.length);
const scopeLine = (page) => page.$eval('.bank-scope', (el) => el.textContent);

async function openBank(page) {
  await page.evaluate(() => { window.location.hash = '#bank'; });
  await page.waitForSelector('#bank-register');
}

test('the bank page with 10,000 rows: paging, filters, search, escaping and a classification that lasts', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });

  let app = await launchApp({ ctx, xvfb });
  assert.equal(await createAccount(app.page, { name: NAME }), 'open');
  const { page } = app;
  assert.equal(await loadRegister(page, 10000), true, 'the generated register is saved');
  await openBank(page);

  // Opens on the first 100 rows of 10,000.
  assert.equal(await rowCount(page), 100);
  assert.match(await page.$eval('.bank-more', (el) => el.textContent), /100 van 10\.000 regels getoond/);
  assert.match(await scopeLine(page), /^Alle rekeningen · 10\.000 van 10\.000 bankregels\./);
  assert.equal(await page.$$eval('.bank-card', (cards) => cards.length), 3);
  await app.screenshot('bank-page-open');
  await page.$eval('.bank-charts', (el) => el.scrollIntoView());
  await app.screenshot('bank-page-charts');
  await page.$eval('#bank-register', (el) => el.scrollIntoView());
  await app.screenshot('bank-page-register');
  const widths = await page.$$eval('.bank-bar[data-bank-width="100"]', (bars) => bars.map((b) => b.getBoundingClientRect().width));
  assert.ok(widths.length > 0 && widths.every((w) => w > 20), `the longest bar is drawn at full share: ${widths}`);

  // Pages on by 100.
  await page.click('[data-bank-action="more"]');
  await waitFor(async () => (await rowCount(page)) === 200, { what: '200 rows' });

  // A filter narrows the register and starts again at 100.
  await page.select('#f-bank-direction', 'in');
  await waitFor(async () => /2\.000 van 10\.000 bankregels/.test(await scopeLine(page)), { what: 'the money-in filter' });
  assert.equal(await rowCount(page), 100);
  const amounts = await page.$$eval('#bank-register .bank-amount.negative', (cells) => cells.length);
  assert.equal(amounts, 0, 'only money received is shown');
  await page.click('[data-bank-action="reset-filters"]');
  await waitFor(async () => /10\.000 van 10\.000/.test(await scopeLine(page)), { what: 'the filters reset' });

  // A search for the hostile name finds one row, which shows the name as text.
  await page.click('[data-bank-action="select-filtered"]');
  await waitFor(() => page.$eval('#bank-bulk-toolbar strong', (el) => el.textContent === '10.000 bankregels geselecteerd'), { what: 'the selection' });
  await page.type('#bank-search', 'onerror');
  await waitFor(async () => /1 van 10\.000 bankregels/.test(await scopeLine(page)), { what: 'the search' });
  assert.equal(await page.$eval('#bank-bulk-toolbar strong', (el) => el.textContent), '0 bankregels geselecteerd', 'a search clears the selection');
  assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'bank-search', 'typing goes on in the field');
  const text = await page.$eval('#bank-register tbody .bank-text strong', (el) => el.textContent);
  assert.equal(text, HOSTILE);
  assert.equal(await page.$('img[src="x"]'), null, 'the counterparty is text, not markup');
  assert.equal(await page.evaluate(() => window.__bankPwned), undefined);
  await page.$eval('.bank-figures', (el) => el.scrollIntoView());
  await app.screenshot('bank-page-search');

  // A manual classification through the page's commit routine.
  const committed = await page.evaluate(async () => {
    const next = BankInsights.manualClassify(state, 'gen-7', { category: 'Sportclub', expensePot: 'leisure' }).state;
    const ok = bankCommit(next, 'Categorie en uitgavenpotje bewaard.');
    await window.ZantDesktop.flush();
    return ok;
  });
  assert.equal(committed, true);
  await waitFor(() => page.$eval('#bank-register tbody', (el) => el.textContent.includes('Sportclub') && el.textContent.includes('Zelf ingedeeld')),
    { what: 'the classification on screen' });

  // Quit the way the system asks, start again, unlock, and find the classification.
  assert.equal(await app.terminate(), 0, app.log());
  app.browser.disconnect();
  app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  assert.equal(await unlockWithPin(app.page, NAME), 'open');
  await openBank(app.page);
  await app.page.type('#bank-search', 'sportclub');
  await waitFor(async () => /1 van 10\.000 bankregels/.test(await scopeLine(app.page)), { what: 'the search after the restart' });
  const cell = await app.page.$eval('#bank-register tbody tr', (tr) => tr.textContent);
  assert.match(cell, /Sportclub/);
  assert.match(cell, /Uitjes & ontspanning/);
  assert.match(cell, /Zelf ingedeeld/);
  assert.equal(await app.page.$('img[src="x"]'), null);
  await app.page.$eval('.bank-filters', (el) => el.scrollIntoView());
  await app.screenshot('bank-page-after-restart');
});
