'use strict';
// The account gate's rules (password quality, PIN feedback, when a credential form may be sent) and
// the session flows against a scripted host, with the bridge scripts loaded in the page's order.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');

const SOURCES = ['desktop.js', 'gate.js', 'storage.js']
  .map((name) => [name, fs.readFileSync(path.join(SRC, 'bridge', name), 'utf8')]);
const MAIN = 'zantorilek.public.proef.v1';
const LOCK_FIRST = 'Vergrendel eerst je huidige account.';
const NOT_OPEN = 'Open eerst je lokale account.';

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}
const tick = () => new Promise((resolve) => setImmediate(resolve));

function makePage({ native = true, elements = {} } = {}) {
  const page = { calls: [], respond: () => null, overviews: [], reloads: 0, children: [] };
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
  const window = {
    dispatchEvent() {},
    addEventListener() {},
    location: { hash: '', reload() { page.reloads += 1; } },
  };
  if (native) window.qt = { webChannelTransport: {} };
  const document = {
    body: null,
    addEventListener() {},
    getElementById: (id) => elements[id] || null,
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
  page.gate = page.bridge.gate;
  page.bridge.hooks.showAccountOverview = (section, message) => page.overviews.push([section, message]);
  page.bridge.hooks.mountChild = (_desktop, child) => page.children.push(child && child.name);
  page.names = () => page.calls.map((c) => c.name);
  return page;
}

const account = (kind = 'adult') => ({ id: kind === 'child' ? 'c1' : 'a1', name: kind === 'child' ? 'Sem' : 'Anna', kind, avatar: null });
const snapshot = (token, kind = 'adult') => ({
  accounts: [account('adult'), account('child')],
  activeAccount: token ? account(kind) : null,
  sessionToken: token,
  entries: token ? { [MAIN]: '{"v":0}' } : {},
  dataDirectory: '/d', household: null, ageProfile: null,
  child: kind === 'child' && token ? { name: 'Sem' } : null,
});

test('password quality', () => {
  const cases = [
    ['empty', '', { valid: false, score: 0, label: 'Kies je wachtwoord', hint: 'Minimaal 12 tekens. Een langere, unieke wachtzin is makkelijker te onthouden.' }],
    ['short', 'abc', { valid: false, score: 1, label: 'Nog 9 tekens nodig', hint: 'Minimaal 12 tekens. Een langere, unieke wachtzin is makkelijker te onthouden.' }],
    ['12 times one letter', 'aaaaaaaaaaaa', { valid: true, score: 1, label: 'Zwak', hint: 'Je kunt dit gebruiken. Meer losse woorden of minder herhaling maken het sterker.' }],
    ['two letters repeated', 'abababababab', { valid: true, score: 1, label: 'Zwak' }],
    ['13 code points, one of four bytes', 'bergwandelxy\u{1F600}', { valid: true, score: 2, label: 'Redelijk', length: 13, bytes: 16 }],
    ['the word password, varied', 'MijnPassword2024', { valid: true, score: 2, label: 'Redelijk' }],
    ['qwerty in capitals', 'QWERTYuiop123', { valid: true, score: 2, label: 'Redelijk' }],
    ['four kinds in 14 characters', 'Zomer-Fiets-42', { valid: true, score: 3, label: 'Sterk', hint: 'Een goede lengte en variatie. Gebruik dit wachtwoord alleen voor dit account.' }],
    ['a long pass phrase', 'paardenbloem zonnig weiland', { valid: true, score: 4, label: 'Zeer sterk' }],
    ['128 bytes', 'a'.repeat(128), { valid: true, bytes: 128 }],
    ['129 bytes', 'a'.repeat(129), { valid: false, label: 'Te lang', hint: 'Gebruik maximaal 128 UTF-8-bytes.' }],
    ['65 two-byte letters', 'é'.repeat(65), { valid: false, bytes: 130, label: 'Te lang' }],
    ['a zero character', 'Zomer-Fiets-4\u0000', { valid: false, score: 2, label: 'Redelijk', hint: 'Minimaal 12 tekens. Een langere, unieke wachtzin is makkelijker te onthouden.' }],
  ];
  const { gate } = makePage();
  for (const [name, input, expected] of cases) {
    const got = gate.passwordQuality(input);
    for (const [field, value] of Object.entries(expected)) assert.equal(got[field], value, `${name}: ${field}`);
  }
});

test('PIN feedback', () => {
  const cases = [
    ['empty', '', undefined, 'empty', 'Kies 6 tot 12 cijfers.'],
    ['five digits', '12345', undefined, 'pending', 'Nog 1 cijfer nodig.'],
    ['four digits', '1234', undefined, 'pending', 'Nog 2 cijfers nodig.'],
    ['a letter', '12a4', undefined, 'pending', 'Gebruik alleen cijfers voor je pincode.'],
    ['full-width digits', '１２３４５６', undefined, 'pending', 'Gebruik alleen cijfers voor je pincode.'],
    ['thirteen digits', '1234567890123', undefined, 'pending', 'Gebruik maximaal 12 cijfers.'],
    ['six digits', '123456', undefined, 'ready', '6 cijfers · je kunt de pincode bevestigen. Je mag ook meer cijfers gebruiken.'],
    ['six digits, empty repeat', '123456', '', 'ready', '6 cijfers · je kunt de pincode bevestigen. Je mag ook meer cijfers gebruiken.'],
    ['twelve digits, same repeat', '123456789012', '123456789012', 'ready', '12 cijfers · de pincodes komen overeen.'],
    ['another repeat', '123456', '12345', 'ready', 'De pincode is lang genoeg. Herhaal dezelfde cijfers.'],
    ['short, same repeat', '12345', '12345', 'pending', 'Nog 1 cijfer nodig.'],
  ];
  const { gate } = makePage();
  for (const [name, pin, repeat, state, text] of cases) {
    const el = { textContent: '', attrs: {}, setAttribute(k, v) { this.attrs[k] = v; } };
    const got = gate.updatePinFeedback(el, pin, repeat);
    assert.equal(got.text, text, name);
    assert.equal(el.textContent, text, `${name}: element`);
    assert.equal(el.attrs['data-state'], state, `${name}: state`);
  }
});

// A credential form with just the parts the binding reads.
function fakeForm(values) {
  const el = () => ({ textContent: '', attrs: {}, setAttribute(k, v) { this.attrs[k] = v; } });
  const parts = { '[data-meter]': el(), '[data-meter-label]': el(), '[data-meter-hint]': el(), '[data-pin-feedback]': el(), 'button[type="submit"]': { disabled: null } };
  const listeners = [];
  return {
    parts,
    values,
    elements: { namedItem: (name) => (name in values ? { value: values[name] } : null) },
    querySelector: (selector) => parts[selector] || null,
    addEventListener: (type, fn) => listeners.push([type, fn]),
    fire(type) { for (const [t, fn] of listeners) if (t === type) fn(); },
  };
}

test('a credential form may be sent only when every rule holds', () => {
  const good = { name: 'Anna', password: 'Zomer-Fiets-42', passwordRepeat: 'Zomer-Fiets-42', pin: '246810', pinRepeat: '246810' };
  const cases = [
    ['all filled', {}, false, true],
    ['name of spaces', { name: '   ' }, false, false],
    ['another repeat password', { passwordRepeat: 'Zomer-Fiets-43' }, false, false],
    ['a short password', { password: 'kort', passwordRepeat: 'kort' }, false, false],
    ['another repeat PIN', { pinRepeat: '246811' }, false, false],
    ['a five-digit PIN', { pin: '24681', pinRepeat: '24681' }, false, false],
    ['while a form is working', {}, true, false],
  ];
  for (const [name, patch, busy, enabled] of cases) {
    const page = makePage();
    page.bridge.busy = busy;
    const form = fakeForm({ ...good, ...patch });
    const refresh = page.gate.bindCredentialFeedback(form, { requireName: true });
    assert.equal(form.parts['button[type="submit"]'].disabled, !enabled, name);
    assert.equal(refresh(), enabled, `${name}: answer`);
  }
  // The meter and the PIN line follow every input.
  const page = makePage();
  const form = fakeForm({ name: '', password: '', passwordRepeat: '', pin: '', pinRepeat: '' });
  page.gate.bindCredentialFeedback(form, { requireName: true });
  form.values.password = 'Zomer-Fiets-42';
  form.values.pin = '1234';
  form.fire('input');
  assert.equal(form.parts['[data-meter-label]'].textContent, 'Sterk');
  assert.equal(form.parts['[data-meter]'].attrs['aria-valuenow'], '3');
  assert.equal(form.parts['[data-meter]'].attrs['aria-valuetext'], 'Sterk');
  assert.equal(form.parts['[data-pin-feedback]'].textContent, 'Nog 2 cijfers nodig.');
  // The security form needs the current credential instead of a name.
  const security = fakeForm({ current: '', password: 'Zomer-Fiets-42', passwordRepeat: 'Zomer-Fiets-42', pin: '246810', pinRepeat: '246810' });
  const refreshSecurity = page.gate.bindCredentialFeedback(security, { requireCurrent: true });
  assert.equal(refreshSecurity(), false);
  security.values.current = 'oud';
  assert.equal(refreshSecurity(), true);
});

test('create and unlock', async (t) => {
  await t.test('create sends the four texts, applies the snapshot and starts the application', async () => {
    const page = makePage();
    page.respond = () => snapshot('t1');
    let ready = false;
    page.desktop.ready.then(() => { ready = true; });
    await page.desktop.createAccount({ name: 'Anna', password: 'Zomer-Fiets-42', pin: '246810', birthDate: '1990-05-01' });
    assert.deepEqual(page.calls, [{ name: 'local_account_create', args: { name: 'Anna', password: 'Zomer-Fiets-42', pin: '246810', birthDate: '1990-05-01' } }]);
    await tick();
    assert.equal(ready, true);
    assert.equal(page.desktop.account.name, 'Anna');
    assert.equal(page.desktop.storage.getItem(MAIN), '{"v":0}');
  });

  await t.test('unlocking a child account mounts the child application', async () => {
    const page = makePage();
    page.respond = () => snapshot('t1', 'child');
    await page.desktop.unlockAccount({ accountId: 'c1', credential: '246810', method: 'pin' });
    assert.deepEqual(page.calls[0], { name: 'local_account_unlock', args: { accountId: 'c1', credential: '246810', method: 'pin' } });
    assert.deepEqual(page.children, ['Sem']);
    assert.equal(page.desktop.isChild, true);
  });

  await t.test('a host refusal reaches the caller and leaves the page locked', async () => {
    const page = makePage();
    page.respond = () => { throw new Error('Het wachtwoord of de pincode klopt niet.'); };
    await assert.rejects(page.desktop.unlockAccount({ accountId: 'a1', credential: 'x', method: 'password' }),
      { message: 'Het wachtwoord of de pincode klopt niet.' });
    assert.equal(page.core.unlocked(), false);
  });

  const refusals = [
    ['an account is open', (p) => p.core.applyBootstrap(snapshot('t1'))],
    ['a lock is under way', (p) => { p.bridge.locking = true; }],
    ['a close is under way', (p) => { p.bridge.closing = true; }],
  ];
  for (const [name, prepare] of refusals) {
    await t.test(`refused while ${name}`, async () => {
      const page = makePage();
      prepare(page);
      await assert.rejects(page.desktop.createAccount({ name: 'B', password: 'x', pin: '1', birthDate: '2000-01-01' }), { message: LOCK_FIRST });
      await assert.rejects(page.desktop.unlockAccount({ accountId: 'a1', credential: 'x', method: 'password' }), { message: LOCK_FIRST });
      assert.deepEqual(page.names(), []);
    });
  }
});

test('lock', async (t) => {
  await t.test('waits for a queued write before the lock is sent, then empties the caches and reloads', async () => {
    const page = makePage();
    page.core.applyBootstrap(snapshot('t1'));
    const store = deferred();
    page.respond = (name) => (name === 'desktop_store' ? store.promise : snapshot(null));
    page.desktop.storage.setItem(MAIN, '{"v":1}');
    const locking = page.desktop.lockAccount();
    await tick();
    assert.deepEqual(page.names(), ['desktop_store'], 'the lock waits for the write');
    assert.equal(page.desktop.canWrite, false, 'no new writes while the lock runs');
    store.resolve(null);
    await locking;
    assert.deepEqual(page.calls.map((c) => [c.name, c.args.sessionToken || c.args.payload.sessionToken]),
      [['desktop_store', 't1'], ['local_account_lock', 't1']]);
    assert.equal(page.bridge.cache.size, 0);
    assert.equal(page.bridge.recoverySnapshot, null);
    assert.equal(page.core.unlocked(), false);
    assert.equal(page.reloads, 1);
  });

  await t.test('a refused lock keeps the account open and says why on the overview', async () => {
    const page = makePage();
    page.core.applyBootstrap(snapshot('t1'));
    page.respond = () => { throw new Error('Het lokale account kon niet worden vergrendeld.'); };
    await page.desktop.lockAccount();
    assert.equal(page.bridge.locking, false);
    assert.equal(page.core.unlocked(), true);
    assert.equal(page.reloads, 0);
    assert.deepEqual(page.overviews, [['overview', 'Je account is nog open. Sluiten is niet gelukt: Het lokale account kon niet worden vergrendeld.']]);
  });

  await t.test('a failed queue refuses every lock and keeps the unsaved ledger for the recovery export', async () => {
    const page = makePage();
    page.core.applyBootstrap(snapshot('t1'));
    page.respond = (name) => {
      if (name === 'desktop_store') throw new Error('De administratie is ondertussen elders gewijzigd.');
      return snapshot(null);
    };
    page.desktop.storage.setItem(MAIN, '{"unsaved":true}');
    const refused = ['overview', 'Je account is nog open. Sluiten is niet gelukt: De administratie is ondertussen elders gewijzigd.'];
    await page.desktop.lockAccount();
    assert.deepEqual(page.overviews.at(-1), refused, 'the lock during the failing write');
    await page.desktop.lockAccount();
    assert.deepEqual(page.overviews.at(-1), refused, 'a later lock');
    assert.deepEqual(page.names(), ['desktop_store'], 'the host is never asked to lock');
    assert.equal(page.reloads, 0);
    assert.equal(page.core.unlocked(), true);
    assert.equal(page.bridge.locking, false);
    assert.equal(page.bridge.recoverySnapshot, '{"unsaved":true}');
  });

  const ignored = [
    ['outside the host', { native: false }, (p) => p.core.applyBootstrap(snapshot('t1'))],
    ['nothing unlocked', {}, () => {}],
    ['a credential change is under way', {}, (p) => { p.core.applyBootstrap(snapshot('t1')); p.bridge.credentialChange = true; }],
    ['a close is under way', {}, (p) => { p.core.applyBootstrap(snapshot('t1')); p.bridge.closing = true; }],
    ['an update installation is under way', {}, (p) => { p.core.applyBootstrap(snapshot('t1')); p.bridge.updateInstalling = true; }],
  ];
  for (const [name, options, prepare] of ignored) {
    await t.test(`does nothing when ${name}`, async () => {
      const page = makePage(options);
      prepare(page);
      await page.desktop.lockAccount();
      assert.deepEqual(page.names(), []);
      assert.equal(page.bridge.locking, false);
    });
  }
});

test('members that apply a snapshot wait for the write queue first', async (t) => {
  const values = { currentCredential: 'Zomer-Fiets-42', method: 'password', newPassword: 'Winter-Schaats-7', newPin: '135790' };
  const members = [
    ['updateAge', (d) => d.updateAge('1990-05-01'), 'local_age_update', snapshot('t1')],
    ['changeCredentials', (d) => d.changeCredentials(values), 'local_account_change_credentials', snapshot('t2')],
    ['lockAccount', (d) => d.lockAccount(), 'local_account_lock', snapshot(null)],
  ];
  for (const [member, run, command, answer] of members) {
    await t.test(`${member}: sent only after the queued write was stored`, async () => {
      const page = makePage();
      page.core.applyBootstrap(snapshot('t1'));
      const store = deferred();
      page.respond = (name) => (name === 'desktop_store' ? store.promise : answer);
      page.desktop.storage.setItem(MAIN, '{"v":1}');
      const running = run(page.desktop);
      await tick();
      assert.deepEqual(page.names(), ['desktop_store']);
      store.resolve(null);
      await running;
      assert.deepEqual(page.names(), ['desktop_store', command]);
    });

    await t.test(`${member}: never sent behind a failed write`, async () => {
      const page = makePage();
      page.core.applyBootstrap(snapshot('t1'));
      page.respond = (name) => {
        if (name === 'desktop_store') throw new Error('De administratie is ondertussen elders gewijzigd.');
        return answer;
      };
      page.desktop.storage.setItem(MAIN, '{"v":1}');
      await run(page.desktop).catch(() => {});
      assert.deepEqual(page.names(), ['desktop_store']);
      assert.equal(page.bridge.boot.sessionToken, 't1', 'the session stays as it was');
    });
  }
});

test('changing the credentials', async (t) => {
  const values = { currentCredential: 'Zomer-Fiets-42', method: 'password', newPassword: 'Winter-Schaats-7', newPin: '135790' };

  await t.test('waits for the queue, sends the session token and takes the new one', async () => {
    const page = makePage();
    page.core.applyBootstrap(snapshot('t1'));
    const store = deferred();
    let duringChange = null;
    page.respond = (name) => {
      if (name === 'desktop_store') return store.promise;
      duringChange = page.desktop.canWrite;
      return snapshot('t2');
    };
    page.desktop.storage.setItem(MAIN, 'x');
    const changing = page.desktop.changeCredentials(values);
    assert.throws(() => page.desktop.storage.setItem(MAIN, 'y'), { message: 'Alleen lezen: deze wijziging is niet opgeslagen.' });
    await tick();
    assert.deepEqual(page.names(), ['desktop_store']);
    store.resolve(null);
    await changing;
    assert.deepEqual(page.calls[1], { name: 'local_account_change_credentials', args: { ...values, sessionToken: 't1' } });
    assert.equal(duringChange, false);
    assert.equal(page.bridge.boot.sessionToken, 't2');
    assert.equal(page.bridge.credentialChange, false);
    assert.equal(page.desktop.canWrite, true);
  });

  await t.test('a refusal clears the flag and reaches the caller', async () => {
    const page = makePage();
    page.core.applyBootstrap(snapshot('t1'));
    page.respond = () => { throw new Error('Het huidige wachtwoord of de pincode klopt niet.'); };
    await assert.rejects(page.desktop.changeCredentials(values), { message: 'Het huidige wachtwoord of de pincode klopt niet.' });
    assert.equal(page.bridge.credentialChange, false);
    assert.equal(page.bridge.boot.sessionToken, 't1');
  });

  const refusals = [
    ['nothing unlocked', () => {}],
    ['a lock is under way', (p) => { p.core.applyBootstrap(snapshot('t1')); p.bridge.locking = true; }],
    ['a close is under way', (p) => { p.core.applyBootstrap(snapshot('t1')); p.bridge.closing = true; }],
    ['another change is under way', (p) => { p.core.applyBootstrap(snapshot('t1')); p.bridge.credentialChange = true; }],
  ];
  for (const [name, prepare] of refusals) {
    await t.test(`refused when ${name}`, async () => {
      const page = makePage();
      prepare(page);
      await assert.rejects(page.desktop.changeCredentials(values), { message: NOT_OPEN });
      assert.deepEqual(page.names(), []);
    });
  }
});

test('the header account button shows the account\'s avatar, its name and a chevron', async (t) => {
  const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';
  const withAccount = (changes) => {
    const value = snapshot('t1');
    value.activeAccount = { ...value.activeAccount, ...changes };
    return value;
  };
  const cases = [
    ['a picture is shown as the avatar', { avatar: PICTURE }, `<span class="desktop-header-avatar"><img src="${PICTURE}" alt=""></span>`],
    ['without a picture the initial, in upper case', { name: 'anna' }, '<span class="desktop-header-avatar" aria-hidden="true">A</span>'],
    ['a name as markup stays text', { name: '<img src=x>' }, '<span class="desktop-header-avatar" aria-hidden="true">&lt;</span>'],
    ['a first character outside the basic plane stays whole', { name: '\u{1F33B} Zon' }, '<span class="desktop-header-avatar" aria-hidden="true">\u{1F33B}</span>'],
    ['an oversized picture gives the initial', { avatar: `${PICTURE}${'A'.repeat(600001 - PICTURE.length)}` }, '<span class="desktop-header-avatar" aria-hidden="true">A</span>'],
    ['a picture of another type gives the initial', { avatar: 'data:image/svg+xml;base64,PHN2Zz4=' }, '<span class="desktop-header-avatar" aria-hidden="true">A</span>'],
  ];
  for (const [name, changes, avatar] of cases) {
    await t.test(name, () => {
      const button = { innerHTML: '', title: '' };
      const page = makePage({ elements: { 'desktop-account-button': button } });
      const value = withAccount(changes);
      page.core.applyBootstrap(value);
      assert.ok(button.innerHTML.startsWith(avatar), button.innerHTML);
      const label = button.innerHTML.slice(avatar.length);
      assert.ok(label.startsWith(`<span class="desktop-account-name">${page.core.esc(value.activeAccount.name)}</span><span aria-hidden="true"><svg`), label);
      assert.equal(button.title, value.activeAccount.name);
    });
  }

  await t.test('it is redrawn only when the name or the picture changed', () => {
    const button = { innerHTML: '', title: '' };
    const page = makePage({ elements: { 'desktop-account-button': button } });
    page.core.applyBootstrap(withAccount({}));
    button.innerHTML = 'unchanged';
    page.core.applyBootstrap(withAccount({}));
    assert.equal(button.innerHTML, 'unchanged');
    page.core.applyBootstrap(withAccount({ avatar: PICTURE }));
    assert.ok(button.innerHTML.includes(`<img src="${PICTURE}"`));
  });
});
