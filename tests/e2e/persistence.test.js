'use strict';
// The administration is kept encrypted on this computer: what is saved comes back after a restart, and a
// writer that did not see the last save overwrites nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, unlockWithPin, waitFor, startXvfb, makeHome } = require('./harness.js');

const MAIN = 'zantorilek.public.proef.v1';
const HOSTILE = '<img src=x onerror=alert(1)>';

test('what is saved survives a restart, encrypted, and a stale writer is refused', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });

  let app = await launchApp({ ctx, xvfb });
  assert.equal(await createAccount(app.page, { name: 'Familie Jansen' }), 'open');

  // The household name is changed and saved by the page's own save path.
  await app.page.evaluate((name) => {
    state.settings.householdName = name;
    save();
    render();
  }, HOSTILE);
  await app.page.evaluate(() => window.ZantDesktop.flush());
  assert.equal(await app.page.$eval('#household-name', (el) => el.textContent), HOSTILE);
  assert.equal(await app.page.$('img[src="x"]'), null, 'the name is text, not markup');

  // A second writer that did not see this save gets the conflict sentence and changes nothing.
  const stale = await app.page.evaluate(async (key) => {
    const token = window.ZantDesktop.account && window.__tessarynBridge.bridge.boot.sessionToken;
    const stored = window.__tessarynBridge.bridge.committed.get(key);
    const answer = await window.ZantDesktop.invoke('desktop_store', {
      payload: { key, value: stored.replace('Familie', 'Overschreven'), expected: '{"stale":true}', sessionToken: token },
    }).then(() => 'stored', (e) => e.message);
    return { answer, bootstrap: await window.ZantDesktop.invoke('desktop_bootstrap', {}) };
  }, MAIN);
  assert.equal(stale.answer, 'De administratie is sinds de vorige opslag gewijzigd. Heropen dit account voordat je verder werkt.');
  assert.equal(JSON.parse(stale.bootstrap.entries[MAIN]).settings.householdName, HOSTILE);

  // Nothing of the administration is readable in the database file.
  const db = fs.readFileSync(`${app.dataDir}/tessaryn.sqlite3`);
  const wal = fs.existsSync(`${app.dataDir}/tessaryn.sqlite3-wal`) ? fs.readFileSync(`${app.dataDir}/tessaryn.sqlite3-wal`) : Buffer.alloc(0);
  for (const bytes of [db, wal]) {
    assert.equal(bytes.includes(Buffer.from('onerror')), false, 'the saved name is not stored in the clear');
    assert.equal(bytes.includes(Buffer.from('baselineDate')), false, 'the document is not stored in the clear');
  }

  // Quit the way the system asks, start again, unlock, and find the same administration.
  assert.equal(await app.terminate(), 0, app.log());
  app.browser.disconnect();
  app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  assert.equal(await unlockWithPin(app.page, 'Familie Jansen'), 'open');
  await waitFor(() => app.page.$eval('#household-name', (el, name) => el.textContent === name, HOSTILE), { what: 'the saved name' });
  assert.equal(await app.page.$('img[src="x"]'), null);
  await app.screenshot('persistence-after-restart');
});
