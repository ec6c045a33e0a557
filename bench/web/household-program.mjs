// The real program (the end-to-end build, driven over DevTools as a person would) with the
// generated households of bench/households.mjs, dated today. Per size:
//   unlock      submit of the PIN → dashboard drawn (data-ready), and → the start-up work settled
//               (the automatic recognition included), with the longest task on the page's thread
//   bank page   switching to Banktransacties: after an unlock settled, the first time after the
//               household was stored in this session, and again
//   search      a search applied → the register drawn again (the field applies typing 250 ms after
//               the last key)
//   restore     an encrypted backup of the household into an account that holds another
//               administration: password → preview, and Terugzetten → restored on screen and stored
// Each figure as median, min and max of several runs, beside the same step on an empty
// administration in the same program (the floor). A run that takes longer than the cap is reported
// as "> cap" and ends that size; `--only bank,restore,unlock` measures some of the steps.
//   TESSARYN_E2E_BIN=build-bench/tessaryn-e2e node bench/web/household-program.mjs [small|medium] [--runs 5] [--cap 120] [--only bank]
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { household } from '../households.mjs';

const require = createRequire(import.meta.url);
const { launchApp, createAccount, pauseOnboarding, waitFor } = require('../../tests/e2e/harness.js');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const RUNS = option('runs', 5);
const CAP_MS = option('cap', 120) * 1000;
const sizes = args.filter((a) => a === 'small' || a === 'medium');
const onlyAt = args.indexOf('--only');
const STEPS = new Set(onlyAt >= 0 ? args[onlyAt + 1].split(',') : ['bank', 'restore', 'unlock']);
const SIZES = sizes.length ? sizes : ['small', 'medium'];
const PIN = '246810';
const PASSWORD = 'Meet-Back-up-Wachtwoord-7';
const RESTORED = 'Back-up teruggezet.';

class OverCap extends Error {}
const capped = (promise, what) => {
  let timer;
  const limit = new Promise((_, reject) => { timer = setTimeout(() => reject(new OverCap(what)), CAP_MS); });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
};

const fmt = (ms) => (ms >= 10000 ? `${(ms / 1000).toFixed(1)} s` : `${ms.toFixed(ms < 10 ? 1 : 0)} ms`);
function stats(list) {
  if (!list.length) return 'not measured';
  if (list.some((v) => v === Infinity)) return `> cap (${CAP_MS / 1000} s)`;
  const s = list.slice().sort((a, b) => a - b);
  return `median ${fmt(s[Math.floor(s.length / 2)])}, min ${fmt(s[0])}, max ${fmt(s[s.length - 1])} (${s.length})`;
}

// Long tasks of the page's thread, from the first script of every load (the lock reloads the page).
const LONG_TASKS = `(() => {
  window.__benchLongTasks = [];
  try {
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__benchLongTasks.push([e.startTime, e.duration]); })
      .observe({ type: 'longtask', buffered: true });
  } catch (_) { /* no long task timing */ }
})();`;

// The start-up work is settled when the page has no recognition in progress and two idle frames passed.
async function settled(page) {
  await waitFor(() => page.evaluate(() => (typeof bankRecognitionBusy === 'function' ? !bankRecognitionBusy() : true)),
    { timeout: CAP_MS, interval: 20, what: 'the recognition to settle' });
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)))));
}

// Locked from the dashboard, so that the unlock opens on it again.
async function lock(page) {
  if (await page.evaluate(() => window.location.hash !== '#overzicht')) await switchTo(page, 'overzicht');
  await page.click('#desktop-account-button');
  await page.click('#desktop-menu-lock');
  await waitFor(async () => (await page.$('[data-account-id]')) !== null, { what: 'the account list', timeout: CAP_MS });
}

// One unlock with the PIN; the times are taken in the page.
async function unlock(page, accountName) {
  await page.waitForSelector('[data-account-id]');
  for (const button of await page.$$('[data-account-id]')) {
    if ((await button.evaluate((el) => el.textContent)).includes(accountName)) { await button.click(); break; }
  }
  await page.waitForSelector('form[data-gate-form="unlock"]');
  await page.click('[data-gate-method="pin"]');
  await page.waitForSelector('#desktop-unlock-credential');
  await page.type('#desktop-unlock-credential', PIN);
  await page.evaluate(() => {
    window.__bench = { submitAt: 0, readyAt: 0 };
    document.querySelector('form[data-gate-form="unlock"]').addEventListener('submit', () => { window.__bench.submitAt = performance.now(); }, true);
    new MutationObserver(() => {
      if (document.documentElement.dataset.ready === 'true' && !window.__bench.readyAt) window.__bench.readyAt = performance.now();
    }).observe(document.documentElement, { attributes: true, attributeFilter: ['data-ready'] });
  });
  // A page busy in one long task does not even finish the click, so the click is under the cap too.
  const submitted = page.click('form[data-gate-form="unlock"] button[type="submit"]');
  await capped(Promise.all([submitted, waitFor(() => page.evaluate(() => window.__bench.readyAt > 0),
    { timeout: CAP_MS + 1000, interval: 20, what: 'the dashboard' })]), 'unlock');
  const settledAt = await capped(settled(page), 'recognition after unlock');
  const b = await page.evaluate(() => window.__bench);
  const longest = await page.evaluate((from) => Math.max(0, ...window.__benchLongTasks.filter(([start]) => start >= from).map(([, d]) => d)), b.submitAt);
  await pauseOnboarding(page);
  // What a person does next: the bank page, whose register the start-up work already made.
  const bank = await switchTo(page, 'bank');
  return { ready: b.readyAt - b.submitAt, settled: settledAt - b.submitAt, longest, bank };
}

// A fragment change measured from setting it to the end of the layout the new page forces. The
// page shown at the start is the one of the fragment, so another page comes first when needed.
async function switchTo(page, route) {
  if (await page.evaluate((target) => window.location.hash === '#' + target, route)) await switchTo(page, route === 'over' ? 'overzicht' : 'over');
  return page.evaluate((target) => new Promise((resolve) => {
    const t0 = performance.now();
    window.addEventListener('hashchange', () => { void document.body.offsetHeight; resolve(performance.now() - t0); }, { once: true });
    window.location.hash = '#' + target;
  }), route);
}

function search(page, text) {
  return page.evaluate((value) => {
    const input = document.getElementById('bank-search');
    const t0 = performance.now();
    input.value = value;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    void document.body.offsetHeight;
    return performance.now() - t0;
  }, text);
}

async function bankFigures(page, runs) {
  const first = [];
  const again = [];
  const searches = [];
  const words = ['jumbo', 'eneco', 'albert heijn', 'geldmaat', 'termijn'];
  await switchTo(page, 'over');
  first.push(await switchTo(page, 'bank'));
  for (let i = 0; i < runs; i += 1) {
    await switchTo(page, 'over');
    again.push(await switchTo(page, 'bank'));
    searches.push(await search(page, words[i % words.length]));
    await search(page, '');
  }
  const shown = await page.evaluate(() => document.querySelectorAll('#bank-register tbody tr').length);
  return { first, again, searches, shown };
}

const dialogs = (app, answers) => fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify(answers));

async function exportBackup(app, file) {
  const { page } = app;
  dialogs(app, [file]);
  await page.click('[data-action="export"]');
  await page.waitForSelector('#desktop-backup-password', { visible: true });
  await page.type('#desktop-backup-password', PASSWORD);
  await page.type('#desktop-backup-password-repeat', PASSWORD);
  await page.click('#desktop-backup-dialog [name="keepSafe"]');
  await page.click('#desktop-backup-dialog button[type="submit"]');
  await waitFor(() => fs.existsSync(file) && page.evaluate(() => !document.getElementById('desktop-backup-dialog')),
    { what: 'the saved backup', timeout: CAP_MS });
}

async function restore(app, file) {
  const { page } = app;
  dialogs(app, [file]);
  await page.evaluate(() => {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.action = 'import';
    button.id = 'bench-import';
    document.getElementById('page').appendChild(button);
  });
  await page.click('#bench-import');
  await page.waitForSelector('#desktop-backup-password', { visible: true });
  await page.type('#desktop-backup-password', PASSWORD);
  const t0 = Date.now();
  const asked = page.click('#desktop-backup-dialog button[type="submit"]');
  await capped(Promise.all([asked, page.waitForSelector('[data-action="confirm-import"]', { visible: true, timeout: CAP_MS + 1000 })]), 'restore preview');
  const preview = Date.now() - t0;
  await page.evaluate((text) => {
    window.__bench = { confirmAt: 0, restoredAt: 0 };
    document.querySelector('[data-action="confirm-import"]').addEventListener('click', () => { window.__bench.confirmAt = performance.now(); }, true);
    const toastEl = document.getElementById('toast');
    // The notice of an earlier restore may still stand; the same text again would change nothing.
    toastEl.textContent = '';
    new MutationObserver(() => {
      if (toastEl.textContent === text && !window.__bench.restoredAt) window.__bench.restoredAt = performance.now();
    }).observe(toastEl, { childList: true, characterData: true, subtree: true });
  }, RESTORED);
  const confirmed = page.click('[data-action="confirm-import"]');
  await capped(Promise.all([confirmed, waitFor(() => page.evaluate(() => window.__bench.restoredAt > 0),
    { timeout: CAP_MS + 1000, interval: 20, what: 'the restored notice' })]), 'restore');
  const b = await page.evaluate(() => window.__bench);
  const settledAt = await capped(settled(page), 'recognition after restore');
  await page.evaluate(() => window.ZantDesktop.flush());
  return { preview, confirm: b.restoredAt - b.confirmAt, total: preview + b.restoredAt - b.confirmAt, settled: preview + settledAt - b.confirmAt };
}

function report(label, figures) {
  console.log(`  ${label}`);
  for (const [name, list] of figures) console.log(`    ${name.padEnd(34)} ${stats(list)}`);
}

async function measureSize(size) {
  const doc = household(size);
  const name = `Meting ${size}`;
  console.log(`\n${size}: ${doc.recurring.length} items, ${doc.debts.length} debts, ${doc.invoices.length} invoices, `
    + `${doc.payments.length} payments, ${doc.bankTransactions.length} bank rows, today ${doc.bankTransactions.at(-1).date}`);
  const app = await launchApp();
  const floor = { unlock: [], settled: [], longest: [], afterUnlock: [], restore: [], bankFirst: [], bank: [], search: [] };
  const m = { unlock: [], settled: [], longest: [], afterUnlock: [], preview: [], confirm: [], restore: [], restoreSettled: [], bankFirst: [], bank: [], search: [] };
  const emptyFile = path.join(app.ctx.home, 'Leeg.tessaryn');
  const file = path.join(app.ctx.home, `Huishouden-${size}.tessaryn`);
  try {
    await app.page.evaluateOnNewDocument(LONG_TASKS);
    if (await createAccount(app.page, { name, pin: PIN }) !== 'open') throw new Error('the account did not open');

    // The floor: the same steps on the new, empty administration.
    if (STEPS.has('bank')) {
      const empty = await bankFigures(app.page, RUNS);
      floor.bankFirst.push(...empty.first);
      floor.bank.push(...empty.again);
      floor.search.push(...empty.searches);
    }
    if (STEPS.has('restore') || STEPS.has('unlock')) await exportBackup(app, emptyFile);
    for (let i = 0; STEPS.has('restore') && i < RUNS; i += 1) floor.restore.push((await restore(app, emptyFile)).total);
    for (let i = 0; STEPS.has('unlock') && i < RUNS; i += 1) {
      await lock(app.page);
      const u = await unlock(app.page, name);
      floor.unlock.push(u.ready);
      floor.settled.push(u.settled);
      floor.longest.push(u.longest);
      floor.afterUnlock.push(u.bank);
    }

    // The household, stored through the page's own store, and its backup.
    const stored = await app.page.evaluate((d) => { state = Store.validate(d); return save(); }, doc);
    if (!stored) throw new Error('the household was not stored');
    await app.page.evaluate(() => window.ZantDesktop.flush());
    // The bank page in this session, before any recognition ran over the stored rows.
    if (STEPS.has('bank')) {
      const b = await bankFigures(app.page, RUNS);
      Object.assign(m, { bankFirst: b.first, bank: b.again, search: b.searches });
    }
    if (STEPS.has('restore')) await exportBackup(app, file);
    try {
      for (let i = 0; STEPS.has('restore') && i < Math.min(RUNS, 3); i += 1) {
        // Each time into an account that holds another administration, as a move to a new computer.
        await restore(app, emptyFile);
        const r = await restore(app, file);
        m.preview.push(r.preview);
        m.confirm.push(r.confirm);
        m.restore.push(r.total);
        m.restoreSettled.push(r.settled);
      }
      for (let i = 0; STEPS.has('unlock') && i < RUNS; i += 1) {
        await lock(app.page);
        const u = await unlock(app.page, name);
        m.unlock.push(u.ready);
        m.settled.push(u.settled);
        m.longest.push(u.longest);
        m.afterUnlock.push(u.bank);
      }
    } catch (error) {
      if (!(error instanceof OverCap)) throw error;
      const what = error.message;
      console.log(`  (${what} took longer than the cap)`);
      const over = { 'restore preview': ['preview', 'restore', 'restoreSettled'], restore: ['confirm', 'restore', 'restoreSettled'],
        'recognition after restore': ['restoreSettled'], unlock: ['unlock', 'settled', 'longest', 'afterUnlock'], 'recognition after unlock': ['settled', 'longest', 'afterUnlock'] };
      for (const key of over[what] || []) m[key].push(Infinity);
      // The page is still at work: the program is ended without waiting for it.
      app.proc.kill('SIGKILL');
    }
  } finally {
    await app.close();
  }
  report('floor: the empty administration', [['unlock → dashboard', floor.unlock], ['unlock → settled', floor.settled],
    ['longest task during unlock', floor.longest], ['settled → Banktransacties', floor.afterUnlock], ['restore (password → restored)', floor.restore],
    ['switch to Banktransacties (first)', floor.bankFirst], ['switch to Banktransacties', floor.bank], ['search → register drawn', floor.search]]);
  report(`${size} household`, [['unlock → dashboard', m.unlock], ['unlock → settled', m.settled], ['longest task during unlock', m.longest],
    ['settled → Banktransacties', m.afterUnlock],
    ['restore: password → preview', m.preview], ['restore: Terugzetten → restored', m.confirm], ['restore (password → restored)', m.restore],
    ['restore → settled', m.restoreSettled], ['switch to Banktransacties (first)', m.bankFirst], ['switch to Banktransacties', m.bank],
    ['search → register drawn', m.search]]);
}

for (const size of SIZES) await measureSize(size);
