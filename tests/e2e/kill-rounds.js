'use strict';
// Saving in the real program while it is killed at random moments. Each round starts the program again,
// opens the account, checks the database with SQLite's own integrity check and compares the stored
// administration with the last save the program answered as done, then saves version after version
// until a SIGKILL ends the program somewhere in the middle.
//
// The page acknowledges each stored version to this process and starts the next one only once the
// acknowledgement has arrived, so at the moment of the kill the stored version is the last
// acknowledged one or the one after it (in flight); anything older is a lost save.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const { launchApp, createAccount, unlockWithPin, startXvfb, makeHome } = require('./harness.js');
const { largeAdministration } = require('../web/fixtures/store-document.js');

const MAIN = 'zantorilek.public.proef.v1';
const ACCOUNT = 'Huishouden Kras';
const PIN = '246810';

// xorshift32: the same seed gives the same kill moments.
function seeded(seed) {
  let s = (seed >>> 0) || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 2 ** 32;
  };
}

function localToday() {
  const d = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function integrityOf(dataDir) {
  try {
    return execFileSync('sqlite3', [`${dataDir}/tessaryn.sqlite3`, 'PRAGMA integrity_check;'], { encoding: 'utf8', timeout: 60000 }).trim();
  } catch (error) {
    return `sqlite3: ${error.message}`;
  }
}

// The version of the stored administration, from its household name "Versie N"; null when unreadable.
async function storedVersion(page) {
  return page.evaluate((key) => {
    try {
      const text = window.ZantDesktop.storage.getItem(key);
      const match = /^Versie (\d+)$/.exec(JSON.parse(text).settings.householdName);
      return match ? Number(match[1]) : null;
    } catch (_) {
      return null;
    }
  }, MAIN);
}

// Saves version after version through the page's own save path; resolves once the first one is stored.
async function startSaving(page, from, acks) {
  let firstStored;
  const first = new Promise((resolve) => { firstStored = resolve; });
  await page.exposeFunction('__tessarynStored', (version) => {
    acks.last = version;
    acks.count += 1;
    firstStored();
  });
  await page.exposeFunction('__tessarynSaveFailed', (text) => { acks.failures.push(text); firstStored(); });
  await page.evaluate((start) => {
    (async () => {
      for (let version = start + 1; ; version += 1) {
        state.settings.householdName = `Versie ${version}`;
        if (!save()) { await window.__tessarynSaveFailed(Store.warning || 'niet bewaard'); return; }
        try {
          await window.ZantDesktop.flush();
        } catch (error) {
          await window.__tessarynSaveFailed(error.message);
          return;
        }
        await window.__tessarynStored(version);
      }
    })();
  }, from);
  await first;
}

async function runKillRounds({ rounds, seed = Date.now() & 0xffffffff, rows = 1000, cleanStarts = 0, log = () => {} }) {
  const random = seeded(seed);
  const ctx = makeHome();
  const xvfb = await startXvfb();
  const figures = {
    seed, rounds, kills: 0, acknowledged: 0, integrityFailures: [], lostSaves: [], unexpected: [], unlockFailures: [],
    saveFailures: [], afterKillMs: [], cleanStartMs: [], inFlightFound: 0,
  };
  const started = Date.now();
  let app;
  try {
    // The account, and an administration with a year of bank rows as version 0.
    app = await launchApp({ ctx, xvfb });
    if (await createAccount(app.page, { name: ACCOUNT, pin: PIN }) !== 'open') throw new Error('the account was not created');
    const doc = largeAdministration(localToday(), rows);
    Object.assign(doc.settings, { householdName: 'Versie 0', setupComplete: true, onboardingComplete: true });
    await app.page.evaluate((input) => {
      state = Store.validate(input);
      if (!save()) throw new Error(Store.warning);
      render();
      return window.ZantDesktop.flush();
    }, doc);
    let acked = 0;

    // A clean stop and start as the floor for the start after a kill.
    for (let i = 0; i < cleanStarts; i += 1) {
      await app.terminate();
      app.browser.disconnect();
      const t0 = Date.now();
      app = await launchApp({ ctx, xvfb });
      if (await unlockWithPin(app.page, ACCOUNT, PIN) !== 'open') throw new Error('a clean start did not open');
      figures.cleanStartMs.push(Date.now() - t0);
    }

    for (let round = 1; round <= rounds; round += 1) {
      const acks = { last: acked, count: 0, failures: [] };
      await startSaving(app.page, acked, acks);
      await new Promise((resolve) => setTimeout(resolve, Math.floor(random() * 1500)));
      app.proc.kill('SIGKILL');
      await app.exited;
      try { app.browser.disconnect(); } catch (_) { /* the program is gone */ }
      figures.kills += 1;
      figures.acknowledged += acks.count;
      if (acks.failures.length) figures.saveFailures.push({ round, failures: acks.failures });
      acked = acks.last;

      const t0 = Date.now();
      app = await launchApp({ ctx, xvfb });
      const opened = await unlockWithPin(app.page, ACCOUNT, PIN);
      if (opened !== 'open') {
        figures.unlockFailures.push({ round, answer: opened });
        break;
      }
      figures.afterKillMs.push(Date.now() - t0);
      const integrity = integrityOf(app.dataDir);
      if (integrity !== 'ok') figures.integrityFailures.push({ round, integrity });
      const stored = await storedVersion(app.page);
      if (stored === null || stored > acked + 1) figures.unexpected.push({ round, acked, stored });
      else if (stored < acked) figures.lostSaves.push({ round, acked, stored });
      if (stored === acked + 1) figures.inFlightFound += 1;
      log(`round ${round}: acknowledged ${acked}, stored ${stored}, integrity ${integrity}`);
      if (stored !== null && stored >= acked) acked = stored;
    }
  } finally {
    figures.totalMs = Date.now() - started;
    if (app) await app.close().catch(() => {});
    xvfb.proc.kill('SIGTERM');
    if (!process.env.TESSARYN_E2E_KEEP) fs.rmSync(ctx.home, { recursive: true, force: true });
  }
  return figures;
}

module.exports = { runKillRounds };
