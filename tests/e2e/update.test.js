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

// The maker's update service on a loopback port (tests/fakes/https-server.js) with the routes given.
function startUpdateService(routes) {
  const { spawn } = require('node:child_process');
  const path = require('node:path');
  const proc = spawn(process.execPath, [path.join(__dirname, '..', 'fakes', 'https-server.js'), '--routes', JSON.stringify(routes)], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let text = '';
    proc.on('exit', (code) => reject(new Error(`the update service ended with ${code}`)));
    proc.stdout.on('data', (chunk) => {
      text += chunk;
      const line = text.split('\n')[0];
      if (text.includes('\n')) resolve({ ...JSON.parse(line), stop: () => proc.stdin.end() });
    });
  });
}

test('on this system an offered update sends the user to the download page before anything is downloaded', async (t) => {
  const fs = require('node:fs');
  const path = require('node:path');
  const note = 'Deze Linux-versie van Tessaryn kan de Windows-installatie niet starten. Download de nieuwe versie via de downloadpagina; je huidige versie en lokale gegevens blijven behouden.';
  const manifest = {
    version: '0.7.16',
    notes: 'Betere grafieken.\nSnellere import.',
    pub_date: '2026-12-20T10:00:00Z',
    platforms: { 'windows-x86_64': { signature: 'c2lnbmF0dXJl', url: 'https://127.0.0.1/downloads/Tessaryn-0.7.16-windows-x64-setup.exe' } },
  };
  const service = await startUpdateService([
    { path: '/updates/windows-x86_64.json', body: JSON.stringify(manifest), headers: { 'Content-Type': 'application/json' } },
  ]);
  t.after(() => service.stop());
  // A stand-in for the system's opener that writes down what it was given.
  const { makeHome } = require('./harness.js');
  const ctx = makeHome();
  const bin = path.join(ctx.home, 'bin');
  const opened = path.join(ctx.home, 'opened');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s' "$1" > '${opened}.part' && mv '${opened}.part' '${opened}'\n`, { mode: 0o700 });
  const app = await launchApp({
    ctx,
    env: {
      TESSARYN_E2E_UPDATE_FEED: `https://127.0.0.1:${service.port}/updates/windows-{{arch}}.json`,
      TESSARYN_E2E_CA_FILE: service.ca,
      PATH: `${bin}:${process.env.PATH}`,
    },
  });
  t.after(async () => {
    await app.close();
    if (!process.env.TESSARYN_E2E_KEEP) fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  const { page } = app;
  assert.equal(await createAccount(page), 'open');

  // The start-up check found the offer; the button at the window's edge opens the dialog.
  await page.waitForFunction(() => !document.getElementById('desktop-update-button').hidden, { timeout: 30000 });
  assert.equal(await page.$eval('#desktop-update-button', (el) => el.textContent), 'Update 0.7.16 beschikbaar');
  await page.click('#desktop-update-button');
  await page.waitForSelector('#desktop-update-overlay [data-update-dialog="download-page"]');
  const dialog = await page.$eval('#desktop-update-overlay', (el) => ({
    status: el.querySelector('.desktop-update-status').textContent,
    buttons: [...el.querySelectorAll('[data-update-dialog]')].map((b) => b.textContent),
  }));
  assert.deepEqual(dialog, { status: note, buttons: ['×', 'Opnieuw controleren', 'Downloadpagina openen'] });
  await app.screenshot('update-download-page-dialog');
  await page.setViewport({ width: 1024, height: 700 });
  await app.screenshot('update-download-page-dialog-1024');
  await page.setViewport({ width: 1400, height: 900 });

  await page.click('#desktop-update-overlay [data-update-dialog="download-page"]');
  await waitFor(() => fs.existsSync(opened), { what: 'the download page to be handed to the opener' });
  assert.equal(fs.readFileSync(opened, 'utf8'), 'https://www.tessaryn.nl/download');

  // The settings page says the same and offers the same page; nothing was ever downloaded or installed.
  await page.click('#desktop-update-overlay [data-update-dialog="close"]');
  await page.evaluate(() => { window.location.hash = '#instellingen'; });
  await page.waitForSelector('#desktop-update-panel [data-id="download-page"]');
  const panel = await page.$eval('#desktop-update-panel', (el) => ({
    title: el.querySelector('.update-title').textContent,
    note: el.querySelector('.update-download-note').textContent,
    install: !!el.querySelector('[data-id="install"]'),
  }));
  assert.deepEqual(panel, { title: 'Er staat een nieuwe versie klaar', note, install: false });
  await page.$eval('#desktop-update-panel', (el) => el.scrollIntoView({ block: 'center' }));
  await app.screenshot('update-download-page-panel');
  await page.setViewport({ width: 1024, height: 700 });
  await page.$eval('#desktop-update-panel', (el) => el.scrollIntoView({ block: 'center' }));
  await app.screenshot('update-download-page-panel-1024');
  assert.equal(await page.evaluate(() => window.ZantDesktop.getUpdateStatus().state), 'available');
});
