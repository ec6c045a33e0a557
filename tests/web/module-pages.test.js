'use strict';
// The premium module pages on the page's own scripts, with a scripted bridge standing in for the host.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');

const TODAY = '2025-03-15';
const ENGINES = ['finance-engine.js', 'premium-finance-engine.js'];
const APP = ['helpers.js', 'render.js', 'router.js', 'modules-coach.js', 'modules-core.js', 'modules-planner.js'];
const plain = (v) => JSON.parse(JSON.stringify(v));
const CONFLICT = 'Deze gegevens zijn ondertussen gewijzigd. Heropen de pagina om de nieuwste versie te laden.';

// A host that keeps module records with revisions, as premium_data does; `hold` makes the next answer wait.
function makeHost() {
  const host = { records: new Map(), calls: [], held: null, hold: false, failNext: null, accountId: 'acc-1', flushes: 0 };
  host.answer = (command, args) => {
    host.calls.push([command, JSON.parse(JSON.stringify(args))]);
    if (host.failNext) { const f = host.failNext; host.failNext = null; return Promise.reject(new Error(f)); }
    if (command !== 'premium_data') return Promise.reject(new Error('Deze functie is in deze versie van Tessaryn nog niet beschikbaar.'));
    const stored = host.records.get(args.moduleId) || { data: {}, revision: 0 };
    let result;
    if (args.operation === 'load') result = stored;
    else if (args.expected !== stored.revision) return Promise.reject(new Error(CONFLICT));
    else { result = { data: args.data, revision: stored.revision + 1 }; host.records.set(args.moduleId, result); }
    const copy = JSON.parse(JSON.stringify(result));
    if (host.hold) {
      host.hold = false;
      return new Promise((resolve) => { host.held = () => resolve(copy); });
    }
    return Promise.resolve(copy);
  };
  return host;
}

function makePage({ doc, confirm = true, saveOk = true } = {}) {
  const host = makeHost();
  const page = { innerHTML: '', dataset: {}, insertAdjacentHTML() {} };
  const listeners = new Map();
  const desktop = {
    isNative: true,
    get account() { return { id: host.accountId }; },
    premiumInvoke: (command, args) => host.answer(command, args),
    flush: () => { host.flushes += 1; return Promise.resolve(); },
  };
  const window = {
    ZantDesktop: desktop,
    location: { hash: '' },
    addEventListener(type, fn) { if (!listeners.has(type)) listeners.set(type, []); listeners.get(type).push(fn); },
    scrollTo() {},
    confirm: () => confirm,
    print() {},
  };
  const document = {
    getElementById: (id) => (id === 'page' ? page : null),
    querySelector: () => null,
    querySelectorAll: () => [],
    addEventListener() {},
    documentElement: { dataset: {} },
  };
  const saves = [];
  const ctx = scriptedPage({
    engines: ENGINES, app: APP, today: TODAY, document, window,
    globals: { setTimeout, updateSave() {}, Promise },
  });
  ctx.context.save = () => { saves.push(JSON.parse(JSON.stringify(ctx.context.__state()))); return saveOk; };
  ctx.run('globalThis.__state = () => state;');
  ctx.set('state', doc || ctx.run('Finance.seed()'));
  ctx.run(`selectedMonth = '2025-03';`);
  const fire = (type, detail) => {
    let prevented = false;
    const event = { detail, preventDefault() { prevented = true; } };
    for (const fn of listeners.get(type) || []) fn(event);
    return { prevented, reason: detail && detail.reason };
  };
  const show = (route) => { ctx.run(`view = ${JSON.stringify(route)}; render();`); return page.innerHTML; };
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  const values = (fields) => ({
    get: (name) => (Object.prototype.hasOwnProperty.call(fields, name) ? (Array.isArray(fields[name]) ? fields[name][0] : fields[name]) : null),
    all: (name) => (Array.isArray(fields[name]) ? fields[name] : fields[name] == null ? [] : [fields[name]]),
  });
  const submit = async (form, fields, id = '') => {
    ctx.context.__values = values(fields);
    await ctx.run(`premiumRun(() => premiumParts().forms.get(${JSON.stringify(form)})(__values, ${JSON.stringify(id)}))`);
    await settle();
  };
  const act = async (action, id = '') => {
    await ctx.run(`premiumRun(() => premiumParts().actions.get(${JSON.stringify(action)})(${JSON.stringify(id)}, null))`);
    await settle();
  };
  const local = () => ctx.run('premiumLocal');
  return { ctx, host, page, fire, show, settle, submit, act, local, saves, run: ctx.run };
}

async function opened(p, route) {
  p.show(route);
  await p.settle();
  await p.settle();
  return p.page.innerHTML;
}

test('the module frame', async (t) => {
  await t.test('a module page loads its record right after rendering and then shows its view', async () => {
    const p = makePage();
    const first = p.show('jaarplanner');
    assert.match(first, /Open je lokale uitbreidingsgegevens\./);
    assert.match(first, /← Alle modules/);
    assert.match(first, /Versleuteld en lokaal/);
    assert.match(first, /Reservekopie van alle modules en documenten/);
    await p.settle();
    await p.settle();
    assert.deepEqual(p.host.calls[0], ['premium_data', { moduleId: 'jaarplanner', operation: 'load', expected: null, data: null }]);
    assert.match(p.page.innerHTML, /Jaarpost toevoegen/);
    assert.match(p.page.innerHTML, /Plan bijvoorbeeld vakantiegeld, gemeentelijke belastingen, vakantie of een jaarpremie\./);
  });

  await t.test('locking while a load is under way discards its answer', async () => {
    const p = makePage();
    p.host.hold = true;
    p.show('jaarplanner');
    await p.settle();
    assert.equal(p.local().busy, true);
    assert.match(p.page.innerHTML, /Je versleutelde gegevens worden lokaal geopend…/);
    assert.equal(p.fire('tessaryn:before-close', { reason: '' }).reason, 'Wacht tot de lokale uitbreiding klaar is met opslaan of exporteren.');
    assert.equal(p.fire('tessaryn:before-update', { reason: '' }).reason, 'Wacht tot de lokale uitbreiding klaar is.');
    p.fire('tessaryn:local-lock');
    p.host.held();
    await p.settle();
    assert.equal(p.local().cache.size, 0, 'nothing of the old answer is kept');
    assert.equal(p.local().error, '');
    assert.equal(p.local().busy, false);
    assert.equal(p.fire('tessaryn:before-close', { reason: '' }).prevented, false);
  });

  await t.test('a stale revision shows the host refusal and keeps the cached record', async () => {
    const p = makePage();
    await opened(p, 'junior-groei');
    p.host.records.set('junior-groei', { data: { weeklyTarget: 4 }, revision: 3 });
    await p.submit('junior-settings', { weeklyTarget: '3', notes: '', lesson: [] });
    assert.equal(p.local().error, CONFLICT);
    assert.equal(p.local().cache.get('junior-groei').revision, 0);
    assert.match(p.page.innerHTML, /ondertussen gewijzigd/);
  });

  await t.test('without the bridge member the page says where the function lives', async () => {
    const p = makePage();
    p.run('delete window.ZantDesktop.premiumInvoke');
    await opened(p, 'inzicht-plus');
    assert.equal(p.local().error, 'Deze functie is beschikbaar in de Windows-app.');
  });

  await t.test('actions the host does not offer yet show its sentence', async () => {
    const p = makePage();
    await opened(p, 'documentenkluis');
    assert.equal(p.local().error, 'Deze functie is in deze versie van Tessaryn nog niet beschikbaar.');
    assert.ok(p.local().cache.has('documentenkluis'));
    p.run(`document.getElementById = (id) => id === 'premium-archive-password' ? { value: 'kort' } : (id === 'page' ? __page : null)`);
    p.ctx.context.__page = p.page;
    await p.act('archive-export');
    assert.equal(p.local().error, 'Vul een apart back-upwachtwoord van minimaal 12 tekens in.');
  });
});

test('insights', async () => {
  const p = makePage();
  const doc = p.run('Finance.seed()');
  doc.bankTransactions = [
    { id: 't1', date: '2025-03-03', amount: -1250, account: 'NL01', counterparty: '<b>Winkel</b>', classification: { category: 'Boodschappen' } },
    { id: 't2', date: '2025-02-10', amount: -500, account: 'NL01' },
  ];
  p.ctx.set('state', doc);
  const html = await opened(p, 'inzicht-plus');
  assert.match(html, /&lt;b&gt;Winkel&lt;\/b&gt;/, 'bank names are escaped');
  assert.equal(p.local().report.current.expense, 1250);
  assert.equal(p.local().report.previous.expense, 500);
  p.ctx.set('premiumReportFilter', { from: '2010-01-01', to: '2025-01-01' });
  const fallback = p.show('inzicht-plus');
  assert.match(fallback, /Kies een begin- en einddatum met maximaal tien jaar ertussen\. Kies hieronder een andere periode\./);
  assert.equal(p.local().report.current.from, '2025-03-01');
  await p.submit('report-save', { name: '  Maart  ' });
  const saved = p.host.records.get('inzicht-plus').data.reports;
  assert.equal(saved.length, 1);
  assert.equal(saved[0].name, 'Maart');
  await p.act('report-csv');
  const csv = p.host.calls.find((c) => c[0] === 'premium_report_export');
  assert.ok(csv[1].csv.startsWith('\uFEFF"Datum"'));
});

test('subscription watcher', async () => {
  const p = makePage();
  const doc = p.run('Finance.seed()');
  doc.recurring.push({ id: 'netflix', kind: 'expense', name: 'Netflix', amount: 1399, frequency: 'monthly', day: 5, startDate: '2025-01-01' });
  p.ctx.set('state', doc);
  await opened(p, 'abonnementenbewaker');
  await p.submit('subscription', { sourceId: 'nope', renewalDate: '2025-04-01', noticeDays: '30', notes: '' });
  assert.equal(p.local().error, 'Voeg eerst een vaste last toe en selecteer die.');
  await p.submit('subscription', { sourceId: 'netflix', renewalDate: '2025-04-01', noticeDays: '731', notes: '' });
  assert.equal(p.local().error, 'Controleer de verlengdatum en opzegtermijn.');
  await p.submit('subscription', { sourceId: 'netflix', renewalDate: '2025-04-01', noticeDays: '30', notes: 'Jaarlijks kijken' });
  assert.equal(p.local().error, '');
  assert.equal(p.local().notice, 'Veilig op deze computer bewaard.');
  assert.match(p.page.innerHTML, /Opzeggen uiterlijk 2 maart 2025/);
  await p.submit('subscription', { sourceId: 'netflix', renewalDate: '2025-05-01', noticeDays: '30', notes: '' });
  assert.equal(p.local().error, 'Deze vaste last wordt al bewaakt.');
});

test('year planner', async (t) => {
  const entry = { name: 'Gemeentebelasting', kind: 'expense', amount: '450,00', date: '2025-06-30', reserved: '0', priority: 'normal' };

  await t.test('a new entry becomes one invoice, saved again it is changed, not doubled', async () => {
    const p = makePage();
    await opened(p, 'jaarplanner');
    await p.submit('year', entry);
    assert.equal(p.local().error, '');
    const [stored] = p.host.records.get('jaarplanner').data.entries;
    assert.equal(stored.linkedId, 'yp-' + stored.id);
    assert.equal(stored.linkedType, 'oneoff');
    const invoices = p.run('state.invoices').filter((i) => i.id.startsWith('yp-'));
    assert.equal(invoices.length, 1);
    assert.equal(invoices[0].timing, 'exact');
    assert.equal(invoices[0].notes, 'Uit de jaarplanner. Reserveringen zijn een spaardoel en worden niet nogmaals als uitgave geteld.');
    assert.equal(p.saves.length, 1);
    assert.equal(p.host.flushes, 1);
    assert.equal(p.local().notice, 'Jaarposten staan één keer in je betaalagenda. Overzicht en aflossingsplan rekenen dezelfde posten mee.');
    assert.match(p.page.innerHTML, /Gekoppeld/);
    assert.match(p.page.innerHTML, /€\u00a0112,50/, 'March to June: a quarter of the amount per month');

    await p.submit('year', Object.assign({}, entry, { amount: '480,00' }), stored.id);
    const again = p.run('state.invoices').filter((i) => i.id.startsWith('yp-'));
    assert.equal(again.length, 1);
    assert.equal(again[0].amount, 48000);

    await p.submit('year', Object.assign({}, entry, { kind: 'income' }), stored.id);
    assert.equal(p.local().error, 'Verwijder de oude jaarpost voordat je de soort wijzigt.');
    await p.submit('year', Object.assign({}, entry, { amount: '0' }));
    assert.equal(p.local().error, 'Vul een positief totaalbedrag en een geldige reservering in.');
  });

  await t.test('an entry matching an existing invoice links to it', async () => {
    const p = makePage();
    const doc = p.run('Finance.seed()');
    doc.invoices.push({ id: 'inv-1', name: 'Gemeentebelasting', amount: 45000, dueDate: '2025-06-30' });
    p.ctx.set('state', doc);
    await opened(p, 'jaarplanner');
    await p.submit('year', entry);
    assert.deepEqual(plain(p.run('state.invoices').map((i) => i.id)), ['inv-1']);
    assert.equal(p.host.records.get('jaarplanner').data.entries[0].linkedId, 'inv-1');
  });

  await t.test('a failed save of the administration puts it back and keeps the entries', async () => {
    const p = makePage({ saveOk: false });
    await opened(p, 'jaarplanner');
    const before = JSON.stringify(p.run('state'));
    await p.submit('year', entry);
    assert.equal(p.local().error, 'De betaalposten konden niet worden opgeslagen. Je jaarposten blijven bewaard; probeer Betaalplan bijwerken opnieuw.');
    assert.equal(JSON.stringify(p.run('state')), before);
    assert.equal(p.host.records.get('jaarplanner').data.entries.length, 1, 'the module data was saved first');
  });

  await t.test('removing: a paid entry is refused, an unpaid one takes its invoice along', async () => {
    const p = makePage();
    await opened(p, 'jaarplanner');
    await p.submit('year', entry);
    const [stored] = p.host.records.get('jaarplanner').data.entries;
    const doc = p.run('state');
    doc.payments.push({ id: 'pay', eventId: 'invoice:yp-' + stored.id, date: '2025-03-10', amount: 45000 });
    await p.act('year-remove', stored.id);
    assert.equal(p.local().error, 'Deze jaarpost is al betaald. Verwijder of wijzig eerst de betaling in Alle betalingen.');
    assert.equal(p.host.records.get('jaarplanner').data.entries.length, 1);
    doc.payments = [];
    await p.act('year-remove', stored.id);
    assert.equal(p.local().error, '');
    assert.equal(p.host.records.get('jaarplanner').data.entries.length, 0);
    assert.equal(p.run('state.invoices').some((i) => i.id === 'yp-' + stored.id), false);
  });

  await t.test('declining the question changes nothing', async () => {
    const p = makePage({ confirm: false });
    await opened(p, 'jaarplanner');
    await p.submit('year', entry);
    const [stored] = p.host.records.get('jaarplanner').data.entries;
    await p.act('year-remove', stored.id);
    assert.equal(p.host.records.get('jaarplanner').data.entries.length, 1);
    await p.act('year-relink', stored.id);
    assert.equal(p.host.records.get('jaarplanner').data.entries[0].linkedId, undefined);
    assert.equal(p.local().notice, 'Koppeling vrijgegeven. Betaalplan bijwerken zoekt een bestaande identieke post of maakt één nieuwe.');
  });
});

test('junior page', async () => {
  const p = makePage();
  const doc = p.run('Finance.seed()');
  doc.settings.family = { members: [{ id: 'kid1', name: 'Noor', role: 'child' }, { id: 'mum', name: 'Mam', role: 'adult' }] };
  p.ctx.set('state', doc);
  const html = await opened(p, 'junior-groei');
  assert.match(html, /Kind · tot 12 jaar/);
  assert.match(html, /Tiener · 12–15 jaar/);
  const all = ['j-keuze', 'j-wens', 'j-prive', 'j-nodig', 'y-netto', 'y-buffer', 'y-rekening', 'y-18'];
  await p.submit('junior-settings', { weeklyTarget: '8', notes: '', lesson: all });
  assert.equal(p.local().error, 'Kies een streefdoel van 1 tot 7 oefeningen per week.');
  await p.submit('junior-settings', { weeklyTarget: '3', notes: 'x'.repeat(1200), lesson: all });
  const data = p.host.records.get('junior-groei').data;
  assert.deepEqual(plain(data.disabledLessons), ['t-budget', 't-abo', 't-phish', 't-lenen']);
  assert.equal(data.weeklyTarget, 3);
  assert.equal(data.notes.length, 1000);
  await p.submit('junior-goal', { memberId: 'mum', name: 'Sparen', targetDate: '2025-04-01' });
  assert.equal(p.local().error, 'Kies een kind, leerdoel en geldige bespreekdatum.');
  await p.submit('junior-goal', { memberId: 'kid1', name: ' Sparen voor een fiets ', targetDate: '2025-04-01' });
  const [goal] = p.host.records.get('junior-groei').data.goals;
  assert.equal(goal.name, 'Sparen voor een fiets');
  assert.equal(goal.completed, false);
  assert.equal(p.host.records.get('junior-groei').data.weeklyTarget, 3, 'other members are kept');
  await p.act('junior-goal-toggle', goal.id);
  assert.equal(p.host.records.get('junior-groei').data.goals[0].completed, true);
  assert.match(p.page.innerHTML, /Opnieuw oefenen/);
});

test('Modules page and the printed coach overview', () => {
  const p = makePage();
  const html = p.show('modules');
  for (const name of ['Inzicht Plus', 'Documentenkluis', 'Abonnementenbewaker', 'Junior Groei', 'Jaarplanner', 'Delen met een begeleider']) {
    assert.ok(html.includes('Open ' + name), name);
  }
  assert.match(html, /href="#jaarplanner"/);
  assert.match(html, /Coachoverzicht samenstellen/);
  const doc = p.run('Finance.seed()');
  doc.debts.push({ id: 'd1', name: 'Lening', balance: 50000, installment: 5000, day: 1 }, { id: 'd2', name: 'Klaar', balance: 0, installment: 0, day: 1 });
  p.ctx.context.__doc = doc;
  const only = p.run(`coachSummary(__doc, '2025-03', { sections: ['debt'], names: false }, Finance)`);
  assert.deepEqual(JSON.parse(JSON.stringify(only)), [{ id: 'debt', label: 'Openstaande schulden op dit moment', rows: [{ label: 'Totaal openstaand', amount: 50000 }] }]);
  const named = p.run(`coachSummary(__doc, '2025-03', { sections: ['debt', 'income'], names: true }, Finance)`);
  assert.deepEqual(plain(named.map((s) => s.id)), ['income', 'debt'], 'sections keep the table order');
  assert.equal(named[1].rows.length, 2);
  assert.equal(p.run(`coachMoment({ frequency: 'quarterly' })`), 'per kwartaal');
  assert.equal(p.run('coachMoment({})'), 'Nu');
});

// ---- the vault, the coach page and saved report names, driven in a small document --------------------

// A host with the module records (checked as the host checks a saved report's name) and the vault's,
// the coach file's and the module backup's commands; `answers` overrides a command's answer.
function fullHost() {
  const host = { records: new Map(), calls: [], documents: [], answers: {} };
  const utf8 = (text) => Buffer.byteLength(text, 'utf8');
  host.answer = (command, args) => {
    host.calls.push([command, plain(args)]);
    const given = host.answers[command];
    if (given) return Promise.resolve().then(() => given(args));
    if (command === 'premium_data') {
      const stored = host.records.get(args.moduleId) || { data: {}, revision: 0 };
      if (args.operation === 'load') return Promise.resolve(plain(stored));
      if (args.expected !== stored.revision) return Promise.reject(new Error(CONFLICT));
      const reports = (args.data && args.data.reports) || [];
      if (reports.some((r) => typeof r.name !== 'string' || !r.name.trim() || utf8(r.name) > 100)) {
        return Promise.reject(new Error('De uitbreidingsgegevens zijn ongeldig of te groot.'));
      }
      const next = { data: plain(args.data), revision: stored.revision + 1 };
      host.records.set(args.moduleId, next);
      return Promise.resolve(plain(next));
    }
    if (command === 'premium_document') {
      if (args.operation === 'list') return Promise.resolve({ documents: plain(host.documents) });
      if (args.operation === 'remove') {
        host.documents = host.documents.filter((d) => d.id !== args.documentId);
        return Promise.resolve({ removed: true });
      }
      if (args.operation === 'export') return Promise.resolve({ saved: true });
    }
    return Promise.reject(new Error('Deze documentactie is onbekend.'));
  };
  return host;
}

function domPage({ confirm = () => true } = {}) {
  const { makeDom, FormData, Event } = require('./fixtures/mini-dom.js');
  const { window, document } = makeDom('<main id="page"></main><div id="toast"></div>');
  const host = fullHost();
  const questions = [];
  window.ZantDesktop = {
    isNative: true,
    account: { id: 'acc-1' },
    premiumInvoke: (command, args) => host.answer(command, args),
    flush: () => Promise.resolve(),
  };
  window.confirm = (question) => { questions.push(question); return confirm(question); };
  window.print = () => {};
  const ctx = scriptedPage({ engines: ENGINES, app: APP, today: TODAY, document, window, globals: { FormData, Promise, setTimeout, updateSave() {} } });
  ctx.context.save = () => true;
  const doc = ctx.run('Finance.seed()');
  doc.recurring.push({ id: 'huur', kind: 'expense', name: 'Huur <woning>', amount: 95000, frequency: 'monthly', day: 1, startDate: '2025-01-01' });
  ctx.set('state', doc);
  ctx.run("selectedMonth = '2025-03';");
  const $ = (selector) => document.querySelector(`#page ${selector}`);
  const settle = async () => { for (let i = 0; i < 6; i += 1) await new Promise((resolve) => setImmediate(resolve)); };
  return {
    ...ctx, host, questions, document, $,
    text: () => document.getElementById('page').textContent,
    local: () => ctx.run('premiumLocal'),
    async open(route) { ctx.run(`view = ${JSON.stringify(route)}; render();`); await settle(); },
    async press(selector) {
      const el = $(selector);
      assert.ok(el, `nothing to press at ${selector}`);
      el.click();
      await settle();
    },
    fill(selector, value) {
      const el = $(selector);
      assert.ok(el, `no field at ${selector}`);
      if (el.type === 'checkbox') el.checked = !!value; else el.value = value;
      document._dispatch(el, new Event('input', { bubbles: true }));
    },
    async submit(selector) {
      const form = $(selector);
      assert.ok(form, `no form at ${selector}`);
      form.requestSubmit();
      await settle();
    },
  };
}

test('saved report names: cut within the host\'s 100 bytes, never blank', async () => {
  const p = domPage();
  await p.open('inzicht-plus');
  const cases = [
    ['plain text', '  Maart  ', 'Maart'],
    ['accents count twice', 'é'.repeat(80), 'é'.repeat(50)],
    ['a euro sign is not split', 'a'.repeat(99) + '€uro', 'a'.repeat(99)],
    ['an emoji is not split', 'b'.repeat(98) + '😀', 'b'.repeat(98)],
    ['exactly 100 bytes', 'ü'.repeat(50), 'ü'.repeat(50)],
  ];
  for (const [name, typed, kept] of cases) {
    p.fill('[data-premium-form="report-save"] [name="name"]', typed);
    await p.submit('[data-premium-form="report-save"]');
    assert.equal(p.local().error, '', name);
    const reports = p.host.records.get('inzicht-plus').data.reports;
    assert.equal(reports[reports.length - 1].name, kept, name);
  }
  const saved = p.host.records.get('inzicht-plus').data.reports.length;
  for (const blank of ['', '    ', '\u00a0\u2003', '\u0085']) {
    p.fill('[data-premium-form="report-save"] [name="name"]', blank);
    await p.submit('[data-premium-form="report-save"]');
    assert.equal(p.local().error, 'Geef dit rapport een naam.', JSON.stringify(blank));
    assert.equal(p.host.records.get('inzicht-plus').data.reports.length, saved, 'nothing is saved');
  }
});

test('the documents vault page', async (t) => {
  const contract = { id: '6f1c2a10-0000-4000-8000-000000000001', name: 'huurcontract.pdf', mime: 'application/pdf', size: 2049, searchStatus: 'pdf-tekst', text: 'Huurprijs per maand' };

  await t.test('adding opens the new document\'s editor; its details are saved with a link and a reminder', async () => {
    const p = domPage();
    p.host.answers.premium_document = (args) => {
      if (args.operation === 'import') { p.host.documents.push(contract); return { document: { id: contract.id } }; }
      return { documents: plain(p.host.documents) };
    };
    await p.open('documentenkluis');
    assert.match(p.text(), /Document toevoegen/);
    await p.press('[data-premium-action="document-add"]');
    assert.equal(p.local().notice, 'Versleuteld opgeslagen. Voeg nu een koppeling of herinnering toe.');
    assert.match(p.text(), /3 KB · PDF-tekst lokaal geïndexeerd/);
    assert.ok(p.$(`form[data-premium-form="document"][data-id="${contract.id}"]`), 'the editor of the new document is open');
    p.fill('[name="kind"]', 'Factuur');
    p.fill('[name="link"]', 'recurring:huur');
    p.fill('[name="reminder"]', '2025-02-30');
    await p.submit('form[data-premium-form="document"]');
    assert.equal(p.local().error, 'Kies een geldige herinneringsdatum.');
    assert.equal(p.host.records.has('documentenkluis'), false, 'nothing saved');
    p.fill('[name="kind"]', 'Factuur');
    p.fill('[name="link"]', 'recurring:huur');
    p.fill('[name="reminder"]', '2025-03-10');
    p.fill('[name="notes"]', 'Opzegtermijn twee maanden');
    await p.submit('form[data-premium-form="document"]');
    assert.equal(p.local().error, '');
    assert.deepEqual(p.host.records.get('documentenkluis').data.metadata[contract.id],
      { kind: 'Factuur', link: 'recurring:huur', notes: 'Opzegtermijn twee maanden', reminder: '2025-03-10' });
    assert.match(p.text(), /Gekoppeld aan Huur <woning>/);
    assert.ok(p.$('.module-reminder.due'), 'a reminder of today or earlier is marked');
    assert.equal(p.$('form[data-premium-form="document"]'), null, 'the editor closed');
  });

  await t.test('a cancelled choice of file adds nothing', async () => {
    const p = domPage();
    p.host.answers.premium_document = (args) => (args.operation === 'import' ? null : { documents: [] });
    await p.open('documentenkluis');
    await p.press('[data-premium-action="document-add"]');
    assert.equal(p.local().notice, '');
    assert.deepEqual(p.host.calls.filter((c) => c[0] === 'premium_document').map((c) => c[1].operation), ['list', 'import']);
  });

  await t.test('a copy and a removal each ask first; declined they do nothing', async () => {
    let answer = false;
    const p = domPage({ confirm: () => answer });
    p.host.documents = [contract];
    p.host.records.set('documentenkluis', { data: { metadata: { [contract.id]: { kind: 'Contract', link: '', notes: '', reminder: '' } } }, revision: 4 });
    await p.open('documentenkluis');
    const operations = () => p.host.calls.filter((c) => c[0] === 'premium_document').map((c) => c[1].operation);
    await p.press(`[data-premium-action="document-copy"][data-premium-id="${contract.id}"]`);
    await p.press(`[data-premium-action="document-remove"][data-premium-id="${contract.id}"]`);
    assert.deepEqual(p.questions, [
      'Een kopie buiten de kluis opslaan? Die kopie heeft de oorspronkelijke bestandsbeveiliging en is niet door de Tessaryn-kluis versleuteld.',
      'Dit document definitief uit de lokale kluis verwijderen? Betaalposten blijven behouden.',
    ]);
    assert.deepEqual(operations(), ['list']);
    answer = true;
    await p.press(`[data-premium-action="document-copy"][data-premium-id="${contract.id}"]`);
    assert.deepEqual(p.host.calls.at(-1), ['premium_document', { operation: 'export', documentId: contract.id }]);
    await p.press(`[data-premium-action="document-remove"][data-premium-id="${contract.id}"]`);
    assert.deepEqual(operations(), ['list', 'export', 'remove']);
    assert.deepEqual(p.host.records.get('documentenkluis').data.metadata, {}, 'its details go with it');
    assert.doesNotMatch(p.text(), /huurcontract\.pdf/);
  });

  await t.test('a removal whose save of the details fails leaves the document gone and the details kept', async () => {
    const p = domPage();
    p.host.documents = [contract];
    p.host.records.set('documentenkluis', { data: { metadata: { [contract.id]: { kind: 'Contract', link: '', notes: 'x', reminder: '' } } }, revision: 1 });
    await p.open('documentenkluis');
    p.host.records.set('documentenkluis', { data: { metadata: { [contract.id]: { kind: 'Contract', link: '', notes: 'x', reminder: '' } } }, revision: 2 });
    await p.press(`[data-premium-action="document-remove"][data-premium-id="${contract.id}"]`);
    assert.equal(p.local().error, CONFLICT);
    assert.deepEqual(p.host.documents, []);
    assert.ok(p.host.records.get('documentenkluis').data.metadata[contract.id]);
  });
});

test('the coach page', async (t) => {
  const preview = {
    from: '2025-03-01', to: '2025-03-31', includesNames: false,
    sections: [{ label: 'Verwachte inkomsten', rows: [{ label: '<script>x</script>', amount: 250000, frequency: 'monthly' }] }],
  };

  await t.test('a preview shows exactly what is shared; the sealed file needs the confirmation and a password', async () => {
    const p = domPage();
    const exports = [];
    p.host.answers.premium_coach_export = (args) => {
      exports.push(plain(args));
      return args.password === null ? { preview, snapshotId: 'snap-1' } : { saved: true };
    };
    await p.open('begeleider');
    assert.equal(p.$('#premium-coach-password'), null, 'nothing to seal before a preview');
    p.fill('[data-premium-form="coach-preview"] [name="names"]', false);
    await p.submit('[data-premium-form="coach-preview"]');
    assert.deepEqual(exports[0], { selection: { from: '2025-03-01', to: '2025-03-31', sections: ['income', 'expenses', 'debts'], names: false }, password: null });
    assert.match(p.text(), /Dit is de volledige gedeelde inhoud/);
    assert.match(p.text(), /2025-03-01 t\/m 2025-03-31 · Namen zijn weggelaten/);
    assert.match(p.text(), /<script>x<\/script>per maand/, 'shared labels are shown as text');
    assert.equal(p.document.querySelector('#page script'), null);

    const refusals = [
      [false, 'een-lang-wachtwoord', 'Controleer de inhoud en vink de bevestiging aan.'],
      [true, 'kort', 'Gebruik een deelwachtwoord van minimaal 12 tekens.'],
    ];
    for (const [confirmed, password, sentence] of refusals) {
      p.fill('#premium-coach-confirm', confirmed);
      p.fill('#premium-coach-password', password);
      await p.press('[data-premium-action="coach-export"]');
      assert.equal(p.local().error, sentence);
      assert.equal(exports.length, 1, 'nothing was sealed');
    }
    p.fill('#premium-coach-confirm', true);
    p.fill('#premium-coach-password', 'een-lang-wachtwoord');
    await p.press('[data-premium-action="coach-export"]');
    assert.deepEqual(exports[1], {
      selection: { from: '2025-03-01', to: '2025-03-31', sections: ['income', 'expenses', 'debts'], names: false, expectedSnapshot: 'snap-1' },
      password: 'een-lang-wachtwoord',
    });
    assert.equal(p.local().notice, 'Het versleutelde deelbestand is opgeslagen. Er is niets automatisch verstuurd.');
    assert.equal(p.$('#premium-coach-password').value, '', 'the password does not stay on the page');
  });

  await t.test('a received file opens read-only and closes again; the administration is not touched', async () => {
    const p = domPage();
    let answer = null;
    p.host.answers.premium_coach_import = () => answer;
    await p.open('begeleider');
    const before = JSON.stringify(p.run('state'));
    p.fill('#premium-coach-read-password', 'kort');
    await p.press('[data-premium-action="coach-import"]');
    assert.equal(p.local().error, 'Vul het deelwachtwoord van minimaal 12 tekens in.');
    assert.equal(p.host.calls.filter((c) => c[0] === 'premium_coach_import').length, 0);
    p.fill('#premium-coach-read-password', 'het-wachtwoord-van-de-afzender');
    await p.press('[data-premium-action="coach-import"]');
    assert.equal(p.local().notice, '', 'a cancelled choice of file shows nothing');
    answer = { preview: Object.assign({}, preview, { includesNames: true }) };
    p.fill('#premium-coach-read-password', 'het-wachtwoord-van-de-afzender');
    await p.press('[data-premium-action="coach-import"]');
    assert.deepEqual(p.host.calls.at(-1), ['premium_coach_import', { password: 'het-wachtwoord-van-de-afzender' }]);
    assert.equal(p.local().notice, 'Alleen-lezen geopend. Je eigen administratie is niet gewijzigd.');
    assert.match(p.text(), /Namen worden gedeeld/);
    assert.equal(JSON.stringify(p.run('state')), before);
    await p.press('[data-premium-action="coach-close"]');
    assert.doesNotMatch(p.text(), /Dit is de volledige gedeelde inhoud/);
  });

  await t.test('restoring the module backup asks first and then clears what was shown', async () => {
    let answer = false;
    const p = domPage({ confirm: () => answer });
    p.host.answers.premium_archive = () => ({ restored: true });
    await p.open('begeleider');
    p.fill('#premium-archive-password', 'een-back-upwachtwoord');
    await p.press('[data-premium-action="archive-import"]');
    assert.equal(p.questions.at(-1), 'De modulegegevens en documentenkluis van deze administratie vervangen door de gekozen back-up? Bewaar eerst een recente moduleback-up. Gewone betaalposten blijven behouden.');
    assert.equal(p.host.calls.filter((c) => c[0] === 'premium_archive').length, 0);
    answer = true;
    p.fill('#premium-archive-password', 'een-back-upwachtwoord');
    await p.press('[data-premium-action="archive-import"]');
    assert.deepEqual(p.host.calls.find((c) => c[0] === 'premium_archive'), ['premium_archive', { operation: 'import', password: 'een-back-upwachtwoord' }]);
    assert.equal(p.local().notice, 'Modulegegevens en documenten zijn veilig hersteld. Controleer de koppelingen met je huidige betaalposten.',
      'the notice stays while the module is opened again');
    assert.deepEqual(p.host.calls.filter((c) => c[0] === 'premium_data').map((c) => c[1].operation), ['load', 'load']);
  });
});
