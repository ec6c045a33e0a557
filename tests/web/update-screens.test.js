'use strict';
// The page's update status in the bridge (check, install handshake, progress), the update button and
// dialog, and the settings page's update panel, against a scripted host and a small stand-in document.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC, scriptedPage } = require('./load.js');

const BRIDGE = ['desktop.js', 'update.js'].map((name) => [name, fs.readFileSync(path.join(SRC, 'bridge', name), 'utf8')]);
const tick = () => new Promise((resolve) => setImmediate(resolve));
// Values made inside the page's context, compared as plain data.
const plain = (value) => JSON.parse(JSON.stringify(value));

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

// An element that keeps what scripts write to it. Queries look into its markup: a class or attribute
// selector answers one stand-in element per match, kept across calls while the markup is unchanged.
function element(tag, doc) {
  const el = {
    tagName: tag.toUpperCase(), id: '', className: '', hidden: false, textContent: '', style: {}, attrs: {},
    children: [], listeners: {}, parent: null, _html: '', _found: new Map(),
    setAttribute(k, v) { this.attrs[k] = String(v); },
    getAttribute(k) { return Object.prototype.hasOwnProperty.call(this.attrs, k) ? this.attrs[k] : null; },
    addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); },
    click() { for (const fn of this.listeners.click || []) fn({ target: this }); },
    appendChild(child) { child.parent = this; this.children.push(child); if (child.id) doc.ids.set(child.id, child); return child; },
    remove() {
      if (this.parent) this.parent.children = this.parent.children.filter((c) => c !== this);
      if (this.id && doc.ids.get(this.id) === this) doc.ids.delete(this.id);
    },
    get innerHTML() { return this._html; },
    set innerHTML(html) { this._html = String(html); this._found.clear(); },
    querySelectorAll(selector) {
      if (!this._found.has(selector)) {
        let pattern;
        if (selector.startsWith('.')) pattern = new RegExp(`<(\\w+)[^>]*class="(?:[^"]* )?${selector.slice(1)}(?: [^"]*)?"[^>]*>`, 'g');
        else pattern = new RegExp(`<(\\w+)[^>]*${selector.slice(1, -1)}="([^"]*)"[^>]*>`, 'g');
        const found = [];
        for (const m of this._html.matchAll(pattern)) {
          const child = element(m[1], doc);
          for (const a of m[0].matchAll(/([\w-]+)="([^"]*)"/g)) child.attrs[a[1]] = a[2];
          child.disabled = / disabled[ >]/.test(m[0]);
          found.push(child);
        }
        this._found.set(selector, found);
      }
      return this._found.get(selector);
    },
    querySelector(selector) { return this.querySelectorAll(selector)[0] || null; },
  };
  return el;
}

function makePage({ native = true } = {}) {
  const page = { calls: [], respond: () => null, events: [], listeners: new Map(), hostListeners: new Map() };
  const doc = { ids: new Map() };
  const body = element('body', doc);
  body.classList = { add() {}, remove() {}, toggle() {} };
  Object.assign(doc, {
    body,
    readyState: 'complete',
    documentElement: { dataset: {} },
    addEventListener() {},
    getElementById: (id) => doc.ids.get(id) || null,
    querySelector: () => null,
    querySelectorAll: () => [],
    createElement: (tag) => element(tag, doc),
  });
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
    hostEvent: { connect(fn) { page.emit = (name, payload) => fn(name, JSON.stringify(payload)); } },
  };
  const window = {
    location: { hash: '', reload() {} },
    addEventListener(type, fn) { (page.listeners.get(type) || page.listeners.set(type, []).get(type)).push(fn); },
    dispatchEvent(event) {
      page.events.push({ type: event.type, detail: event.detail });
      for (const fn of page.listeners.get(event.type) || []) fn(event);
      return !event.defaultPrevented;
    },
  };
  if (native) window.qt = { webChannelTransport: {} };
  class CustomEvent {
    constructor(type, init = {}) {
      this.type = type;
      this.detail = init.detail;
      this.cancelable = !!init.cancelable;
      this.defaultPrevented = false;
    }
    preventDefault() { if (this.cancelable) this.defaultPrevented = true; }
  }
  const context = vm.createContext({
    window, document: doc, console, CustomEvent, MutationObserver: class { observe() {} }, setTimeout, clearTimeout,
    QWebChannel: function QWebChannel(_transport, ready) { ready({ objects: { tessaryn: host } }); },
  });
  for (const [name, source] of BRIDGE) vm.runInContext(source, context, { filename: name });
  page.core = window.__tessarynBridge;
  page.bridge = page.core.bridge;
  page.desktop = window.ZantDesktop;
  page.window = window;
  page.doc = doc;
  page.names = () => page.calls.map((c) => c.name);
  page.button = () => doc.getElementById('desktop-update-button');
  page.dialog = () => doc.getElementById('desktop-update-overlay');
  return page;
}

// A started page whose start-up check got `answer`.
async function startedPage(answer, options) {
  const page = makePage(options);
  page.respond = (name) => (name === 'desktop_update_check' ? answer : name === 'desktop_bootstrap'
    ? { accounts: [], activeAccount: null, sessionToken: null, entries: {} } : null);
  await tick();
  await tick();
  return page;
}

const AVAILABLE = { state: 'available', currentVersion: '0.7.15', version: '0.7.16', notes: 'Nieuw <b>grafiek</b>\nSneller', date: '2025-03-01' };

test('checkUpdates', async (t) => {
  await t.test('the start-up check fills the status, shows the button and dispatches every change', async () => {
    const page = await startedPage(AVAILABLE);
    assert.deepEqual(page.names().filter((n) => n === 'desktop_update_check'), ['desktop_update_check']);
    assert.deepEqual(plain(page.desktop.getUpdateStatus()), {
      state: 'available', currentVersion: '0.7.15', message: '', version: '0.7.16', notes: AVAILABLE.notes,
      date: '2025-03-01', percent: null, downloaded: 0, total: null,
    });
    const statuses = page.events.filter((e) => e.type === 'tessaryn:update-status').map((e) => e.detail.state);
    assert.deepEqual(statuses, ['checking', 'available']);
    assert.equal(page.button().hidden, false);
    assert.equal(page.button().textContent, 'Update 0.7.16 beschikbaar');
    // A copy: changing it changes nothing.
    page.desktop.getUpdateStatus().state = 'error';
    assert.equal(page.desktop.getUpdateStatus().state, 'available');
  });

  await t.test('a second call while one runs gets the same check without a second request', async () => {
    const page = await startedPage({ state: 'upToDate', currentVersion: '0.7.15', message: 'Je gebruikt de nieuwste versie van Tessaryn.' });
    const answer = deferred();
    page.respond = () => answer.promise;
    const first = page.desktop.checkUpdates();
    const second = page.desktop.checkUpdates();
    assert.equal(first, second);
    assert.equal(page.desktop.getUpdateStatus().state, 'checking');
    assert.equal(page.desktop.getUpdateStatus().message, 'Controleren op updates…');
    answer.resolve({ state: 'upToDate', currentVersion: '0.7.15' });
    const [a, b] = await Promise.all([first, second]);
    assert.deepEqual(plain(a), plain(b));
    assert.equal(page.names().filter((n) => n === 'desktop_update_check').length, 2);  // start-up + this one
    assert.equal(a.message, '');  // an answer without a message clears the old one
    assert.equal(page.button().hidden, true);
    assert.equal(page.bridge.updateChecking, null);
  });

  await t.test('a failed invocation becomes the error status; the host answer unavailable keeps the button hidden', async () => {
    const page = await startedPage({ state: 'unavailable', currentVersion: '0.7.15', message: 'Deze afzonderlijke banktestversie krijgt handmatig updates.' });
    assert.equal(page.desktop.getUpdateStatus().state, 'unavailable');
    assert.equal(page.button().hidden, true);
    page.respond = () => { throw new Error('Command desktop_update_check not found'); };
    const status = await page.desktop.checkUpdates();
    assert.equal(status.state, 'error');
    assert.equal(status.message, 'Command desktop_update_check not found');
  });

  await t.test('outside the program there is no host to ask', async () => {
    const page = makePage({ native: false });
    const status = await page.desktop.checkUpdates();
    assert.equal(status.state, 'error');
    assert.equal(status.message, 'Open de Windows-app om op updates te controleren.');
    assert.deepEqual(page.names(), []);
  });

  await t.test('no check starts while an installation runs', async () => {
    const page = await startedPage(AVAILABLE);
    page.bridge.updateInstalling = true;
    const status = await page.desktop.checkUpdates();
    assert.equal(status.state, 'available');
    assert.equal(page.names().filter((n) => n === 'desktop_update_check').length, 1);
  });
});

test('installUpdate', async (t) => {
  await t.test('refusals before anything is asked', async () => {
    const cases = [
      ['an installation runs', (p) => { p.bridge.updateInstalling = true; }, 'Er wordt al een update uitgevoerd.'],
      ['a lock', (p) => { p.bridge.locking = true; }, 'Rond eerst de huidige account- of back-uphandeling af.'],
      ['a credential change', (p) => { p.bridge.credentialChange = true; }, 'Rond eerst de huidige account- of back-uphandeling af.'],
      ['an account action', (p) => { p.bridge.busy = true; }, 'Rond eerst de huidige account- of back-uphandeling af.'],
      ['a close', (p) => { p.bridge.closing = true; }, 'Rond eerst de huidige account- of back-uphandeling af.'],
      ['a backup flow', (p) => { p.bridge.backupFlow = true; }, 'Rond eerst de huidige account- of back-uphandeling af.'],
      ['nothing offered', () => {}, 'Controleer eerst of er een nieuwe versie beschikbaar is.', { state: 'upToDate', currentVersion: '0.7.15' }],
    ];
    for (const [name, arrange, sentence, answer] of cases) {
      const page = await startedPage(answer || AVAILABLE);
      arrange(page);
      const before = page.calls.length;
      await assert.rejects(page.desktop.installUpdate(), { message: sentence }, name);
      assert.equal(page.calls.length, before, name);
    }
  });

  await t.test('another screen that is busy stops it with its reason, and nothing is written or sent', async () => {
    for (const [reason, shown] of [['Je feedback wordt nog verstuurd.', 'Je feedback wordt nog verstuurd.'], ['', 'Rond eerst je huidige handeling af.']]) {
      const page = await startedPage(AVAILABLE);
      let flushed = 0;
      page.core.publish({ flush: async () => { flushed += 1; } });
      page.window.addEventListener('tessaryn:before-update', (event) => {
        assert.equal(JSON.stringify(event.detail), '{"reason":""}');
        event.detail.reason = reason;
        event.preventDefault();
      });
      const before = page.calls.length;
      await assert.rejects(page.desktop.installUpdate(), { message: shown });
      assert.equal(page.calls.length, before);
      assert.equal(flushed, 0);
      assert.equal(page.bridge.closing, false);
      assert.equal(page.bridge.updateInstalling, false);
      assert.equal(page.desktop.getUpdateStatus().state, 'error');
      assert.equal(page.desktop.getUpdateStatus().message, shown);
    }
  });

  await t.test('stops writes, waits for the queue, then asks for the version the user saw', async () => {
    const page = await startedPage(AVAILABLE);
    const queue = deferred();
    page.core.publish({ flush: () => queue.promise });
    let closingAtInstall = null;
    const install = deferred();
    page.respond = (name, args) => {
      if (name === 'desktop_update_install') {
        closingAtInstall = page.bridge.closing;
        assert.equal(JSON.stringify(args), '{"expectedVersion":"0.7.16"}');
        return install.promise;
      }
      return null;
    };
    const running = page.desktop.installUpdate();
    await tick();
    assert.equal(page.bridge.closing, true);
    assert.equal(page.core.canWrite(), false);
    assert.equal(page.bridge.updateInstalling, true);
    assert.equal(page.names().includes('desktop_update_install'), false);  // the queue has not emptied yet
    queue.resolve();
    await tick();
    await tick();
    assert.equal(closingAtInstall, true);
    assert.equal(page.desktop.getUpdateStatus().state, 'checking');
    assert.ok(page.dialog(), 'the dialog is drawn');
    assert.match(page.dialog().innerHTML, /De update wordt gecontroleerd\. Je wijzigingen zijn veilig bewaard\./);
    assert.equal(page.button().hidden, true);
    page.emit('tessaryn:update-progress', { stage: 'downloading', downloaded: 0, total: 10, percent: 0, message: null });
    assert.equal(page.button().hidden, false);
    assert.equal(page.button().textContent, 'Update wordt uitgevoerd…');
    install.resolve(null);
    assert.equal(await running, null);
    assert.equal(page.bridge.updateInstalling, true);  // the installer ends the program
    assert.equal(page.bridge.closing, true);
  });

  await t.test('a refusal of the host gives the page back its writes and shows the sentence', async () => {
    const page = await startedPage(AVAILABLE);
    page.core.publish({ flush: async () => {} });
    const sentence = 'De beschikbare update is gewijzigd. Controleer opnieuw en bevestig de nieuwe versie.';
    page.respond = (name) => { if (name === 'desktop_update_install') throw new Error(sentence); return null; };
    await assert.rejects(page.desktop.installUpdate(), { message: sentence });
    assert.equal(page.bridge.closing, false);
    assert.equal(page.bridge.updateInstalling, false);
    assert.equal(page.desktop.getUpdateStatus().state, 'error');
    assert.equal(page.desktop.getUpdateStatus().message, sentence);
    assert.match(page.dialog().innerHTML, /De beschikbare update is gewijzigd/);
  });
});

test('progress events and the dialog', async (t) => {
  await t.test('each payload becomes the state of its stage; without a total the bar is 12 %', async () => {
    const page = await startedPage(AVAILABLE);
    page.bridge.hooks.openUpdateDialog();
    page.emit('tessaryn:update-progress', { stage: 'downloading', downloaded: 1000, total: null, percent: null, message: null });
    const status = page.desktop.getUpdateStatus();
    assert.equal(status.state, 'downloading');
    assert.equal(status.downloaded, 1000);
    assert.equal(page.button().hidden, false);
    const html = page.dialog().innerHTML;
    assert.match(html, /Je update wordt klaargezet\./);
    assert.match(html, /role="progressbar" aria-label="Updatevoortgang"/);
    assert.doesNotMatch(html, /aria-valuenow/);
    assert.doesNotMatch(html, /Updatevenster sluiten/);  // no close while busy
    assert.doesNotMatch(html, /Downloaden en installeren/);
    assert.equal(page.dialog().querySelector('.desktop-update-progress-fill').style.width, '12%');

    page.emit('tessaryn:update-progress', { stage: 'downloading', downloaded: 500, total: 1000, percent: 49.6, message: null });
    assert.match(page.dialog().innerHTML, /aria-valuenow="50"/);
    assert.equal(page.dialog().querySelector('.desktop-update-progress-fill').style.width, '49.6%');
    page.emit('tessaryn:update-progress', { stage: 'downloading', downloaded: 5, total: 1, percent: 500, message: null });
    assert.equal(page.dialog().querySelector('.desktop-update-progress-fill').style.width, '100%');
  });

  await t.test('the idle dialog: escaped notes with line breaks, its two buttons and the close button', async () => {
    const page = await startedPage(AVAILABLE);
    page.button().click();
    const dialog = page.dialog();
    const html = dialog.innerHTML;
    assert.match(html, /role="dialog" aria-modal="true" aria-labelledby="desktop-update-title"/);
    assert.match(html, /TESSARYN BIJWERKEN/);
    assert.match(html, /Een frisse versie van Tessaryn\./);
    assert.match(html, /Geïnstalleerd: 0\.7\.15 · Beschikbaar: 0\.7\.16/);
    assert.match(html, /<div class="desktop-release-notes">Nieuw &lt;b&gt;grafiek&lt;\/b&gt;<br>Sneller<\/div>/);
    assert.match(html, /Controleer de update en installeer wanneer het jou uitkomt\.|desktop-update-status[^>]*><\/p>/);
    assert.match(html, /Je wijzigingen worden eerst lokaal bewaard\./);
    const buttons = dialog.querySelectorAll('[data-update-dialog]');
    assert.deepEqual(buttons.map((b) => b.getAttribute('data-update-dialog')), ['close', 'check', 'install']);
    assert.equal(buttons[2].disabled, false);
    buttons[0].click();
    assert.equal(page.dialog(), null);
  });

  await t.test('the install button is disabled unless an update is available', async () => {
    const page = await startedPage({ state: 'error', currentVersion: '0.7.15', message: 'De updateservice is tijdelijk niet beschikbaar. Je kunt Tessaryn gewoon blijven gebruiken.' });
    page.bridge.hooks.openUpdateDialog();
    const install = page.dialog().querySelectorAll('[data-update-dialog]').find((b) => b.getAttribute('data-update-dialog') === 'install');
    assert.equal(install.disabled, true);
    assert.match(page.dialog().innerHTML, /De updateservice is tijdelijk niet beschikbaar/);
    assert.doesNotMatch(page.dialog().innerHTML, /Beschikbaar:/);
  });
});

// ---- the settings panel ---------------------------------------------------------------------------

function panelPage(desktop) {
  const listeners = new Map();
  const window = {
    location: { hash: '' }, scrollTo() {},
    addEventListener(type, fn) { listeners.set(type, fn); },
  };
  if (desktop) window.ZantDesktop = desktop;
  const panel = { outerHTML: '', querySelector: () => null };
  const document = {
    getElementById: (id) => (id === 'desktop-update-panel' ? panel : null),
    querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} },
  };
  const p = scriptedPage({ app: ['helpers.js', 'render.js', 'commit.js', 'update-panel.js'], document, window, globals: { toast() {} } });
  p.panel = panel;
  p.listeners = listeners;
  p.markup = () => p.run('updateSettingsPanel()');
  p.action = (id) => p.run("shellParts().actions.get('update-panel')")(id);
  p.status = (value) => listeners.get('tessaryn:update-status')({ detail: value });
  return p;
}

test('updateSettingsPanel', async (t) => {
  await t.test('texts by state; a state without its own texts uses those of idle', () => {
    const rows = [
      ['idle', 'Tessaryn actueel houden', 'Tessaryn controleert bij het starten op nieuwe versies. Je kunt ook zelf controleren.', '↻'],
      ['unavailable', 'Tessaryn actueel houden', 'Tessaryn controleert bij het starten op nieuwe versies. Je kunt ook zelf controleren.', '↻'],
      ['checking', 'Controleren op updates…', 'Even kijken of er een nieuwere versie beschikbaar is.', '↻'],
      ['available', 'Er staat een nieuwe versie klaar', 'Bekijk wat er is verbeterd. Na het bijwerken start Tessaryn opnieuw.', '↑'],
      ['upToDate', 'Je gebruikt de nieuwste versie', 'Je hoeft nu niets te doen. Nieuwe versies verschijnen hier zodra ze beschikbaar zijn.', '✓'],
      ['error', 'Updates controleren lukte nog niet', 'Je kunt later opnieuw controleren. Je administratie blijft gewoon op deze computer.', '↻'],
      ['downloading', 'De update wordt opgehaald…', 'Je werk wordt bewaard voordat Tessaryn de update installeert.', '↻'],
      ['installing', 'Tessaryn wordt bijgewerkt…', 'Wacht tot de installatie klaar is. Tessaryn start daarna opnieuw.', '↻'],
    ];
    for (const [state, title, description, symbol] of rows) {
      const p = panelPage({ getUpdateStatus: () => ({ state, currentVersion: '0.7.15', message: 'Iets <ging> mis.' }), checkUpdates() {} });
      const html = p.markup();
      assert.match(html, new RegExp(`<h3 class="update-title">${title}</h3>`), state);
      assert.ok(html.includes(`<p class="update-description">${description}</p>`), state);
      assert.ok(html.includes(`aria-hidden="true">${symbol}</span>`), state);
      const busy = ['checking', 'downloading', 'installing'].includes(state);
      assert.equal(html.includes('update-icon busy'), busy, state);
      assert.equal(/data-id="check" disabled/.test(html), busy, state);
      assert.equal(html.includes('Bijwerken &amp; opnieuw starten'), state === 'available', state);
      assert.equal(html.includes('<p class="update-error" role="alert">Iets &lt;ging&gt; mis.</p>'), state === 'error', state);
      assert.equal(html.includes('Bezig met controleren…'), state === 'checking', state);
      assert.match(html, /^<section id="desktop-update-panel" class="panel update-settings-panel" aria-live="polite">/);
      assert.match(html, /GEÏNSTALLEERD · VERSIE 0\.7\.15/);
      assert.match(html, /Je administratie blijft lokaal bewaard\. Tessaryn controleert het updatepakket vóór installatie\./);
    }
  });

  await t.test('the download bar: known, derived from the sizes, or unknown at 35 %', () => {
    const cases = [
      [{ percent: 42.4 }, 'aria-valuenow="42"', '42% gedownload'],
      [{ percent: null, downloaded: 250, total: 1000 }, 'aria-valuenow="25"', '25% gedownload'],
      [{ percent: null, downloaded: 250, total: null }, null, 'Download wordt voorbereid…'],
      [{ percent: null, downloaded: 250, total: 0 }, null, 'Download wordt voorbereid…'],
      [{ percent: 180 }, 'aria-valuenow="100"', '100% gedownload'],
    ];
    for (const [fields, valueNow, line] of cases) {
      const p = panelPage({ getUpdateStatus: () => ({ state: 'downloading', currentVersion: '0.7.15', ...fields }), checkUpdates() {} });
      const html = p.markup();
      assert.ok(html.includes('aria-label="Update downloaden"'), JSON.stringify(fields));
      assert.equal(html.includes('update-progress indeterminate'), valueNow === null, JSON.stringify(fields));
      if (valueNow) assert.ok(html.includes(valueNow), JSON.stringify(fields));
      else assert.ok(html.includes('data-update-width="35"'), JSON.stringify(fields));
      assert.ok(html.includes(`<p class="update-progress-text">${line}</p>`), JSON.stringify(fields));
    }
  });

  await t.test('the version pill and the release notes, escaped and cut to 20,000 characters', () => {
    const notes = `<script>x</script>${'n'.repeat(20000)}`;
    const p = panelPage({ getUpdateStatus: () => ({ state: 'available', currentVersion: '0.7.15', version: '0.7.16<i>', notes }), checkUpdates() {} });
    const html = p.markup();
    assert.ok(html.includes('<span class="update-pill">Nieuwe versie 0.7.16&lt;i&gt;</span>'));
    const shown = html.match(/<details class="update-notes" open><summary>Wat is er nieuw\?<\/summary><p>([^<]*)<\/p><\/details>/);
    assert.ok(shown);
    assert.ok(shown[1].startsWith('&lt;script&gt;x&lt;/script&gt;'));
    assert.equal(shown[1].replace('&lt;script&gt;x&lt;/script&gt;', '').length, 20000 - '<script>x</script>'.length);
  });

  await t.test('without a bridge status the panel shows idle for the program version', () => {
    const html = panelPage(null).markup();
    assert.match(html, /Tessaryn actueel houden/);
    assert.match(html, /VERSIE 0\.7\.15/);
  });

  await t.test('a status event redraws the panel in place, also from a wrapped status', () => {
    const p = panelPage({ getUpdateStatus: () => ({ state: 'idle' }), checkUpdates() {} });
    p.status({ state: 'upToDate', currentVersion: '0.7.15' });
    assert.match(p.panel.outerHTML, /Je gebruikt de nieuwste versie/);
    p.status({ status: { state: 'error', currentVersion: '0.7.15', message: 'Mislukt.' } });
    assert.match(p.panel.outerHTML, /Updates controleren lukte nog niet/);
  });

  await t.test('buttons: no bridge, a check, a failed installation', async () => {
    const lone = panelPage(null);
    await lone.action('check');
    assert.match(lone.panel.outerHTML, /Open de Windows-app om Tessaryn bij te werken\./);

    const answer = deferred();
    const calls = [];
    const p = panelPage({
      getUpdateStatus: () => ({ state: 'available', currentVersion: '0.7.15', version: '0.7.16' }),
      checkUpdates: () => { calls.push('check'); return answer.promise; },
      installUpdate: () => { calls.push('install'); return Promise.reject(new Error('Er wordt al een update uitgevoerd.')); },
    });
    const running = p.action('check');
    assert.match(p.panel.outerHTML, /data-id="check" disabled/);  // busy while it runs
    await p.action('install');  // ignored while busy
    assert.deepEqual(calls, ['check']);
    answer.resolve({ state: 'upToDate', currentVersion: '0.7.15' });
    await running;
    assert.match(p.panel.outerHTML, /Je gebruikt de nieuwste versie/);
    assert.doesNotMatch(p.panel.outerHTML, /data-id="check" disabled/);

    const q = panelPage({
      getUpdateStatus: () => ({ state: 'available', currentVersion: '0.7.15', version: '0.7.16' }),
      checkUpdates() {},
      installUpdate: () => Promise.reject(new Error('De update is beschadigd.')),
    });
    await q.action('install');
    assert.match(q.panel.outerHTML, /<p class="update-error" role="alert">De update is beschadigd\.<\/p>/);
    assert.match(q.panel.outerHTML, /Nieuwe versie 0\.7\.16/);
  });
});

// ---- a build that cannot start the offered installer -----------------------------------------------

const LINUX_NOTE = 'Deze Linux-versie van Tessaryn kan de Windows-installatie niet starten. Download de nieuwe versie via de downloadpagina; je huidige versie en lokale gegevens blijven behouden.';
const OFFERED_HERE = { ...AVAILABLE, message: LINUX_NOTE, downloadPage: 'https://www.tessaryn.nl/download' };

test('the download page instead of the installer', async (t) => {
  await t.test('the dialog says so before anything is downloaded and opens the page through the host', async () => {
    const page = await startedPage(OFFERED_HERE);
    page.button().click();
    const html = page.dialog().innerHTML;
    assert.ok(html.includes(`<p class="desktop-update-status" role="status" aria-live="polite">${LINUX_NOTE}</p>`));
    assert.doesNotMatch(html, /Downloaden en installeren/);
    assert.doesNotMatch(html, /opent de Windows-installatie/);
    const buttons = page.dialog().querySelectorAll('[data-update-dialog]');
    assert.deepEqual(buttons.map((b) => b.getAttribute('data-update-dialog')), ['close', 'check', 'download-page']);
    assert.match(html, /<button type="button" class="btn primary" data-update-dialog="download-page">Downloadpagina openen<\/button>/);

    page.respond = () => null;
    buttons[2].click();
    await tick();
    await tick();
    const asked = page.calls.filter((c) => c.name !== 'desktop_bootstrap' && c.name !== 'desktop_update_check');
    assert.deepEqual(plain(asked), [{ name: 'support_open_link', args: { url: 'https://www.tessaryn.nl/download' } }]);
    assert.equal(page.names().includes('desktop_update_install'), false);
    assert.equal(page.bridge.updateInstalling, false);
  });

  await t.test('a refused page is shown in the status; the offer stays', async () => {
    const page = await startedPage(OFFERED_HERE);
    page.respond = (name) => {
      if (name === 'support_open_link') throw new Error('Windows kon de browser of het e-mailprogramma niet openen.');
      return null;
    };
    await assert.rejects(page.desktop.openDownloadPage(), { message: 'Windows kon de browser of het e-mailprogramma niet openen.' });
    const status = page.desktop.getUpdateStatus();
    assert.equal(status.state, 'available');
    assert.equal(status.message, 'Windows kon de browser of het e-mailprogramma niet openen.');
    assert.equal(status.downloadPage, 'https://www.tessaryn.nl/download');
  });

  await t.test('without an offer there is no page to open, and a Windows offer keeps its installer', async () => {
    const none = await startedPage({ state: 'upToDate', currentVersion: '0.7.15' });
    await assert.rejects(none.desktop.openDownloadPage(), { message: 'Controleer eerst of er een nieuwe versie beschikbaar is.' });
    assert.equal(none.names().includes('support_open_link'), false);
    const windows = await startedPage(AVAILABLE);
    windows.bridge.hooks.openUpdateDialog();
    assert.match(windows.dialog().innerHTML, /data-update-dialog="install">Downloaden en installeren/);
    assert.doesNotMatch(windows.dialog().innerHTML, /download-page/);
  });

  await t.test('the settings panel shows the reason and the page button instead of "Bijwerken & opnieuw starten"', async () => {
    const opened = [];
    const p = panelPage({
      getUpdateStatus: () => ({ ...OFFERED_HERE }),
      checkUpdates() {},
      installUpdate: () => { throw new Error('not asked'); },
      openDownloadPage: async () => { opened.push('page'); return null; },
    });
    const html = p.markup();
    assert.ok(html.includes(`<p class="update-download-note">${LINUX_NOTE}</p>`));
    assert.match(html, /data-id="download-page">Downloadpagina openen<\/button>/);
    assert.doesNotMatch(html, /Bijwerken &amp; opnieuw starten/);
    await p.action('download-page');
    assert.deepEqual(opened, ['page']);
    assert.match(p.panel.outerHTML, /Downloadpagina openen/);

    const refused = panelPage({
      getUpdateStatus: () => ({ ...OFFERED_HERE }),
      checkUpdates() {},
      openDownloadPage: () => Promise.reject(new Error('Open alleen de officiële verwijzingen uit Help & Ondersteuning.')),
    });
    await refused.action('download-page');
    assert.match(refused.panel.outerHTML, /<p class="update-error" role="alert">Open alleen de officiële verwijzingen uit Help &amp; Ondersteuning\.<\/p>/);
  });
});
