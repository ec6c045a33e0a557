'use strict';
// Starts the real program under its own Xvfb with a temporary HOME and drives it over DevTools.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const BIN = process.env.TESSARYN_E2E_BIN || path.join(__dirname, '..', '..', 'build', 'tessaryn-e2e');
const OUT = process.env.TESSARYN_E2E_OUT || path.join(path.dirname(BIN), 'e2e-output');

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

function startXvfb() {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 15000);
    proc.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve({ proc, display: `:${text.trim()}` });
      }
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

function exitOf(proc) {
  return new Promise((resolve) => {
    if (proc.exitCode !== null) return resolve(proc.exitCode);
    proc.on('exit', (code, signal) => resolve(code === null ? signal : code));
  });
}

async function waitFor(fn, { timeout = 20000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, interval));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaryn-e2e-'));
  const runtime = path.join(home, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  return { home, runtime };
}

function programEnv(ctx, extra = {}) {
  const env = {
    ...process.env,
    HOME: ctx.home,
    XDG_RUNTIME_DIR: ctx.runtime,
    XDG_CONFIG_HOME: path.join(ctx.home, '.config'),
    XDG_DATA_HOME: path.join(ctx.home, '.local', 'share'),
    DISPLAY: ctx.display,
    QT_QPA_PLATFORM: 'xcb',
    ...extra,
  };
  delete env.WAYLAND_DISPLAY;
  if (process.getuid && process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  return env;
}

// Launches the program; resolves once its page has loaded and the bridge answered.
async function launchApp(options = {}) {
  const ctx = options.ctx || makeHome();
  const xvfb = options.xvfb || (await startXvfb());
  ctx.display = xvfb.display;
  const port = await freePort();
  const proc = spawn(BIN, [], {
    env: programEnv(ctx, { ...(options.env || {}), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  proc.stdout.on('data', (c) => { log += c; });
  proc.stderr.on('data', (c) => { log += c; });
  const exited = exitOf(proc);

  const browser = await waitFor(
    () => puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null }),
    { what: `DevTools on port ${port}`, timeout: 30000 },
  );
  const page = await waitFor(async () => {
    const pages = await browser.pages();
    return pages.find((p) => p.url().startsWith('tessaryn://app/'));
  }, { what: 'the page' });
  await page.waitForFunction(() => document.documentElement.dataset.bridge === 'ready', { timeout: 20000 });

  const app = {
    ctx, xvfb, port, proc, browser, page, exited,
    log: () => log,
    async screenshot(name) {
      fs.mkdirSync(OUT, { recursive: true });
      const file = path.join(OUT, `${name}.png`);
      await page.screenshot({ path: file });
      return file;
    },
    // A second start of the same build with the same user folders.
    startAgain(args = [], extraEnv = {}) {
      const second = spawn(BIN, args, { env: programEnv(ctx, extraEnv), stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      second.stdout.on('data', (c) => { out += c; });
      second.stderr.on('data', (c) => { out += c; });
      return exitOf(second).then((code) => ({ code, output: out }));
    },
    // Asks the program to end the way the system does, and waits for its exit code.
    async terminate(timeout = 20000) {
      proc.kill('SIGTERM');
      const t = setTimeout(() => proc.kill('SIGKILL'), timeout);
      const code = await exited;
      clearTimeout(t);
      return code;
    },
    dataDir: path.join(ctx.home, '.local', 'share', 'nl.quorvantis.tessaryn'),
    async close() {
      try { browser.disconnect(); } catch (_) { /* already gone */ }
      if (proc.exitCode === null) proc.kill('SIGTERM');
      const t = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(t);
      if (!options.xvfb) xvfb.proc.kill('SIGTERM');
      if (!options.ctx && !process.env.TESSARYN_E2E_KEEP) fs.rmSync(ctx.home, { recursive: true, force: true });
    },
  };
  return app;
}

// A first start of an empty administration opens the set-up wizard; a person who wants the shell pauses it.
async function pauseOnboarding(page) {
  // The wizard opens right after the start sequence; give it that moment.
  await new Promise((r) => setTimeout(r, 300));
  const pause = await page.$('[data-onboarding-action="pause"]');
  if (!pause) return false;
  await pause.click();
  await waitFor(async () => (await page.$('[data-onboarding-action="pause"]')) === null, { what: 'the wizard to close' });
  return true;
}

// The gate's create form, filled in as a person would; resolves 'open' or the form's error text.
async function createAccount(page, { name = 'Sanne', birthDate = '1988-04-12', password = 'Zomer-Fiets-42', pin = '246810', keepOnboarding = false } = {}) {
  await page.waitForSelector('[data-gate-action="create"]');
  await page.click('[data-gate-action="create"]');
  await page.waitForSelector('form[data-gate-form="create"]');
  await page.type('#desktop-create-name', name);
  await page.$eval('#desktop-create-birth', (el, value) => {
    el.value = value;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }, birthDate);
  await page.type('#desktop-create-password', password);
  await page.type('#desktop-create-password-repeat', password);
  await page.type('#desktop-create-pin', pin);
  await page.type('#desktop-create-pin-repeat', pin);
  await page.click('form[data-gate-form="create"] button[type="submit"]');
  const outcome = await waitFor(() => page.evaluate(() => {
    if (document.documentElement.dataset.ready === 'true') return 'open';
    const error = document.querySelector('form[data-gate-form="create"] [data-form-error]');
    return error && !error.hidden ? error.textContent : '';
  }), { what: 'the account to open or an error' });
  if (outcome === 'open' && !keepOnboarding) await pauseOnboarding(page);
  return outcome;
}

// Picks the account in the list and opens it with its PIN; resolves 'open' or the form's error text.
async function unlockWithPin(page, accountName, pin = '246810', { keepOnboarding = false } = {}) {
  await page.waitForSelector('[data-account-id]');
  const buttons = await page.$$('[data-account-id]');
  for (const button of buttons) {
    if ((await button.evaluate((el) => el.textContent)).includes(accountName)) {
      await button.click();
      break;
    }
  }
  await page.waitForSelector('form[data-gate-form="unlock"]');
  await page.click('[data-gate-method="pin"]');
  await page.waitForSelector('#desktop-unlock-credential');
  await page.type('#desktop-unlock-credential', pin);
  await page.click('form[data-gate-form="unlock"] button[type="submit"]');
  const outcome = await waitFor(() => page.evaluate(() => {
    if (document.documentElement.dataset.ready === 'true') return 'open';
    const error = document.querySelector('form[data-gate-form="unlock"] [data-form-error]');
    return error && !error.hidden ? error.textContent : '';
  }), { what: 'the account to open or an error' });
  if (outcome === 'open' && !keepOnboarding) await pauseOnboarding(page);
  return outcome;
}

module.exports = { launchApp, startXvfb, makeHome, waitFor, createAccount, unlockWithPin, pauseOnboarding, BIN, OUT };
