'use strict';
// The account page in the real program, as a person uses it: opened from the header menu, its three
// sections, a picture chosen through the (scripted) file dialog, an encrypted backup saved and unlocked
// again with a retry after a wrong password, and back to the page that was open before.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const BACKUP_PASSWORD = 'Zonnige-Herfst-Wandeling-7';

// A small, valid PNG: 8 by 8 pixels of one colour.
function png() {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (name, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(name, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(8, 0);
  ihdr.writeUInt32BE(8, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.concat(Array.from({ length: 8 }, () => Buffer.from([0, ...Array(8).fill([212, 170, 90]).flat()])));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pageText = (page) => page.evaluate(() => {
  const el = document.getElementById('desktop-account-page');
  return el ? el.innerText : '';
});
const status = (page) => page.evaluate(() => {
  const el = document.querySelector('[data-account-status]');
  return el && !el.hidden ? el.textContent : '';
});
const activeTab = (page) => page.evaluate(() => {
  const el = document.querySelector('[data-account-section][aria-current="page"]');
  return el ? el.textContent : '';
});

test('the account page', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  const dialogs = (answers) => fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify(answers));

  assert.equal(await createAccount(page, { name: 'Sanne' }), 'open');
  await page.evaluate(() => { window.location.hash = '#lasten'; });
  await waitFor(() => page.evaluate(() => document.getElementById('crumb').textContent === 'Vaste Lasten'), { what: 'the fixed-costs page' });

  await t.test('the header menu opens the overview', async () => {
    await page.click('#desktop-account-button');
    await page.waitForSelector('#desktop-menu-profile', { visible: true });
    await page.click('#desktop-menu-profile');
    await page.waitForSelector('#desktop-account-page');
    assert.equal(await page.evaluate(() => window.location.hash), '#account');
    assert.equal(await page.$eval('#desktop-account-menu', (el) => el.hidden), true, 'the menu closed');
    assert.equal(await activeTab(page), 'Mijn account');
    const text = await pageText(page);
    for (const line of ['Terug naar mijn administratie', 'Alleen op deze computer', 'JOUW PERSOONLIJKE RUIMTE', 'Sanne',
      'LOKAAL ACCOUNT · Sanne', 'Jouw account. Jouw vrijheid.', 'Versleuteld op je pc', 'Je leeftijd, alleen op deze pc',
      'Lokaal bewaren', 'Back-up van deze administratie bewaren', 'Privacy en lokale opslag']) {
      assert.ok(text.includes(line), `the overview shows "${line}"`);
    }
    assert.equal(await page.$eval('#desktop-age-birth', (el) => el.value), '1988-04-12', 'the birth date from the account');
    assert.equal(await page.$eval('#crumb', (el) => el.textContent), 'Mijn account');
    await app.screenshot('account-overview');
  });

  await t.test('the birth date is changed on this computer', async () => {
    await page.$eval('#desktop-age-birth', (el) => {
      el.value = '1990-06-15';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.click('form[data-account-form="age"] button[type="submit"]');
    await waitFor(async () => (await status(page)) === 'Je geboortedatum is alleen op deze pc bijgewerkt.', { what: 'the age message' });
    assert.equal(await page.evaluate(() => ZantDesktop.ageProfile.birthDate), '1990-06-15');
  });

  await t.test('the picture editor takes a picture through the file dialog', async () => {
    await page.click('[data-account-section="avatar"]');
    await page.waitForSelector('[data-account-action="avatar-select"]');
    assert.equal(await activeTab(page), 'Profiel & avatar');
    assert.equal(await page.$eval('[data-account-action="avatar-remove"]', (el) => el.disabled), true);
    const picture = path.join(app.ctx.home, 'gezicht.png');
    fs.writeFileSync(picture, png());
    dialogs([picture]);
    await page.click('[data-account-action="avatar-select"]');
    await waitFor(async () => (await status(page)) === 'Je avatar is lokaal bijgewerkt.', { what: 'the avatar message' });
    const shown = await page.evaluate(() => ({
      preview: !!document.querySelector('.desktop-avatar-preview img[src^="data:image/png;base64,"]'),
      header: !!document.querySelector('#desktop-account-button img[src^="data:image/png;base64,"]'),
      remove: document.querySelector('[data-account-action="avatar-remove"]').disabled,
    }));
    assert.deepEqual(shown, { preview: true, header: true, remove: false });
    await app.screenshot('account-avatar');
  });

  await t.test('the security section shows the meter and keeps its button off until the form is complete', async () => {
    await page.click('[data-account-section="security"]');
    await page.waitForSelector('form[data-account-form="security"]');
    assert.equal(await activeTab(page), 'Beveiliging');
    await page.type('#desktop-security-current', 'Zomer-Fiets-42');
    await page.type('#desktop-security-password', 'Nieuwe-Lange-Wachtzin-8');
    await page.type('#desktop-security-pin', '1357');
    const s = await page.evaluate(() => ({
      label: document.querySelector('form[data-account-form="security"] [data-meter-label]').textContent,
      pin: document.querySelector('form[data-account-form="security"] [data-pin-feedback]').textContent,
      disabled: document.querySelector('form[data-account-form="security"] button[type="submit"]').disabled,
    }));
    assert.deepEqual(s, { label: 'Zeer sterk', pin: 'Nog 2 cijfers nodig.', disabled: true });
    await app.screenshot('account-security');
  });

  await t.test('going back returns to the page that was open before', async () => {
    await page.click('.desktop-account-topline [data-account-action="leave"]');
    await waitFor(() => page.evaluate(() => window.location.hash === '#lasten' && !document.getElementById('desktop-account-page')),
      { what: 'the fixed-costs page again' });
    assert.equal(await page.$eval('#crumb', (el) => el.textContent), 'Vaste Lasten');
  });

  const backupFile = path.join(app.ctx.home, 'Mijn back-up.tessaryn');
  await t.test('an encrypted backup is saved from the overview', async () => {
    await page.click('#desktop-account-button');
    await page.waitForSelector('#desktop-menu-profile', { visible: true });
    await page.click('#desktop-menu-profile');
    await page.waitForSelector('[data-account-action="backup"]');
    dialogs([backupFile]);
    await page.click('[data-account-action="backup"]');
    await page.waitForSelector('#desktop-backup-dialog [name="password"]', { visible: true });
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.name), 'password');
    await page.type('#desktop-backup-password', BACKUP_PASSWORD);
    await page.type('#desktop-backup-password-repeat', BACKUP_PASSWORD);
    await page.click('#desktop-backup-dialog [name="keepSafe"]');
    await sleep(200);
    await app.screenshot('backup-export-prompt');
    const saved = page.evaluate(() => new Promise((resolve) => {
      window.addEventListener('zantorilek:desktop-backup', (e) => resolve({ ...e.detail }), { once: true });
    }));
    await page.click('#desktop-backup-dialog button[type="submit"]');
    assert.deepEqual(await saved, { saved: true, encrypted: true });
    await waitFor(() => page.evaluate(() => !document.getElementById('desktop-backup-dialog')), { what: 'the prompt to close' });
    const bytes = fs.readFileSync(backupFile);
    assert.equal(bytes.subarray(0, 16).toString('latin1'), 'TESSARYN-BACKUP\u0000');
    assert.equal(bytes.includes(Buffer.from('Sanne')), false, 'nothing readable in the file');
  });

  await t.test('the backup is unlocked again, after one wrong password', async () => {
    dialogs([backupFile]);
    const result = page.evaluate(() => ZantDesktop.importBackup());
    await page.waitForSelector('#desktop-backup-dialog [name="password"]', { visible: true });
    assert.equal(await page.$eval('[data-backup-file]', (el) => el.textContent), 'Mijn back-up.tessaryn');
    await page.type('#desktop-backup-password', 'Niet-Het-Goede-Wachtwoord');
    await page.click('#desktop-backup-dialog button[type="submit"]');
    await waitFor(() => page.evaluate(() => {
      const el = document.querySelector('[data-backup-error]');
      return el && !el.hidden && el.textContent;
    }), { what: 'the refusal of a wrong backup password' });
    assert.equal(await page.$eval('[data-backup-status]', (el) => el.textContent),
      'Er is niets vervangen. Controleer het wachtwoord of kies het bestand opnieuw.');
    await app.screenshot('backup-import-retry');
    await page.type('#desktop-backup-password', BACKUP_PASSWORD);
    await page.click('#desktop-backup-dialog button[type="submit"]');
    const ledger = JSON.parse(await result);
    const current = JSON.parse(await page.evaluate(() => ZantDesktop.storage.getItem('zantorilek.public.proef.v1')));
    assert.deepEqual(ledger.settings && ledger.settings.householdName, current.settings && current.settings.householdName);
    assert.equal(await page.$('#desktop-backup-dialog'), null);
  });

  await t.test('a cancelled prompt leaves nothing behind', async () => {
    dialogs([backupFile]);
    const result = page.evaluate(() => ZantDesktop.importBackup());
    await page.waitForSelector('#desktop-backup-dialog [name="password"]', { visible: true });
    await page.keyboard.press('Escape');
    assert.equal(await result, null);
    assert.equal(await page.$('#desktop-backup-dialog'), null);
    assert.equal(await page.evaluate(() => document.getElementById('desktop-account-page') !== null), true, 'the account page stays');
  });
});
