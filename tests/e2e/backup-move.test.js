'use strict';
// A person saves an encrypted backup from one account and brings the administration into another.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const PASSWORD = 'Apart-Backup-Wachtwoord-9';

test('an encrypted backup moves an administration to another account', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  const file = path.join(app.ctx.home, 'Verhuizing.tessaryn');
  const answerDialogs = (answers) => fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify(answers));

  assert.equal(await createAccount(page, { name: 'Oud account' }), 'open');
  await page.evaluate(() => {
    state.settings.householdName = 'Huishouden De Vries';
    save();
    render();
  });
  await page.evaluate(() => window.ZantDesktop.flush());

  // The sidebar's backup button opens the prompt; the save dialog picks the file.
  answerDialogs([file]);
  await page.click('[data-action="export"]');
  await page.waitForSelector('#desktop-backup-password', { visible: true });
  await page.type('#desktop-backup-password', PASSWORD);
  await page.type('#desktop-backup-password-repeat', PASSWORD);
  await page.click('#desktop-backup-dialog [name="keepSafe"]');
  await page.click('#desktop-backup-dialog button[type="submit"]');
  await waitFor(() => fs.existsSync(file) && page.evaluate(() => !document.getElementById('desktop-backup-dialog')),
    { what: 'the saved backup' });

  // Lock, and make a second account.
  await page.click('#desktop-account-button');
  await page.click('#desktop-menu-lock');
  await waitFor(async () => (await page.$('[data-gate-action="create"]')) !== null, { what: 'the account list' });
  assert.equal(await createAccount(page, { name: 'Nieuw account', pin: '135790' }), 'open');
  assert.equal(await page.$eval('#household-name', (el) => el.textContent), 'Mijn huishouden');

  // Bring the backup in: the open dialog picks the file, the prompt takes the password, the preview confirms.
  answerDialogs([file]);
  await page.evaluate(() => {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.action = 'import';
    button.id = 'import-probe';
    document.getElementById('page').appendChild(button);
  });
  await page.click('#import-probe');
  await page.waitForSelector('#desktop-backup-password', { visible: true });
  await page.type('#desktop-backup-password', PASSWORD);
  await page.click('#desktop-backup-dialog button[type="submit"]');
  await page.waitForSelector('[data-action="confirm-import"]', { visible: true });
  await app.screenshot('backup-move-preview');
  await page.click('[data-action="confirm-import"]');
  await waitFor(() => page.$eval('#household-name', (el) => el.textContent === 'Huishouden De Vries'), { what: 'the restored name' });
  await page.evaluate(() => window.ZantDesktop.flush());
  const stored = JSON.parse(await page.evaluate(() => ZantDesktop.storage.getItem('zantorilek.public.proef.v1')));
  assert.equal(stored.settings.householdName, 'Huishouden De Vries');
  assert.equal(await page.evaluate(() => ZantDesktop.account.name), 'Nieuw account');
});
