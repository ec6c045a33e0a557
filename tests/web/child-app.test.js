'use strict';
// The child's own screen on the page's script, with a stand-in document and a scripted bridge.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');

const TODAY = '2025-03-12'; // a Wednesday
const plain = (v) => JSON.parse(JSON.stringify(v));

function makeElement(tag) {
  const el = {
    tagName: String(tag).toUpperCase(), id: '', className: '', attrs: {}, listeners: {}, html: '', parts: new Map(), parentNode: null,
    set innerHTML(v) { this.html = v; this.parts.clear(); },
    get innerHTML() { return this.html; },
    setAttribute(n, v) { this.attrs[n] = String(v); },
    getAttribute(n) { return Object.prototype.hasOwnProperty.call(this.attrs, n) ? this.attrs[n] : null; },
    addEventListener(t, f) { (this.listeners[t] = this.listeners[t] || []).push(f); },
    removeEventListener(t, f) { this.listeners[t] = (this.listeners[t] || []).filter((g) => g !== f); },
    querySelector(sel) {
      if (!this.parts.has(sel)) {
        if (sel === '#child-goal-dialog') this.parts.set(sel, { open: false, showModal() { this.open = true; }, close() { this.open = false; } });
        else if (sel === '#child-goal-form') {
          // As in a real form, the input named "id" shadows the form's id property.
          const elements = { id: { value: '' }, name: { value: '' }, target: { value: '' }, saved: { value: '' } };
          this.parts.set(sel, { id: elements.id, getAttribute: (n) => (n === 'id' ? 'child-goal-form' : null), elements });
        } else this.parts.set(sel, { textContent: '', hidden: false });
      }
      return this.parts.get(sel);
    },
    querySelectorAll: () => [],
    contains: () => true,
    remove() { const kids = this.parentNode.children; kids.splice(kids.indexOf(this), 1); this.parentNode = null; },
  };
  return el;
}

function makeScreen({ confirm = true } = {}) {
  const classes = new Set();
  const docListeners = {};
  const body = {
    children: [],
    classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c), contains: (c) => classes.has(c) },
    appendChild(el) { this.children.push(el); el.parentNode = body; return el; },
  };
  const document = {
    body, readyState: 'complete', documentElement: { dataset: {} },
    getElementById: (id) => body.children.find((c) => c.id === id) || null,
    createElement: makeElement,
    querySelector: () => null,
    addEventListener(t, f) { (docListeners[t] = docListeners[t] || []).push(f); },
    removeEventListener(t, f) { docListeners[t] = (docListeners[t] || []).filter((g) => g !== f); },
  };
  const winListeners = {};
  const window = { location: { hash: '' }, scrollTo() {}, confirm: () => confirm, addEventListener(t, f) { (winListeners[t] = winListeners[t] || []).push(f); } };
  const page = scriptedPage({
    engines: ['finance-engine.js', 'premium-finance-engine.js'], app: ['child-app.js'], today: TODAY, document, window,
    globals: { setInterval: () => 1, clearInterval() {}, Promise },
  });
  const Child = page.context.TessarynChild;
  const app = () => document.getElementById('tessaryn-child-app');
  const html = () => app().innerHTML.replace(/\u00a0/g, ' ');
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  // A click on the first rendered button whose attributes satisfy `match`.
  const click = async (match) => {
    const tags = html().match(/<button[^>]*>/g) || [];
    const attrsOf = (tag) => {
      const attrs = {};
      for (const m of tag.slice(7).matchAll(/([\w-]+)(?:="([^"]*)")?/g)) attrs[m[1]] = m[2] === undefined ? '' : m[2];
      return attrs;
    };
    const tag = tags.map(attrsOf).find(match);
    assert.ok(tag, 'button not rendered');
    const target = { id: tag.id || '', disabled: 'disabled' in tag, getAttribute: (n) => (n in tag ? tag[n] : null) };
    target.closest = () => target;
    for (const fn of app().listeners.click || []) fn({ target });
    await settle();
  };
  const submit = async (form) => {
    for (const fn of app().listeners.submit || []) fn({ target: form, preventDefault() {} });
    await settle();
  };
  const escape = () => { for (const fn of docListeners.keydown || []) fn({ key: 'Escape' }); };
  const lock = () => { for (const fn of winListeners['tessaryn:local-lock'] || []) fn({}); };
  return { Child, document, body, classes, app, html, click, submit, settle, escape, lock };
}

function answer({ canWrite = true, ageBand = 'teen', features = { goals: true, budget: true, lessons: true }, journal, profile } = {}) {
  return {
    canWrite,
    message: canWrite ? 'Jouw eigen lokale kinderomgeving.' : 'Vraag je ouder om Gezin en jouw toegang bij te werken. Je gegevens blijven bewaard.',
    profile: Object.assign({
      enabled: canWrite, name: 'Sam', ageBand, age: 13, needsAge: false, features, goals: [], received: [],
      allowance: { amount: 500, frequency: 'weekly', weekday: 6, startDate: '2025-01-01' },
      growthSettings: { weeklyTarget: 3, disabledLessons: [], goals: [] },
    }, profile || {}),
    journal: journal || { theme: 'forest', goals: [{ id: 'w1', name: 'Fiets', target: 10000, saved: 2500 }], budget: [], lessons: [] },
  };
}

function bridge(initial) {
  const calls = [];
  const desktop = {
    account: { name: 'Account Sam' },
    reject: null,
    hold: null,
    childProfile() { calls.push(['profile']); return Promise.resolve(plain(initial)); },
    childJournalUpdate(journal) {
      calls.push(['update', plain(journal)]);
      if (desktop.hold) return new Promise((resolve) => { desktop.release = () => resolve(Object.assign(plain(initial), { journal })); });
      if (desktop.reject) return Promise.reject(new Error(desktop.reject));
      return Promise.resolve(Object.assign(plain(initial), { journal: plain(journal) }));
    },
    lockAccount() { calls.push(['lock']); return Promise.resolve(); },
  };
  return { desktop, calls };
}

test('nextAllowance finds the next agreed day', () => {
  const { Child } = makeScreen();
  const cases = [
    ['monthly 31 in April', { frequency: 'monthly', day: 31, startDate: '2025-01-01' }, '2025-04-10', '2025-04-30'],
    ['monthly 31 in February', { frequency: 'monthly', day: 31, startDate: '2025-01-01' }, '2025-02-03', '2025-02-28'],
    ['monthly 31 in a leap February', { frequency: 'monthly', day: 31, startDate: '2024-01-01' }, '2024-02-03', '2024-02-29'],
    ['weekly Saturday from a Wednesday', { frequency: 'weekly', weekday: 6, startDate: '2025-01-01' }, '2025-03-12', '2025-03-15'],
    ['today counts', { frequency: 'weekly', weekday: 3, startDate: '2025-03-12' }, '2025-03-12', '2025-03-12'],
    ['start in the future', { frequency: 'weekly', weekday: 6, startDate: '2025-05-01' }, '2025-03-12', '2025-05-03'],
    ['ended before today', { frequency: 'weekly', weekday: 6, startDate: '2025-01-01', endDate: '2025-03-11' }, '2025-03-12', null],
    ['ends before the next day', { frequency: 'weekly', weekday: 6, startDate: '2025-01-01', endDate: '2025-03-14' }, '2025-03-12', null],
    ['no start date', { frequency: 'weekly', weekday: 6 }, '2025-03-12', null],
    ['no source', null, '2025-03-12', null],
  ];
  for (const [name, source, today, expected] of cases) assert.equal(Child.nextAllowance(source, today), expected, name);
  assert.equal(Child.nextAllowance({ frequency: 'weekly', weekday: 6, startDate: '2025-01-01' }), '2025-03-15', 'today defaults to now');
});

test('the mounted screen', async (t) => {
  await t.test('draws the band, the greeting, the allowance and the wishes; the body gets the class', () => {
    const s = makeScreen();
    const { desktop } = bridge(answer());
    s.Child.mount(desktop, answer());
    assert.ok(s.classes.has('tessaryn-child'));
    assert.equal(s.app().attrs['data-theme'], 'forest');
    assert.equal(s.app().attrs['data-age-band'], 'teen');
    const html = s.html();
    for (const text of ['JOUW GELD, JOUW KEUZES', 'Hoi Sam!', '💡 Een uitgave voelt klein', 'Tessaryn <span>Teen</span>', 'Iedere week',
      '15 maart 2025', 'Mijn spaarwensen', 'Fiets', 'Mijn oefenbudget', 'Weekdoel: 3 oefeningen. ', 'Tessaryn Teen · Lokaal groeien met geld',
      'Je ouder heeft nog geen zakgeld als betaald geregistreerd.', '🔒 Vergrendelen']) assert.ok(html.includes(text), text);
    assert.ok(!html.includes('disabled'), 'nothing is disabled while writing is allowed');
  });

  await t.test('an unknown band, a missing name and a journal theme outside the three fall back', () => {
    const s = makeScreen();
    const data = answer({ profile: { ageBand: undefined, name: '', needsAge: true, allowance: null }, journal: { theme: 'neon', goals: [] } });
    s.Child.mount(Object.assign(bridge(data).desktop, { account: null }), data);
    assert.equal(s.app().attrs['data-theme'], 'cosmos');
    assert.equal(s.app().attrs['data-age-band'], 'unknown');
    const html = s.html();
    for (const text of ['Hoi daar!', 'JOUW EIGEN GELDAVONTUUR', 'Vraag je ouder om je geboortedatum bij Gezin in te vullen.', 'Nog niet afgesproken',
      'Stel samen met je ouder een afspraak in', 'Maak je eerste spaarwens.']) assert.ok(html.includes(text), text);
  });

  await t.test('read-only access disables every changing button, shows the message and sends nothing', async () => {
    const s = makeScreen();
    const data = answer({ canWrite: false });
    const { desktop, calls } = bridge(data);
    s.Child.mount(desktop, data);
    assert.ok(s.html().includes('Vraag je ouder om Gezin en jouw toegang bij te werken. Je gegevens blijven bewaard.'));
    const disabled = (s.html().match(/<button[^>]*>/g) || []).filter((tag) => /data-child-theme|child-add-goal|data-child-goal|data-child-lesson|child-goal-delete/.test(tag));
    assert.ok(disabled.length > 5);
    for (const tag of disabled) assert.match(tag, /disabled/);
    await s.click((a) => a['data-child-theme'] === 'ocean');
    assert.deepEqual(calls, []);
  });

  await t.test('young adults see the separate-account note; juniors without the budget feature see no practice budget', () => {
    const s = makeScreen();
    const adult = answer({ ageBand: 'young-adult' });
    s.Child.mount(bridge(adult).desktop, adult);
    assert.ok(s.html().includes('Een eigen volledige administratie?'));
    const junior = answer({ ageBand: 'junior', features: { goals: true, budget: false, lessons: false } });
    s.Child.mount(bridge(junior).desktop, junior);
    assert.ok(!s.html().includes('Mijn oefenbudget'));
    assert.ok(!s.html().includes('Junior Groei · oefenen met geld'));
  });
});

test('changes go to the host as whole journals', async (t) => {
  await t.test('a wish typed with a decimal comma is stored in cents; the screen follows the answer', async () => {
    const s = makeScreen();
    const data = answer();
    const { desktop, calls } = bridge(data);
    s.Child.mount(desktop, data);
    await s.click((a) => a.id === 'child-add-goal');
    const form = s.app().querySelector('#child-goal-form');
    assert.ok(s.app().querySelector('#child-goal-dialog').open);
    assert.match(form.elements.id.value, /^wish-[0-9a-z]+$/);
    assert.equal(form.elements.saved.value, '0,00');
    form.elements.name.value = '  Skates ';
    form.elements.target.value = '12,50';
    await s.submit(form);
    assert.deepEqual(calls[0][1].goals[1], { id: form.elements.id.value, name: 'Skates', target: 1250, saved: 0 });
    assert.equal(calls[0][1].theme, 'forest', 'the rest of the journal stays');
    assert.ok(s.html().includes('Lokaal bewaard.'));
    assert.ok(s.html().includes('Skates'));
  });

  await t.test('wrong amounts stay in the dialog with its error line', async () => {
    const s = makeScreen();
    const data = answer();
    const { desktop, calls } = bridge(data);
    s.Child.mount(desktop, data);
    await s.click((a) => a['data-child-goal'] === 'w1');
    const form = s.app().querySelector('#child-goal-form');
    assert.deepEqual([form.elements.target.value, form.elements.saved.value], ['100,00', '25,00']);
    for (const [target, saved] of [['1.234,50', '0'], ['0', '0'], ['1000000,01', '0'], ['10', '-1'], ['abc', '0'], ['', '0']]) {
      form.elements.target.value = target;
      form.elements.saved.value = saved;
      await s.submit(form);
      assert.equal(s.app().querySelector('#child-goal-error').textContent, 'Vul een geldig bedrag in.', target + ' / ' + saved);
    }
    assert.deepEqual(calls, []);
    assert.ok(s.app().querySelector('#child-goal-dialog').open);
  });

  await t.test('a wish at or above its target shows the trophy and no negative remainder', () => {
    const s = makeScreen();
    const data = answer({ journal: { theme: 'cosmos', goals: [{ id: 'w1', name: 'Boek', target: 3000, saved: 4500 }] } });
    s.Child.mount(bridge(data).desktop, data);
    assert.ok(s.html().includes('🏆'));
    assert.ok(s.html().includes('€ 0,00 te gaan'));
    assert.ok(!s.html().includes('-€'));
    assert.ok(s.html().includes('Boek 100 procent'));
  });

  await t.test('a refusal shows the host sentence and keeps the journal; a busy call ignores clicks', async () => {
    const s = makeScreen();
    const data = answer();
    const { desktop, calls } = bridge(data);
    s.Child.mount(desktop, data);
    desktop.reject = 'Kies een geldig thema.';
    await s.click((a) => a['data-child-theme'] === 'ocean');
    assert.ok(s.html().includes('Kies een geldig thema.'));
    assert.equal(s.app().attrs['data-theme'], 'forest');
    desktop.reject = null;
    desktop.hold = true;
    await s.click((a) => a['data-child-theme'] === 'ocean');
    await s.click((a) => a['data-child-theme'] === 'cosmos');
    await s.click((a) => a.id === 'child-refresh');
    assert.equal(calls.length, 2, 'the second change and the refresh wait for nothing: they are ignored');
    desktop.release();
    await s.settle();
    assert.equal(s.app().attrs['data-theme'], 'ocean');
  });

  await t.test('a lesson the parent disabled is not offered; a choice replaces the earlier answer', async () => {
    const s = makeScreen();
    const data = answer({
      profile: { growthSettings: { weeklyTarget: 0, disabledLessons: ['t-budget'], goals: [{ id: 'g', name: 'Samen sparen', targetDate: '2025-04-01', completed: false }] } },
      journal: { theme: 'cosmos', goals: [], lessons: [{ id: 't-budget', choice: 0 }, { id: 'other', choice: 1 }] },
    });
    const { desktop, calls } = bridge(data);
    s.Child.mount(desktop, data);
    assert.ok(!s.html().includes('data-child-lesson="t-budget"'));
    assert.ok(s.html().includes('Weekdoel: 2 oefeningen. '), 'weekly target 0 reads as 2');
    assert.ok(s.html().includes('Samen bespreken op 1 april 2025'));
    const match = s.html().match(/data-child-lesson="([^"]+)" data-choice="1"/);
    await s.click((a) => a['data-child-lesson'] === match[1] && a['data-choice'] === '1');
    assert.deepEqual(calls[0][1].lessons.slice(-1), [{ id: match[1], choice: 1 }]);
    assert.equal(calls[0][1].lessons.filter((l) => l.id === match[1]).length, 1);
  });

  await t.test('the practice budget adds and removes bookings; a wrong amount is the screen message', async () => {
    const s = makeScreen();
    const data = answer({ journal: { theme: 'cosmos', goals: [], budget: [{ id: 'e1', label: 'Bijbaan', amount: 2000, kind: 'income', date: '2025-03-01' }] } });
    const { desktop, calls } = bridge(data);
    s.Child.mount(desktop, data);
    assert.ok(s.html().includes('Ontvangen € 20,00'));
    const form = { getAttribute: (n) => (n === 'id' ? 'child-budget-form' : null), elements: { label: { value: ' Lunch ' }, amount: { value: '0' }, kind: { value: 'expense' }, date: { value: TODAY } } };
    await s.submit(form);
    assert.ok(s.html().includes('Vul een geldig bedrag in.'));
    assert.deepEqual(calls, []);
    form.elements.amount.value = '4,5';
    await s.submit(form);
    const added = calls[0][1].budget[1];
    assert.deepEqual([added.label, added.amount, added.kind, added.date], ['Lunch', 450, 'expense', TODAY]);
    assert.match(added.id, /^entry-[0-9a-z]+$/);
    await s.click((a) => a['data-child-budget-delete'] === 'e1');
    assert.deepEqual(calls[1][1].budget.map((b) => b.id), [added.id]);
  });

  await t.test('removing a wish asks first', async () => {
    const s = makeScreen({ confirm: false });
    const data = answer();
    const { desktop, calls } = bridge(data);
    s.Child.mount(desktop, data);
    await s.click((a) => a['data-child-goal'] === 'w1');
    await s.click((a) => a.id === 'child-goal-delete');
    assert.deepEqual(calls, []);
  });

  await t.test('refresh and lock use the bridge; a lock of the account removes the screen', async () => {
    const s = makeScreen();
    const data = answer();
    const { desktop, calls } = bridge(data);
    s.Child.mount(desktop, data);
    await s.click((a) => a.id === 'child-refresh');
    await s.click((a) => a.id === 'child-lock');
    assert.deepEqual(calls.map((c) => c[0]), ['profile', 'lock']);
    s.lock();
    assert.equal(s.app(), null);
    assert.ok(!s.classes.has('tessaryn-child'));
  });
});

test('previews', async () => {
  const s = makeScreen();
  assert.throws(() => s.Child.preview('adult'), { message: 'Kies een geldige voorbeeldweergave.' });
  assert.throws(() => s.Child.preview('unknown'), { message: 'Kies een geldige voorbeeldweergave.' });
  s.Child.preview('junior');
  const first = s.app();
  assert.ok(s.html().includes('Hoi Voorbeeld!'));
  assert.ok(s.html().includes('Voorbeeld sluiten'));
  assert.ok(s.html().includes('€ 5,00'));
  assert.ok(!s.html().includes('Mijn oefenbudget'), 'juniors have no practice budget');
  s.Child.preview('teen');
  assert.equal(s.app(), first, 'a second preview does nothing');
  assert.equal(s.body.children.length, 1);
  await s.click((a) => a['data-child-theme'] === 'ocean');
  assert.equal(s.app().attrs['data-theme'], 'ocean', 'the change stays in memory');
  s.escape();
  assert.equal(s.app(), null);
  assert.ok(!s.classes.has('tessaryn-child'));
  s.Child.preview('youth');
  assert.ok(s.html().includes('€ 25,00'));
  assert.ok(s.html().includes('Mijn oefenbudget'));
  await s.click((a) => a.id === 'child-lock');
  assert.equal(s.app(), null);
});
