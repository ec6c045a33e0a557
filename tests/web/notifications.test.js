'use strict';
// The notifications computed from the administration and the forecast, the badge, the read list
// with its save, the actions, and the About page.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { scriptedPage } = require('./load.js');

const ENGINES = ['finance-engine.js', 'store-engine.js'];
const APP = ['about.js', 'commit.js', 'helpers.js', 'notifications.js', 'render.js', 'router.js', 'save.js'];
const MAIN_KEY = 'zantorilek.public.proef.v1';

function element(id) {
  const attrs = new Map();
  return {
    id, innerHTML: '', textContent: '', hidden: true, dataset: {},
    setAttribute: (k, v) => attrs.set(k, String(v)), getAttribute: (k) => (attrs.has(k) ? attrs.get(k) : null),
    insertAdjacentHTML() {},
  };
}

function makePage({ today = '2025-03-15', setup = true, update = null } = {}) {
  const storage = new Map();
  const elements = new Map(['page', 'notification-button', 'notification-count'].map((id) => [id, element(id)]));
  const listeners = new Map();
  const desktop = {
    canWrite: true,
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
  };
  if (update) desktop.getUpdateStatus = () => ({ ...update });
  const window = {
    location: { hash: '' }, scrollTo() {}, ZantDesktop: desktop,
    addEventListener: (name, fn) => listeners.set(name, fn),
  };
  const document = { getElementById: (id) => elements.get(id) || null, querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} } };
  const page = scriptedPage({ engines: ENGINES, app: APP, today, document, window });
  page.run('state = Store.validate(Finance.seed());');
  page.run(`state.settings.setupComplete = ${setup}; state.settings.livingBudget = 40000; state.settings.buffer = 5000;`);
  page.run("liquidityForecast = { known: true, rows: [] };");
  Object.assign(page, { storage, elements, listeners, desktop, window });
  page.rows = (rows) => page.set('liquidityForecast', { known: true, rows });
  page.items = () => JSON.parse(page.run('JSON.stringify(notificationsForAccount())'));
  page.readIds = () => JSON.parse(page.run('JSON.stringify(state.settings.notificationReadIds || [])'));
  page.stored = () => (storage.has(MAIN_KEY) ? JSON.parse(storage.get(MAIN_KEY)).settings.notificationReadIds : undefined);
  page.action = (name, id = '') => page.run(`shellParts().actions.get(${JSON.stringify(name)})`)(id, null, {});
  return page;
}

const row = (eventId, date, extra = {}) => ({ eventId, name: 'Post ' + eventId, amount: 12345, paid: false, scheduledDate: date,
  requestedDate: date, shortfall: 0, ...extra });

test('payments due within three days or overdue', async (t) => {
  await t.test('titles, severities and the three-day limit', () => {
    const page = makePage();
    page.rows([
      row('a', '2025-03-18'),
      row('b', '2025-03-19'),
      row('c', '2025-03-08'),
      row('d', '2025-03-15'),
      row('e', '2025-03-16', { paid: true }),
      row('f', null, { requestedDate: '2025-03-17' }),
      row('g', '2025-03-17', { shortfall: 500 }),
      row('h', null, { requestedDate: null }),
    ]);
    const items = page.items();
    assert.deepEqual(items.map((i) => [i.id, i.title, i.severity, i.date]), [
      ['payment-c-2025-03-08', 'Nog open: Post c', 'warning', '2025-03-08'],
      ['payment-d-2025-03-15', 'Vandaag: Post d', 'payment', '2025-03-15'],
      ['payment-f-2025-03-17', 'Binnenkort: Post f', 'payment', '2025-03-17'],
      ['payment-g-2025-03-17', 'Binnenkort: Post g', 'warning', '2025-03-17'],
      ['payment-a-2025-03-18', 'Binnenkort: Post a', 'payment', '2025-03-18'],
    ]);
    assert.ok(items.every((i) => i.target === 'betalingen' && i.read === false));
    const nbsp = (s) => s.replace(/\s/g, ' ');
    assert.equal(nbsp(items[1].description), '€ 123,45 · 15 maart 2025');
    assert.equal(nbsp(items[3].description), '€ 123,45 · 17 maart 2025 · geldtekort, controleer je betaalplan.');
  });

  await t.test('the limit is counted in calendar days across the clock change', () => {
    // Summer time starts on 30 March 2025 in Amsterdam.
    const page = makePage({ today: '2025-03-28' });
    page.rows([row('x', '2025-03-31'), row('y', '2025-04-01')]);
    assert.deepEqual(page.items().map((i) => i.id), ['payment-x-2025-03-31']);
  });

  await t.test('41 due payments: the first 40 by date', () => {
    const page = makePage();
    // Listed latest first, so only the sort puts them in order; the last one is the latest.
    const rows = Array.from({ length: 41 }, (_, i) => row('p' + String(i).padStart(2, '0'), i === 40 ? '2025-03-18' : '2025-03-' + String(10 + (i % 5)).padStart(2, '0'))).reverse();
    page.rows(rows);
    const items = page.items();
    assert.equal(items.length, 40);
    assert.ok(!items.some((i) => i.id === 'payment-p40-2025-03-18'), 'the latest is the one left out');
    const dates = items.map((i) => i.date);
    assert.deepEqual(dates, [...dates].sort());
  });
});

test('account notices and the setup gate', async (t) => {
  await t.test('unknown forecast and an incomplete living budget', () => {
    const page = makePage();
    page.run("liquidityForecast = { known: false, rows: [] }; state.settings.buffer = null;");
    assert.deepEqual(page.items().map((i) => [i.id, i.title, i.description, i.severity, i.target, i.date]), [
      ['balance-needed', 'Werk je saldo bij', 'Vul je actuele saldo in om te zien welke betalingen haalbaar zijn.', 'info', 'overzicht', '2025-03-15'],
      ['budget-needed', 'Je leefgeld is nog niet compleet', 'Vul je leefgeldpotjes en buffer in voor een volledig betaalplan.', 'info', 'budget', '2025-03-15'],
    ]);
    // No forecast at all counts as unknown.
    page.run('liquidityForecast = null; state.settings.buffer = 5000;');
    assert.deepEqual(page.items().map((i) => i.id), ['balance-needed']);
  });

  await t.test('before the first-run setup only the update can appear', () => {
    const page = makePage({ setup: false, update: { state: 'available', version: '0.7.16' } });
    page.run("liquidityForecast = { known: false, rows: [] }; state.settings.livingBudget = null;");
    page.rows([row('c', '2025-03-08')]);
    page.run('liquidityForecast.known = false;');
    assert.deepEqual(page.items().map((i) => [i.id, i.title, i.description, i.target]), [
      ['update-0.7.16', 'Er is een update beschikbaar', 'Bekijk de nieuwe versie en werk Tessaryn bij.', 'instellingen'],
    ]);
    page.desktop.getUpdateStatus = () => ({ state: 'upToDate' });
    assert.deepEqual(page.items(), []);
  });

  await t.test('the update without a version, and without a bridge getter', () => {
    const page = makePage({ update: { state: 'available' } });
    assert.deepEqual(page.items().map((i) => i.id), ['update-available']);
    delete page.desktop.getUpdateStatus;
    assert.deepEqual(page.items(), []);
    // The bridge's announcement is enough when it offers no getter.
    page.listeners.get('tessaryn:update-status')({ detail: { state: 'available', version: '0.8.0' } });
    assert.deepEqual(page.items().map((i) => i.id), ['update-0.8.0']);
  });
});

test('the badge', () => {
  const page = makePage();
  const button = page.elements.get('notification-button');
  const badge = page.elements.get('notification-count');
  const fake = (n, read = false) => Array.from({ length: n }, (_, i) => ({ id: 'n' + i, read }));
  const cases = [
    [0, 'Meldingen', '', true],
    [1, 'Meldingen, 1 ongelezen', '1', false],
    [99, 'Meldingen, 99 ongelezen', '99', false],
    [100, 'Meldingen, 100 ongelezen', '99+', false],
    [150, 'Meldingen, 150 ongelezen', '99+', false],
  ];
  for (const [n, label, text, hidden] of cases) {
    page.set('__items', [...fake(n), ...fake(3, true)]);
    page.run('paintNotifications(__items)');
    assert.deepEqual([button.getAttribute('aria-label'), badge.textContent, badge.hidden], [label, text, hidden], `${n} unread`);
  }
  // As a render hook it counts the current notifications.
  page.rows([row('a', '2025-03-16'), row('b', '2025-03-17')]);
  page.run("shellParts().hooks.get('notifications')()");
  assert.deepEqual([button.getAttribute('aria-label'), badge.textContent, badge.hidden], ['Meldingen, 2 ongelezen', '2', false]);
});

test('marking read', async (t) => {
  await t.test('ids are added once, saved, and shown as read', () => {
    const page = makePage();
    page.rows([row('a', '2025-03-16'), row('b', '2025-03-17')]);
    assert.equal(page.run("markNotificationsRead(['payment-a-2025-03-16', 'payment-a-2025-03-16'])"), true);
    assert.deepEqual(page.readIds(), ['payment-a-2025-03-16']);
    assert.deepEqual(page.stored(), ['payment-a-2025-03-16']);
    assert.deepEqual(page.items().map((i) => i.read), [true, false]);
    const html = page.run('notificationsView()');
    assert.equal((html.match(/class="notification-row [^"]*is-read"/g) || []).length, 1);
    assert.match(html, /<h2>1 ongelezen<\/h2>/);
    assert.equal((html.match(/data-action="notification-read"/g) || []).length, 1, 'only unread rows carry the check button');
    assert.match(html, /aria-label="Markeren als gelezen: Binnenkort: Post b"/);
  });

  await t.test('the 301st id drops the oldest', () => {
    const page = makePage();
    page.set('__ids', Array.from({ length: 300 }, (_, i) => 'n-' + (i + 1)));
    page.run('state.settings.notificationReadIds = __ids.slice();');
    assert.equal(page.run("markNotificationsRead(['n-300', 'n-301'])"), true);
    const ids = page.stored();
    assert.equal(ids.length, 300);
    assert.equal(ids[0], 'n-2');
    assert.equal(ids[299], 'n-301');
    assert.equal(ids.indexOf('n-300'), 298, 'an id read before keeps its place');
  });

  await t.test('a refused save leaves the list and the page unchanged', () => {
    const page = makePage();
    page.rows([row('a', '2025-03-16')]);
    page.run("state.settings.notificationReadIds = ['old-1'];");
    page.desktop.canWrite = false;
    const before = page.run('notificationsView()');
    assert.equal(page.run("markNotificationsRead(['payment-a-2025-03-16'])"), false);
    assert.deepEqual(page.readIds(), ['old-1']);
    assert.equal(page.storage.has(MAIN_KEY), false);
    assert.equal(page.run('notificationsView()'), before);
    // Opening the item does not navigate when its read mark could not be stored.
    page.action('notification-open', 'payment-a-2025-03-16');
    assert.equal(page.window.location.hash, '');
    page.action('notifications-read-all');
    assert.deepEqual(page.readIds(), ['old-1']);
  });

  await t.test('an id that could never be stored does not block the others', () => {
    const page = makePage();
    const long = 'x'.repeat(230);
    page.rows([row(long, '2025-03-16'), row('b', '2025-03-17')]);
    page.action('notifications-read-all');
    assert.deepEqual(page.stored(), ['payment-b-2025-03-17']);
  });
});

test('actions and the page', async (t) => {
  await t.test('opening an item marks it read and goes to its page', () => {
    const page = makePage({ update: { state: 'available', version: '0.7.16' } });
    page.rows([row('a', '2025-03-16')]);
    page.action('notification-open', 'update-0.7.16');
    assert.equal(page.window.location.hash, '#instellingen');
    assert.deepEqual(page.stored(), ['update-0.7.16']);
    page.action('notification-open', 'payment-a-2025-03-16');
    assert.equal(page.window.location.hash, '#betalingen');
    // An already read item still opens.
    page.action('notification-open', 'update-0.7.16');
    assert.equal(page.window.location.hash, '#instellingen');
    page.action('notifications');
    assert.equal(page.window.location.hash, '#meldingen');
  });

  await t.test('read all and the empty page', () => {
    const page = makePage();
    page.rows([row('a', '2025-03-16'), row('b', '2025-03-08')]);
    let html = page.run('notificationsView()');
    assert.match(html, /data-action="notifications-read-all">/);
    assert.match(html, /Op de hoogte, op jouw manier.*Je meldingen\..*Betaalmomenten en aandachtspunten voor dit lokale account\./);
    assert.match(html, /Meldingen werken deze pagina vanzelf bij met je huidige betaalplan\. Er worden geen financiële gegevens verzonden\./);
    assert.match(html, /<h2>2 ongelezen<\/h2>/);
    assert.match(html, /Nieuw<\/span> · <time datetime="2025-03-08">8 maart 2025<\/time>/);
    page.action('notifications-read-all');
    html = page.run('notificationsView()');
    assert.match(html, /data-action="notifications-read-all" disabled>/);
    assert.match(html, /<h2>0 ongelezen<\/h2>/);
    assert.match(html, /Gelezen<\/span>/);
    page.rows([]);
    html = page.run('notificationsView()');
    assert.match(html, /Helemaal bij\..*Zodra een betaling of aandachtspunt eraan komt, vind je het hier\./);
  });

  await t.test('outside texts are escaped', () => {
    const page = makePage();
    page.rows([row('a', '2025-03-16', { name: '<img src=x onerror=alert(1)>' })]);
    const html = page.run('notificationsView()');
    assert.ok(!html.includes('<img'));
    assert.ok(html.includes('Binnenkort: &lt;img src=x onerror=alert(1)&gt;'));
  });

  await t.test('an update announcement repaints, and redraws the open notifications page', () => {
    const page = makePage();
    delete page.desktop.getUpdateStatus;
    const badge = page.elements.get('notification-count');
    page.listeners.get('tessaryn:update-status')({ detail: { state: 'available', version: '0.8.0' } });
    assert.equal(badge.textContent, '1');
    page.run("view = 'meldingen'");
    page.listeners.get('tessaryn:update-status')({ detail: { state: 'available', version: '0.8.1' } });
    assert.match(page.elements.get('page').innerHTML, /update-0\.8\.1/);
  });

  await t.test('my account goes through the bridge', () => {
    const page = makePage();
    let asked = 0;
    page.desktop.manageAccount = () => { asked += 1; };
    page.action('show-account');
    assert.equal(asked, 1);
  });
});

test('the About page', () => {
  const page = makePage();
  const html = page.run('aboutView()');
  for (const text of ['Gemaakt voor jouw overzicht', 'Over Tessaryn.', 'Jouw administratie. Je eigen computer. Een helder verhaal.',
    'Jouw overzicht. Jouw rust.', 'Versie 0.7.15 · Windows 10 / 11',
    'Financieel overzicht, een betaalagenda en een persoonlijk aflossingsplan. Je kiest zelf wat past bij jouw leven; je administratie blijft lokaal.',
    'Lokaal en versleuteld', 'Je eigen beveiligde account', 'Ontwikkeld door Quorvantis', 'De uitgever', 'Tessaryn is een onderdeel van Quorvantis.',
    '<dt>Bedrijf</dt><dd>Quorvantis</dd>', '<dt>E-mail</dt><dd>support@tessaryn.nl</dd>', '<dt>Website</dt><dd>https://www.tessaryn.nl</dd>',
    'Je gegevens, jouw regie', 'Je volledige financiële administratie wordt uitsluitend op je eigen pc bewaard en niet geüpload.',
    'Lokale accounts, wachtwoorden en pincodes blijven op deze pc.', 'Berichten of bijlagen via Feedback of tickets verstuur je bewust zelf.',
    'Handmatige back-ups worden versleuteld met je eigen back-upwachtwoord.',
    'Maak regelmatig een eigen reservekopie. Tessaryn helpt je plannen; betalingen doe je zelf bij je bank.']) {
    assert.ok(html.includes(text), `missing ${text}`);
  }
  assert.match(html, /class="panel about-hero"/);
  assert.match(html, /data-action="go-instellingen">.*Updates en instellingen/);
  assert.match(html, /data-action="go-feedback">.*Feedback indienen/);
  assert.match(html, /data-action="show-account">.*Mijn account/);
  assert.ok(!/style=/.test(html), 'no style attributes');
  // The logo is the program's own icon, 88 by 88, named after the product.
  const icon = fs.readFileSync(path.join(__dirname, '..', '..', 'icons', 'icon-128.png')).toString('base64');
  const img = html.match(/<img class="about-logo" src="([^"]+)" width="88" height="88" alt="Tessaryn">/);
  assert.ok(img, 'the logo image');
  assert.equal(img[1], 'data:image/png;base64,' + icon);
  assert.ok(page.run("shellParts().pages.get('over') === aboutView && shellParts().pages.get('meldingen') === notificationsView"));
});
