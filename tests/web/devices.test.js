'use strict';
// The devices page against a scripted `device_sync`: status, exchange and review, pairing on both
// sides, devices and safety copies, the automatic tick and the close and update vetoes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');
const { makeDom, type, pressEscape, Event } = require('./fixtures/mini-dom.js');

const APP = ['helpers.js', 'render.js', 'devices-markup.js', 'devices.js'];
const UNAVAILABLE = 'Deze functie is in deze versie van Tessaryn nog niet beschikbaar.';
const NOT_NATIVE = 'Open een lokaal account in de geïnstalleerde Tessaryn-app. De webdemo synchroniseert geen administraties.';
const BUSY_REASON = 'Rond eerst de synchronisatie of apparaatkoppeling af.';
const START = Date.parse('2026-03-02T09:00:00Z');

// Currency amounts carry a no-break space; the checks below read it as a space.
const plain = (text) => text.replace(/\u00a0/g, ' ');
const settle = async () => { for (let i = 0; i < 3; i += 1) await new Promise((r) => setImmediate(r)); };
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((a, b) => { resolve = a; reject = b; });
  return { promise, resolve, reject };
}

// `answers[action]` is a list used in turn (the last one repeats): a value, an Error to reject with,
// a promise, or a function of the input.
function makePage({ answers = {}, native = true, account = { id: 'acc-1' }, validate } = {}) {
  const { window, document } = makeDom('<main id="page"></main>');
  const calls = [];
  const clock = { now: START };
  class PinnedDate extends Date {
    constructor(...a) { if (a.length) super(...a); else super(clock.now); }
    static now() { return clock.now; }
  }
  const timers = new Map();
  let nextTimer = 1;
  const observers = [];
  class Observer { constructor(fn) { this.fn = fn; observers.push(this); } observe() {} }
  const used = {};
  const desktop = {
    isNative: native,
    account,
    flushes: 0,
    flush: async () => { desktop.flushes += 1; },
    premiumInvoke: async (command, args) => {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)), flushedBefore: desktop.flushes });
      const action = args.input.action;
      const list = answers[action] || (action === 'status' ? [{ linked: false }] : [{}]);
      const at = used[action] || 0;
      used[action] = at + 1;
      let answer = list[Math.min(at, list.length - 1)];
      if (typeof answer === 'function') answer = answer(args.input);
      if (answer instanceof Error) throw answer;
      return answer;
    },
  };
  window.ZantDesktop = desktop;
  window.confirmAnswer = false;
  window.confirm = (text) => { window.confirmed = text; return window.confirmAnswer; };
  const check = validate || ((doc) => doc);
  const Store = {
    validateIncoming: (doc) => ({ document: check(doc), removed: 0 }),
  };
  const page = scriptedPage({
    app: APP, document, window,
    globals: {
      Date: PinnedDate, MutationObserver: Observer, Store,
      setInterval: (fn, ms) => { const id = nextTimer++; timers.set(id, { fn, ms }); return id; },
      clearInterval: (id) => { timers.delete(id); },
    },
  });
  const $ = (selector) => document.querySelector(selector);
  const dialog = () => document.getElementById('device-sync-dialog');
  const api = {
    window, document, desktop, calls, clock, timers, page, $, dialog,
    actions: () => calls.map((c) => c.args.input.action),
    devices: () => window.TessarynDevices,
    title: () => (dialog() && dialog().open ? dialog().querySelector('h2').textContent : null),
    dialogText: () => plain(dialog().textContent),
    statusText: () => $('[data-device-sync-status]').textContent,
    buttons: () => $('[data-device-sync-buttons]').querySelectorAll('button').map((b) => b.getAttribute('data-device-action')),
    async show() {
      $('#page').innerHTML = page.run('pageMarkup("apparaten")');
      for (const o of observers) o.fn([]);
      await settle();
    },
    async click(selector) {
      const el = dialog() && dialog().querySelector(selector) ? dialog().querySelector(selector) : $(selector);
      assert.ok(el, `nothing to press at ${selector}`);
      el.click();
      await settle();
    },
    async tick(ms) {
      const list = [...timers.values()].filter((t) => t.ms === ms);
      for (const t of list) t.fn();
      await settle();
    },
    fireObservers: () => { for (const o of observers) o.fn([]); },
  };
  return api;
}

test('the page and the status area', async (t) => {
  await t.test('the page markup carries its hooks and texts', () => {
    const p = makePage();
    const html = p.devices().page();
    for (const text of ['JOUW APPARATEN, ÉÉN ADMINISTRATIE', 'Apparaten &amp; synchronisatie', 'Dezelfde stand, veilig verbonden',
      'Hoe werkt koppelen en offline werken?', 'Verbinding controleren…', 'data-device-sync-page', 'data-device-sync-status',
      'data-device-sync-buttons', 'data-device-sync-devices', 'data-device-sync-recoveries']) {
      assert.ok(html.includes(text), text);
    }
    assert.equal((html.match(/<li>/g) || []).length, 5, 'five help steps');
    assert.equal(Object.keys(p.devices()).sort().join(','), 'page,startJoin');
  });

  await t.test('failures show in the status area as their sentence', async () => {
    const cases = [
      ['web demo', { native: false }, NOT_NATIVE],
      ['no open account', { account: null }, NOT_NATIVE],
      ['host without the feature', { answers: { status: [new Error(UNAVAILABLE)] } }, UNAVAILABLE],
      ['host busy', { answers: { status: [new Error('Er loopt al een synchronisatie. Wacht tot deze klaar is.')] } },
        'Er loopt al een synchronisatie. Wacht tot deze klaar is.'],
    ];
    for (const [name, options, sentence] of cases) {
      const p = makePage(options);
      await p.show();
      assert.equal(p.statusText(), sentence, name);
      assert.deepEqual(p.buttons(), [], `${name}: no buttons`);
      assert.equal(p.dialog(), null, `${name}: no dialog`);
    }
  });

  await t.test('status answers draw their pill, buttons and checkbox', async () => {
    const cases = [
      ['owner with local changes', { linked: true, role: 'owner', revision: 3, lastSyncAt: 1767225600, automatic: true, pendingChanges: true },
        'Lokale wijzigingen wachten op synchronisatie', ['sync', 'invite', 'devices', 'recoveries', 'stop'], true],
      ['member, automatic off', { linked: true, role: 'member', revision: 1, lastSyncAt: null, automatic: false, pendingChanges: false },
        'Gekoppelde administratie', ['sync', 'devices', 'recoveries', 'stop'], false],
      ['not linked', { linked: false }, 'Alleen op dit apparaat', ['enable', 'join'], null],
      ['stopped connection', { linked: false, role: 'owner', revision: 4, lastSyncAt: null, automatic: false, pendingChanges: true },
        'Alleen op dit apparaat', ['enable', 'join', 'recoveries'], null],
    ];
    for (const [name, answer, pill, buttons, auto] of cases) {
      const p = makePage({ answers: { status: [answer] } });
      await p.show();
      assert.ok(p.statusText().includes(pill), name);
      assert.deepEqual(p.buttons(), buttons, name);
      const box = p.$('[data-device-auto]');
      if (auto === null) assert.equal(box, null, `${name}: no checkbox`);
      else assert.equal(box.checked, auto, name);
      assert.deepEqual(p.calls[0].args, { input: { action: 'status' } }, name);
      assert.equal(p.calls[0].command, 'device_sync');
      assert.equal(p.calls[0].flushedBefore, 1, `${name}: local saves flushed first`);
    }
    const never = makePage({ answers: { status: [cases[1][1]] } });
    await never.show();
    assert.ok(never.statusText().includes('Laatste synchronisatie: Nog niet gesynchroniseerd'));
  });

  await t.test('a section is mounted once', async () => {
    const p = makePage();
    await p.show();
    p.fireObservers();
    await settle();
    assert.deepEqual(p.actions(), ['status']);
    assert.equal(p.$('[data-device-sync-page]').dataset.mounted, '1');
  });
});

const LINKED = { linked: true, role: 'owner', revision: 2, lastSyncAt: 1767225600, automatic: true, pendingChanges: false };

test('manual synchronisation and its failures', async (t) => {
  await t.test('a current exchange says so and refreshes the status', async () => {
    const p = makePage({ answers: { status: [LINKED], exchange: [{ state: 'current' }] } });
    await p.show();
    await p.click('[data-device-action="sync"]');
    assert.equal(p.title(), 'Alles bijgewerkt');
    assert.ok(p.dialogText().includes('Je administratie is gesynchroniseerd'));
    assert.deepEqual(p.actions(), ['status', 'exchange', 'status']);
    assert.equal(p.dialog().querySelector('.device-sync-close').disabled, false);
    await p.click('[data-device-action="close"]');
    assert.equal(p.title(), null);
  });

  await t.test('a failure opens the failure dialog with the bare sentence', async () => {
    const p = makePage({ answers: { status: [LINKED], exchange: [new Error('Error:  Een pakketonderdeel ontbreekt.')] } });
    await p.show();
    await p.click('[data-device-action="sync"]');
    assert.equal(p.title(), 'Synchronisatie niet afgerond');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent, 'Een pakketonderdeel ontbreekt.');
    assert.ok(p.dialogText().includes('Je lokale wijzigingen zijn behouden. Controleer de melding en probeer opnieuw.'));
  });

  await t.test('a click during a running step is dropped and the dialog stays open', async () => {
    const slow = deferred();
    const p = makePage({ answers: { status: [LINKED], exchange: [slow.promise] } });
    await p.show();
    await p.click('[data-device-action="sync"]');
    assert.equal(p.title(), 'Veilig synchroniseren');
    assert.equal(p.dialog().querySelector('.device-sync-close').disabled, true);
    p.$('[data-device-action="sync"]').click();
    await settle();
    pressEscape(p.dialog());
    assert.equal(p.title(), 'Veilig synchroniseren', 'Escape does not close a running step');
    const close = new Event('tessaryn:before-close', { cancelable: true, detail: {} });
    p.window.dispatchEvent(close);
    assert.equal(close.defaultPrevented, true);
    assert.equal(close.detail.reason, BUSY_REASON);
    slow.resolve({ state: 'pushed' });
    await settle();
    assert.deepEqual(p.actions(), ['status', 'exchange', 'status']);
    assert.equal(p.title(), 'Alles bijgewerkt');
  });

  await t.test('an account switch during a call fails it', async () => {
    const p = makePage({ answers: { status: [LINKED], exchange: [() => { p.desktop.account = { id: 'acc-2' }; return { state: 'current' }; }] } });
    await p.show();
    await p.click('[data-device-action="sync"]');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent, 'Het account is ondertussen vergrendeld of gewijzigd.');
  });
});

const STATS = {
  income: 2, recurring: 5, invoices: 1, debts: 0, payments: 3, bankTransactions: 10, moduleRecords: 4,
  latestPayments: [{ date: '2026-02-28', amount: 123456, name: 'Huur' }, { date: '2026-02-01', amount: 500, name: null }],
};
const DIFFERENCES = {
  total: 130, shown: 2,
  items: [
    { section: 'Betalingen', name: 'Huur <maart>', fields: [
      { field: 'amount', local: 10000, remote: 12550 }, { field: 'name', local: null, remote: 'Huur' },
      { field: 'paid', local: true, remote: false }, { field: 'note', local: 'oud', remote: 'nieuw' }] },
    { section: 'Modules en documenten', name: 'Documentbestand', fields: [{ field: 'inhoud', local: 'Aanwezig / lokale versie', remote: 'Niet aanwezig' }] },
  ],
};
const conflict = (extra = {}) => ({ state: 'conflict', reviewId: 'r-1', local: STATS, remote: { payments: 1 }, differences: DIFFERENCES, remoteMain: '{"ok":1}', ...extra });

test('reviews: conflict and incoming', async (t) => {
  await t.test('a conflict shows both versions and what differs', async () => {
    const p = makePage({ answers: { status: [LINKED], exchange: [conflict()] } });
    await p.show();
    await p.click('[data-device-action="sync"]');
    assert.equal(p.title(), 'Beide apparaten zijn gewijzigd');
    const [mine, theirs] = p.dialog().querySelectorAll('.device-sync-compare section');
    const mineText = plain(mine.textContent);
    for (const part of ['Dit apparaat', 'Inkomstenbronnen2', 'Banktransacties10', 'Module- en documentrecords4', 'Laatste registraties',
      '2026-02-28 · Huur · € 1.234,56', '2026-02-01 · Betaling · € 5,00']) assert.ok(mineText.includes(part), part);
    assert.ok(theirs.textContent.includes('Geregistreerde betalingen1') && theirs.textContent.includes('Schulden en regelingen0'));
    assert.ok(theirs.textContent.includes('Geen registraties'));
    const diff = p.dialog().querySelector('.device-sync-differences');
    assert.equal(diff.querySelector('summary').textContent, '130 gewijzigde posten en onderdelen');
    assert.ok(diff.hasAttribute('open'));
    const text = plain(diff.textContent);
    for (const part of ['Huur <maart>', 'BedragDit apparaat: € 100,00Andere apparaat: € 125,50', 'NaamDit apparaat: Niet aanwezigAndere apparaat: Huur',
      'paidDit apparaat: JaAndere apparaat: Nee', 'noteDit apparaat: oud', 'inhoudDit apparaat: Aanwezig / lokale versieAndere apparaat: Niet aanwezig',
      'De eerste 2 verschillen worden getoond van 130. De volledige eerdere standen blijven in de veiligheidskopieën bewaard.']) {
      assert.ok(text.includes(part), part);
    }
    assert.ok(p.dialog().innerHTML.includes('Huur &lt;maart&gt;'), 'outside text is escaped');
  });

  await t.test('choosing needs the box; a choice applies the review and reloads', async () => {
    const p = makePage({ answers: { status: [LINKED], exchange: [conflict()], apply: [{ state: 'applied', reload: true }] } });
    await p.show();
    await p.click('[data-device-action="sync"]');
    await p.click('[data-device-resolve="local"]');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent, 'Bevestig eerst dat je beide versies hebt bekeken.');
    assert.ok(!p.actions().includes('apply'));
    await p.click('[data-device-action="sync"]');
    p.dialog().querySelector('#device-conflict-confirm').click();
    await p.click('[data-device-resolve="remote"]');
    assert.deepEqual(p.calls.at(-1).args.input, { action: 'apply', reviewId: 'r-1', choice: 'remote', confirmed: true });
    assert.equal(p.window.reloads, 1);
  });

  await t.test('no differences give no list', () => {
    const p = makePage();
    assert.equal(p.page.run('deviceSyncDifferencesMarkup({ total: 0, shown: 0, items: [] })'), '');
  });

  await t.test('an incoming review is validated before it is applied', async () => {
    const seen = [];
    const incoming = { state: 'incoming', reviewId: 'r-9', local: {}, remote: {}, differences: { total: 0, shown: 0, items: [] }, remoteMain: '{"version":1}' };
    const p = makePage({
      answers: { status: [LINKED], exchange: [incoming], apply: [{ state: 'applied', reload: true }] },
      validate: (doc) => { seen.push(JSON.parse(JSON.stringify(doc))); return doc; },
    });
    await p.show();
    await p.click('[data-device-action="sync"]');
    assert.deepEqual(seen, [{ version: 1 }]);
    assert.deepEqual(p.calls.at(-1).args.input, { action: 'apply', reviewId: 'r-9', choice: 'remote', confirmed: false });
    assert.equal(p.window.reloads, 1);

    const refused = makePage({
      answers: { status: [LINKED], exchange: [incoming] },
      validate: () => { throw new Error('Het betaalplan is ongeldig.'); },
    });
    await refused.show();
    await refused.click('[data-device-action="sync"]');
    assert.equal(refused.dialog().querySelector('[role="alert"]').textContent, 'Het betaalplan is ongeldig.');
    assert.ok(!refused.actions().includes('apply'));
    assert.equal(refused.window.reloads, 0);

    const missing = makePage({ answers: { status: [LINKED], exchange: [incoming] } });
    missing.page.run('globalThis.Store = undefined');
    await missing.show();
    await missing.click('[data-device-action="sync"]');
    assert.equal(missing.dialog().querySelector('[role="alert"]').textContent, 'De administratiecontrole ontbreekt. Werk Tessaryn bij.');
  });
});

test('the automatic tick', async (t) => {
  await t.test('waits for a quiet moment before it shows a conflict', async () => {
    const p = makePage({ answers: { status: [LINKED], exchange: [conflict()] } });
    p.document.dispatchEvent(new Event('keydown'));
    p.clock.now += 5000;
    await p.tick(60000);
    assert.deepEqual(p.actions(), [], 'typing a moment ago: nothing');
    p.clock.now += 20000;
    p.page.run('document.hidden = true');
    await p.tick(60000);
    assert.deepEqual(p.actions(), [], 'a hidden window: nothing');
    p.page.run('document.hidden = false');
    await p.tick(60000);
    assert.deepEqual(p.actions(), ['status', 'exchange']);
    assert.equal(p.title(), 'Beide apparaten zijn gewijzigd');
  });

  await t.test('a silent conflict found while typing leaves no dialog', async () => {
    let calls = 0;
    const p = makePage({ answers: { status: [LINKED], exchange: [() => { calls += 1; p.document.dispatchEvent(new Event('input')); return conflict(); }] } });
    p.clock.now += 30000;
    await p.tick(60000);
    assert.equal(calls, 1);
    assert.equal(p.dialog(), null);
  });

  await t.test('skips an unlinked or manual administration and stays silent on failure', async () => {
    const cases = [
      ['not linked', { status: [{ linked: false }] }, ['status']],
      ['automatic off', { status: [{ ...LINKED, automatic: false }] }, ['status']],
      ['offline status', { status: [new Error('Geen verbinding.')] }, ['status']],
      ['offline exchange', { status: [LINKED], exchange: [new Error('Geen verbinding.')] }, ['status', 'exchange']],
    ];
    for (const [name, answers, actions] of cases) {
      const p = makePage({ answers });
      p.clock.now += 30000;
      await p.tick(60000);
      assert.deepEqual(p.actions(), actions, name);
      assert.equal(p.dialog(), null, `${name}: nothing shown`);
    }
  });

  await t.test('the checkbox stores the preference', async () => {
    const p = makePage({ answers: { status: [LINKED], preferences: [(input) => ({ automatic: input.automatic })] } });
    await p.show();
    p.$('[data-device-auto]').click();
    await settle();
    assert.deepEqual(p.calls.at(-1).args.input, { action: 'preferences', automatic: false });
    assert.equal(p.$('[data-device-auto]').checked, false);
  });
});

test('pairing on the main device', async (t) => {
  await t.test('enable, invite, compare and approve', async () => {
    const p = makePage({
      answers: {
        status: [{ linked: false }, LINKED],
        enable: [{ state: 'enabled', reload: true }],
        exchange: [{ state: 'pushed', reload: false }],
        invite: [{ state: 'inviting', code: 'ABCD2345EFGH6789', expiresAt: 1767226200 }],
        pending: [{ state: 'waiting' }, { state: 'confirm', checkCode: '482 913', platform: 'Android <tel>', requestId: 'req-7' }],
        approve: [{ ok: true }],
      },
    });
    await p.show();
    await p.click('[data-device-action="enable"]');
    assert.equal(p.title(), 'Synchronisatie inschakelen');
    await p.click('[data-device-action="enable-confirm"]');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent, 'Bevestig eerst de optionele synchronisatie.');
    await p.click('[data-device-action="enable"]');
    p.dialog().querySelector('#device-enable-consent').click();
    await p.click('[data-device-action="enable-confirm"]');
    assert.deepEqual(p.calls.find((c) => c.args.input.action === 'enable').args.input, { action: 'enable', consent: true });
    assert.equal(p.title(), 'Koppel je andere apparaat');
    assert.equal(p.dialog().querySelector('.device-sync-code').textContent, 'ABCD–2345–EFGH–6789');
    assert.equal(p.dialog().querySelector('.device-sync-close').disabled, false);
    assert.equal([...p.timers.values()].filter((x) => x.ms === 4000).length, 1);
    const update = new Event('tessaryn:before-update', { cancelable: true, detail: {} });
    p.window.dispatchEvent(update);
    assert.equal(update.defaultPrevented, true, 'an open pairing dialog holds back an update');
    assert.equal(update.detail.reason, BUSY_REASON);
    await p.tick(4000);
    assert.equal(p.title(), 'Koppel je andere apparaat', 'still waiting');
    await p.tick(4000);
    assert.equal(p.title(), 'Vergelijk beide schermen');
    assert.ok(p.dialogText().includes('482 913') && p.dialogText().includes('Apparaat: Android <tel>'));
    assert.ok(p.dialog().innerHTML.includes('Android &lt;tel&gt;'));
    assert.equal([...p.timers.values()].filter((x) => x.ms === 4000).length, 0, 'polling stopped');
    await p.click('[data-device-approve]');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent, 'Controleer en bevestig eerst de code op beide schermen.');
    assert.ok(!p.actions().includes('approve'));
  });

  await t.test('approve sends the request id it was shown', async () => {
    const p = makePage({
      answers: {
        status: [LINKED], exchange: [{ state: 'current' }], invite: [{ state: 'inviting', code: 'WXYZ', expiresAt: 0 }],
        pending: [{ state: 'confirm', checkCode: '11', platform: 'Windows', requestId: 'req-8' }], approve: [{ approved: true }],
      },
    });
    await p.show();
    await p.click('[data-device-action="invite"]');
    await p.tick(4000);
    p.dialog().querySelector('#device-check-code').click();
    await p.click('[data-device-approve]');
    assert.deepEqual(p.calls.find((c) => c.args.input.action === 'approve').args.input, { action: 'approve', requestId: 'req-8', confirmed: true });
    assert.equal(p.title(), 'Apparaat bevestigd');
    assert.equal(p.actions().at(-1), 'status');
  });

  await t.test('an invite needs a settled exchange; a failing poll stops', async () => {
    const p = makePage({ answers: { status: [LINKED], exchange: [conflict()] } });
    await p.show();
    await p.click('[data-device-action="invite"]');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent,
      'Synchroniseer en beoordeel eerst eventuele verschillen voordat je een nieuw apparaat koppelt.');
    assert.ok(!p.actions().includes('invite'));

    const q = makePage({
      answers: { status: [LINKED], exchange: [{ state: 'current' }], invite: [{ state: 'inviting', code: 'AAAA', expiresAt: 0 }],
        pending: [new Error('De koppelcode is verlopen. Maak een nieuwe code.')] },
    });
    await q.show();
    await q.click('[data-device-action="invite"]');
    await q.tick(4000);
    assert.equal(q.dialog().querySelector('[role="alert"]').textContent, 'De koppelcode is verlopen. Maak een nieuwe code.');
    assert.equal([...q.timers.values()].filter((x) => x.ms === 4000).length, 0);
  });
});

test('joining an existing administration', async (t) => {
  await t.test('join, wait for the owner, receive and apply', async () => {
    const p = makePage({
      answers: {
        join: [{ state: 'confirm_on_owner', checkCode: '907 112' }],
        claim: [{ state: 'waiting' }, { state: 'paired', reload: true }],
        exchange: [{ state: 'incoming', reviewId: 'r-2', local: {}, remote: {}, differences: { total: 0, shown: 0, items: [] }, remoteMain: '{}' }],
        apply: [{ state: 'applied', reload: true }],
      },
    });
    p.devices().startJoin();
    assert.equal(p.title(), 'Bestaande administratie koppelen');
    assert.ok(p.dialogText().includes('Maak op je hoofdapparaat bij Apparaten & synchronisatie een koppelcode. Vul hieronder de zestien tekens in.'));
    const field = p.dialog().querySelector('#device-join-code');
    assert.equal(field.getAttribute('maxlength'), '19');
    assert.equal(field.getAttribute('autocomplete'), 'off');
    assert.equal(field.getAttribute('spellcheck'), 'false');
    type(field, ' abcd-2345-efgh-6789');
    await p.click('[data-device-action="join-confirm"]');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent, 'Bevestig eerst dat je deze administratie wilt koppelen.');
    p.devices().startJoin();
    type(p.dialog().querySelector('#device-join-code'), ' abcd-2345-efgh-6789');
    p.dialog().querySelector('#device-join-confirm').click();
    await p.click('[data-device-action="join-confirm"]');
    assert.deepEqual(p.calls[0].args.input, { action: 'join', code: ' abcd-2345-efgh-6789', confirmed: true });
    assert.equal(p.title(), 'Controleer de codes');
    assert.equal(p.dialog().querySelector('.device-sync-code').textContent, '907 112');
    await p.tick(4000);
    assert.equal(p.title(), 'Controleer de codes');
    await p.click('[data-device-action="claim"]');
    assert.deepEqual(p.actions(), ['join', 'claim', 'claim', 'exchange', 'apply']);
    assert.equal(p.window.reloads, 1);
  });

  await t.test('closing the dialog stops the poll', async () => {
    const p = makePage({ answers: { join: [{ state: 'confirm_on_owner', checkCode: '1' }] } });
    p.devices().startJoin();
    p.dialog().querySelector('#device-join-confirm').click();
    await p.click('[data-device-action="join-confirm"]');
    assert.equal([...p.timers.values()].filter((x) => x.ms === 4000).length, 1);
    await p.click('[data-device-action="close"]');
    assert.equal(p.title(), null);
    assert.equal([...p.timers.values()].filter((x) => x.ms === 4000).length, 0);
    const close = new Event('tessaryn:before-close', { cancelable: true, detail: {} });
    p.window.dispatchEvent(close);
    assert.equal(close.defaultPrevented, false, 'nothing open, nothing held back');
  });
});

test('devices and safety copies', async (t) => {
  const DEVICES = {
    role: 'owner',
    devices: [
      { platform: 'Windows', role: 'owner', lastSeen: 1767225600, revoked: 0, deviceGroup: 'g-0', deviceAccount: 'a-0' },
      { platform: 'Android', role: 'member', lastSeen: 1767225700, revoked: 0, deviceGroup: 'g-1', deviceAccount: 'a-1' },
      { platform: 'Android <oud>', role: 'member', lastSeen: null, revoked: 1767000000, deviceGroup: 'g-2', deviceAccount: 'a-2' },
    ],
  };

  await t.test('the list, unlinking and the list again', async () => {
    const p = makePage({ answers: { status: [LINKED], devices: [DEVICES], revoke: [{ revoked: true }] } });
    await p.show();
    await p.click('[data-device-action="devices"]');
    assert.equal(p.title(), 'Gekoppelde apparaten');
    const rows = p.dialog().querySelectorAll('.device-sync-list li');
    assert.ok(rows[0].textContent.startsWith('Windows · hoofdapparaat'));
    assert.ok(rows[0].textContent.includes('Actief'));
    assert.ok(rows[2].textContent.includes('Ontkoppeld'));
    assert.deepEqual(rows.map((r) => !!r.querySelector('[data-device-revoke]')), [false, true, false]);
    await p.click('[data-device-revoke="1"]');
    assert.equal(p.title(), 'Dit apparaat ontkoppelen?');
    await p.click('[data-device-revoke-confirm]');
    assert.deepEqual(p.calls.find((c) => c.args.input.action === 'revoke').args.input,
      { action: 'revoke', deviceGroup: 'g-1', deviceAccount: 'a-1', confirmed: true });
    assert.equal(p.actions().at(-1), 'devices');
    assert.equal(p.title(), 'Gekoppelde apparaten');
  });

  await t.test('a member sees no unlink buttons', async () => {
    const p = makePage({ answers: { status: [LINKED], devices: [{ ...DEVICES, role: 'member' }] } });
    await p.show();
    await p.click('[data-device-action="devices"]');
    assert.equal(p.dialog().querySelectorAll('[data-device-revoke]').length, 0);
  });

  await t.test('copies are listed and one is restored', async () => {
    const empty = makePage({ answers: { status: [LINKED], recoveries: [{ recoveries: [] }] } });
    await empty.show();
    await empty.click('[data-device-action="recoveries"]');
    assert.equal(empty.title(), 'Versleutelde veiligheidskopieën');
    assert.ok(empty.dialogText().includes('Er zijn nog geen veiligheidskopieën voor deze verbinding.'));

    const id = '0f8fad5b-d9cb-469f-a165-70867728950e';
    const p = makePage({
      answers: { status: [LINKED], recoveries: [{ recoveries: [{ id, createdAt: 1767225600 }, { id: 'x"><b>', createdAt: 1767000000 }] }],
        restore_recovery: [{ state: 'restored', reload: true }] },
    });
    await p.show();
    await p.click('[data-device-action="recoveries"]');
    assert.equal(p.dialog().querySelectorAll('[data-device-restore]').length, 2);
    assert.equal(p.dialog().querySelectorAll('b').length, 0, 'an id is escaped');
    await p.click(`[data-device-restore="${id}"]`);
    assert.equal(p.title(), 'Een eerdere stand terugzetten?');
    await p.click('[data-device-restore-confirm]');
    assert.deepEqual(p.calls.at(-1).args.input, { action: 'restore_recovery', id, confirmed: true });
    assert.equal(p.window.reloads, 1);
  });

  await t.test('a host refusal of the list shows in the failure dialog', async () => {
    const p = makePage({ answers: { status: [LINKED], recoveries: [new Error(UNAVAILABLE)] } });
    await p.show();
    await p.click('[data-device-action="recoveries"]');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent, UNAVAILABLE);
  });
});

test('stop, lock and the locked screen', async (t) => {
  await t.test('the connection card stops synchronisation after the confirm box', async () => {
    const ASK = 'Synchronisatie stoppen? Als hoofdapparaat verwijder je ook de versleutelde serverkopie en ontkoppel je alle andere apparaten. Op een gekoppeld apparaat stop je alleen die verbinding. Alle lokale administraties blijven bewaard.';
    for (const role of ['owner', 'member']) {
      const p = makePage({ answers: { status: [{ ...LINKED, role }, { linked: false, role }], stop: [{ stopped: true }] } });
      await p.show();
      const control = p.$('[data-device-sync-buttons] [data-device-action="stop"]');
      assert.ok(control, `${role}: the card offers the stop`);
      assert.equal(control.textContent, 'Synchronisatie stoppen');
      await p.click('[data-device-action="stop"]');
      assert.equal(p.window.confirmed, ASK, role);
      assert.ok(!p.actions().includes('stop'), `${role}: declined, nothing sent`);
      assert.deepEqual(p.buttons(), ['sync', ...(role === 'owner' ? ['invite'] : []), 'devices', 'recoveries', 'stop']);
      p.window.confirmAnswer = true;
      await p.click('[data-device-action="stop"]');
      assert.deepEqual(p.calls.find((c) => c.args.input.action === 'stop').args.input, { action: 'stop', confirmed: true });
      assert.deepEqual(p.actions().slice(-2), ['stop', 'status']);
      assert.equal(p.title(), null);
      assert.deepEqual(p.buttons(), ['enable', 'join', 'recoveries'], `${role}: the copies of the ended connection stay in reach`);
      assert.equal(p.$('[data-device-sync-buttons] [data-device-action="recoveries"]').textContent, 'Eerdere veiligheidskopieën');
    }
  });

  await t.test('a refused stop keeps the connection card', async () => {
    const p = makePage({ answers: { status: [LINKED], stop: [new Error('Alleen de beheerouder koppelt en ontkoppelt apparaten.')] } });
    await p.show();
    p.window.confirmAnswer = true;
    await p.click('[data-device-action="stop"]');
    assert.equal(p.title(), 'Synchronisatie niet afgerond');
    assert.equal(p.dialog().querySelector('[role="alert"]').textContent, 'Alleen de beheerouder koppelt en ontkoppelt apparaten.');
    assert.deepEqual(p.buttons(), ['sync', 'invite', 'devices', 'recoveries', 'stop']);
  });

  await t.test('a local lock closes the dialog; the locked body empties it', async () => {
    const p = makePage({ answers: { join: [{ state: 'confirm_on_owner', checkCode: '1' }] } });
    p.devices().startJoin();
    p.dialog().querySelector('#device-join-confirm').click();
    await p.click('[data-device-action="join-confirm"]');
    p.window.dispatchEvent(new Event('tessaryn:local-lock'));
    assert.equal(p.title(), null);
    assert.equal([...p.timers.values()].filter((x) => x.ms === 4000).length, 0);
    p.devices().startJoin();
    p.document.body.classList.add('tessaryn-locked');
    p.fireObservers();
    assert.equal(p.dialog().open, false);
    assert.equal(p.dialog().innerHTML, '');
  });
});
