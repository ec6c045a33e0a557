'use strict';
// Tips, the experience preference and the payment celebration: the pure module, then the page
// parts on the page's own scripts with a small scripted document.
const test = require('node:test');
const { mock } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load, SRC } = require('./load.js');

load('engines/experience-tips.js', 'engines/experience.js');
const { TessarynExperience: X, TessarynTips } = globalThis;
const KEY = 'zantorilek.public.proef.experience.v1';

const CATEGORY_ORDER = ['Overzicht', 'Betaalmomenten', 'Vaste lasten', 'Boodschappen', 'Leefgeld en potjes',
  'Buffer en reserveren', 'Aflossen', 'Regelingen en afspraken', 'Inkomsten', 'Banktransacties', 'Abonnementen',
  'Samen regelen', 'Digitale rust', 'Vooruitkijken', 'Kleine stappen'];

test('the tip list: 300 frozen tips, numbered through 15 categories of 20', () => {
  assert.equal(TessarynTips.length, 300);
  assert.ok(Object.isFrozen(TessarynTips));
  TessarynTips.forEach((tip, i) => {
    const where = `tip ${i + 1}`;
    assert.ok(Object.isFrozen(tip), where + ' is frozen');
    assert.deepEqual(Object.keys(tip), ['id', 'category', 'text', 'kind'], where);
    assert.equal(tip.id, 'tip-' + String(i + 1).padStart(3, '0'), where);
    assert.equal(tip.category, CATEGORY_ORDER[Math.floor(i / 20)], where);
    assert.equal(tip.kind, tip.category === 'Kleine stappen' ? 'gedachte' : 'tip', where);
    const sentences = (tip.text.match(/[.!?](\s|$)/g) || []).length;
    assert.ok(sentences >= 1 && sentences <= 2, `${tip.id} has one or two sentences: ${tip.text}`);
    assert.equal(tip.text, tip.text.trim(), `${tip.id} has no outer spaces`);
  });
  assert.equal(new Set(TessarynTips.map((t) => t.text)).size, 300, 'no tip is repeated');
});

test('normalize: each field falls back on its own', () => {
  const D = { tipsVisible: true, tipId: 'tip-001', celebration: 'confetti' };
  const cases = [
    ['nothing', undefined, D],
    ['null', null, D],
    ['a number', 7, D],
    ['a text', '{"tipsVisible":false}', D],
    ['an array', [false, 'tip-002', 'none'], D],
    ['an empty object', {}, D],
    ['all valid', { tipsVisible: false, tipId: 'tip-300', celebration: 'streamers' }, { tipsVisible: false, tipId: 'tip-300', celebration: 'streamers' }],
    ['text switch, one digit, unknown effect', { tipsVisible: 'false', tipId: 'tip-7', celebration: 'disco' }, D],
    ['four digits', { tipId: 'tip-0012' }, D],
    ['upper case prefix', { tipId: 'TIP-012' }, D],
    ['digits of another script', { tipId: 'tip-١٢٣' }, D],
    ['id with trailing space', { tipId: 'tip-012 ' }, D],
    ['three digits outside the list', { tipId: 'tip-999' }, Object.assign({}, D, { tipId: 'tip-999' })],
    ['effect none', { celebration: 'none' }, Object.assign({}, D, { celebration: 'none' })],
    ['effect in capitals', { celebration: 'Confetti' }, D],
    ['switch as number', { tipsVisible: 0 }, D],
    ['inherited fields do not count', Object.create({ tipsVisible: false, celebration: 'none' }), D],
  ];
  for (const [name, input, expected] of cases) assert.deepEqual(X.normalize(input), expected, name);
  assert.deepEqual([...X.effects], ['none', 'confetti', 'fireworks', 'streamers']);
  assert.equal(X.key, KEY);
});

test('tipIndex and nextTip', async (t) => {
  const tips = TessarynTips;
  await t.test('positions', () => {
    assert.equal(X.tipIndex(tips, 'tip-001'), 0);
    assert.equal(X.tipIndex(tips, 'tip-300'), 299);
    assert.equal(X.tipIndex(tips, 'tip-999'), 0);
    assert.equal(X.tipIndex([], 'tip-001'), 0);
  });
  await t.test('next and previous wrap round', () => {
    assert.equal(X.nextTip(tips, 'tip-300', 'next').id, 'tip-001');
    assert.equal(X.nextTip(tips, 'tip-001', 'previous').id, 'tip-300');
    assert.equal(X.nextTip(tips, 'tip-010', 'anything').id, 'tip-011');
    assert.equal(X.nextTip(tips, 'tip-404', 'next').id, 'tip-002', 'an unknown id counts from the first tip');
    assert.equal(X.nextTip([], 'tip-001', 'next'), null);
    assert.equal(X.nextTip(null, 'tip-001', 'random', () => 0.5), null);
  });
  await t.test('random never lands on the tip that shows, for any random value', () => {
    const values = [0, 1e-9, 0.25, 0.5, 0.75, 0.999999, 0.9999999, 1, 1.5, -3, NaN, Infinity];
    for (const current of ['tip-001', 'tip-150', 'tip-300', 'tip-999']) {
      for (const r of values) {
        const tip = X.nextTip(tips, current, 'random', () => r);
        const now = tips[X.tipIndex(tips, current)];
        assert.notEqual(tip.id, now.id, `${current} with r=${r}`);
      }
    }
    for (let i = 0; i < 2000; i += 1) {
      const current = tips[i % 300].id;
      assert.notEqual(X.nextTip(tips, current, 'random', Math.random).id, current);
    }
    // r = 0 is one step on; the clamped top is one step back.
    assert.equal(X.nextTip(tips, 'tip-150', 'random', () => 0).id, 'tip-151');
    assert.equal(X.nextTip(tips, 'tip-150', 'random', () => 1).id, 'tip-149');
    const two = tips.slice(0, 2);
    assert.equal(X.nextTip(two, 'tip-001', 'random', () => 0.9).id, 'tip-002');
    assert.equal(X.nextTip(two, 'tip-002', 'random', () => 0.1).id, 'tip-001');
    const one = tips.slice(0, 1);
    assert.equal(X.nextTip(one, 'tip-001', 'random', () => 0.7).id, 'tip-001', 'one tip has nowhere else to go');
  });
});

test('newPayment: only one new, real, non-income payment of a payment form', () => {
  const old = { id: 'p-old', eventId: 'invoice:a', amount: 5000, date: '2025-03-01', eventType: 'invoice' };
  const bill = { id: 'p-new', eventId: 'invoice:b', amount: 1250, date: '2025-03-10', eventType: 'invoice' };
  const receipt = { id: 'p-new', amount: 1250, date: '2025-03-10', kind: 'invoice', source: 'manual-payment' };
  const cases = [
    ['one bill payment', [old], [old, bill], 'payment', receipt],
    ['a plan payment', [], [bill], 'plan-payment', receipt],
    ['an extra repayment on a debt', [old], [old, { id: 'p-d', eventId: 'manual:x', amount: 900, date: '2025-03-02', debtId: 'd1' }], 'debt-payment',
      { id: 'p-d', amount: 900, date: '2025-03-02', kind: 'debt', source: 'manual-payment' }],
    ['a debt term keeps kind debt', [], [{ id: 'p-t', amount: 700, date: '2025-03-02', debtId: 'd1', eventType: 'debt' }], 'payment',
      { id: 'p-t', amount: 700, date: '2025-03-02', kind: 'debt', source: 'manual-payment' }],
    ['a living payment', [], [{ id: 'p-l', amount: 300, date: '2025-03-02', eventType: 'living' }], 'payment',
      { id: 'p-l', amount: 300, date: '2025-03-02', kind: 'living', source: 'manual-payment' }],
    ['a fixed cost', [], [{ id: 'p-e', amount: 300, date: '2025-03-02', eventType: 'expense' }], 'payment',
      { id: 'p-e', amount: 300, date: '2025-03-02', kind: 'expense', source: 'manual-payment' }],
    ['two payments in one save', [old], [old, bill, Object.assign({}, bill, { id: 'p-new2' })], 'payment', null],
    ['an edit of an existing payment', [old], [Object.assign({}, old, { amount: 6000 })], 'payment', null],
    ['nothing added', [old], [old], 'payment', null],
    ['one income', [], [{ id: 'p-i', amount: 150000, date: '2025-03-01', eventType: 'income' }], 'payment', null],
    ['an income even with a debt id', [], [{ id: 'p-i', amount: 100, debtId: 'd1', eventType: 'income' }], 'debt-payment', null],
    ['another form', [old], [old, bill], 'budget', null],
    ['no form', [old], [old, bill], undefined, null],
    ['before is no list', null, [bill], 'payment', null],
    ['after is no list', [], { 0: bill }, 'payment', null],
    ['amount zero', [], [Object.assign({}, bill, { amount: 0 })], 'payment', null],
    ['amount with cents fraction', [], [Object.assign({}, bill, { amount: 12.5 })], 'payment', null],
    ['amount as text', [], [Object.assign({}, bill, { amount: '1250' })], 'payment', null],
    ['amount beyond safe integers', [], [Object.assign({}, bill, { amount: 2 ** 53 })], 'payment', null],
    ['empty id', [], [Object.assign({}, bill, { id: '' })], 'payment', null],
    ['numeric id', [], [Object.assign({}, bill, { id: 7 })], 'payment', null],
    ['no type and no debt', [], [Object.assign({}, bill, { eventType: undefined })], 'payment', null],
    ['unknown type', [], [Object.assign({}, bill, { eventType: 'transfer' })], 'payment', null],
    ['one replaced by another', [old], [bill], 'payment', receipt],
  ];
  for (const [name, before, after, action, expected] of cases) {
    assert.deepEqual(X.newPayment(before, after, action), expected, name);
  }
});

test('createTipRotation', async (t) => {
  function rig(over = {}) {
    const timers = [];
    const log = { rotations: 0, cleared: [] };
    const world = { active: true, context: 'a' };
    const rotation = X.createTipRotation(Object.assign({
      isActive: () => world.active,
      rotate: () => { log.rotations += 1; },
      getContext: () => world.context,
      setTimer: (fn, ms) => { timers.push({ fn, ms }); return timers.length - 1; },
      clearTimer: (handle) => log.cleared.push(handle),
    }, over));
    const fire = (i = timers.length - 1) => timers[i].fn();
    return { rotation, timers, log, world, fire };
  }
  await t.test('sync rotates once for a new context and arms one timer of 20 seconds', () => {
    const r = rig();
    assert.equal(r.rotation.sync(), true);
    assert.equal(r.rotation.sync(), true);
    assert.equal(r.log.rotations, 1);
    assert.equal(r.timers.length, 1);
    assert.equal(r.timers[0].ms, 20000);
    r.fire();
    assert.equal(r.log.rotations, 2);
    assert.equal(r.timers.length, 2, 'armed again');
  });
  await t.test('inactive: sync stops and answers false; a fired timer of a stopped run does nothing', () => {
    const r = rig();
    r.rotation.sync();
    r.world.active = false;
    assert.equal(r.rotation.sync(), false);
    assert.deepEqual(r.log.cleared, [0]);
    r.fire(0);
    assert.equal(r.log.rotations, 1);
    assert.equal(r.timers.length, 1);
    r.world.active = true;
    r.rotation.sync();
    assert.equal(r.log.rotations, 2, 'coming back rotates at once');
  });
  await t.test('the timer stops when no longer active and re-syncs on a new context', () => {
    const r = rig();
    r.rotation.sync();
    r.world.active = false;
    r.fire();
    assert.equal(r.log.rotations, 1);
    assert.equal(r.timers.length, 1, 'not armed again');
    r.world.active = true;
    r.rotation.sync();
    assert.equal(r.log.rotations, 2);
    r.world.context = 'b';
    r.fire();
    assert.equal(r.log.rotations, 3, 'another account rotates through sync');
    assert.equal(r.timers.length, 3);
  });
  await t.test('defaults: an empty context and the interval', () => {
    const timers = [];
    let rotations = 0;
    const rotation = X.createTipRotation({
      isActive: () => true, rotate: () => { rotations += 1; }, setTimer: (fn, ms) => timers.push(ms), clearTimer() {}, interval: -5,
    });
    rotation.sync();
    rotation.sync();
    assert.equal(rotations, 1);
    assert.deepEqual(timers, [20000]);
    const custom = X.createTipRotation({ isActive: () => true, rotate() {}, setTimer: (fn, ms) => timers.push(ms), clearTimer() {}, interval: 500 });
    custom.sync();
    assert.equal(timers[1], 500);
  });
});

// ---- the page parts ------------------------------------------------------------------------------

const APP = ['helpers.js', 'render.js', 'experience.js'];

function fakeElement(tag, world) {
  const el = {
    tagName: String(tag).toUpperCase(), id: '', className: '', textContent: '', innerHTML: '', children: [], parentNode: null,
    attributes: new Map(), animations: [],
    style: { props: new Map(), setProperty(name, value) { this.props.set(name, String(value)); } },
    setAttribute(name, value) { this.attributes.set(name, String(value)); },
    getAttribute(name) { return this.attributes.has(name) ? this.attributes.get(name) : null; },
    appendChild(child) { child.parentNode = el; el.children.push(child); return child; },
    removeChild(child) { el.children.splice(el.children.indexOf(child), 1); child.parentNode = null; return child; },
    animate(frames, options) {
      const animation = { frames, options, cancelled: false, cancel() { this.cancelled = true; } };
      el.animations.push(animation);
      world.animations.push(animation);
      return animation;
    },
  };
  return el;
}

function makePage() {
  const world = {
    ids: new Map(), stored: new Map(), observers: [], windowListeners: {}, documentListeners: {}, animations: [],
    reduced: false, failWrites: false, flush: () => Promise.resolve(), writes: [],
  };
  const classes = new Set();
  const notify = () => world.observers.forEach((fn) => fn([]));
  const body = fakeElement('body', world);
  body.classList = {
    contains: (c) => classes.has(c),
    add: (c) => { classes.add(c); notify(); },
    remove: (c) => { classes.delete(c); notify(); },
  };
  const document = {
    body, visibilityState: 'visible', hidden: false,
    getElementById: (id) => world.ids.get(id) || body.children.find((c) => c.id === id) || null,
    querySelector: () => null,
    createElement: (tag) => fakeElement(tag, world),
    addEventListener: (type, fn) => { (world.documentListeners[type] = world.documentListeners[type] || []).push(fn); },
    documentElement: { dataset: {} },
  };
  const desktop = {
    isNative: true, account: { id: 'acc-1' },
    storage: {
      getItem: (k) => (world.stored.has(k) ? world.stored.get(k) : null),
      setItem: (k, v) => {
        if (world.failWrites) throw new Error('Alleen lezen: deze wijziging is niet opgeslagen.');
        world.writes.push([k, String(v)]);
        world.stored.set(k, String(v));
      },
      removeItem: (k) => world.stored.delete(k),
    },
    flush: () => world.flush(),
  };
  const window = {
    location: { hash: '' }, scrollTo() {}, ZantDesktop: desktop,
    addEventListener: (type, fn) => { (world.windowListeners[type] = world.windowListeners[type] || []).push(fn); },
    matchMedia: (query) => ({ get matches() { return query.includes('reduce') && world.reduced; }, addEventListener() {} }),
  };
  class MutationObserver {
    constructor(fn) { world.observers.push(fn); }
    observe() {}
  }
  const context = vm.createContext({
    window, document, console, MutationObserver,
    setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (handle) => clearTimeout(handle),
  });
  context.globalThis = context;
  for (const f of ['experience-tips.js', 'experience.js']) {
    vm.runInContext(fs.readFileSync(path.join(SRC, 'engines', f), 'utf8'), context, { filename: f });
  }
  const app = APP.map((f) => fs.readFileSync(path.join(SRC, 'app', f), 'utf8')).join('\n');
  vm.runInContext(`'use strict';\n${app}`, context, { filename: 'app.js' });
  const run = (code) => vm.runInContext(code, context);
  // The strip's parts, as the overview's markup puts them on the page.
  function showStrip() {
    for (const id of ['tessaryn-tip-strip', 'tessaryn-tip-category', 'tessaryn-tip-text', 'tessaryn-tip-position']) {
      const el = fakeElement('p', world);
      el.id = id;
      world.ids.set(id, el);
    }
  }
  const dispatch = (listeners, type) => (listeners[type] || []).forEach((fn) => fn({ type }));
  return {
    world, document, desktop, classes, body, run, showStrip, context,
    tipText: () => world.ids.get('tessaryn-tip-text').textContent,
    fireWindow: (type) => dispatch(world.windowListeners, type),
    fireDocument: (type) => dispatch(world.documentListeners, type),
    layer: () => body.children.find((c) => c.id === 'payment-celebration') || null,
    change: (attrs, props) => run(`(() => { const el = ${JSON.stringify({ attrs, props })};
      const target = Object.assign({ hasAttribute: (n) => el.attrs.includes(n) }, el.props);
      return JSON.stringify(shellParts().fieldHandlers.change.map((h) => h({ target })));
    })()`),
  };
}

test('loading the preference', async (t) => {
  const load = (stored) => {
    const page = makePage();
    if (stored !== undefined) page.world.stored.set(KEY, stored);
    const pref = page.run('JSON.stringify(currentCustomerPreference())');
    return { pref: JSON.parse(pref), warning: page.run('customerPreferenceWarning'), page };
  };
  const D = { tipsVisible: true, tipId: 'tip-001', celebration: 'confetti' };
  const unreadable = 'Je voorkeuren konden niet worden gelezen. Je kunt ze opnieuw kiezen.';
  const cases = [
    ['no record', undefined, D, ''],
    ['a stored record', JSON.stringify({ tipsVisible: false, tipId: 'tip-042', celebration: 'none' }), { tipsVisible: false, tipId: 'tip-042', celebration: 'none' }, ''],
    ['text switch, one digit, unknown word', JSON.stringify({ tipsVisible: 'ja', tipId: 'tip-7', celebration: 'disco' }), D, ''],
    ['an array', '[1,2]', D, ''],
    ['JSON null', 'null', D, ''],
    ['text that does not parse', '{tipsVisible:', D, unreadable],
    ['exactly 2,048 characters', JSON.stringify({ tipId: 'tip-002', pad: 'x'.repeat(2048 - 28) }), Object.assign({}, D, { tipId: 'tip-002' }), ''],
    ['longer than 2,048 characters', JSON.stringify({ tipId: 'tip-002', pad: 'x'.repeat(2048 - 27) }), D, ''],
    ['longer and unparseable', '{' + 'x'.repeat(3000), D, ''],
  ];
  assert.equal(cases[6][1].length, 2048);
  assert.equal(cases[7][1].length, 2049);
  for (const [name, stored, expected, warning] of cases) {
    const got = load(stored);
    assert.deepEqual(got.pref, expected, name);
    assert.equal(got.warning, warning, name + ': warning');
  }
  await t.test('the warning shows in the settings panel', () => {
    const { page } = load('{broken');
    const markup = page.run('customerExperienceSettings()');
    assert.ok(markup.includes(unreadable));
    assert.ok(markup.includes('experience-status warning'));
  });
  await t.test('outside the desktop program the browser storage is read', () => {
    const page = makePage();
    page.run(`window.ZantDesktop = null; window.localStorage = { getItem: () => '{"celebration":"fireworks"}' };`);
    assert.equal(page.run('currentCustomerPreference().celebration'), 'fireworks');
  });
});

test('saving the preference and the settings panel', async (t) => {
  await t.test('a change is written as the whole record, with the tip shown last', () => {
    const page = makePage();
    page.run(`currentCustomerPreference().tipId = 'tip-123';`);
    const status = fakeElement('p', page.world);
    page.world.ids.set('experience-status', status);
    assert.equal(page.change(['data-experience-effect'], { checked: true, value: 'streamers' }), '[true]');
    const [[key, text]] = page.world.writes;
    assert.equal(key, KEY);
    assert.deepEqual(JSON.parse(text), { tipsVisible: true, tipId: 'tip-123', celebration: 'streamers' });
    assert.equal(status.textContent, 'Je voorkeuren zijn op deze computer bewaard.');
    page.change(['data-experience-tips'], { checked: false });
    assert.deepEqual(JSON.parse(page.world.writes[1][1]).tipsVisible, false);
    assert.equal(page.run('overviewInspirationStrip()'), '', 'no strip with tips switched off');
  });
  await t.test('a refused write keeps the choice for this window and warns', () => {
    const page = makePage();
    page.world.failWrites = true;
    const status = fakeElement('p', page.world);
    page.world.ids.set('experience-status', status);
    assert.equal(page.run(`saveCustomerPreference({ celebration: 'fireworks' })`), false);
    assert.equal(page.run('currentCustomerPreference().celebration'), 'fireworks');
    const warning = 'Deze keuze geldt voor dit venster. Lokaal bewaren is nu niet gelukt.';
    assert.equal(status.textContent, warning);
    assert.ok(page.run('customerExperienceSettings()').includes(warning));
    page.world.failWrites = false;
    assert.equal(page.run(`saveCustomerPreference({ tipsVisible: false })`), true);
    assert.equal(page.run('customerPreferenceWarning'), '', 'a later success clears the warning');
    assert.deepEqual(JSON.parse(page.world.stored.get(KEY)), { tipsVisible: false, tipId: 'tip-001', celebration: 'fireworks' });
  });
  await t.test('a patch cannot smuggle in other values', () => {
    const page = makePage();
    page.run(`saveCustomerPreference({ celebration: 'boom', tipId: 'x', extra: 1 })`);
    assert.deepEqual(JSON.parse(page.world.stored.get(KEY)), { tipsVisible: true, tipId: 'tip-001', celebration: 'confetti' });
  });
  await t.test('the panel offers the switch and the four effects, the chosen one checked', () => {
    const page = makePage();
    page.world.stored.set(KEY, JSON.stringify({ celebration: 'fireworks', tipsVisible: false }));
    const html = page.run('customerExperienceSettings()');
    for (const text of ['Een beetje extra motivatie', 'Jij bepaalt wat je wilt zien.', 'Tips op je overzicht', 'Tips tonen',
      '300 originele, praktische tips en korte gedachten. Bij elk bezoek aan je overzicht verschijnt een andere tip. Daarna wisselt deze automatisch elke 20 seconden.',
      'Na een betaling afvinken', 'Geen animatie', 'Gouden confetti', 'Zacht vuurwerk', 'Slingers',
      'Een sierlijke gouden uitwaaiering, zonder geluid of flitsen.',
      'Heb je in Windows minder beweging ingesteld? Dan worden deze animaties automatisch overgeslagen.',
      'Je voorkeuren blijven lokaal en zijn apart van je financiële gegevens bewaard.']) {
      assert.ok(html.includes(text), 'panel shows: ' + text);
    }
    assert.equal((html.match(/data-experience-effect/g) || []).length, 4);
    assert.match(html, /value="fireworks" data-experience-effect checked/);
    assert.doesNotMatch(html, /data-experience-tips checked/);
  });
});

test('on the settings page a render also mounts the close and start-up settings', () => {
  const page = makePage();
  const pageEl = fakeElement('main', page.world);
  page.world.ids.set('page', pageEl);
  page.run('var mounted = []; var TessarynLifecycle = { mountSettings: (el) => mounted.push(el) };');
  page.run(`view = 'overzicht'; initCustomerExperience();`);
  assert.equal(page.run('mounted.length'), 0);
  page.run(`view = 'instellingen'; initCustomerExperience();`);
  assert.equal(page.run('mounted.length'), 1);
  assert.equal(page.run('mounted[0]'), pageEl);
});

test('the overview strip shows the stored tip', () => {
  const page = makePage();
  page.world.stored.set(KEY, JSON.stringify({ tipId: 'tip-281' }));
  const html = page.run('overviewInspirationStrip()');
  const tip = TessarynTips[280];
  assert.ok(html.includes('aria-label="Een kleine tip voor vandaag"'));
  assert.ok(html.includes('>Kleine stappen<'));
  assert.ok(html.includes('>281 / 300<'));
  assert.ok(html.includes(page.run('esc')(tip.text)));
  assert.ok(html.includes('Elke 20 seconden een nieuw idee.'));
  page.run(`currentCustomerPreference().tipId = 'tip-999'`);
  assert.ok(page.run('overviewInspirationStrip()').includes('>1 / 300<'), 'an id outside the list shows the first tip');
});

test('celebrating a recorded payment', async (t) => {
  const receipt = (id, over = {}) => Object.assign({ id, amount: 1250, date: '2025-03-10', kind: 'invoice', source: 'manual-payment' }, over);
  t.beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
  t.afterEach(() => mock.timers.reset());
  const celebrate = (page, r) => {
    page.context.__r = r;
    return page.run('celebrateRecordedPayment(__r)');
  };

  await t.test('one layer with the effect, its particles and the badge; gone after 3.4 seconds', async () => {
    for (const [effect, count] of [['confetti', 48], ['fireworks', 44], ['streamers', 20]]) {
      const page = makePage();
      page.world.stored.set(KEY, JSON.stringify({ celebration: effect }));
      assert.equal(await celebrate(page, receipt('p-' + effect)), true, effect);
      const layer = page.layer();
      assert.equal(layer.className, 'payment-celebration celebration-' + effect);
      assert.equal(layer.getAttribute('aria-hidden'), 'true');
      const particles = layer.children.filter((c) => c.className === 'payment-celebration-particle');
      assert.equal(particles.length, count, effect + ' particles');
      particles.forEach((p, i) => {
        const s = (name) => p.style.props.get(name);
        const turn = (2 * Math.PI * (i % 22)) / 22;
        const reach = 110 + 17 * (i % 7);
        const where = `${effect} particle ${i}`;
        assert.match(s('--particle-x'), /^\d+(\.\d+)?vw$/, where);
        assert.ok(parseFloat(s('--particle-x')) >= 5 && parseFloat(s('--particle-x')) <= 95, where);
        assert.match(s('--particle-delay'), /^0\.\d\ds$/, where);
        assert.ok(parseFloat(s('--particle-delay')) <= 0.45, where);
        assert.match(s('--particle-rotate'), /^\d+deg$/, where);
        assert.ok(parseInt(s('--particle-rotate'), 10) < 360, where);
        assert.ok(Math.abs(parseFloat(s('--particle-drift'))) <= 90 && s('--particle-drift').endsWith('px'), where);
        assert.equal(s('--burst-x'), (Math.cos(turn) * reach).toFixed(1) + 'px', where);
        assert.equal(s('--burst-y'), (Math.sin(turn) * reach).toFixed(1) + 'px', where);
        assert.equal(s('--burst-origin'), i < 22 ? '35%' : '65%', where);
        assert.equal(s('--particle-tone'), ['#f7e4ab', '#d4ac58', '#a87c2e'][i % 3], where);
      });
      const badge = layer.children.find((c) => c.className === 'payment-celebration-badge');
      assert.ok(badge.innerHTML.includes('Betaling geregistreerd') && badge.innerHTML.includes('Weer een stap afgerond.'));
      mock.timers.tick(3399);
      assert.ok(page.layer(), 'still there just before 3.4 s');
      mock.timers.tick(1);
      assert.equal(page.layer(), null, effect + ' removed after 3.4 s');
    }
  });

  await t.test('the same payment is celebrated once, also when the save is repeated', async () => {
    const page = makePage();
    assert.equal(await celebrate(page, receipt('p-1')), true);
    assert.equal(await celebrate(page, receipt('p-1')), false);
    assert.equal(page.body.children.length, 1);
    assert.equal(await celebrate(page, receipt('p-2')), true);
    assert.equal(page.body.children.length, 1, 'a new celebration replaces the running one');
  });

  await t.test('the remembered ids keep the newest 500', async () => {
    const page = makePage();
    page.world.stored.set(KEY, JSON.stringify({ celebration: 'none' }));
    for (let i = 0; i < 501; i += 1) await celebrate(page, receipt('p-' + i));
    assert.equal(page.run('celebratedPaymentIds.size'), 500);
    assert.equal(page.run(`celebratedPaymentIds.has('p-0')`), false);
    assert.equal(page.run(`celebratedPaymentIds.has('p-1')`), true);
  });

  await t.test('receipts that are no recorded payment are ignored and not remembered', async () => {
    const page = makePage();
    for (const bad of [null, 'p-1', receipt('p-1', { source: 'bank' }), receipt('p-1', { amount: 0 }), receipt('p-1', { amount: 1.5 }),
      receipt('p-1', { amount: '1250' }), receipt('', {}), receipt(42, {})]) {
      assert.equal(await celebrate(page, bad), false, JSON.stringify(bad));
    }
    assert.equal(page.run('celebratedPaymentIds.size'), 0);
    assert.equal(page.layer(), null);
  });

  await t.test('no animation when the moment has passed or is not wanted', async () => {
    const cases = [
      ['effect none', (p) => p.world.stored.set(KEY, JSON.stringify({ celebration: 'none' }))],
      ['reduced motion', (p) => { p.world.reduced = true; }],
      ['document hidden', (p) => { p.document.visibilityState = 'hidden'; }],
      ['page locked', (p) => p.body.classList.add('tessaryn-locked')],
      ['no account open', (p) => { p.desktop.account = null; }],
      ['a write failed', (p) => { p.world.flush = () => Promise.reject(new Error('Opslaan is niet gelukt.')); }],
      ['another account by the time the writes are stored', (p) => {
        p.world.flush = () => { p.desktop.account = { id: 'acc-2' }; return Promise.resolve(); };
      }],
      ['locked while the writes were stored', (p) => {
        p.world.flush = () => { p.body.classList.add('tessaryn-locked'); return Promise.resolve(); };
      }],
    ];
    for (const [name, setUp] of cases) {
      const page = makePage();
      setUp(page);
      assert.equal(await celebrate(page, receipt('p-x')), false, name);
      assert.equal(page.layer(), null, name);
      assert.equal(page.run(`celebratedPaymentIds.has('p-x')`), true, name + ': the id counts as celebrated');
    }
  });

  await t.test('the layer goes early on a new address, a hidden page or another effect', async () => {
    const triggers = [
      ['hash change', (p) => p.fireWindow('hashchange')],
      ['document hidden', (p) => { p.document.visibilityState = 'hidden'; p.fireDocument('visibilitychange'); }],
      ['effect changed', (p) => p.change(['data-experience-effect'], { checked: true, value: 'streamers' })],
    ];
    for (const [name, trigger] of triggers) {
      const page = makePage();
      page.run(`view = 'betalingen'; initCustomerExperience();`);
      assert.equal(await celebrate(page, receipt('p-' + name)), true);
      trigger(page);
      assert.equal(page.layer(), null, name);
    }
  });

  await t.test('the commit cycle passes the one new payment on', async () => {
    const page = makePage();
    page.run(`state = { payments: [{ id: 'p-a', amount: 100, eventType: 'invoice' }, { id: 'p-b', amount: 200, eventType: 'expense', date: '2025-03-02' }] };`);
    page.run(`celebrateNewPayment({ payments: [{ id: 'p-a', amount: 100, eventType: 'invoice' }] }, 'payment')`);
    await new Promise((resolve) => setImmediate(resolve));
    assert.ok(page.layer(), 'celebrated');
    assert.equal(page.run(`celebratedPaymentIds.has('p-b')`), true);
    page.run(`celebrateNewPayment({ payments: [] }, 'cash-snapshot')`);
    assert.equal(page.run('celebratedPaymentIds.size'), 1);
  });
});

test('the tip rotation on the overview', async (t) => {
  t.beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
  t.afterEach(() => mock.timers.reset());
  function overview() {
    const page = makePage();
    page.world.stored.set(KEY, JSON.stringify({ tipId: 'tip-010' }));
    page.showStrip();
    page.world.ids.get('tessaryn-tip-text').textContent = TessarynTips[9].text;
    page.run(`view = 'overzicht';`);
    return page;
  }
  const shownId = (page) => page.run('currentCustomerPreference().tipId');

  await t.test('a visit starts with a new tip, then one every 20 seconds, without writing the record', () => {
    const page = overview();
    page.run('initCustomerExperience()');
    const first = shownId(page);
    assert.notEqual(first, 'tip-010', 'a new tip at once');
    const tip = TessarynTips.find((x) => x.id === first);
    assert.equal(page.tipText(), tip.text);
    assert.equal(page.world.ids.get('tessaryn-tip-category').textContent, tip.category);
    assert.equal(page.world.ids.get('tessaryn-tip-position').textContent, `${Number(first.slice(4))} / 300`);
    page.run('initCustomerExperience()');
    assert.equal(shownId(page), first, 'a render on the same visit keeps the tip');
    mock.timers.tick(19999);
    assert.equal(shownId(page), first);
    mock.timers.tick(1);
    const second = shownId(page);
    assert.notEqual(second, first, '20 seconds later another');
    mock.timers.tick(20000);
    assert.notEqual(shownId(page), second, 'and again');
    assert.equal(page.world.writes.length, 0, 'rotating never writes the preference');
  });

  await t.test('the fade: 0.45 to 1 in 360 ms, cancelled by a render, skipped with reduced motion', () => {
    const page = overview();
    page.run('initCustomerExperience()');
    const [fade] = page.world.animations;
    assert.equal(JSON.stringify(fade.frames), JSON.stringify([{ opacity: 0.45 }, { opacity: 1 }]));
    assert.equal(JSON.stringify(fade.options), JSON.stringify({ duration: 360, easing: 'ease-out' }));
    page.run('initCustomerExperience()');
    assert.equal(fade.cancelled, true, 'a render cancels the running fade');
    page.world.reduced = true;
    const before = page.tipText();
    mock.timers.tick(20000);
    assert.notEqual(page.tipText(), before, 'the text still changes');
    assert.equal(page.world.animations.length, 1, 'but without a fade');
  });

  await t.test('a lock stops it; unlocking starts again with a new tip', () => {
    const page = overview();
    page.run('initCustomerExperience()');
    const shown = shownId(page);
    page.body.classList.add('tessaryn-locked');
    mock.timers.tick(60000);
    assert.equal(shownId(page), shown, 'no rotation while locked');
    page.body.classList.remove('tessaryn-locked');
    const back = shownId(page);
    assert.notEqual(back, shown, 'a new tip at once on unlocking');
    mock.timers.tick(20000);
    assert.notEqual(shownId(page), back);
  });

  await t.test('leaving the overview and coming back shows another tip at once', () => {
    const page = overview();
    page.run('initCustomerExperience()');
    const shown = shownId(page);
    page.fireWindow('hashchange');
    page.run(`view = 'instellingen'; initCustomerExperience();`);
    mock.timers.tick(60000);
    assert.equal(shownId(page), shown, 'no rotation on another page');
    page.fireWindow('hashchange');
    page.run(`view = 'overzicht'; initCustomerExperience();`);
    const back = shownId(page);
    assert.notEqual(back, shown, 'another tip at once');
    mock.timers.tick(20000);
    assert.notEqual(shownId(page), back, '20 seconds later another');
    // An unknown address also shows the overview: still a new visit.
    const before = shownId(page);
    page.fireWindow('hashchange');
    page.run('initCustomerExperience();');
    assert.notEqual(shownId(page), before, 'a new address on the overview starts with a new tip');
  });

  await t.test('a hidden document, a closed account or a switched-off strip stop it', () => {
    const stops = [
      ['hidden document', (p) => { p.document.visibilityState = 'hidden'; p.fireDocument('visibilitychange'); }],
      ['page hidden', (p) => p.fireWindow('pagehide')],
      ['no account', (p) => { p.desktop.account = null; p.run('initCustomerExperience()'); }],
      ['tips switched off', (p) => p.change(['data-experience-tips'], { checked: false })],
      ['strip not on the page', (p) => { p.world.ids.delete('tessaryn-tip-strip'); p.run('initCustomerExperience()'); }],
    ];
    for (const [name, stop] of stops) {
      const page = overview();
      page.run('initCustomerExperience()');
      const shown = shownId(page);
      stop(page);
      mock.timers.tick(40000);
      assert.equal(shownId(page), shown, name);
    }
    const page = overview();
    page.run('initCustomerExperience()');
    page.document.visibilityState = 'hidden';
    page.fireDocument('visibilitychange');
    const shown = shownId(page);
    page.document.visibilityState = 'visible';
    page.fireDocument('visibilitychange');
    assert.notEqual(shownId(page), shown, 'visible again: a new tip');
  });
});
