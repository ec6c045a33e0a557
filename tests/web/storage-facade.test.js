'use strict';
// The storage facade and its write queue against a scripted host, with the bridge scripts loaded in the
// order the page runs them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');

const SOURCES = ['desktop.js', 'gate.js', 'storage.js']
  .map((name) => [name, fs.readFileSync(path.join(SRC, 'bridge', name), 'utf8')]);
const MAIN = 'zantorilek.public.proef.v1';
const LAYOUT = 'zantorilek.public.proef.dashboard-layout.v1';
const READ_ONLY = 'Alleen lezen: deze wijziging is niet opgeslagen.';
const FOREIGN = 'Deze opslagruimte hoort niet bij Tessaryn.';
const CONFLICT = 'De administratie is ondertussen elders gewijzigd.';

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}
const tick = () => new Promise((resolve) => setImmediate(resolve));

// A page whose host answers through `page.respond(name, args)`; a promise answer keeps the call open.
function makePage({ native = true } = {}) {
  const page = { calls: [], respond: () => null, overviews: [], reloads: 0 };
  const host = {
    answeredFn: null,
    invoke(id, name, args) {
      const parsed = JSON.parse(args);
      page.calls.push({ name, args: parsed });
      Promise.resolve()
        .then(() => page.respond(name, parsed))
        .then(
          (value) => host.answeredFn(id, true, JSON.stringify(value === undefined ? null : value)),
          (error) => host.answeredFn(id, false, JSON.stringify(String(error.message))),
        );
    },
    answered: { connect(fn) { host.answeredFn = fn; } },
    hostEvent: { connect() {} },
  };
  const saveState = { textContent: 'Wijzigingen worden lokaal bewaard' };
  const window = {
    dispatchEvent() {},
    addEventListener() {},
    location: { hash: '', reload() { page.reloads += 1; } },
  };
  if (native) window.qt = { webChannelTransport: {} };
  const document = {
    body: null,
    addEventListener() {},
    getElementById: (id) => (id === 'save-state' ? saveState : null),
    querySelector: () => null,
    documentElement: { dataset: {} },
  };
  const context = vm.createContext({
    window, document, console,
    CustomEvent: class { constructor(type) { this.type = type; } },
    QWebChannel: function QWebChannel(_transport, ready) { ready({ objects: { tessaryn: host } }); },
  });
  for (const [name, source] of SOURCES) vm.runInContext(source, context, { filename: name });
  page.core = window.__tessarynBridge;
  page.bridge = page.core.bridge;
  page.desktop = window.ZantDesktop;
  page.storage = window.ZantDesktop.storage;
  page.saveState = saveState;
  page.bridge.hooks.showAccountOverview = (section, message) => page.overviews.push([section, message]);
  page.stores = () => page.calls.filter((c) => c.name === 'desktop_store').map((c) => c.args.payload);
  return page;
}

const snapshot = (token, entries = { [MAIN]: '{"v":0}' }) => ({
  accounts: [{ id: 'a1', name: 'Anna', kind: 'adult', avatar: null }],
  activeAccount: token ? { id: 'a1', name: 'Anna', kind: 'adult', avatar: null } : null,
  sessionToken: token, entries, dataDirectory: '/d', household: null, ageProfile: null, child: null,
});

function openPage(options) {
  const page = makePage(options);
  page.core.applyBootstrap(snapshot('t1'));
  return page;
}

test('the queue', async (t) => {
  await t.test('two writes of one key go one after another, the second expecting the first', async () => {
    const page = openPage();
    const first = deferred();
    page.respond = (name) => (page.stores().length === 1 ? first.promise : null);
    page.storage.setItem(MAIN, '{"v":1}');
    page.storage.setItem(MAIN, '{"v":2}');
    assert.equal(page.storage.getItem(MAIN), '{"v":2}', 'readers see the change at once');
    assert.equal(page.desktop.pending, 2);
    assert.equal(page.saveState.textContent, 'Wijzigingen worden lokaal opgeslagen…');
    await tick();
    assert.equal(page.stores().length, 1, 'the second write waits for the first answer');
    first.resolve(null);
    await page.desktop.flush();
    assert.deepEqual(page.stores(), [
      { key: MAIN, value: '{"v":1}', expected: '{"v":0}', sessionToken: 't1' },
      { key: MAIN, value: '{"v":2}', expected: '{"v":1}', sessionToken: 't1' },
    ]);
    assert.equal(page.desktop.pending, 0);
    assert.equal(page.bridge.committed.get(MAIN), '{"v":2}');
    assert.equal(page.bridge.recoverySnapshot, null, 'nothing left to recover once all is stored');
    assert.equal(page.saveState.textContent, 'Lokaal en versleuteld bewaard');
  });

  await t.test('removeItem sends null with the cached text as expected; a new key expects null', async () => {
    const page = openPage();
    page.storage.removeItem(MAIN);
    page.storage.setItem(LAYOUT, 42);
    assert.equal(page.storage.getItem(MAIN), null);
    assert.equal(page.storage.getItem(LAYOUT), '42', 'values are kept as text');
    await page.desktop.flush();
    assert.deepEqual(page.stores(), [
      { key: MAIN, value: null, expected: '{"v":0}', sessionToken: 't1' },
      { key: LAYOUT, value: '42', expected: null, sessionToken: 't1' },
    ]);
    assert.equal(page.bridge.committed.has(MAIN), false);
  });

  await t.test('flush also waits for a write queued while it was waiting', async () => {
    const page = openPage();
    const answers = [deferred(), deferred()];
    page.respond = () => answers[page.stores().length - 1].promise;
    page.storage.setItem(MAIN, 'a');
    let flushed = false;
    const flushing = page.desktop.flush().then(() => { flushed = true; });
    await tick();
    page.storage.setItem(MAIN, 'b');
    answers[0].resolve(null);
    await tick();
    assert.equal(flushed, false, 'the second write is still open');
    answers[1].resolve(null);
    await flushing;
    assert.equal(page.desktop.pending, 0);
  });
});

test('refusals leave the cache and the host untouched', async (t) => {
  const cases = [
    ['a key of another program', (p) => p, 'other.key', FOREIGN],
    ['the ledger key in other letter case', (p) => p, 'Zantorilek.public.proef.v1', FOREIGN],
    ['__proto__', (p) => p, '__proto__', FOREIGN],
    ['nothing unlocked', (p) => { p.core.applyBootstrap(snapshot(null, {})); }, MAIN, READ_ONLY],
    ['a lock under way', (p) => { p.bridge.locking = true; }, MAIN, READ_ONLY],
    ['a close under way', (p) => { p.bridge.closing = true; }, MAIN, READ_ONLY],
    ['a credential change under way', (p) => { p.bridge.credentialChange = true; }, MAIN, READ_ONLY],
    ['an update installation under way', (p) => { p.bridge.updateInstalling = true; }, MAIN, READ_ONLY],
    ['storage already failed', (p) => { p.bridge.storageHealthy = false; }, MAIN, READ_ONLY],
  ];
  for (const [name, prepare, key, sentence] of cases) {
    await t.test(name, () => {
      const page = openPage();
      prepare(page);
      const before = [...page.bridge.cache];
      assert.throws(() => page.storage.setItem(key, 'x'), { message: sentence });
      assert.throws(() => page.storage.removeItem(key), { message: sentence });
      assert.deepEqual([...page.bridge.cache], before);
      assert.equal(page.desktop.pending, 0);
      assert.equal(page.calls.length, 0);
    });
  }
  await t.test('outside the host', () => {
    const page = makePage({ native: false });
    page.core.applyBootstrap(snapshot('t1'));
    assert.throws(() => page.storage.setItem(MAIN, 'x'), { message: READ_ONLY });
    assert.equal(page.storage.getItem(MAIN), '{"v":0}');
  });
  await t.test('getItem answers null while locked and for unknown keys', () => {
    const page = makePage();
    page.bridge.cache.set(MAIN, 'stale');
    assert.equal(page.storage.getItem(MAIN), null);
    page.core.applyBootstrap(snapshot('t1'));
    assert.equal(page.storage.getItem('nothing.here'), null);
    assert.equal(page.storage.getItem('__proto__'), null);
  });
});

test('a failed write', async (t) => {
  await t.test('turns the facade read-only, rolls the cache back and never sends the writes behind it', async () => {
    const page = openPage();
    page.respond = (name, args) => {
      if (args.payload.value === 'second') throw new Error(CONFLICT);
      return null;
    };
    page.storage.setItem(MAIN, 'first');
    page.storage.setItem(MAIN, 'second');
    page.storage.setItem(LAYOUT, 'third');
    await assert.rejects(page.desktop.flush(), { message: CONFLICT });
    assert.deepEqual(page.stores().map((p) => p.value), ['first', 'second'], 'the third write never reached the host');
    assert.equal(page.storage.getItem(MAIN), 'first', 'the last committed value');
    assert.equal(page.storage.getItem(LAYOUT), null);
    assert.equal(page.desktop.pending, 0);
    assert.equal(page.desktop.canWrite, false);
    assert.throws(() => page.storage.setItem(MAIN, 'again'), { message: READ_ONLY });
    assert.equal(page.saveState.textContent, 'Niet opgeslagen — bewaar een herstelback-up');
    assert.deepEqual(page.overviews, [['overview', CONFLICT]], 'the overview opens once, with the first sentence');
    assert.equal(page.bridge.recoverySnapshot, 'second', 'the unsaved ledger stays for the recovery export');
    await assert.rejects(page.desktop.flush(), { message: CONFLICT }, 'the queue stays failed');
  });

  await t.test('an empty refusal still gives a sentence', async () => {
    const page = openPage();
    page.respond = () => { throw new Error(''); };
    page.storage.setItem(MAIN, 'x');
    await assert.rejects(page.desktop.flush(), { message: 'Opslaan is niet gelukt.' });
    assert.equal(page.bridge.lastError, 'Opslaan is niet gelukt.');
  });
});

test('the save-state text', () => {
  const page = makePage();
  page.core.applyBootstrap(snapshot(null, {}));
  assert.equal(page.saveState.textContent, 'Account vergrendeld');
  page.core.applyBootstrap(snapshot('t1'));
  assert.equal(page.saveState.textContent, 'Lokaal en versleuteld bewaard');
  page.bridge.pending = 1;
  page.bridge.lastError = 'x';
  page.bridge.hooks.repaintSaveState();
  assert.equal(page.saveState.textContent, 'Niet opgeslagen — bewaar een herstelback-up', 'a failure outranks pending writes');
});

test('the recovery export', async (t) => {
  const exporting = (page, answer) => {
    const seen = [];
    page.core.publish({
      exportBackup: async (contents, name) => { seen.push([contents, name]); return answer(); },
    });
    return seen;
  };

  await t.test('after a failure it saves the unsaved ledger under the recovery name', async () => {
    const page = openPage();
    page.respond = () => { throw new Error(CONFLICT); };
    page.storage.setItem(MAIN, '{"unsaved":true}');
    await assert.rejects(page.desktop.flush());
    const seen = exporting(page, () => '/home/anna/Tessaryn-herstel.tessaryn');
    const facade = page.bridge.storageFacade;
    assert.equal(facade.recoveryButtonText(), 'Herstelback-up bewaren');
    assert.equal(await facade.exportRecovery(),
      'Je versleutelde herstelback-up is bewaard. Je kunt de app nu veilig afsluiten en deze back-up later terugzetten.');
    assert.deepEqual(seen, [['{"unsaved":true}', 'Tessaryn-herstel.tessaryn']]);
    assert.equal(page.bridge.recoveryExported, true);
  });

  await t.test('while healthy it offers a plain backup of the cached ledger; a cancelled save says nothing', async () => {
    const page = openPage();
    const seen = exporting(page, () => null);
    const facade = page.bridge.storageFacade;
    assert.equal(facade.recoveryButtonText(), 'Back-up van deze administratie bewaren');
    assert.equal(await facade.exportRecovery(), '');
    assert.deepEqual(seen, [['{"v":0}', 'Tessaryn-back-up.tessaryn']]);
    assert.equal(page.bridge.recoveryExported, false);
  });

  await t.test('a failed export is reported with its sentence', async () => {
    const page = openPage();
    exporting(page, () => { throw new Error('Het bestand kon niet worden bewaard.'); });
    assert.equal(await page.bridge.storageFacade.exportRecovery(),
      'Back-up bewaren is niet gelukt: Het bestand kon niet worden bewaard.');
  });

  await t.test('the quit after a saved recovery skips the failed queue', async () => {
    const page = openPage();
    page.respond = (name) => {
      if (name === 'desktop_store') throw new Error(CONFLICT);
      if (name === 'desktop_request_close') return { requestId: 'r1', action: 'quit' };
      return { action: 'quit', bootstrap: snapshot(null, {}) };
    };
    page.storage.setItem(MAIN, 'x');
    await assert.rejects(page.desktop.flush());
    exporting(page, () => '/saved');
    await page.bridge.storageFacade.quitAfterRecovery();
    assert.deepEqual(page.calls.map((c) => c.name), ['desktop_store'], 'nothing before the recovery backup is saved');
    await page.bridge.storageFacade.exportRecovery();
    await page.bridge.storageFacade.quitAfterRecovery();
    assert.deepEqual(page.calls.map((c) => c.name), ['desktop_store', 'desktop_request_close', 'desktop_finish_close']);
    assert.deepEqual(page.calls[2].args, { requestId: 'r1' });
  });
});
