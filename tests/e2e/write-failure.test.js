'use strict';
// A save the host refuses leaves the account open: locking is refused while the unsaved change exists
// only in the page, the recovery backup takes it, and the program then ends through the quit after it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const MAIN = 'zantorilek.public.proef.v1';
const PASSWORD = 'Herstel-Wachtwoord-9';
const CONFLICT = 'De administratie is sinds de vorige opslag gewijzigd. Heropen dit account voordat je verder werkt.';

const statusText = (page) => page.evaluate(() => {
  const el = document.querySelector('[data-account-status]');
  return el && !el.hidden ? el.textContent : '';
});

test('after a refused save the lock waits for the recovery backup, and the quit after it ends the program', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  const file = path.join(app.ctx.home, 'Tessaryn-herstel.tessaryn');

  assert.equal(await createAccount(page, { name: 'Familie Smit' }), 'open');
  await page.evaluate(() => window.ZantDesktop.flush());

  // Another writer stores a version this page never saw; the page's next save is refused.
  await page.evaluate(async (key) => {
    const { bridge } = window.__tessarynBridge;
    const stored = bridge.committed.get(key);
    await window.ZantDesktop.invoke('desktop_store', {
      payload: { key, value: stored.replace('Mijn huishouden', 'Elders bewaard'), expected: stored, sessionToken: bridge.boot.sessionToken },
    });
  }, MAIN);
  await page.evaluate(() => {
    state.settings.householdName = 'Niet bewaard';
    save();
  });
  await waitFor(async () => (await statusText(page)) === CONFLICT, { what: 'the refused save on the account overview' });
  assert.equal(await page.$eval('#save-state', (el) => el.textContent), 'Niet opgeslagen — bewaar een herstelback-up');

  // Locking is refused, and says why; the recovery backup stays offered.
  await page.click('[data-account-action="lock"]');
  await waitFor(async () => (await statusText(page)) === `Je account is nog open. Sluiten is niet gelukt: ${CONFLICT}`,
    { what: 'the refused lock' });
  assert.equal(await page.evaluate(() => window.ZantDesktop.account && window.ZantDesktop.account.name), 'Familie Smit');
  assert.equal(await page.$eval('[data-account-action="backup"]', (el) => el.textContent), 'Herstelback-up bewaren');
  for (const [width, height] of [[1024, 700], [1400, 900]]) {
    await page.setViewport({ width, height });
    await app.screenshot(`write-failure-lock-refused-${width}x${height}`);
  }

  // The recovery backup holds the unsaved change; after it the program may end.
  fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify([file]));
  await page.click('[data-account-action="backup"]');
  await page.waitForSelector('#desktop-backup-password', { visible: true });
  await page.type('#desktop-backup-password', PASSWORD);
  await page.type('#desktop-backup-password-repeat', PASSWORD);
  await page.click('#desktop-backup-dialog [name="keepSafe"]');
  await page.click('#desktop-backup-dialog button[type="submit"]');
  await waitFor(async () => (await statusText(page)).startsWith('Je versleutelde herstelback-up is bewaard.'), { what: 'the saved recovery backup' });
  assert.ok(fs.existsSync(file));
  await app.screenshot('write-failure-recovery-saved');
  // The program may be gone before the click has been answered.
  await page.click('[data-account-action="quit"]').catch(() => {});
  assert.equal(await app.exited, 0, app.log());
});
