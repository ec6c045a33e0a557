'use strict';
// Start at login and the close button: the two bridge members against a scripted host, and the
// settings panel's markup, loading and saving against a small stand-in for its form.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC, scriptedPage } = require('./load.js');

const DESKTOP = fs.readFileSync(path.join(SRC, 'bridge', 'desktop.js'), 'utf8');
const BRIDGE = fs.readFileSync(path.join(SRC, 'bridge', 'lifecycle-settings.js'), 'utf8');

const READY = 'Deze voorkeuren gelden voor deze Windows-installatie, voor al je lokale accounts.';
const LOADING = 'Voorkeuren worden opgehaald…';
const SAVED = 'Je voorkeuren zijn bewaard.';
const SAVING = 'Je voorkeuren worden lokaal bewaard…';

// The bridge script with a host that answers through `respond`; without `native` there is no host.
function bridgePage({ native = true, respond = () => null } = {}) {
  const calls = [];
  const events = [];
  const host = {
    answeredFn: null,
    invoke(id, name, args) {
      calls.push({ name, args: JSON.parse(args) });
      Promise.resolve().then(() => respond(name, JSON.parse(args))).then(
        (value) => host.answeredFn(id, true, JSON.stringify(value === undefined ? null : value)),
        (error) => host.answeredFn(id, false, JSON.stringify(String(error.message || error))),
      );
    },
    answered: { connect(fn) { host.answeredFn = fn; } },
    hostEvent: { connect() {} },
  };
  const window = {
    dispatchEvent(e) { events.push(e); return true; },
    addEventListener() {},
    location: { hash: '' },
  };
  if (native) window.qt = { webChannelTransport: {} };
  const document = {
    body: null, addEventListener() {}, getElementById: () => null, querySelector: () => null, documentElement: { dataset: {} },
  };
  const context = vm.createContext({
    window, document, console, Promise, Map, Set, Intl, Object, JSON, String, Number, Error, Array,
    CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    QWebChannel: function QWebChannel(_t, ready) { ready({ objects: { tessaryn: host } }); },
  });
  vm.runInContext(DESKTOP, context);
  vm.runInContext(BRIDGE, context);
  return { desktop: window.ZantDesktop, core: window.__tessarynBridge, calls, events };
}

const SETTINGS = Object.freeze({
  startWithWindows: false, closeBehavior: 'quit', startupAvailable: true, trayAvailable: true, warning: null,
});

test('lifecycleSettings asks the host, or answers the preview without one', async () => {
  const page = bridgePage({ respond: () => SETTINGS });
  assert.deepEqual({ ...(await page.desktop.lifecycleSettings()) }, SETTINGS);
  assert.deepEqual(page.calls, [{ name: 'desktop_lifecycle_settings', args: {} }]);

  const preview = bridgePage({ native: false });
  assert.deepEqual({ ...(await preview.desktop.lifecycleSettings()) }, {
    startWithWindows: false, closeBehavior: 'quit', startupAvailable: false, trayAvailable: false,
    warning: 'Deze instellingen zijn beschikbaar in de geïnstalleerde Windows-app.',
  });
  assert.equal(preview.calls.length, 0);
});

test('updateLifecycleSettings refuses without the host, while busy and for invalid choices', async () => {
  const preview = bridgePage({ native: false });
  await assert.rejects(preview.desktop.updateLifecycleSettings({ startWithWindows: false, closeBehavior: 'quit' }),
    { message: 'Open de Windows-app om je venstervoorkeuren te wijzigen.' });

  for (const flag of ['closing', 'locking', 'credentialChange', 'backupFlow', 'updateInstalling', 'busy']) {
    const page = bridgePage();
    page.core.bridge[flag] = true;
    await assert.rejects(page.desktop.updateLifecycleSettings({ startWithWindows: false, closeBehavior: 'quit' }),
      { message: 'Rond eerst de huidige handeling af.' }, flag);
    assert.equal(page.calls.length, 0, flag);
  }

  const invalid = [
    null, 'quit', {}, { startWithWindows: 'true', closeBehavior: 'quit' }, { startWithWindows: 1, closeBehavior: 'quit' },
    { startWithWindows: true, closeBehavior: 'Tray' }, { startWithWindows: true, closeBehavior: ['quit'] },
    { startWithWindows: true },
  ];
  for (const settings of invalid) {
    const page = bridgePage();
    await assert.rejects(page.desktop.updateLifecycleSettings(settings), { message: 'Kies een geldige venstervoorkeur.' },
      JSON.stringify(settings));
    assert.equal(page.calls.length, 0);
  }
});

test('updateLifecycleSettings sends only the two fields and announces the answer', async () => {
  const answer = { ...SETTINGS, startWithWindows: true, closeBehavior: 'minimize' };
  const page = bridgePage({ respond: () => answer });
  const got = await page.desktop.updateLifecycleSettings({ startWithWindows: true, closeBehavior: 'minimize', extra: 1 });
  assert.deepEqual({ ...got }, answer);
  assert.deepEqual(page.calls, [{ name: 'desktop_lifecycle_update', args: { settings: { startWithWindows: true, closeBehavior: 'minimize' } } }]);
  const announced = page.events.filter((e) => e.type === 'tessaryn:lifecycle-settings');
  assert.equal(announced.length, 1);
  assert.deepEqual({ ...announced[0].detail }, answer);

  const failing = bridgePage({ respond: () => { throw new Error('Je venstervoorkeur kon niet worden vervangen.'); } });
  await assert.rejects(failing.desktop.updateLifecycleSettings({ startWithWindows: false, closeBehavior: 'quit' }),
    { message: 'Je venstervoorkeur kon niet worden vervangen.' });
  assert.equal(failing.events.filter((e) => e.type === 'tessaryn:lifecycle-settings').length, 0);
});

// ---- the panel ----------------------------------------------------------------------------------

function element(props = {}) {
  return { dataset: {}, disabled: false, checked: false, textContent: '', isConnected: true, ...props };
}

// The panel's parts, found by the selectors the panel uses.
function fakePanel() {
  const handlers = {};
  const form = element({ addEventListener(type, fn) { handlers[type] = fn; } });
  const start = element({ disabled: true });
  const fieldset = element({ disabled: true });
  const radios = ['quit', 'minimize', 'tray'].map((value) => element({ value }));
  const button = element({ disabled: true });
  const status = element({ textContent: LOADING });
  const panel = element({
    querySelector(sel) {
      return {
        '[data-lifecycle-form]': form, 'input[name="startWithWindows"]': start, fieldset, 'button[type="submit"]': button,
        '[data-lifecycle-status]': status,
      }[sel] || null;
    },
    querySelectorAll: (sel) => (sel === 'input[name="closeBehavior"]' ? radios : []),
  });
  const container = { querySelector: (sel) => (sel === '[data-lifecycle-settings]' ? panel : null) };
  const submit = () => handlers.submit({ preventDefault() {} });
  const radio = (value) => radios.find((r) => r.value === value);
  return { container, panel, form, start, fieldset, radios, radio, button, status, submit };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

// A deferred answer, so a test can look at the panel while a call is under way.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

function appPage(desktop, { page = null } = {}) {
  const loaded = scriptedPage({
    app: ['lifecycle-settings.js'],
    window: { ZantDesktop: desktop, location: { hash: '' }, addEventListener() {} },
    globals: {
      Promise,
      esc: (v) => String(v).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c])),
      messageOf: (error, fallback) => (error && error.message ? String(error.message) : fallback),
      $: (id) => (id === 'page' ? page : null),
    },
  });
  return { ...loaded, lifecycle: loaded.run('TessarynLifecycle') };
}

test('settingsMarkup draws the panel with its form disabled until loaded', () => {
  const { run } = appPage({});
  const html = run('TessarynLifecycle.settingsMarkup()');
  assert.match(html, /^<section class="panel tessaryn-lifecycle-settings" data-lifecycle-settings>/);
  assert.match(html, /class="tessaryn-lifecycle-heading"><span class="tessaryn-lifecycle-icon"><svg/);
  for (const text of ['<p class="tessaryn-lifecycle-eyebrow">OP DEZE COMPUTER</p>', 'Opstarten &amp; sluiten',
    'Bepaal hoe Tessaryn zich op jouw Windows-pc gedraagt.', '<form data-lifecycle-form',
    '<label class="tessaryn-lifecycle-start"><input type="checkbox" name="startWithWindows" disabled>',
    'Tessaryn starten met Windows', 'Start bij het aanmelden bij je eigen Windows-account. Je lokale account blijft vergrendeld.',
    '<fieldset class="tessaryn-lifecycle-choices" disabled><legend>Wat doet het kruisje rechtsboven?</legend>',
    'Alle wijzigingen bewaren en de app volledig sluiten. Standaardinstelling.',
    'Je venster en huidige account blijven open. Klik op Tessaryn in de taakbalk om verder te gaan.',
    'Je account wordt vergrendeld. Open Tessaryn via het gouden icoon bij de Windows-klok; het kan onder het pijltje met verborgen iconen staan.',
    '<p class="tessaryn-lifecycle-note">Tessaryn bewaart je wijzigingen voordat het venster wordt gesloten of verborgen. Via het systeemvak kun je altijd openen, vergrendelen of volledig afsluiten.</p>',
    '<div class="tessaryn-lifecycle-footer">', 'data-lifecycle-status role="status" aria-live="polite"', `>${LOADING}</p>`,
    '<button type="submit" class="btn primary" disabled>Voorkeuren bewaren</button>']) {
    assert.ok(html.includes(text), text);
  }
  const values = [...html.matchAll(/name="closeBehavior" value="(\w+)"><span><strong>([^<]+)</g)].map((m) => [m[1], m[2]]);
  assert.deepEqual(values, [['quit', 'Tessaryn afsluiten'], ['minimize', 'Minimaliseren naar de taakbalk'],
    ['tray', 'Verbergen in het systeemvak']]);
  assert.ok(!/style=/.test(html), 'no style attributes');
});

test('mountSettings applies the loaded settings once', async () => {
  let loads = 0;
  const desktop = {
    isNative: true,
    lifecycleSettings: async () => { loads += 1; return { ...SETTINGS, startWithWindows: true, closeBehavior: 'minimize', trayAvailable: false }; },
  };
  const { lifecycle } = appPage(desktop);
  const p = fakePanel();
  lifecycle.mountSettings(p.container);
  lifecycle.mountSettings(p.container);
  await settle();
  assert.equal(loads, 1, 'a mounted panel is not mounted again');
  assert.equal(p.panel.dataset.lifecycleMounted, 'true');
  assert.equal(p.start.checked, true);
  assert.equal(p.start.disabled, false);
  assert.equal(p.fieldset.disabled, false);
  assert.deepEqual(p.radios.map((r) => [r.value, r.checked, r.disabled]),
    [['quit', false, false], ['minimize', true, false], ['tray', false, true]]);
  assert.equal(p.button.disabled, false);
  assert.equal(p.status.textContent, READY);
  assert.equal(p.status.dataset.state, 'ready');
  lifecycle.mountSettings({ querySelector: () => null });  // no panel: nothing happens
});

test('mountSettings shows a warning, an unavailable start entry and a failed load', async () => {
  const warning = 'Je venstervoorkeur kon niet worden gelezen. Sluiten staat veilig op Afsluiten; sla je keuze opnieuw op.';
  const warned = fakePanel();
  appPage({ isNative: true, lifecycleSettings: async () => ({ ...SETTINGS, startupAvailable: false, warning }) })
    .lifecycle.mountSettings(warned.container);
  await settle();
  assert.equal(warned.status.textContent, warning);
  assert.equal(warned.status.dataset.state, 'warning');
  assert.equal(warned.start.disabled, true);
  assert.equal(warned.radio('quit').checked, true);

  const failed = fakePanel();
  appPage({ isNative: true, lifecycleSettings: async () => { throw new Error('De Windows-opstartinstelling kon niet veilig worden gelezen.'); } })
    .lifecycle.mountSettings(failed.container);
  await settle();
  assert.equal(failed.status.textContent, 'De Windows-opstartinstelling kon niet veilig worden gelezen.');
  assert.equal(failed.status.dataset.state, 'error');
  assert.deepEqual([failed.start.disabled, failed.fieldset.disabled, failed.button.disabled], [true, true, true]);
  failed.submit();
  await settle();
  assert.equal(failed.status.dataset.state, 'error', 'no save without loaded settings');

  // In the preview there is no host: the choices show, the button stays off and nothing is sent.
  let updates = 0;
  const preview = fakePanel();
  appPage({ isNative: false, lifecycleSettings: async () => ({ ...SETTINGS, startupAvailable: false, warning: 'voorbeeld' }),
    updateLifecycleSettings: async () => { updates += 1; } }).lifecycle.mountSettings(preview.container);
  await settle();
  assert.equal(preview.button.disabled, true);
  assert.equal(preview.fieldset.disabled, false);
  preview.submit();
  await settle();
  assert.equal(updates, 0);
});

test('saving: one call at a time, the answer applied, a failure restores the loaded choice', async () => {
  const sent = [];
  let pending = deferred();
  const desktop = {
    isNative: true,
    lifecycleSettings: async () => ({ ...SETTINGS, trayAvailable: false }),
    updateLifecycleSettings: (settings) => { sent.push({ ...settings }); return pending.promise; },
  };
  const p = fakePanel();
  appPage(desktop).lifecycle.mountSettings(p.container);
  await settle();

  p.radio('quit').checked = false;
  p.radio('minimize').checked = true;
  p.start.checked = true;
  p.submit();
  assert.equal(p.status.textContent, SAVING);
  assert.deepEqual([p.start.disabled, p.fieldset.disabled, p.button.disabled], [true, true, true]);
  p.submit();  // a second press while saving is ignored
  assert.deepEqual(sent, [{ startWithWindows: true, closeBehavior: 'minimize' }]);
  pending.resolve({ ...SETTINGS, startWithWindows: true, closeBehavior: 'minimize', trayAvailable: false });
  await settle();
  assert.equal(p.status.textContent, SAVED);
  assert.equal(p.status.dataset.state, 'ready');
  assert.equal(p.radio('minimize').checked, true);
  assert.equal(p.radio('tray').disabled, true);
  assert.equal(p.button.disabled, false);

  pending = deferred();
  p.radio('minimize').checked = false;
  p.radio('quit').checked = true;
  p.start.checked = false;
  p.submit();
  pending.reject(new Error('Je venstervoorkeur kon niet worden vervangen.'));
  await settle();
  assert.equal(p.status.textContent, 'Je venstervoorkeur kon niet worden vervangen.');
  assert.equal(p.status.dataset.state, 'error');
  assert.equal(p.radio('minimize').checked, true, 'back to the last loaded choice');
  assert.equal(p.radio('quit').checked, false);
  assert.equal(p.start.checked, true);
  assert.equal(p.button.disabled, false);

  // An answer that brings a warning shows the warning instead of the saved line.
  pending = deferred();
  p.submit();
  pending.resolve({ ...SETTINGS, warning: 'let op' });
  await settle();
  assert.equal(p.status.textContent, 'let op');
  assert.equal(p.status.dataset.state, 'warning');
});

test('a panel that left the page is not touched by a late answer', async () => {
  const load = deferred();
  const p = fakePanel();
  appPage({ isNative: true, lifecycleSettings: () => load.promise }).lifecycle.mountSettings(p.container);
  p.panel.isConnected = false;
  load.resolve({ ...SETTINGS });
  await settle();
  assert.equal(p.status.textContent, LOADING);
  assert.equal(p.fieldset.disabled, true);
});

test('lifecycleSettingsPanel gives the markup and mounts it once the page holds it', async () => {
  const p = fakePanel();
  let loads = 0;
  const { run } = appPage({ isNative: true, lifecycleSettings: async () => { loads += 1; return { ...SETTINGS }; } },
    { page: p.container });
  const html = run('lifecycleSettingsPanel()');
  assert.match(html, /data-lifecycle-settings/);
  assert.equal(loads, 0, 'not before the page is drawn');
  await settle();
  assert.equal(loads, 1);
  assert.equal(p.status.textContent, READY);
  assert.equal(run("typeof globalThis.lifecycleSettingsPanel"), 'function', 'the settings page finds it');
});
