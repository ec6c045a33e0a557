'use strict';
// Appearance preferences: reading and normalising the record, storing it, applying it to the html
// element and following the system's colour scheme. Each case gets its own page instance in a fresh
// context, with a small stand-in for the document, the storage and the colour-scheme query.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');

const SOURCE = fs.readFileSync(path.join(SRC, 'bridge', 'appearance.js'), 'utf8');
// The panel is drawn by the application script, with its shared helpers.
const PANEL = ['helpers.js', 'appearance-panel.js'].map((name) => [name, fs.readFileSync(path.join(SRC, 'app', name), 'utf8')]);
const KEY = 'zantorilek.public.proef.appearance.v1';
const DEFAULTS = { mode: 'dark', theme: 'gold', density: 'comfortable', textSize: 'normal' };
const UNREADABLE = 'Je opgeslagen stijl kon niet worden gelezen. Kies je voorkeuren opnieuw om ze te bewaren.';
const NOT_STORED = 'Je stijl is aangepast, maar je browser kan de keuze niet bewaren. Deze geldt zolang dit venster openstaat.';
const STATUS = 'Je stijl wordt direct toegepast en in dit lokale account bewaard.';

function fakeElement() {
  const attrs = new Map();
  return {
    attrs,
    style: {},
    setAttribute(name, value) { attrs.set(name, String(value)); },
    getAttribute(name) { return attrs.has(name) ? attrs.get(name) : null; },
  };
}

// A page with the appearance script loaded. `store` is the bridge's storage facade when given.
function page({ store = null, dark = false, ready = null, noMedia = false } = {}) {
  const root = fakeElement();
  const meta = fakeElement();
  meta.setAttribute('content', 'light dark');
  const windowListeners = new Map();
  const schemeListeners = [];
  const query = { matches: dark, addEventListener: (type, fn) => { if (type === 'change') schemeListeners.push(fn); } };
  const context = {
    console,
    document: {
      documentElement: root,
      querySelector: (sel) => (sel === 'meta[name="color-scheme"]' ? meta : null),
      querySelectorAll: () => [],
      addEventListener() {},
    },
    addEventListener(type, fn) { windowListeners.set(type, [...(windowListeners.get(type) || []), fn]); },
    matchMedia: noMedia ? undefined : () => query,
  };
  if (store || ready) context.ZantDesktop = { storage: store || undefined, ready: ready || undefined };
  vm.createContext(context);
  vm.runInContext(SOURCE, context, { filename: 'appearance.js' });
  for (const [name, text] of PANEL) vm.runInContext(text, context, { filename: name });
  return {
    A: context.Appearance,
    panel: { appearancePanel: context.appearancePanel, appearanceStatusText: context.appearanceStatusText },
    root,
    meta,
    attrs: () => ({
      mode: root.getAttribute('data-mode'),
      theme: root.getAttribute('data-color-theme'),
      density: root.getAttribute('data-density'),
      textSize: root.getAttribute('data-text-size'),
    }),
    setSystemDark(value) { query.matches = value; for (const fn of schemeListeners) fn({ matches: value }); },
    fire(type, event) { for (const fn of windowListeners.get(type) || []) fn(event); },
  };
}

function mapStore(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    writes: [],
    getItem(key) { return map.has(key) ? map.get(key) : null; },
    setItem(key, value) { this.writes.push([key, value]); map.set(key, value); },
  };
}

const plain = (record) => JSON.parse(JSON.stringify(record));

test('normalize takes exact known values and falls back field by field', () => {
  const { A } = page();
  const cases = [
    ['nothing', undefined, DEFAULTS],
    ['null', null, DEFAULTS],
    ['a list', ['light', 'sage'], DEFAULTS],
    ['a list with fields', Object.assign(['x'], { mode: 'light' }), DEFAULTS],
    ['a text', 'light', DEFAULTS],
    ['a number', 7, DEFAULTS],
    ['AUTO in capitals with ocean', { mode: 'AUTO', theme: 'ocean' }, { ...DEFAULTS, theme: 'ocean' }],
    ['every field valid', { mode: 'auto', theme: 'violet', density: 'compact', textSize: 'large' },
      { mode: 'auto', theme: 'violet', density: 'compact', textSize: 'large' }],
    ['values of another field', { mode: 'compact', theme: 'light', density: 'large', textSize: 'comfortable' }, DEFAULTS],
    ['padded and non-text values', { mode: ' light', theme: ['sage'], density: true, textSize: 1 }, DEFAULTS],
    ['unknown fields ignored', { mode: 'light', colour: 'red', __proto__: null }, { ...DEFAULTS, mode: 'light' }],
    ['inherited fields ignored', Object.create({ mode: 'light', theme: 'sage' }), DEFAULTS],
    ['a __proto__ key from JSON', JSON.parse('{"__proto__":{"mode":"light"},"theme":"sunset"}'), { ...DEFAULTS, theme: 'sunset' }],
  ];
  for (const [name, input, expected] of cases) {
    const result = A.normalize(input);
    assert.deepEqual(plain(result), expected, name);
    assert.deepEqual(Object.keys(result), ['mode', 'theme', 'density', 'textSize'], `${name}: field order`);
  }
});

test('reading the stored record at start', async (t) => {
  const padded = (length) => {
    const body = '{"mode":"light","theme":"sage"}';
    return body + ' '.repeat(length - body.length);
  };
  const cases = [
    ['no record', undefined, DEFAULTS, ''],
    ['empty text', '', DEFAULTS, ''],
    ['AUTO in capitals', '{"mode":"AUTO","theme":"ocean"}', { ...DEFAULTS, theme: 'ocean' }, ''],
    ['a stored list', '["light","sage","compact","large"]', DEFAULTS, ''],
    ['4,096 characters', padded(4096), { ...DEFAULTS, mode: 'light', theme: 'sage' }, ''],
    ['4,097 characters', padded(4097), DEFAULTS, UNREADABLE],
    ['broken JSON', '{"mode":"light"', DEFAULTS, UNREADABLE],
  ];
  for (const [name, stored, expected, warning] of cases) {
    await t.test(name, () => {
      const store = mapStore(stored === undefined ? {} : { [KEY]: stored });
      const p = page({ store });
      assert.deepEqual(plain(p.A.get()), expected);
      assert.equal(p.A.warning, warning);
      assert.equal(store.writes.length, 0, 'reading writes nothing');
      assert.equal(p.attrs().theme, expected.theme);
    });
  }
});

test('applying sets the four attributes, the colour scheme and the meta content', () => {
  const p = page({ store: mapStore({ [KEY]: '{"mode":"light","theme":"sunset","density":"compact","textSize":"large"}' }) });
  assert.deepEqual(p.attrs(), { mode: 'light', theme: 'sunset', density: 'compact', textSize: 'large' });
  assert.equal(p.root.style.colorScheme, 'light');
  assert.equal(p.meta.getAttribute('content'), 'light');
  p.A.set({ mode: 'dark' });
  assert.equal(p.root.style.colorScheme, 'dark');
  assert.equal(p.meta.getAttribute('content'), 'dark');
});

test('set merges, stores compact JSON in field order and applies', () => {
  const store = mapStore();
  const p = page({ store });
  const seen = [];
  p.A.subscribe((record) => seen.push(plain(record)));
  assert.equal(p.A.set({ theme: 'ocean', textSize: 'large', extra: 'x' }), true);
  assert.deepEqual(store.writes, [[KEY, '{"mode":"dark","theme":"ocean","density":"comfortable","textSize":"large"}']]);
  assert.deepEqual(seen, [{ mode: 'dark', theme: 'ocean', density: 'comfortable', textSize: 'large' }]);
  assert.deepEqual(p.attrs(), { mode: 'dark', theme: 'ocean', density: 'comfortable', textSize: 'large' });

  // An unknown value in a patch falls back to that field's default, like a stored one.
  p.A.set({ mode: 'light' });
  p.A.set({ mode: 'AUTO' });
  assert.equal(p.A.get().mode, 'dark');

  // get hands out a copy.
  const copy = p.A.get();
  copy.theme = 'violet';
  assert.equal(p.A.get().theme, 'ocean');

  assert.equal(p.A.reset(), true);
  assert.equal(store.writes.at(-1)[1], '{"mode":"dark","theme":"gold","density":"comfortable","textSize":"normal"}');
  assert.deepEqual(p.attrs(), DEFAULTS);
});

test('a store that refuses keeps the choice for this page and warns', () => {
  let refuse = true;
  const store = mapStore();
  store.setItem = function (key, value) {
    if (refuse) throw new Error('Alleen lezen: deze wijziging is niet opgeslagen.');
    this.writes.push([key, value]);
  };
  const p = page({ store });
  assert.equal(p.A.set({ theme: 'violet' }), false);
  assert.equal(p.A.get().theme, 'violet');
  assert.equal(p.attrs().theme, 'violet');
  assert.equal(p.A.warning, NOT_STORED);
  assert.equal(p.panel.appearanceStatusText(), NOT_STORED);

  refuse = false;
  assert.equal(p.A.set({ density: 'compact' }), true);
  assert.equal(p.A.warning, '', 'a successful store clears the warning');
  assert.deepEqual(store.writes, [[KEY, '{"mode":"dark","theme":"violet","density":"compact","textSize":"normal"}']]);
});

test('an unreadable record warns until the next successful store', () => {
  const store = mapStore({ [KEY]: 'x'.repeat(4097) });
  const p = page({ store });
  assert.equal(p.A.warning, UNREADABLE);
  assert.equal(p.panel.appearanceStatusText(), UNREADABLE);
  assert.equal(p.A.set({ theme: 'sage' }), true);
  assert.equal(p.A.warning, '');
});

test('auto follows the system colour scheme live', () => {
  const p = page({ store: mapStore({ [KEY]: '{"mode":"auto"}' }), dark: false });
  assert.equal(p.A.resolvedMode(), 'light');
  assert.equal(p.attrs().mode, 'light');
  assert.equal(p.panel.appearanceStatusText(), `${STATUS} Automatisch gebruikt nu de lichte weergave.`);

  let calls = 0;
  const stop = p.A.subscribe(() => { calls += 1; });
  p.setSystemDark(true);
  assert.equal(p.attrs().mode, 'dark');
  assert.equal(p.meta.getAttribute('content'), 'dark');
  assert.equal(p.panel.appearanceStatusText(), `${STATUS} Automatisch gebruikt nu de donkere weergave.`);
  assert.equal(calls, 1);

  // A fixed mode ignores the system.
  stop();
  p.A.set({ mode: 'light' });
  p.setSystemDark(false);
  p.setSystemDark(true);
  assert.equal(p.attrs().mode, 'light');
  assert.equal(calls, 1, 'no calls after unsubscribing');
  assert.equal(p.panel.appearanceStatusText(), STATUS);
});

test('auto without a way to ask the system resolves to light', () => {
  const p = page({ store: mapStore({ [KEY]: '{"mode":"auto"}' }), noMedia: true });
  assert.equal(p.A.resolvedMode(), 'light');
  assert.equal(p.attrs().mode, 'light');
});

test('a storage change of this key (or all keys) is read again; a bad one is ignored', () => {
  const store = mapStore();
  const p = page({ store });
  store.map.set(KEY, '{"theme":"sage","mode":"light"}');
  p.fire('storage', { key: 'something.else' });
  assert.equal(p.A.get().theme, 'gold');
  p.fire('storage', { key: KEY });
  assert.deepEqual(p.attrs(), { ...DEFAULTS, theme: 'sage', mode: 'light' });

  store.map.set(KEY, '{"theme":"ocean"}');
  p.fire('storage', { key: null });
  assert.equal(p.A.get().theme, 'ocean');

  store.map.set(KEY, 'not json');
  p.fire('storage', { key: KEY });
  assert.equal(p.A.get().theme, 'ocean', 'a failed read keeps the current look');
  assert.equal(p.A.warning, '');
});

test('the opened account\'s record applies once the bridge is ready', async () => {
  const store = mapStore();
  let open;
  const ready = new Promise((resolve) => { open = resolve; });
  const p = page({ store, ready });
  assert.deepEqual(p.attrs(), DEFAULTS, 'the gate shows the default look');
  store.map.set(KEY, '{"mode":"light","theme":"sage"}');
  open();
  await ready;
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(p.attrs(), { ...DEFAULTS, mode: 'light', theme: 'sage' });
});

test('attach hands over a storage and reads it', () => {
  const p = page();
  assert.equal(p.A.set({ theme: 'sunset' }), true, 'memory only before a storage is attached');
  const store = mapStore({ [KEY]: '{"theme":"violet","textSize":"large"}' });
  p.A.attach(store);
  assert.deepEqual(p.attrs(), { ...DEFAULTS, theme: 'violet', textSize: 'large' });
  p.A.set({ mode: 'light' });
  assert.equal(store.map.get(KEY), '{"mode":"light","theme":"violet","density":"comfortable","textSize":"large"}');
  p.A.attach(mapStore({ [KEY]: '[' }));
  assert.deepEqual(plain(p.A.get()), DEFAULTS);
  assert.equal(p.A.warning, UNREADABLE);
});

test('a throwing subscriber does not keep the others from the change', () => {
  const p = page();
  const seen = [];
  const quiet = console.error;
  console.error = () => {};
  try {
    p.A.subscribe(() => { throw new Error('boom'); });
    p.A.subscribe((r) => seen.push(r.theme));
    p.A.set({ theme: 'sage' });
  } finally {
    console.error = quiet;
  }
  assert.deepEqual(seen, ['sage']);
});

test('the panel is drawn from the current preference', () => {
  const p = page({ store: mapStore({ [KEY]: '{"mode":"auto","theme":"ocean","density":"compact","textSize":"large"}' }), dark: true });
  const html = p.panel.appearancePanel();
  const pressed = [...html.matchAll(/data-appearance-key="(\w+)" data-appearance-value="(\w+)" aria-pressed="true"/g)]
    .map((m) => `${m[1]}=${m[2]}`);
  assert.deepEqual(pressed, ['mode=auto', 'theme=ocean']);
  assert.equal((html.match(/aria-pressed="false"/g) || []).length, 6);
  assert.match(html, /<option value="compact" selected>Compact<\/option>/);
  assert.match(html, /<option value="large" selected>Groter<\/option>/);
  assert.doesNotMatch(html, /value="comfortable" selected|value="normal" selected/);
  for (const theme of ['gold', 'sage', 'ocean', 'violet', 'sunset']) {
    assert.match(html, new RegExp(`class="theme-choice" data-theme-option="${theme}"`), theme);
  }
  assert.match(html, /<h2 id="appearance-heading">Weergave &amp; thema<\/h2>/);
  assert.match(html, /data-appearance-reset>Standaardstijl</);
  assert.match(html, /<p class="appearance-status" role="status" aria-live="polite">Je stijl wordt direct toegepast en in dit lokale account bewaard\. Automatisch gebruikt nu de donkere weergave\.<\/p>/);
  assert.doesNotMatch(html, /style=/, 'no style attributes: the policy blocks them');
});

// The settings page of the application, in a small document: the top bar's appearance button leads to
// it, and the panel it places drives the look and stores it for the account.
test('the settings page holds the appearance panel', async (t) => {
  const { scriptedPage } = require('./load.js');
  const { makeDom, Event } = require('./fixtures/mini-dom.js');
  const shell = '<header class="topbar"><button type="button" data-action="appearance-settings">Weergave aanpassen</button></header>'
    + '<aside class="sidebar"><nav id="nav"></nav></aside><span id="crumb"></span><span id="household-name"></span>'
    + '<span id="household-avatar"></span><span id="user-initials"></span><p id="save-state"></p><main id="page"></main>'
    + '<dialog id="modal"><div id="modal-body"></div></dialog><div id="toast"></div>';
  const open = ({ refuse = false } = {}) => {
    const { window, document } = makeDom(shell);
    const stored = new Map();
    const scrolls = [];
    window.scrollTo = (x, y) => scrolls.push([x, y]);
    window.ZantDesktop = {
      canWrite: true, isNative: true,
      storage: {
        getItem: (k) => (stored.has(k) ? stored.get(k) : null),
        setItem: (k, v) => { if (refuse) throw new Error('Alleen lezen: deze wijziging is niet opgeslagen.'); stored.set(k, String(v)); },
        removeItem: (k) => stored.delete(k),
      },
    };
    const p = scriptedPage({
      bridge: ['appearance.js'], engines: ['finance-engine.js', 'store-engine.js'],
      app: ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'profile.js', 'pages-debts-settings.js', 'appearance-panel.js'],
      today: '2025-03-15', document, window,
    });
    p.run("state = Store.validate(Finance.seed()); selectedMonth = '2025-03'; view = 'overzicht'; installHandlers(); render();");
    const navigate = () => { p.run('onHashChange()'); };
    return { ...p, window, document, stored, scrolls, navigate, $: (s) => document.querySelector(s) };
  };

  await t.test('the top bar button goes to the settings page, where the panel sits between devices and the bank file', () => {
    const p = open();
    p.$('.topbar [data-action="appearance-settings"]').click();
    assert.equal(p.window.location.hash, '#instellingen');
    p.navigate();
    const headings = p.document.querySelectorAll('#page .panel h2').map((h) => h.textContent);
    const at = headings.indexOf('Weergave & thema');
    assert.ok(at > 0, `the panel is on the page: ${headings.join(' | ')}`);
    assert.equal(headings[at - 1], 'Apparaten & synchronisatie');
    assert.equal(headings[at + 1], 'Bankbestand inladen');
    // Already on the settings page the button only scrolls to the top.
    p.scrolls.length = 0;
    p.$('.topbar [data-action="appearance-settings"]').click();
    assert.deepEqual(p.scrolls, [[0, 0]]);
    assert.equal(p.run('view'), 'instellingen');
  });

  await t.test('choices on the page apply, store and show as pressed', () => {
    const p = open();
    p.run("view = 'instellingen'; render();");
    p.$('#page .theme-choice[data-theme-option="ocean"]').click();
    p.$('#page .appearance-choice[data-appearance-value="light"]').click();
    const density = p.$('#page #appearance-density');
    density.value = 'compact';
    p.document._dispatch(density, new Event('change', { bubbles: true }));
    assert.deepEqual(JSON.parse(p.stored.get(KEY)), { mode: 'light', theme: 'ocean', density: 'compact', textSize: 'normal' });
    assert.equal(p.document.documentElement.getAttribute('data-color-theme'), 'ocean');
    assert.equal(p.document.documentElement.getAttribute('data-density'), 'compact');
    const pressed = p.document.querySelectorAll('#page [data-appearance-key][aria-pressed="true"]').map((b) => b.getAttribute('data-appearance-value'));
    assert.deepEqual(pressed, ['light', 'ocean']);
    assert.equal(p.$('#page .appearance-status').textContent, STATUS);
    p.$('#page [data-appearance-reset]').click();
    assert.deepEqual(JSON.parse(p.stored.get(KEY)), DEFAULTS);
    assert.equal(p.$('#page #appearance-density').value, 'comfortable');
  });

  await t.test('a choice that cannot be stored still applies and the panel says so', () => {
    const p = open({ refuse: true });
    p.run("view = 'instellingen'; render();");
    p.$('#page .theme-choice[data-theme-option="violet"]').click();
    assert.equal(p.document.documentElement.getAttribute('data-color-theme'), 'violet');
    assert.equal(p.$('#page .appearance-status').textContent, NOT_STORED);
    assert.equal(p.stored.has(KEY), false);
  });
});
