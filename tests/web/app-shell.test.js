'use strict';
// The application shell in a small scripted page: routing, the drawn navigation and crumb, the
// helpers, the toast timing and the commit cycle with its restore on refusal.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');
const { minimalDocument } = require('./fixtures/store-document.js');

const ENGINES = ['finance-engine.js', 'bank-account-icons.js', 'bank-pots-engine.js', 'family-engine.js',
  'payment-plan-review.js', 'pot-icons.js', 'store-engine.js'].map((n) => path.join(SRC, 'engines', n));
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'main.js'].map((n) => path.join(SRC, 'app', n));

function element(id) {
  const classes = new Set();
  const attrs = new Map();
  return {
    id, textContent: '', innerHTML: '', dataset: {}, style: {}, open: false, attrs,
    classList: {
      add: (c) => classes.add(c), remove: (c) => classes.delete(c), contains: (c) => classes.has(c),
      toggle: (c) => (classes.has(c) ? (classes.delete(c), false) : (classes.add(c), true)),
    },
    setAttribute(k, v) { attrs.set(k, String(v)); },
    getAttribute(k) { return attrs.has(k) ? attrs.get(k) : null; },
    hasAttribute(k) { return attrs.has(k); },
    insertAdjacentHTML(where, html) { this.innerHTML = html + this.innerHTML; },
    querySelector() { return null; },
    addEventListener() {},
    showModal() { this.open = true; },
    close() { this.open = false; },
  };
}

// A page with the shell's elements and a storage behind a scripted bridge.
function makePage({ hash = '', entries = {} } = {}) {
  const ids = ['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'household-name', 'household-avatar', 'user-initials'];
  const els = new Map(ids.map((id) => [id, element(id)]));
  const sidebar = element('sidebar');
  const storage = new Map(Object.entries(entries));
  const timers = { next: 1, pending: new Map() };
  const listeners = { window: new Map(), document: new Map() };
  const on = (map) => (type, fn) => { if (!map.has(type)) map.set(type, []); map.get(type).push(fn); };
  const document = {
    getElementById: (id) => els.get(id) || null,
    querySelector: (sel) => (sel === '.sidebar' ? sidebar : null),
    addEventListener: on(listeners.document),
    documentElement: { dataset: {} },
  };
  let resolveReady;
  const window = {
    location: { hash, reload() {} },
    addEventListener: on(listeners.window),
    scrollTo() {},
    ZantDesktop: {
      ready: new Promise((r) => { resolveReady = r; }), isChild: false, isNative: true, canWrite: true,
      storage: {
        getItem: (k) => (storage.has(k) ? storage.get(k) : null),
        setItem: (k, v) => storage.set(k, String(v)),
        removeItem: (k) => storage.delete(k),
      },
    },
  };
  const context = vm.createContext({
    window, document, console, structuredClone, Intl,
    setTimeout: (fn, ms) => { const id = timers.next++; timers.pending.set(id, { fn, ms }); return id; },
    clearTimeout: (id) => timers.pending.delete(id),
  });
  context.globalThis = context;
  context.ZantDesktop = window.ZantDesktop;
  for (const file of [...ENGINES, ...APP]) vm.runInContext(`'use strict';\n${fs.readFileSync(file, 'utf8')}`, context, { filename: file });
  const run = (code) => vm.runInContext(code, context);
  return {
    els, sidebar, storage, timers, listeners, run, window, context,
    async start() { resolveReady(); await new Promise((r) => setImmediate(r)); },
    navigate(fragment) {
      window.location.hash = fragment;
      for (const fn of listeners.window.get('hashchange') || []) fn({});
    },
  };
}

const NOTICE = 'Deze pagina komt in een volgende versie.';

test('routing by fragment', async (t) => {
  const page = makePage({ hash: '#agenda' });
  await page.start();

  await t.test('the route table: aliases, unknown and empty fragments', () => {
    const cases = [['#agenda', 'betalingen'], ['#betalingen', 'betalingen'], ['', 'overzicht'], ['#', 'overzicht'],
      ['#bestaat-niet', 'overzicht'], ['#__proto__', 'overzicht'], ['#constructor', 'overzicht'], ['#%E0%A4%A', 'overzicht'],
      ['#lasten', 'lasten'], ['#account', 'account'], ['#meldingen', 'meldingen'], ['#jaarplanner', 'jaarplanner'],
      ['#Overzicht', 'overzicht'], ['#gekoppelde-rekeningen', 'gekoppelde-rekeningen']];
    for (const [fragment, route] of cases) assert.equal(page.run(`routeOf(${JSON.stringify(fragment)})`), route, fragment);
  });

  await t.test('the start draws the alias as "Alle betalingen" and stores the starting document', () => {
    assert.equal(page.run('view'), 'betalingen');
    assert.equal(page.els.get('crumb').textContent, 'Alle betalingen');
    assert.equal(page.els.get('page').dataset.view, 'betalingen');
    assert.match(page.els.get('nav').innerHTML, /<a href="#betalingen" data-route="betalingen" class="active" aria-current="page">/);
    assert.match(page.els.get('page').innerHTML, new RegExp(NOTICE));
    assert.ok(page.storage.has('zantorilek.public.proef.v1'), 'a new account\'s starting document is stored at once');
    assert.equal(page.els.get('save-state').textContent, 'Automatisch lokaal bewaard');
    assert.equal(page.els.get('household-name').textContent, 'Mijn huishouden');
    assert.equal(page.els.get('household-avatar').textContent, 'MH');
  });

  await t.test('the sidebar lists its twenty routes in order, each once', () => {
    const routes = [...page.els.get('nav').innerHTML.matchAll(/data-route="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual(routes, ['overzicht', 'inkomsten', 'lasten', 'budget', 'schulden', 'betalingen', 'aandacht', 'bank',
      'gekoppelde-rekeningen', 'plan', 'maandafsluiting', 'scenarios', 'gezin', 'modules', 'apparaten', 'instellingen',
      'ondersteuning', 'feedback', 'changelog', 'over']);
    assert.equal((page.els.get('nav').innerHTML.match(/aria-current/g) || []).length, 1);
  });

  await t.test('a hash change moves the page; an unknown fragment shows the overview', () => {
    page.sidebar.classList.add('open');
    page.navigate('#schulden');
    assert.equal(page.els.get('crumb').textContent, 'Schulden & Regelingen');
    assert.equal(page.sidebar.classList.contains('open'), false, 'the small-screen sidebar closes');
    page.navigate('#iets-anders');
    assert.equal(page.run('view'), 'overzicht');
    assert.equal(page.els.get('crumb').textContent, 'Overzicht');
  });

  await t.test('a registered page builder replaces the notice; the feedback page stays empty without one', () => {
    page.run(`definePage('lasten', () => '<p>lasten-pagina</p>')`);
    page.navigate('#lasten');
    assert.equal(page.els.get('page').innerHTML, '<p>lasten-pagina</p>');
    page.navigate('#feedback');
    assert.equal(page.els.get('page').innerHTML, '');
  });

  await t.test('the debts link counts debts with a remaining balance', () => {
    page.run(`state.debts = [
      { id: 'd1', name: 'Lening', balance: 50000, monthly: 5000, day: 1, startDate: state.baselineDate },
      { id: 'd2', name: 'Afbetaald', balance: 0, monthly: 0, day: 1, startDate: state.baselineDate }]`);
    page.run('render()');
    assert.match(page.els.get('nav').innerHTML, /data-route="schulden">.*?<span class="nav-count">1<\/span><\/a>/);
  });
});

test('helpers', async (t) => {
  const page = makePage();
  await t.test('esc makes markup show text literally', () => {
    assert.equal(page.run(`esc('<img src=x onerror="a(\\'1\\')"> & co')`), '&lt;img src=x onerror=&quot;a(&#39;1&#39;)&quot;&gt; &amp; co');
    assert.equal(page.run('esc(null) + esc(undefined) + esc(0)'), '0');
  });
  await t.test('num and money', () => {
    const cases = [['123456', '1234,56'], ['null', ''], ['undefined', ''], ['5', '0,05'], ['100000000', '1000000,00'], ['-250', '-2,50']];
    for (const [input, out] of cases) assert.equal(page.run(`num(${input})`), out, input);
    assert.equal(page.run('money(123456)'), '€\u00a01.234,56');
  });
  await t.test('uid has the item form', () => {
    assert.match(page.run('uid()'), /^u-[0-9a-z]+-[0-9a-z]{1,6}$/);
  });
  await t.test('amount reads Dutch amounts and refuses the rest', () => {
    const data = (v) => `({ get: () => ${JSON.stringify(v)} })`;
    assert.equal(page.run(`amount(${data('1.234,50')}, 'x')`), 123450);
    assert.equal(page.run(`amount(${data('')}, 'x', true)`), null);
    for (const bad of ['', '-5', 'tien', '1,234']) {
      assert.throws(() => page.run(`amount(${data(bad)}, 'x')`), { message: 'Vul geldige bedragen in, bijvoorbeeld 150,00. Gebruik geen minteken.' }, bad);
    }
  });
  await t.test('field and select escape values and mark the chosen option', () => {
    const f = page.run(`field('name', 'Naam', '"><b>', 'text', 'data-full required', 'Tip <i>')`);
    assert.match(f, /^<div class="field full"><label for="f-name">Naam<\/label><input id="f-name" name="name" type="text" value="&quot;&gt;&lt;b&gt;" data-full required>/);
    assert.match(f, /Tip &lt;i&gt;/);
    const s = page.run(`select('freq', 'Herhaling', 3, { 1: 'Een', 3: 'Drie <x>' })`);
    assert.match(s, /<option value="3" selected>Drie &lt;x&gt;<\/option>/);
    assert.doesNotMatch(s, /value="1" selected/);
  });
  await t.test('stat shows numbers as money, negative ones marked', () => {
    assert.match(page.run(`stat('Saldo', -500, 'uitleg')`), /<div class="stat-value negative">€\u00a0-5,00<\/div>/);
    assert.match(page.run(`stat('Tekst', '<b>')`), /<div class="stat-value">&lt;b&gt;<\/div>/);
  });
  await t.test('a second toast within four seconds replaces the first and restarts the period', () => {
    const toastEl = page.els.get('toast');
    page.run(`toast('Eerste')`);
    const first = [...page.timers.pending.keys()].pop();
    page.run(`toast('Tweede')`);
    assert.equal(toastEl.textContent, 'Tweede');
    assert.equal(page.timers.pending.has(first), false, 'the first hide is cancelled');
    const [[, second]] = [...page.timers.pending].slice(-1);
    assert.equal(second.ms, 4000);
    second.fn();
    assert.equal(toastEl.classList.contains('show'), false);
  });
  await t.test('formModal builds the form with its delete button and error line', () => {
    page.run(`formModal('Post <1>', 'recurring', '', 'id"1', 'recurring')`);
    const body = page.els.get('modal-body').innerHTML;
    assert.match(body, /<h2>Post &lt;1&gt;<\/h2>/);
    assert.match(body, /<form data-form="recurring" data-id="id&quot;1" novalidate>/);
    assert.match(body, /data-action="delete" data-kind="recurring" data-id="id&quot;1">Verwijderen/);
    assert.match(body, /<p class="form-error" role="alert"><\/p>/);
    assert.equal(page.els.get('modal').open, true);
  });
});

test('the commit cycle', async (t) => {
  const page = makePage();
  await page.start();
  const MAIN = 'zantorilek.public.proef.v1';
  const data = (values) => `({ get: (k) => (${JSON.stringify(values)})[k] ?? null })`;
  const snapshot = () => page.run('JSON.stringify(state)');
  page.run(`definePage('overzicht', () => '<p>' + esc(state.settings.householdName) + '</p>')`);
  page.run('render()');

  await t.test('a change is applied, validated, saved and drawn', () => {
    page.run(`defineForm('name', (data) => { state.settings.householdName = data.get('name'); })`);
    page.run(`modal('x', '')`);
    assert.equal(page.run(`commit('name', '', ${data({ name: 'Familie <Vos>' })})`), '');
    assert.equal(page.run('state.settings.householdName'), 'Familie <Vos>');
    assert.equal(JSON.parse(page.storage.get(MAIN)).settings.householdName, 'Familie <Vos>');
    assert.equal(page.els.get('page').innerHTML, '<p>Familie &lt;Vos&gt;</p>');
    assert.equal(page.els.get('toast').textContent, 'Bewaard. Je overzicht is bijgewerkt.');
    assert.equal(page.els.get('modal').open, false);
  });

  const refusals = [
    { name: 'an engine that throws after changing state',
      form: `(data) => { state.settings.householdName = 'Half'; state.recurring.push({ id: 'x' }); throw new Error('De post is ongeldig.'); }`,
      message: 'De post is ongeldig.' },
    { name: 'a change the quick validation refuses',
      form: `() => { state.settings.householdName = 'Weg'; state.recurring.push({ id: 'r1', name: '', amount: 100, kind: 'expense', frequency: 'monthly', day: 1 }); }` },
    { name: 'a change the document validation refuses',
      form: `() => { state.settings.householdName = 'Weg'; state.baselineDate = '2026-02-30'; }` },
  ];
  for (const c of refusals) {
    await t.test(`${c.name} leaves state exactly as before`, () => {
      page.run(`state.settings.inMemoryOnly = { kept: true }`);
      const before = snapshot();
      const stored = page.storage.get(MAIN);
      page.run(`defineForm('broken', ${c.form})`);
      const message = page.run(`commit('broken', '', ${data({})})`);
      if (c.message) assert.equal(message, c.message);
      else assert.ok(message.length > 0, 'a sentence is shown');
      assert.equal(snapshot(), before, c.name);
      assert.equal(page.storage.get(MAIN), stored, `${c.name}: nothing stored`);
    });
  }

  await t.test('a payment dated tomorrow is refused before the change runs', () => {
    page.run(`globalThis.applied = 0; defineForm('payment', () => { applied += 1; })`);
    const tomorrow = page.run(`(() => { const d = new Date(); d.setDate(d.getDate() + 1);
      return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'); })()`);
    for (const type of ['payment', 'debt-payment', 'plan-payment']) {
      assert.equal(page.run(`commit(${JSON.stringify(type)}, 'p', ${data({ date: tomorrow })})`), 'Een geregistreerde betaling mag niet in de toekomst liggen.', type);
    }
    assert.equal(page.run('applied'), 0);
  });

  await t.test('a page that fails to draw after a stored change keeps that document, says so and is drawn again', () => {
    page.run(`globalThis.drawFailures = 1; definePage('overzicht', () => {
      if (drawFailures > 0) { drawFailures -= 1; throw new Error('De grafiek kon niet worden getekend.'); }
      return '<p>' + esc(state.settings.householdName) + '</p>'; })`);
    page.run(`modal('x', '')`);
    assert.equal(page.run(`commit('name', '', ${data({ name: 'Na tekenfout' })})`), '');
    assert.equal(page.run('state.settings.householdName'), 'Na tekenfout', 'the stored document stays the page\'s');
    assert.equal(JSON.parse(page.storage.get(MAIN)).settings.householdName, 'Na tekenfout');
    assert.equal(page.els.get('toast').textContent,
      'Je wijziging is bewaard, maar het scherm kon niet worden bijgewerkt: De grafiek kon niet worden getekend.');
    assert.equal(page.els.get('page').innerHTML, '<p>Na tekenfout</p>', 'drawn again');
    assert.equal(page.els.get('modal').open, false);
    assert.equal(page.run(`commit('name', '', ${data({ name: 'Daarna' })})`), '', 'the next change saves on top of it');
    assert.equal(JSON.parse(page.storage.get(MAIN)).settings.householdName, 'Daarna');
    assert.equal(page.els.get('toast').textContent, 'Bewaard. Je overzicht is bijgewerkt.');
  });

  await t.test('a failed save keeps the change in memory and is no form error', () => {
    page.storage.set(MAIN, page.storage.get(MAIN).replace(/"householdName":"[^"]*"/, '"householdName":"Ander venster"'));
    assert.equal(page.run(`commit('name', '', ${data({ name: 'Na conflict' })})`), '');
    assert.equal(page.run('state.settings.householdName'), 'Na conflict');
    assert.match(page.storage.get(MAIN), /Ander venster/);
    assert.match(page.els.get('save-state').textContent, /^Een ander venster heeft nieuwere gegevens opgeslagen\./);
    assert.equal(page.els.get('save-state').style.color, '#f1c598');
    assert.equal(page.els.get('toast').textContent, 'Lokaal opslaan is niet gelukt. Download een back-up.');
  });

  await t.test('another window\'s change blocks forms and the listed actions until a reload', () => {
    for (const fn of page.listeners.window.get('storage')) fn({ key: 'zantorilek.public.proef.appearance.v1' });
    assert.equal(page.run('externalChange'), false, 'another key does not count');
    for (const fn of page.listeners.window.get('storage')) fn({ key: MAIN });
    assert.equal(page.run('externalChange'), true);
    assert.equal(page.els.get('toast').textContent, 'Gegevens zijn in een ander venster gewijzigd. Herlaad deze pagina voordat je verder werkt.');
    const before = snapshot();
    assert.equal(page.run(`commit('name', '', ${data({ name: 'Nee' })})`), 'Een ander venster heeft nieuwere gegevens. Herlaad eerst deze pagina.');
    assert.equal(snapshot(), before);

    page.run(`globalThis.ran = 0; defineAction('add', () => { ran += 1; })`);
    const button = { getAttribute: (k) => ({ 'data-action': 'add', 'data-id': '' })[k] ?? null, tagName: 'BUTTON' };
    for (const fn of page.listeners.document.get('click')) fn({ target: { closest: () => button }, defaultPrevented: false });
    assert.equal(page.run('ran'), 0);
    assert.match(page.els.get('modal-body').innerHTML, /Nieuwere gegevens in een ander venster/);
    assert.match(page.els.get('modal-body').innerHTML, /data-action="reload">Opnieuw laden/);
  });
});

test('the start with a damaged administration shows the warning and does not overwrite it', async () => {
  const page = makePage({ entries: { 'zantorilek.public.proef.v1': '{"kapot"', 'zantorilek.public.proef.v1.backup': 'ook' } });
  await page.start();
  assert.equal(page.storage.get('zantorilek.public.proef.v1'), '{"kapot"');
  assert.match(page.els.get('save-state').textContent, /^De opgeslagen gegevens zijn beschadigd\./);
  assert.equal(page.context.document.documentElement.dataset.ready, 'true');
});

test('the start on a valid backup shows its warning and leaves the damaged main until the next save', async () => {
  const older = JSON.stringify(minimalDocument());
  const page = makePage({ entries: { 'zantorilek.public.proef.v1': 'x', 'zantorilek.public.proef.v1.backup': older } });
  await page.start();
  assert.match(page.els.get('save-state').textContent, /^De laatste opslag kon niet worden gelezen\./);
  assert.equal(page.storage.get('zantorilek.public.proef.v1'), 'x', 'with a warning the start does not save');
});

// A start that changes nothing stores nothing: two synced devices that each stored a start would
// hand each other a new version at every start, without end.
test('a start stores the administration only when the start changed it', async (t) => {
  const MAIN = 'zantorilek.public.proef.v1';
  const first = makePage();
  await first.start();
  // Stored long ago, so a new moment always differs from it.
  const stored = Object.fromEntries(first.storage);
  stored[MAIN] = JSON.stringify(Object.assign(JSON.parse(stored[MAIN]), { savedAt: '2026-01-02T03:04:05.000Z' }));

  await t.test('a start on the stored text writes nothing, not even a new moment', async () => {
    const page = makePage({ entries: stored });
    const writes = [];
    const setItem = page.window.ZantDesktop.storage.setItem;
    page.window.ZantDesktop.storage.setItem = (k, v) => { writes.push(k); setItem(k, v); };
    await page.start();
    assert.deepEqual(writes, []);
    assert.equal(page.storage.get(MAIN), stored[MAIN]);
    assert.equal(page.els.get('save-state').textContent, 'Automatisch lokaal bewaard');
  });

  await t.test('a stored text the store would write otherwise is written once, then left alone', async () => {
    const doc = JSON.parse(stored[MAIN]);
    const page = makePage({ entries: { [MAIN]: JSON.stringify(doc, null, 2) } });
    await page.start();
    const written = page.storage.get(MAIN);
    assert.notEqual(written, JSON.stringify(doc, null, 2));
    assert.deepEqual(JSON.parse(written).recurring, doc.recurring);
    const again = makePage({ entries: Object.fromEntries(page.storage) });
    await again.start();
    assert.equal(again.storage.get(MAIN), written);
  });

  await t.test('an edit after such a start is saved with a new moment', async () => {
    const page = makePage({ entries: stored });
    await page.start();
    page.run("state.settings.householdName = 'Familie Vos'; save()");
    const after = JSON.parse(page.storage.get(MAIN));
    assert.equal(after.settings.householdName, 'Familie Vos');
    assert.notEqual(after.savedAt, JSON.parse(stored[MAIN]).savedAt);
  });
});

test('the month the pages open on follows a plan that starts later', async () => {
  const page = makePage();
  await page.start();
  const now = page.run('Finance.today().slice(0, 7)');
  const later = page.run(`Finance.shiftMonth(${JSON.stringify(now)}, 3)`);
  const earlier = page.run(`Finance.shiftMonth(${JSON.stringify(now)}, -3)`);
  for (const [planStart, expected] of [[later, later], [earlier, now], [null, now]]) {
    page.run(`state.settings.planStart = ${JSON.stringify(planStart)}`);
    assert.equal(page.run('effectivePlanStart()'), expected, String(planStart));
  }
  page.run('selectedMonth = effectivePlanStart(); shiftSelectedMonth(-1)');
  assert.equal(page.run('selectedMonth'), page.run(`Finance.shiftMonth(${JSON.stringify(now)}, -1)`));
});

test('a restored backup comes in without its control characters, and the preview says so', async (t) => {
  const MAIN = 'zantorilek.public.proef.v1';
  const backupText = (name) => { const doc = minimalDocument(); doc.settings.householdName = name; return JSON.stringify(doc); };
  const page = makePage();
  await page.start();
  page.run(`definePage('overzicht', () => '<p>' + esc(state.settings.householdName) + '</p>')`);
  const cases = [
    ['none', 'Familie Vos', 'Familie Vos', null],
    ['one', 'Familie\u0007 Vos', 'Familie Vos', 'Eén onzichtbaar stuurteken uit deze back-up wordt niet overgenomen.'],
    ['three', '\u0000Familie\u009f Vos\u001b', 'Familie Vos', '3 onzichtbare stuurtekens uit deze back-up worden niet overgenomen.'],
  ];
  for (const [name, stored, restored, note] of cases) {
    await t.test(name, () => {
      page.run(`showImportPreview(${JSON.stringify(backupText(stored))})`);
      const body = page.els.get('modal-body').innerHTML;
      assert.match(body, /Deze back-up bevat 0 terugkerende posten/);
      if (note) assert.ok(body.includes(`<p class="note">${note}</p>`), body);
      else assert.doesNotMatch(body, /stuurte/);
      page.run('confirmImport()');
      assert.equal(page.run('state.settings.householdName'), restored);
      assert.equal(JSON.parse(page.storage.get(MAIN)).settings.householdName, restored);
      assert.equal(page.els.get('toast').textContent, 'Back-up teruggezet.');
    });
  }

  await t.test('a refused text changes nothing and says why', () => {
    const before = page.storage.get(MAIN);
    page.run(`showImportPreview(${JSON.stringify(backupText('x').replace('"version":1', '"version":2'))})`);
    assert.equal(page.els.get('toast').textContent, 'Deze versie van het back-upbestand wordt niet ondersteund.');
    assert.equal(page.storage.get(MAIN), before);
  });
});
