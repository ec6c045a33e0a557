'use strict';
// The update panel on the settings page of the real program. The update service cannot be reached from
// the tests, so a check ends in the status sentence of a check without an answer, and never hangs.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const NO_ANSWER = 'Er kon niet op updates worden gecontroleerd. Controleer je internetverbinding en probeer later opnieuw.';

const panelState = (page) => page.evaluate(() => {
  const panel = document.getElementById('desktop-update-panel');
  if (!panel) return null;
  const check = panel.querySelector('[data-action="update-panel"][data-id="check"]');
  const error = panel.querySelector('.update-error');
  return {
    title: panel.querySelector('.update-title').textContent,
    installed: panel.querySelector('.update-installed').textContent,
    check: check ? { text: check.textContent, disabled: check.disabled } : null,
    install: !!panel.querySelector('[data-id="install"]'),
    error: error ? error.textContent : null,
  };
});

test('pressing "Nu controleren" on the settings page shows why the check did not succeed', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page), 'open');
  await page.evaluate(() => { window.location.hash = '#instellingen'; });
  await page.waitForSelector('#desktop-update-panel');

  // The start-up check has already failed the same way; the button at the window's edge stays hidden.
  await waitFor(async () => (await panelState(page)).error === NO_ANSWER, { what: 'the start-up check to end', timeout: 30000 });
  assert.equal(await page.$eval('#desktop-update-button', (el) => el.hidden), true);

  await page.$eval('#desktop-update-panel', (el) => el.scrollIntoView({ block: 'center' }));
  await page.click('#desktop-update-panel [data-id="check"]');
  const state = await waitFor(async () => {
    const s = await panelState(page);
    return s && s.error === NO_ANSWER && s.check && !s.check.disabled ? s : null;
  }, { what: 'the check to end', timeout: 30000 });
  assert.deepEqual(state, {
    title: 'Updates controleren lukte nog niet',
    installed: 'GEÏNSTALLEERD · VERSIE 0.7.15',
    check: { text: 'Nu controleren', disabled: false },
    install: false,
    error: NO_ANSWER,
  });
  const status = await page.evaluate(() => window.ZantDesktop.getUpdateStatus());
  assert.equal(status.state, 'error');
  assert.equal(status.message, NO_ANSWER);
  await page.$eval('#desktop-update-panel', (el) => el.scrollIntoView({ block: 'center' }));
  await app.screenshot('update-panel-error');

  // The dialog as the update button would open it.
  await page.evaluate(() => window.__tessarynBridge.bridge.hooks.openUpdateDialog());
  await page.waitForSelector('#desktop-update-overlay .desktop-update-dialog');
  const dialog = await page.$eval('#desktop-update-overlay', (el) => ({
    title: el.querySelector('#desktop-update-title').textContent,
    status: el.querySelector('.desktop-update-status').textContent,
    install: el.querySelector('[data-update-dialog="install"]').disabled,
  }));
  assert.deepEqual(dialog, { title: 'Een frisse versie van Tessaryn.', status: NO_ANSWER, install: true });
  await app.screenshot('update-dialog-error');
  await page.click('[data-update-dialog="close"]');
  assert.equal(await page.$('#desktop-update-overlay'), null);
});
