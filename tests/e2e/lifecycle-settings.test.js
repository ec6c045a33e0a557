'use strict';
// The panel "Opstarten & sluiten" on the settings page of the real program: load, choose, save, and
// find the preferences file and the login start entry in this test's own HOME.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor, BIN } = require('./harness.js');

const PANEL = '[data-lifecycle-settings]';
const STATUS = `${PANEL} [data-lifecycle-status]`;
const READY = 'Deze voorkeuren gelden voor deze Windows-installatie, voor al je lokale accounts.';

async function openSettings(page) {
  await page.evaluate(() => { window.location.hash = '#instellingen'; });
  await page.waitForSelector(PANEL);
  await page.waitForFunction((sel) => {
    const el = document.querySelector(sel);
    return el && el.dataset.state !== 'loading';
  }, { timeout: 10000 }, STATUS);
}

const panelState = (page) => page.evaluate((sel) => {
  const panel = document.querySelector(sel);
  const radio = (v) => panel.querySelector(`input[name="closeBehavior"][value="${v}"]`);
  const status = panel.querySelector('[data-lifecycle-status]');
  return {
    start: panel.querySelector('input[name="startWithWindows"]').checked,
    startDisabled: panel.querySelector('input[name="startWithWindows"]').disabled,
    chosen: ['quit', 'minimize', 'tray'].filter((v) => radio(v).checked),
    trayDisabled: radio('tray').disabled,
    button: panel.querySelector('button[type="submit"]').disabled,
    status: status.textContent,
    state: status.dataset.state,
  };
}, PANEL);

test('choosing minimise and start at login on the settings page saves both', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page), 'open');
  await openSettings(page);

  // After the appearance and tips panels, before the update panel: the order the page builds.
  const order = await page.evaluate(() => Array.from(document.querySelectorAll('#page > section, #page > header'))
    .map((el) => (el.hasAttribute('data-lifecycle-settings') ? 'lifecycle' : (el.querySelector('h2') || el).textContent.trim().slice(0, 30))));
  const at = order.indexOf('lifecycle');
  assert.ok(at > order.indexOf('Apparaten & synchronisatie') && at < order.indexOf('Bankbestand inladen'), JSON.stringify(order));

  const loaded = await panelState(page);
  assert.deepEqual(loaded, {
    start: false, startDisabled: false, chosen: ['quit'], trayDisabled: true, button: false, status: READY, state: 'ready',
  }, 'no tray under this display server, so that choice is off');

  await page.click(`${PANEL} input[name="closeBehavior"][value="minimize"]`);
  await page.click(`${PANEL} input[name="startWithWindows"]`);
  await page.click(`${PANEL} button[type="submit"]`);
  await waitFor(async () => (await panelState(page)).status === 'Je voorkeuren zijn bewaard.', { what: 'the saved line' });
  const saved = await panelState(page);
  assert.equal(saved.state, 'ready');
  assert.deepEqual(saved.chosen, ['minimize']);
  assert.equal(saved.start, true);

  const prefs = path.join(app.dataDir, 'desktop-preferences.json');
  assert.equal(fs.readFileSync(prefs, 'utf8'), '{"closeBehavior":"minimize"}');
  assert.equal(fs.statSync(prefs).mode & 0o777, 0o600);
  const entry = path.join(app.ctx.home, '.config', 'autostart', 'Tessaryn.desktop');
  const text = fs.readFileSync(entry, 'utf8');
  assert.match(text, /^\[Desktop Entry\]\n/);
  assert.ok(text.includes(`\nExec="${fs.realpathSync(BIN)}" --tessaryn-autostart\n`), text);
  assert.equal(fs.statSync(entry).mode & 0o777, 0o600);

  await page.$eval(PANEL, (el) => el.scrollIntoView({ block: 'center' }));
  await app.screenshot('lifecycle-settings');

  // Shown again, the page reads the saved state back from the host.
  await page.evaluate(() => { window.location.hash = '#overzicht'; });
  await waitFor(async () => (await page.$(PANEL)) === null, { what: 'the settings page to go' });
  await openSettings(page);
  const again = await panelState(page);
  assert.deepEqual([again.start, again.chosen, again.status], [true, ['minimize'], READY]);

  // Switching the start off removes the entry again.
  await page.click(`${PANEL} input[name="startWithWindows"]`);
  await page.click(`${PANEL} button[type="submit"]`);
  await waitFor(async () => (await panelState(page)).status === 'Je voorkeuren zijn bewaard.', { what: 'the second save' });
  assert.equal(fs.existsSync(entry), false);
});
