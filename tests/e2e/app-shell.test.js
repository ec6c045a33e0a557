'use strict';
// The application shell in the real program: a new account opens on the overview with the sidebar,
// routes switch by fragment and by link, the alias and unknown fragments, the dialog, the toast and
// the starting document stored at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, waitFor, createAccount } = require('./harness.js');

const NOTICE = 'Deze pagina komt in een volgende versie.';
const MAIN = 'zantorilek.public.proef.v1';

const shellFacts = (page) => page.evaluate(() => ({
  crumb: document.getElementById('crumb').textContent,
  view: document.getElementById('page').dataset.view,
  active: [...document.querySelectorAll('#nav a.active')].map((a) => a.getAttribute('href')),
  text: document.getElementById('page').innerText,
}));

test('the application shell', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  let open = false;

  await t.test('a new account opens on the overview with the navigation', async () => {
    assert.equal(await createAccount(page), 'open');
    open = true;
    const facts = await shellFacts(page);
    assert.equal(facts.crumb, 'Overzicht');
    assert.equal(facts.view, 'overzicht');
    assert.deepEqual(facts.active, ['#overzicht']);
    const nav = await page.$$eval('#nav a', (links) => links.map((a) => a.textContent.trim()));
    assert.equal(nav.length, 20);
    assert.deepEqual(nav.slice(0, 3), ['Overzicht', 'Inkomsten', 'Vaste Lasten']);
    assert.equal(nav[19], 'Over');
    assert.equal(await page.$eval('#household-name', (el) => el.textContent), 'Mijn huishouden');
    // The starting document is stored at once and is a valid administration.
    await page.evaluate(() => ZantDesktop.flush());
    const stored = await page.evaluate((key) => ZantDesktop.storage.getItem(key), MAIN);
    assert.ok(stored, 'the starting document was stored');
    assert.equal(JSON.parse(stored).product, 'tessaryn');
    assert.equal(await page.evaluate(() => Store.warning), '');
    await app.screenshot('app-shell-overview');
  });

  await t.test('links and fragments switch routes; the alias and unknown fragments', async () => {
    assert.ok(open, 'the account opened');
    await page.click('#nav a[href="#schulden"]');
    await waitFor(async () => (await shellFacts(page)).view === 'schulden', { what: 'the debts page' });
    let facts = await shellFacts(page);
    assert.equal(facts.crumb, 'Schulden & Regelingen');
    assert.deepEqual(facts.active, ['#schulden']);
    await app.screenshot('app-shell-debts');

    const cases = [['#agenda', 'betalingen', 'Alle betalingen'], ['#nergens', 'overzicht', 'Overzicht'],
      ['#scenarios', 'scenarios', 'Planner · scenario’s'], ['#account', 'account', 'Mijn account'], ['', 'overzicht', 'Overzicht']];
    for (const [fragment, view, crumb] of cases) {
      await page.evaluate((f) => { window.location.hash = f; }, fragment === '' ? '#schulden' : fragment);
      if (fragment === '') await page.evaluate(() => { window.location.hash = ''; });
      await waitFor(async () => (await shellFacts(page)).view === view, { what: `the view of "${fragment}"` });
      facts = await shellFacts(page);
      assert.equal(facts.crumb, crumb, fragment);
    }
    await page.evaluate(() => { window.location.hash = '#agenda'; });
    await waitFor(async () => (await shellFacts(page)).view === 'betalingen', { what: 'the alias' });
    assert.deepEqual((await shellFacts(page)).active, ['#betalingen']);
    await app.screenshot('app-shell-agenda');
    // Every page of the navigation is built: none shows the placeholder.
    for (const route of await page.$$eval('#nav a[href^="#"]', (links) => links.map((a) => a.getAttribute('href')))) {
      await page.evaluate((r) => { window.location.hash = r; }, route);
      await waitFor(async () => (await shellFacts(page)).view === route.slice(1), { what: `the page ${route}` });
      assert.ok(!(await shellFacts(page)).text.includes(NOTICE), `${route} is built`);
    }
  });

  await t.test('the settings buttons and the month control', async () => {
    assert.ok(open, 'the account opened');
    await page.click('.topbar [data-action="settings"]');
    await waitFor(async () => (await shellFacts(page)).view === 'instellingen', { what: 'the settings page' });
    const month = await page.evaluate(() => {
      const before = selectedMonth;
      document.body.insertAdjacentHTML('beforeend', '<button id="probe-next" data-action="next">›</button>');
      document.getElementById('probe-next').click();
      const after = selectedMonth;
      document.getElementById('probe-next').remove();
      return { before, after, expected: Finance.shiftMonth(before, 1) };
    });
    assert.equal(month.after, month.expected);
  });

  await t.test('the dialog opens modally, closes by its button and its backdrop; the toast shows', async () => {
    assert.ok(open, 'the account opened');
    await page.evaluate(() => modal('Proef <b>', '<p id="probe-body">Inhoud</p>'));
    assert.equal(await page.$eval('#modal', (el) => el.open), true);
    assert.equal(await page.$eval('#modal-body h2', (el) => el.textContent), 'Proef <b>');
    await app.screenshot('app-shell-dialog');
    await page.click('#modal-body [data-action="close"]');
    assert.equal(await page.$eval('#modal', (el) => el.open), false);

    await page.evaluate(() => modal('Nog eens', '<p>Inhoud</p>'));
    await page.mouse.click(20, 20);
    assert.equal(await page.$eval('#modal', (el) => el.open), false, 'a click on the backdrop closes it');

    await page.evaluate(() => toast('Een melding <i>'));
    const shown = await page.$eval('#toast', (el) => ({ text: el.textContent, show: el.classList.contains('show') }));
    assert.deepEqual(shown, { text: 'Een melding <i>', show: true });
  });

  await t.test('a form goes through the commit cycle; a refusal shows in the form and changes nothing', async () => {
    assert.ok(open, 'the account opened');
    await page.evaluate(() => {
      defineForm('probe-name', (data) => {
        const name = String(data.get('name') || '').trim();
        if (name === 'fout') throw new Error('Deze naam kan niet.');
        state.settings.householdName = name;
      });
      formModal('Naam', 'probe-name', field('name', 'Naam', state.settings.householdName, 'text', 'data-full'), 'x', '');
    });
    await page.click('#f-name', { clickCount: 3 });
    await page.type('#f-name', 'fout');
    await page.click('#modal-body button[type="submit"]');
    assert.equal(await page.$eval('#modal-body .form-error', (el) => el.textContent), 'Deze naam kan niet.');
    assert.equal(await page.evaluate(() => state.settings.householdName), 'Mijn huishouden');
    await app.screenshot('app-shell-form-error');

    await page.click('#f-name', { clickCount: 3 });
    await page.type('#f-name', 'Huize <img src=x onerror=alert(1)>');
    await page.click('#modal-body button[type="submit"]');
    await waitFor(() => page.$eval('#modal', (el) => !el.open), { what: 'the dialog to close' });
    assert.equal(await page.$eval('#household-name', (el) => el.textContent), 'Huize <img src=x onerror=alert(1)>');
    assert.equal(await page.$('img[src="x"]'), null, 'the name is text, not markup');
    await page.evaluate(() => ZantDesktop.flush());
    const stored = await page.evaluate((key) => JSON.parse(ZantDesktop.storage.getItem(key)).settings.householdName, MAIN);
    assert.equal(stored, 'Huize <img src=x onerror=alert(1)>');
    const backup = await page.evaluate((key) => ZantDesktop.storage.getItem(`${key}.backup`), MAIN);
    assert.equal(JSON.parse(backup).settings.householdName, 'Mijn huishouden', 'the previous version is the backup');
    await app.screenshot('app-shell-saved');
  });

  await t.test('the small-window sidebar opens with the menu button', async () => {
    assert.ok(open, 'the account opened');
    const session = await page.target().createCDPSession();
    await session.send('Emulation.setDeviceMetricsOverride', { width: 600, height: 900, deviceScaleFactor: 1, mobile: false });
    await waitFor(() => page.$eval('.mobile-menu', (el) => getComputedStyle(el).display !== 'none'), { what: 'the menu button' });
    // The sidebar slides out of view first; a click during its slide would land on the sidebar.
    await new Promise((r) => setTimeout(r, 400));
    await page.click('.mobile-menu');
    assert.equal(await page.$eval('.sidebar', (el) => el.classList.contains('open')), true);
    await new Promise((r) => setTimeout(r, 300));
    await app.screenshot('app-shell-narrow-menu');
    await page.click('#nav a[href="#lasten"]');
    await waitFor(async () => (await shellFacts(page)).view === 'lasten', { what: 'the fixed-cost page' });
    assert.equal(await page.$eval('.sidebar', (el) => el.classList.contains('open')), false);
    await session.send('Emulation.clearDeviceMetricsOverride');
  });
});
