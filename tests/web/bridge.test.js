'use strict';
// The bridge core against a scripted host: the same channel object the program publishes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SOURCE = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'src', 'bridge', 'desktop.js'), 'utf8');

// A page with just enough document for the bridge, and a host that answers through `respond`.
function makePage(respond) {
  const listeners = [];
  const calls = [];
  const host = {
    answeredFn: null,
    invoke(id, name, args) {
      calls.push({ name, args: JSON.parse(args) });
      Promise.resolve(respond(name, JSON.parse(args))).then(
        (value) => host.answeredFn(id, true, JSON.stringify(value === undefined ? null : value)),
        (error) => host.answeredFn(id, false, JSON.stringify(String(error.message || error))),
      );
    },
    answered: { connect(fn) { host.answeredFn = fn; } },
    hostEvent: { connect() {} },
  };
  const events = [];
  const window = {
    qt: { webChannelTransport: {} },
    dispatchEvent(e) { events.push(e.type); },
    addEventListener() {},
    location: { hash: '' },
  };
  const document = {
    body: null,
    addEventListener(type, fn) { listeners.push([type, fn]); },
    getElementById() { return null; },
    querySelector() { return null; },
    documentElement: { dataset: {} },
  };
  const context = vm.createContext({
    window, document, console, Promise, Map, Set, Intl, Object, JSON, String, Number, Error, Array,
    CustomEvent: class { constructor(type) { this.type = type; } },
    QWebChannel: function QWebChannel(_transport, ready) { ready({ objects: { tessaryn: host } }); },
  });
  vm.runInContext(SOURCE, context);
  return { core: window.__tessarynBridge, desktop: window.ZantDesktop, calls, events };
}

const unlockedSnapshot = (token) => ({
  accounts: [{ id: 'a1', name: 'Anna', createdAt: 1, avatar: null, kind: 'adult' }],
  activeAccount: { id: 'a1', name: 'Anna', createdAt: 1, avatar: null, kind: 'adult' },
  sessionToken: token,
  entries: { 'zantorilek.public.proef.v1': '{"v":1}', 'someone.else': 'x' },
  dataDirectory: '/d', child: null, household: null, ageProfile: null,
});

test('esc and money', () => {
  const { core } = makePage(() => null);
  assert.equal(core.esc(`<a href="x">'&'</a>`), '&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;');
  assert.equal(core.esc(null), '');
  assert.equal(core.esc(undefined), '');
  assert.equal(core.esc(0), '0');
  const nbsp = (s) => s.replace(/\u00a0/g, ' ');
  assert.equal(nbsp(core.money(123456)), '€ 1.234,56');
  assert.equal(nbsp(core.money(-5)), '€ -0,05');
  assert.equal(nbsp(core.money(undefined)), '€ 0,00');
});

test('applyBootstrap', async (t) => {
  await t.test('takes only the allowed keys, and fires session-change only on a change', () => {
    const { core, events } = makePage(() => null);
    core.applyBootstrap(unlockedSnapshot('t1'));
    assert.deepEqual([...core.bridge.cache.keys()], ['zantorilek.public.proef.v1']);
    assert.deepEqual(events, ['tessaryn:session-change']);
    core.applyBootstrap(unlockedSnapshot('t1'));
    assert.deepEqual(events, ['tessaryn:session-change']);
    core.applyBootstrap(unlockedSnapshot('t2'));
    assert.equal(events.length, 2);
  });
  await t.test('refuses what is no snapshot', () => {
    const { core } = makePage(() => null);
    for (const bad of [null, {}, { accounts: 'x' }]) {
      assert.throws(() => core.applyBootstrap(bad), { message: 'Het lokale account kon niet worden geopend.' });
    }
  });
});

test('accountInvoke', async (t) => {
  await t.test('refuses without an open session, without reaching the host', async () => {
    const { desktop, calls } = makePage(() => null);
    await assert.rejects(desktop.childProfile(), { message: 'Open eerst je lokale account.' });
    assert.equal(calls.length, 0);
  });

  await t.test('refuses while a lock is under way', async () => {
    const { core, desktop, calls } = makePage(() => null);
    core.applyBootstrap(unlockedSnapshot('t1'));
    core.bridge.locking = true;
    await assert.rejects(desktop.householdInfo(), { message: 'Open eerst je lokale account.' });
    assert.equal(calls.length, 0);
  });

  await t.test('adds the session token, replacing one given by the caller', async () => {
    const { core, desktop, calls } = makePage(() => ({ ok: true }));
    core.applyBootstrap(unlockedSnapshot('t1'));
    assert.deepEqual(await desktop.premiumInvoke('premium_data', { sessionToken: 'forged', moduleId: 'm' }), { ok: true });
    assert.deepEqual(calls[0], { name: 'premium_data', args: { sessionToken: 't1', moduleId: 'm' } });
  });

  await t.test('drops an answer that arrives after the session changed', async () => {
    let page;
    page = makePage(() => { page.core.applyBootstrap(unlockedSnapshot('t2')); return { late: true }; });
    page.core.applyBootstrap(unlockedSnapshot('t1'));
    await assert.rejects(page.desktop.householdInfo(), { message: 'Het account is ondertussen vergrendeld. Open het opnieuw.' });
  });

  await t.test('a household refusal at the start of the sentence locks the session', async () => {
    const { core, desktop, calls } = makePage((name) => {
      if (name === 'household_info') throw new Error('TESSARYN_HOUSEHOLD_ACCESS_CHANGED: De toegang is ingetrokken.');
      if (name === 'desktop_bootstrap') return { ...unlockedSnapshot(null), activeAccount: null, sessionToken: null, entries: {} };
      return null;
    });
    core.applyBootstrap(unlockedSnapshot('t1'));
    await assert.rejects(desktop.householdInfo(), { message: /^TESSARYN_HOUSEHOLD_ACCESS_CHANGED: / });
    assert.deepEqual(calls.map((c) => c.name), ['household_info', 'local_account_lock', 'desktop_bootstrap']);
    assert.equal(core.unlocked(), false);
    assert.equal(core.bridge.cache.size, 0);
  });

  await t.test('the marker inside a relayed text does not lock', async () => {
    const { core, desktop, calls } = makePage(() => {
      throw new Error('De bank meldde: TESSARYN_HOUSEHOLD_ACCESS_CHANGED: nep');
    });
    core.applyBootstrap(unlockedSnapshot('t1'));
    await assert.rejects(desktop.aisSandboxStatus(), { message: /^De bank meldde/ });
    assert.deepEqual(calls.map((c) => c.name), ['ais_sandbox_status']);
    assert.equal(core.unlocked(), true);
  });

  await t.test('a household refusal after the session changed only passes the error on', async () => {
    let page;
    page = makePage((name) => {
      if (name === 'household_info') {
        page.core.applyBootstrap(unlockedSnapshot('t2'));
        throw new Error('TESSARYN_HOUSEHOLD_ACCESS_CHANGED: weg');
      }
      return null;
    });
    page.core.applyBootstrap(unlockedSnapshot('t1'));
    await assert.rejects(page.desktop.householdInfo());
    assert.deepEqual(page.calls.map((c) => c.name), ['household_info']);
    assert.equal(page.core.bridge.boot.sessionToken, 't2');
  });
});

test('canWrite needs the host, an open session, healthy storage and no lock, close or credential change', () => {
  const { core, desktop } = makePage(() => null);
  assert.equal(desktop.canWrite, false);
  core.applyBootstrap(unlockedSnapshot('t1'));
  assert.equal(desktop.canWrite, true);
  for (const flag of ['closing', 'locking', 'credentialChange']) {
    core.bridge[flag] = true;
    assert.equal(desktop.canWrite, false, flag);
    core.bridge[flag] = false;
  }
  core.bridge.storageHealthy = false;
  assert.equal(desktop.canWrite, false);
});
