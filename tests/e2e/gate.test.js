'use strict';
// The account gate in the real program: the first start, the create form with its live feedback,
// creating an account, locking it through the header menu and opening it again.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, waitFor, pauseOnboarding } = require('./harness.js');

const HOSTILE = '<img src=x onerror=alert(1)>';

const gateText = (page) => page.evaluate(() => {
  const gate = document.getElementById('desktop-gate');
  return gate ? gate.innerText : '';
});

async function typeInto(page, selector, text) {
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type(selector, text);
}

test('the account gate', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  let created = false;

  await t.test('with no accounts the gate welcomes and offers to make one', async () => {
    await page.waitForSelector('#desktop-gate-title');
    const text = await gateText(page);
    for (const line of ['Welkom bij Tessaryn.', 'Begin met een eigen, beveiligd account.', 'Mijn lokale account maken →',
      'JOUW LEVEN. JOUW OVERZICHT.', 'Lokale accounts · versleutelde administratie', 'Help & Ondersteuning', 'Contact opnemen']) {
      assert.ok(text.includes(line), `the gate shows "${line}"`);
    }
    assert.equal(await page.evaluate(() => document.body.classList.contains('tessaryn-locked')), true);
    assert.equal(await page.$eval('#save-state', (el) => el.textContent), 'Account vergrendeld');
    await app.screenshot('gate-welcome');
  });

  await t.test('the create form shows the meter and the PIN feedback while typing', async () => {
    await page.click('[data-gate-action="create"]');
    await page.waitForSelector('form[data-gate-form="create"]');
    assert.equal(await page.$eval('#desktop-gate-title', (el) => el.textContent), 'Je eigen veilige plek.');
    const state = () => page.evaluate(() => ({
      label: document.querySelector('[data-meter-label]').textContent,
      score: document.querySelector('[data-meter]').getAttribute('aria-valuenow'),
      hint: document.querySelector('[data-meter-hint]').textContent,
      pin: document.querySelector('[data-pin-feedback]').textContent,
      pinState: document.querySelector('[data-pin-feedback]').getAttribute('data-state'),
      disabled: document.querySelector('form[data-gate-form="create"] button[type="submit"]').disabled,
    }));
    let s = await state();
    assert.deepEqual([s.label, s.pin, s.pinState, s.disabled], ['Kies je wachtwoord', 'Kies 6 tot 12 cijfers.', 'empty', true]);

    await page.type('#desktop-create-name', HOSTILE);
    await page.$eval('#desktop-create-birth', (el) => {
      el.value = '1990-05-01';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.type('#desktop-create-password', 'abc');
    s = await state();
    assert.equal(s.label, 'Nog 9 tekens nodig');
    await page.type('#desktop-create-password', 'defghijkl');
    s = await state();
    assert.equal(s.label, 'Redelijk', 'contains a common run of letters');
    await typeInto(page, '#desktop-create-password', 'Zomer-Fiets-42');
    s = await state();
    assert.deepEqual([s.label, s.score], ['Sterk', '3']);
    assert.equal(s.hint, 'Een goede lengte en variatie. Gebruik dit wachtwoord alleen voor dit account.');
    await page.type('#desktop-create-password-repeat', 'Zomer-Fiets-42');

    await page.type('#desktop-create-pin', '24681');
    s = await state();
    assert.deepEqual([s.pin, s.pinState], ['Nog 1 cijfer nodig.', 'pending']);
    await page.type('#desktop-create-pin', '0');
    s = await state();
    assert.deepEqual([s.pin, s.pinState, s.disabled], ['6 cijfers · je kunt de pincode bevestigen. Je mag ook meer cijfers gebruiken.', 'ready', true]);
    await page.type('#desktop-create-pin-repeat', '246811');
    s = await state();
    assert.equal(s.pin, 'De pincode is lang genoeg. Herhaal dezelfde cijfers.');
    await page.keyboard.press('Backspace');
    await page.type('#desktop-create-pin-repeat', '0');
    s = await state();
    assert.deepEqual([s.pin, s.disabled], ['6 cijfers · de pincodes komen overeen.', false]);
    await app.screenshot('gate-create-filled');
  });

  await t.test('creating the account opens the application', async () => {
    await page.click('form[data-gate-form="create"] button[type="submit"]');
    const outcome = await waitFor(() => page.evaluate(() => {
      if (document.documentElement.dataset.ready === 'true') return 'open';
      const error = document.querySelector('form[data-gate-form="create"] [data-form-error]');
      return error && !error.hidden ? error.textContent : '';
    }), { what: 'the account to open or an error' });
    assert.equal(outcome, 'open');
    await pauseOnboarding(page);
    created = true;
    const facts = await page.evaluate(() => ({
      locked: document.body.classList.contains('tessaryn-locked'),
      gate: !!document.getElementById('desktop-gate'),
      name: ZantDesktop.account && ZantDesktop.account.name,
      canWrite: ZantDesktop.canWrite,
      saveState: document.getElementById('save-state').textContent,
      control: document.getElementById('desktop-account-control').hidden,
    }));
    assert.deepEqual(facts, { locked: false, gate: false, name: HOSTILE, canWrite: true, saveState: 'Lokaal en versleuteld bewaard', control: false });
    // The header button: the avatar (the name's initial, no picture yet), the name and a chevron.
    const button = await page.$eval('#desktop-account-button', (el) => ({
      avatar: el.querySelector('.desktop-header-avatar').textContent,
      name: el.querySelector('.desktop-account-name').textContent,
      chevron: !!el.querySelector('svg'),
      text: el.textContent,
      title: el.title,
    }));
    assert.deepEqual(button, { avatar: '<', name: HOSTILE, chevron: true, text: `<${HOSTILE}`, title: HOSTILE });
    assert.equal(await page.$('img[src="x"]'), null, 'the hostile name is text, not markup');

    // A preference goes through the write queue and is stored.
    const stored = await page.evaluate(async () => {
      const ok = Appearance.set({ mode: 'light' });
      const pending = ZantDesktop.pending;
      await ZantDesktop.flush();
      return { ok, pending, after: ZantDesktop.pending, value: ZantDesktop.storage.getItem(Appearance.key) };
    });
    assert.equal(stored.ok, true);
    assert.equal(stored.pending, 1);
    assert.equal(stored.after, 0);
    assert.equal(JSON.parse(stored.value).mode, 'light');
  });

  await t.test('locking through the header menu reloads into the account list; a wrong PIN stays inline', async () => {
    assert.ok(created, 'the account was created');
    await page.click('#desktop-account-button');
    assert.equal(await page.$eval('#desktop-account-menu', (el) => el.hidden), false);
    await new Promise((resolve) => setTimeout(resolve, 250));
    await app.screenshot('gate-account-menu');
    await page.click('#desktop-menu-lock');
    await waitFor(async () => (await gateText(page)).includes('Welkom terug.'), { what: 'the account list after the lock' });
    await page.waitForFunction(() => document.documentElement.dataset.bridge === 'ready');
    const text = await gateText(page);
    assert.ok(text.includes(HOSTILE), 'the account is listed by its name, as text');
    assert.ok(text.includes('Lokale administratie'));
    assert.ok(text.includes('+ Nieuw lokaal account'));
    assert.equal(await page.$('img[src="x"]'), null);
    assert.equal(await page.evaluate(() => ZantDesktop.storage.getItem(Appearance.key)), null, 'nothing of the account stays readable');
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-mode')), 'dark', 'the gate shows the default look again');
    await app.screenshot('gate-accounts');

    await page.click('[data-account-id]');
    await page.waitForSelector('form[data-gate-form="unlock"]');
    assert.equal(await page.$eval('#desktop-gate-title', (el) => el.textContent), `Welkom, ${HOSTILE}.`);
    await page.click('[data-gate-method="pin"]');
    await page.waitForSelector('[data-unlock-hint]');
    await page.type('#desktop-unlock-credential', '999999');
    assert.equal(await page.$eval('[data-unlock-hint]', (el) => el.textContent), '6 cijfers · je kunt nu controleren of deze pincode klopt.');
    await page.click('form[data-gate-form="unlock"] button[type="submit"]');
    const error = await waitFor(() => page.evaluate(() => {
      const el = document.querySelector('form[data-gate-form="unlock"] [data-form-error]');
      return el && !el.hidden ? el.textContent : '';
    }), { what: 'the refusal of a wrong PIN' });
    assert.ok(error.length > 0);
    assert.equal(await page.$eval('#desktop-unlock-credential', (el) => el.value), '', 'the credential is emptied');
    await app.screenshot('gate-unlock-wrong-pin');

    await page.type('#desktop-unlock-credential', '246810');
    await page.click('form[data-gate-form="unlock"] button[type="submit"]');
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', { timeout: 20000 });
    const look = await page.evaluate(() => ({
      stored: ZantDesktop.storage.getItem(Appearance.key),
      mode: document.documentElement.getAttribute('data-mode'),
    }));
    assert.notEqual(look.stored, null, 'the account\'s appearance record is readable again');
    assert.equal(JSON.parse(look.stored).mode, 'light');
    assert.equal(look.mode, 'light', 'the stored preference applies again after unlocking');
  });
});
