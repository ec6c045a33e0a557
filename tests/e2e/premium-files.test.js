'use strict';
// The documents vault and the module backup in the real program: a PDF picked in the (scripted) open
// dialog is stored in the vault with its text, and the whole module store is saved as a sealed file.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const PASSWORD = 'Apart-Module-Wachtwoord-7';
const FIXTURE = path.join(__dirname, '..', 'fixtures', 'premium', 'with-text.pdf');

test('a document in the vault and the module backup', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  const answerDialogs = (answers) => fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify(answers));
  const notice = () => page.evaluate(() => {
    const n = document.querySelector('.module-notice');
    const a = document.querySelector('.module-page .module-alert');
    return (a && 'error: ' + a.textContent) || (n && n.textContent) || '';
  });
  assert.equal(await createAccount(page, { name: 'Familie Kluis' }), 'open');

  const pdf = path.join(app.ctx.home, 'Huurcontract 2025.pdf');
  fs.copyFileSync(FIXTURE, pdf);
  await page.evaluate(() => { window.location.hash = '#documentenkluis'; });
  await page.waitForSelector('[data-premium-action="document-add"]', { timeout: 15000 });
  answerDialogs([pdf]);
  await page.click('[data-premium-action="document-add"]');
  assert.equal(await waitFor(notice, { what: 'the stored document' }),
    'Versleuteld opgeslagen. Voeg nu een koppeling of herinnering toe.');
  const card = await page.$eval('.module-card', (el) => el.textContent);
  assert.ok(card.includes('Huurcontract 2025.pdf'), card);
  assert.ok(card.includes('PDF-tekst lokaal geïndexeerd'), card);
  const list = await page.evaluate(() => window.ZantDesktop.premiumInvoke('premium_document', { operation: 'list', documentId: null }));
  assert.equal(list.documents.length, 1);
  assert.equal(list.documents[0].mime, 'application/pdf');
  assert.match(list.documents[0].text, /Huurcontract Kluisstraat/);
  await app.screenshot('premium-files-vault');

  // The module backup through the save dialog.
  const backup = path.join(app.ctx.home, 'Modules.tessaryn-modules');
  await page.evaluate(() => {
    const details = document.querySelector('.module-archive');
    details.open = true;
    details.scrollIntoView({ block: 'center' });
  });
  answerDialogs([backup]);
  await page.type('#premium-archive-password', PASSWORD);
  await page.click('[data-premium-action="archive-export"]');
  assert.equal(await waitFor(async () => (fs.existsSync(backup) ? notice() : ''), { what: 'the saved module backup', timeout: 30000 }),
    'De complete module- en documentenback-up is versleuteld opgeslagen.');
  const bytes = fs.readFileSync(backup);
  assert.equal(bytes.subarray(0, 16).toString('latin1'), 'TESSARYN-MODULE\0');
  assert.equal(bytes.length, bytes.readUInt32BE(45) + 65);
  await page.evaluate(() => window.scrollTo(0, 0));
  await app.screenshot('premium-files-backup');

  // A cancelled dialog changes nothing and shows no error.
  answerDialogs([null]);
  const cancelled = await page.evaluate(() => window.ZantDesktop.premiumInvoke('premium_report_export', { csv: '\ufeffDatum' }));
  assert.equal(cancelled, null);
});
