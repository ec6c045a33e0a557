'use strict';
// Ending the program goes through the page; the data directory is used by one process only.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, waitFor } = require('./harness.js');

test('the system asks to end: the page finishes the close and the program ends with 0', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  assert.ok(fs.existsSync(path.join(app.dataDir, 'tessaryn.sqlite3')), 'the database exists after start-up');
  assert.ok(fs.existsSync(path.join(app.dataDir, 'tessaryn.instance.lock')));
  const mode = fs.statSync(app.dataDir).mode & 0o777;
  assert.equal(mode, 0o700);
  const code = await app.terminate();
  assert.equal(code, 0, app.log());
});

test('a second process that reaches the held data directory brings the first window forward, ends with 0 and leaves the database alone', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const db = path.join(app.dataDir, 'tessaryn.sqlite3');
  await waitFor(() => fs.existsSync(db));
  const before = fs.readFileSync(db);
  const beforeMtime = fs.statSync(db).mtimeMs;
  // The second start shows its own window before it finds the lock held, and so takes the focus; only
  // the first program bringing its window forward gives it back.
  // Another runtime folder: the single-instance socket is not found, so it gets as far as the lock.
  const runtime = path.join(app.ctx.home, 'run2');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const second = await app.startAgain([], { XDG_RUNTIME_DIR: runtime });
  assert.equal(second.code, 0, second.output);
  await waitFor(() => app.page.evaluate(() => document.hasFocus()), { what: 'the first window to be brought forward' });
  assert.deepEqual(fs.readFileSync(db), before);
  assert.equal(fs.statSync(db).mtimeMs, beforeMtime);
  assert.equal(app.proc.exitCode, null, 'the first program still runs');
});

test('a data directory that cannot be made ends the start with 101', async () => {
  const { spawn } = require('node:child_process');
  const { BIN, makeHome, startXvfb } = require('./harness.js');
  const ctx = makeHome();
  const xvfb = await startXvfb();
  try {
    // A file where the data folder's parent should be.
    fs.mkdirSync(path.join(ctx.home, '.local'), { recursive: true });
    fs.writeFileSync(path.join(ctx.home, '.local', 'share'), 'not a folder');
    const env = { ...process.env, HOME: ctx.home, XDG_RUNTIME_DIR: ctx.runtime, DISPLAY: xvfb.display, QT_QPA_PLATFORM: 'xcb' };
    delete env.XDG_DATA_HOME;
    delete env.XDG_CONFIG_HOME;
    if (process.getuid && process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
    const proc = spawn(BIN, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let err = '';
    proc.stderr.on('data', (c) => { err += c; });
    const code = await new Promise((resolve) => proc.on('exit', (c) => resolve(c)));
    assert.equal(code, 101);
    assert.match(err, /Tessaryn kon niet starten; je lokale administraties zijn niet verwijderd\.: De lokale gegevensmap kon niet worden gemaakt\./);
  } finally {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  }
});
