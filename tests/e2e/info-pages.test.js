'use strict';
// The changelog, the notifications and the About page in the real program: searched, marked read
// and drawn without any policy violation; each page is kept as a screenshot.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const pageText = (page) => page.$eval('#page', (el) => el.innerText);

async function open(page, route) {
  await page.evaluate((r) => { window.location.hash = '#' + r; }, route);
  await waitFor(() => page.$eval('#page', (el, r) => el.dataset.view === r, route), { what: `the page ${route}` });
}

test('changelog, notifications and about', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie de Vries' }), 'open');
  await page.evaluate(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });

  await t.test('notifications of a filled administration', async () => {
    await page.evaluate(() => {
      const today = Finance.today();
      const month = today.slice(0, 7);
      const soon = new Date(+today.slice(0, 4), +today.slice(5, 7) - 1, +today.slice(8, 10) + 2, 12);
      const late = new Date(+today.slice(0, 4), +today.slice(5, 7) - 1, +today.slice(8, 10) - 6, 12);
      state.baselineDate = Finance.dateString(late).slice(0, 7) + '-01';
      state.settings.planStart = month;
      state.settings.setupComplete = true;
      state.settings.livingBudget = 40000;
      state.settings.buffer = 5000;
      state.recurring.push({ id: 'rent', name: 'Huur <b>', notes: '', amount: 90000, kind: 'expense', frequency: 'monthly', timing: 'exact', day: soon.getDate() });
      state.invoices.push({ id: 'dentist', name: 'Tandarts', notes: '', amount: 12000, dueDate: Finance.dateString(late), timing: 'exact' });
      state.settings.cashSnapshot = { date: today, balance: 180000, reservedRent: 0, rentMonth: month, includedPaymentIds: [], reservedLiving: 0, reservedBills: [] };
      state = Store.validate(state);
      save();
      render();
    });
    const badge = () => page.$eval('#notification-count', (el) => (el.hidden ? '' : el.textContent));
    const before = Number(await badge());
    assert.ok(before >= 2, `badge ${before}`);
    assert.equal(await page.$eval('#notification-button', (el) => el.getAttribute('aria-label')), `Meldingen, ${before} ongelezen`);

    await page.click('#notification-button');
    await waitFor(() => page.$eval('#page', (el) => el.dataset.view === 'meldingen'), { what: 'the notifications page' });
    assert.equal(await page.$eval('#crumb', (el) => el.textContent), 'Meldingen');
    const text = await pageText(page);
    assert.match(text, /Je meldingen\./);
    assert.match(text, /Huur <b>/);
    assert.match(text, /Tandarts/);
    assert.equal(await page.$('#page b'), null, 'names are text');
    await app.screenshot('info-notifications');

    await page.click('[data-action="notification-read"]');
    await waitFor(async () => Number(await badge()) === before - 1, { what: 'the badge to count down' });
    assert.equal(await page.$$eval('.notification-row.is-read', (rows) => rows.length), 1);
    await page.evaluate(() => window.ZantDesktop.flush());
    const stored = await page.evaluate(() => JSON.parse(window.ZantDesktop.storage.getItem('zantorilek.public.proef.v1')).settings.notificationReadIds);
    assert.equal(stored.length, 1);

    await page.click('[data-action="notifications-read-all"]');
    await waitFor(async () => (await badge()) === '', { what: 'the badge to go' });
    assert.equal(await page.$eval('[data-action="notifications-read-all"]', (el) => el.disabled), true);
    assert.equal(await page.$eval('#notification-button', (el) => el.getAttribute('aria-label')), 'Meldingen');
    await app.screenshot('info-notifications-read');
  });

  await t.test('the changelog is searched while typing', async () => {
    await open(page, 'changelog');
    assert.equal(await page.$eval('#changelog-count', (el) => el.textContent), '31 versies gevonden');
    assert.equal(await page.$$eval('#changelog-list details[open]', (d) => d.length), 1);
    await app.screenshot('info-changelog');
    await page.click('#changelog-search');
    await page.type('#changelog-search', 'Bankimport');
    await waitFor(() => page.$eval('#changelog-count', (el) => el.textContent === '1 versie gevonden'), { what: 'one release found' });
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'changelog-search', 'typing keeps the focus');
    assert.equal(await page.$eval('#changelog-search', (el) => el.value), 'Bankimport');
    await app.screenshot('info-changelog-search');
    await page.select('#f-changelog-version', '0.6.0');
    await waitFor(() => page.$('.changelog-empty'), { what: 'the empty state' });
    await app.screenshot('info-changelog-empty');
    await page.click('[data-action="changelog-reset"]');
    await waitFor(() => page.$eval('#changelog-count', (el) => el.textContent === '31 versies gevonden'), { what: 'all releases again' });
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'changelog-search');
  });

  await t.test('the about page shows the program icon', async () => {
    await open(page, 'over');
    await waitFor(() => page.$eval('.about-logo', (img) => img.complete && img.naturalWidth === 128), { what: 'the logo to load' });
    const size = await page.$eval('.about-logo', (img) => [img.getBoundingClientRect().width, img.getBoundingClientRect().height]);
    assert.deepEqual(size, [88, 88]);
    const text = await pageText(page);
    assert.match(text, /Over Tessaryn\./);
    assert.match(text, /support@tessaryn\.nl/);
    await app.screenshot('info-about');
    // The light mode takes its colours from the same tokens.
    await page.evaluate(() => { document.documentElement.dataset.mode = 'light'; });
    await app.screenshot('info-about-light');
    await open(page, 'changelog');
    await app.screenshot('info-changelog-light');
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  });
});
