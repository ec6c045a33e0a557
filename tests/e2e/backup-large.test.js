'use strict';
// The backup of a household with ten thousand bank rows is one the same program can restore, and a
// control character in it does not come back with the restore.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor } = require('./harness.js');
const { largeAdministration } = require('../web/fixtures/store-document.js');

const PASSWORD = 'Apart-Backup-Wachtwoord-9';
const MAIN = 'zantorilek.public.proef.v1';
const LONG = { timeout: 180000 };

function localToday() {
  const d = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

test('a backup of 10,000 bank rows is written and restored by the program', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  const file = path.join(app.ctx.home, 'Groot-huishouden.tessaryn');
  const answerDialogs = (answers) => fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify(answers));

  assert.equal(await createAccount(page, { name: 'Familie Kras' }), 'open');
  const doc = largeAdministration(localToday(), 10000);
  Object.assign(doc.settings, { householdName: 'Familie Kras', setupComplete: true, onboardingComplete: true });
  doc.bankTransactions[17].description = `Terugboeking\u0007 ${doc.bankTransactions[17].description}`;
  const sizes = await page.evaluate((input) => {
    state = Store.validate(input);
    if (!save()) throw new Error(Store.warning);
    render();
    return { compact: JSON.stringify(state).length, indented: JSON.stringify(state, null, 2).length, limit: Store.MAX_JSON };
  }, doc);
  assert.ok(sizes.indented > sizes.limit && sizes.compact < sizes.limit, JSON.stringify(sizes));
  await page.evaluate(() => window.ZantDesktop.flush());

  answerDialogs([file]);
  await page.click('[data-action="export"]');
  await page.waitForSelector('#desktop-backup-password', { visible: true });
  await page.type('#desktop-backup-password', PASSWORD);
  await page.type('#desktop-backup-password-repeat', PASSWORD);
  await page.click('#desktop-backup-dialog [name="keepSafe"]');
  await page.click('#desktop-backup-dialog button[type="submit"]');
  await waitFor(() => fs.existsSync(file) && page.evaluate(() => !document.getElementById('desktop-backup-dialog')),
    { what: 'the saved backup', ...LONG });

  // Changed after the backup, then the backup is brought back.
  await page.evaluate(() => {
    state.settings.householdName = 'Na de back-up';
    state.bankTransactions = state.bankTransactions.slice(0, 10);
    if (!save()) throw new Error(Store.warning);
    render();
    return window.ZantDesktop.flush();
  });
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
  const preview = await waitFor(() => page.evaluate(() => {
    if (document.querySelector('[data-action="confirm-import"]')) return document.getElementById('modal-body').textContent;
    const toast = document.getElementById('toast');
    return toast && toast.classList.contains('show') ? `toast: ${toast.textContent}` : '';
  }), { what: 'the preview of the backup', ...LONG });
  assert.match(preview, /^Back-up terugzetten\?/, preview);
  assert.match(preview, /Eén onzichtbaar stuurteken uit deze back-up wordt niet overgenomen\./);
  for (const [width, height] of [[1024, 700], [1400, 900]]) {
    await page.setViewport({ width, height });
    await app.screenshot(`backup-large-preview-${width}x${height}`);
  }

  await page.click('[data-action="confirm-import"]');
  await waitFor(() => page.$eval('#household-name', (el) => el.textContent === 'Familie Kras'), { what: 'the restored name', ...LONG });
  await page.evaluate(() => window.ZantDesktop.flush());
  const stored = await page.evaluate((key) => {
    const restored = JSON.parse(window.ZantDesktop.storage.getItem(key));
    return { rows: restored.bankTransactions.length, description: restored.bankTransactions[17].description };
  }, MAIN);
  assert.equal(stored.rows, 10000);
  assert.match(stored.description, /^Terugboeking \/TRTP\//);
});
