'use strict';
// The family page and its host-facing parts on the page's own scripts, with a scripted bridge.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');

const TODAY = '2025-03-15';
const ENGINES = ['finance-engine.js', 'pot-icons.js', 'store-engine.js', 'family-engine.js'];
const APP = ['helpers.js', 'render.js', 'router.js', 'pages-income-costs.js', 'family-accounts.js', 'family-page.js'];
const UNAVAILABLE = 'Deze functie is in deze versie van Tessaryn nog niet beschikbaar.';
const STRONG = 'correct-horse-7!';

function makeHost(overrides = {}) {
  const host = { calls: [], fail: {} };
  const call = (name, value) => (args) => {
    host.calls.push(args === undefined ? [name] : [name, JSON.parse(JSON.stringify(args))]);
    if (host.fail[name]) return Promise.reject(new Error(host.fail[name]));
    return Promise.resolve(typeof value === 'function' ? value(args) : JSON.parse(JSON.stringify(value)));
  };
  const household = { ownerId: 'own', actorId: 'own', isOwner: true, canInvite: true, parents: [], activity: [] };
  host.desktop = Object.assign({
    isNative: true,
    household: null,
    ageProfile: { needsAge: false },
    flush: call('flush', null),
    childAccountsList: call('childAccountsList', { accounts: [], localOnly: true }),
    householdInfo: call('householdInfo', household),
    childAccountCreate: call('childAccountCreate', { accountId: 'kid-1' }),
    childAccountReset: call('childAccountReset', { ok: true }),
    childAccountRemove: call('childAccountRemove', { removed: true }),
    householdParentCreate: call('householdParentCreate', household),
    householdParentRevoke: call('householdParentRevoke', household),
    updateAge: call('updateAge', {}),
  }, overrides);
  return host;
}

function makePage({ desktop = true, host = makeHost(), confirm = true, saveOk = true, warning = '' } = {}) {
  const page = { innerHTML: '', dataset: {}, insertAdjacentHTML() {} };
  const modalBody = { innerHTML: '' };
  const dialog = { open: false, showModal() { this.open = true; }, close() { this.open = false; } };
  const toastEl = { textContent: '', classList: { add() {}, remove() {} } };
  const ids = { page, modal: dialog, 'modal-body': modalBody, toast: toastEl };
  const document = {
    getElementById: (id) => ids[id] || null, querySelector: () => null, querySelectorAll: () => [], addEventListener() {}, documentElement: { dataset: {} },
  };
  const window = { location: { hash: '' }, addEventListener() {}, scrollTo() {}, confirm: () => confirm };
  if (desktop) window.ZantDesktop = host.desktop;
  const ctx = scriptedPage({
    engines: ENGINES, app: APP, today: TODAY, document, window,
    globals: { Promise, FormData: class { constructor(form) { return form.values; } } },
  });
  const saves = [];
  ctx.context.save = (message) => { saves.push(message); return saveOk; };
  ctx.context.updateSave = () => {};
  const realStore = ctx.run('Store');
  ctx.context.Store = { validate: (doc) => realStore.validate(doc), get warning() { return warning; } };
  ctx.run('globalThis.__state = () => state;');
  ctx.set('state', ctx.run('Finance.seed()'));
  ctx.run("selectedMonth = '2025-03'; view = 'gezin';");
  const settle = async () => { for (let i = 0; i < 6; i += 1) await new Promise((resolve) => setImmediate(resolve)); };
  const show = () => { ctx.run('render()'); return page.innerHTML.replace(/\u00a0/g, ' '); };
  const values = (fields) => ({ get: (name) => (Object.prototype.hasOwnProperty.call(fields, name) ? fields[name] : null) });
  const errorLine = { textContent: '' };
  const submit = async (kind, fields) => {
    errorLine.textContent = '';
    const form = {
      values: values(fields),
      hasAttribute: (n) => n === 'data-family-form',
      getAttribute: () => kind,
      querySelector: (sel) => (sel === '#family-form-error' ? errorLine : null),
      closest: () => dialog,
    };
    dialog.open = true;
    await ctx.run('familyOnSubmit')({ target: form, preventDefault() {} });
    await settle();
    return errorLine.textContent;
  };
  const clickOn = async (attrs) => {
    const el = { disabled: !!attrs.disabled, getAttribute: (n) => (n in attrs ? attrs[n] : null) };
    el.closest = () => el;
    ctx.run('familyOnClick')({ target: el });
    await settle();
  };
  const state = () => JSON.parse(JSON.stringify(ctx.run('__state()')));
  const setFamily = (family, extra = {}) => {
    const doc = ctx.run('Finance.seed()');
    doc.settings.family = family;
    Object.assign(doc, extra);
    // Built inside the page's realm: the engines accept only their own plain objects.
    ctx.context.__json = JSON.stringify(doc);
    ctx.run('state = Store.validate(JSON.parse(__json))');
  };
  return { ctx, host, page, show, submit, clickOn, settle, saves, state, setFamily, modalBody, dialog, toastEl, run: ctx.run };
}

const adult = (id, extra) => Object.assign({ id, name: 'Ouder ' + id, role: 'adult', icon: 'home' }, extra);
const child = (id, extra) => Object.assign({ id, name: 'Kind ' + id, role: 'child', icon: 'child' }, extra);
const weekly = (id, extra) => Object.assign({ id, name: 'Zakgeld', kind: 'expense', amount: 500, frequency: 'weekly', weekday: 6, startDate: '2025-01-01', timing: 'exact', category: 'Gezin & zakgeld' }, extra);

test('the family page', async (t) => {
  await t.test('an empty family shows the empty states and the fixed texts', () => {
    const p = makePage({ desktop: false });
    const html = p.show();
    for (const text of ['Samen overzicht houden', 'Stel je gezin samen', 'Eerste gezinslid toevoegen', 'Ontdek de Tessaryn-weergaven',
      'Stel bij een gezinslid wekelijks of maandelijks zak- of leefgeld in. De bedragen verschijnen daarna in de betaalagenda.',
      'Voeg minimaal twee volwassenen toe om gezamenlijke kosten te verdelen.', 'Gepland in maart 2025']) assert.ok(html.includes(text), text);
    assert.ok(!html.includes('Spaardoel toevoegen'), 'no goal button without members');
    assert.ok(!html.includes('Ouderaccounts &amp; privacy'), 'no household panel in a plain browser');
  });

  await t.test('member cards: ended allowance, age label, goal share capped at 100%, split disabled with one adult', async () => {
    const p = makePage({ desktop: false });
    p.setFamily({
      members: [adult('a', { birthDate: '1990-03-16' }), child('c', { birthDate: '2013-03-15' })],
      allowances: [{ memberId: 'c', sourceId: 'r1' }],
      goals: [{ id: 'g', memberId: 'c', name: 'Fiets', target: 3000, saved: 4500 }],
    }, { recurring: [weekly('r1', { endDate: '2025-03-14' })] });
    const html = p.show();
    assert.ok(html.includes('Deze afspraak is afgelopen.'));
    assert.ok(html.includes('Afspraak wijzigen'));
    assert.ok(html.includes('Jongvolwassene · 34 jaar'), 'the day before the birthday');
    assert.ok(html.includes('Junior · 12 jaar') === false && html.includes('Teen · 12 jaar'), 'on the birthday');
    assert.ok(html.includes('€ 45,00 van € 30,00 · 100%'));
    assert.match(html, /data-family="split" disabled/);
    await p.clickOn({ 'data-family': 'split', disabled: true });
    assert.equal(p.dialog.open, false);
    p.run('familySplitModal()');
    assert.equal(p.toastEl.textContent, 'Voeg minimaal twee volwassenen toe.');
  });

  await t.test('more than 12 allowance events show the first 12 and the note', () => {
    const p = makePage({ desktop: false });
    p.setFamily({
      members: [child('a'), child('b'), child('c')],
      allowances: ['a', 'b', 'c'].map((id) => ({ memberId: id, sourceId: 'r' + id })),
    }, { recurring: ['a', 'b', 'c'].map((id) => weekly('r' + id, { name: 'Zakgeld · ' + id })) });
    const html = p.show();
    assert.equal((html.match(/class="event-row/g) || []).length, 12);
    assert.ok(html.includes('Hier staan de eerste 12 betaalmomenten. Alle afspraken staan bij Alle betalingen.'));
    assert.ok(html.includes('Iedere zaterdag · € 5,00'));
  });
});

test('the family forms', async (t) => {
  await t.test('an allowance of 12,50 is stored as 1250 cents; letters get the engine sentence', async () => {
    const p = makePage({ desktop: false });
    p.setFamily({ members: [child('c')] });
    const fields = { memberId: 'c', amount: '12,50', frequency: 'weekly', weekday: '5', day: '1', startDate: '2025-03-01', endDate: '' };
    assert.equal(await p.submit('allowance', fields), '');
    const item = p.state().recurring.find((r) => r.id === 'family-c');
    assert.deepEqual([item.amount, item.weekday, item.name], [1250, 5, 'Zakgeld · Kind c']);
    assert.deepEqual(p.saves, ['Je gezinsgegevens en betaalplan zijn bijgewerkt.']);
    assert.equal(p.dialog.open, false);
    assert.equal(await p.submit('allowance', Object.assign({}, fields, { amount: '12a' })), 'Vul een geldig bedrag, herhaling en betaalperiode in.');
    assert.equal(await p.submit('goal', { id: 'g1', memberId: 'c', name: 'Fiets', target: 'tien', saved: '0' }), 'Vul een geldig doelbedrag en een gespaard bedrag in.');
  });

  await t.test('a failing save keeps the old document and the dialog open with the store warning', async () => {
    const p = makePage({ desktop: false, saveOk: false, warning: 'De gegevens konden niet lokaal worden opgeslagen.' });
    const before = p.state();
    const line = await p.submit('member', { id: 'm1', name: 'Anna', role: 'adult', icon: 'home', birthDate: '', allowBudget: 'on', allowLessons: 'on' });
    assert.equal(line, 'De gegevens konden niet lokaal worden opgeslagen.');
    assert.deepEqual(p.state(), before);
    assert.equal(p.dialog.open, true);
  });

  await t.test('members keep their permissions from the checkboxes; the split uses each adult', async () => {
    const p = makePage({ desktop: false });
    await p.submit('member', { id: 'm1', name: ' Anna ', role: 'adult', icon: 'home', birthDate: '', allowBudget: null, allowLessons: 'on' });
    await p.submit('member', { id: 'm2', name: 'Bram', role: 'adult', icon: 'car', birthDate: '', allowBudget: 'on', allowLessons: 'on' });
    assert.deepEqual(p.state().settings.family.members[0].permissions, { budget: false, lessons: true });
    assert.equal(await p.submit('split', { total: '10,00', method: 'equal', 'income-m1': '5', 'income-m2': 'x' }), '');
    assert.deepEqual(p.state().settings.family.split.incomes, [{ memberId: 'm1', amount: 0 }, { memberId: 'm2', amount: 0 }]);
    const html = p.show();
    assert.ok(html.includes('Gebaseerd op € 10,00 gezamenlijke kosten, gelijk verdeeld. De uitkomst is een rekenhulp voor jullie afspraken.'));
    assert.equal(await p.submit('split', { total: '10,00', method: 'income', 'income-m1': '0', 'income-m2': '0' }), 'Vul voor minimaal één volwassene een inkomen hoger dan nul in.');
  });
});

test('the family page on the desktop', async (t) => {
  await t.test('the first render fetches the child accounts and the household after the queued writes', async () => {
    const host = makeHost();
    host.desktop.childAccountsList = (() => { host.calls.push(['childAccountsList']); return Promise.resolve({ accounts: [{ memberId: 'c', accountId: 'kid-1', canWrite: false, journal: { goals: [] } }] }); });
    const p = makePage({ host });
    p.setFamily({ members: [child('c')] });
    const first = p.show();
    assert.ok(first.includes('Eigen kinderaccount'));
    await p.settle();
    assert.deepEqual(host.calls.map((c) => c[0]), ['flush', 'childAccountsList', 'householdInfo']);
    const html = p.page.innerHTML;
    assert.ok(html.includes('Kinderaccount beheren'));
    assert.ok(html.includes('Kinderomgeving alleen bekijken'));
    assert.ok(html.includes('Tweede ouder toevoegen'));
    p.show();
    await p.settle();
    assert.equal(host.calls.length, 3, 'fetched once');
  });

  await t.test('a host without the commands shows its sentence as a toast and the page stays usable', async () => {
    const host = makeHost();
    host.fail.childAccountsList = UNAVAILABLE;
    const p = makePage({ host });
    p.show();
    await p.settle();
    assert.equal(p.toastEl.textContent, UNAVAILABLE);
    assert.equal(p.run('familyChildLoaded'), true);
    assert.equal(p.run('familyChildLoading'), false);
    assert.ok(p.show().includes('Gezin'));
  });

  await t.test('a second parent sees no invite or revoke buttons; raw activity actions stay as they are', () => {
    const host = makeHost();
    host.desktop.household = {
      ownerId: 'own', actorId: 'p2', isOwner: false, canInvite: false,
      parents: [{ accountId: 'p2', name: 'Bram', active: true, createdAt: 1 }],
      activity: [{ at: 1700000000, actorId: 'own', action: 'parent.invited' }, { at: 1700000100, actorId: 'p2', action: 'administration.synchronized' },
        { at: 1700000200, actorId: 'gone', action: 'administration.updated' }],
    };
    const p = makePage({ host });
    const html = p.run('familyHouseholdPanel()');
    assert.ok(html.includes('Je bent als tweede ouder aangemeld. Je eigen wachtwoord, pincode en avatar blijven persoonlijk.'));
    assert.ok(!html.includes('Tweede ouder toevoegen'));
    assert.ok(!html.includes('Toegang intrekken'));
    assert.ok(html.includes('Bram · Actieve toegang'));
    const lines = html.match(/<li>[^<]*<\/li>/g);
    assert.match(lines[0], /Ouder · Administratie bijgewerkt/, 'newest first; an unknown actor is a parent');
    assert.match(lines[1], /Bram · administration\.synchronized/);
    assert.match(lines[2], /Beheerouder · Ouderaccount toegevoegd/);
  });

  await t.test('the strength meter and the code checks', () => {
    const p = makePage();
    const scores = [['', 0], ['abc', 1], ['a'.repeat(12), 2], ['a'.repeat(18), 3], ['a'.repeat(16) + '7!', 4], ['a'.repeat(10) + '7!', 3]];
    for (const [text, score] of scores) assert.equal(p.run(`familyStrength(${JSON.stringify(text)})`), score, JSON.stringify(text));
    const cases = [
      [{ childPassword: STRONG, childPasswordRepeat: STRONG + 'x', childPin: '123456', childPinRepeat: '123456' }, 'De twee wachtwoorden komen niet overeen.'],
      [{ childPassword: STRONG, childPasswordRepeat: STRONG, childPin: '123456', childPinRepeat: '654321' }, 'De twee pincodes komen niet overeen.'],
      [{ childPassword: 'kort', childPasswordRepeat: 'kort', childPin: '123456', childPinRepeat: '123456' }, 'Gebruik een wachtwoord van minimaal 12 tekens en maximaal 128 UTF-8-bytes.'],
      [{ childPassword: 'é'.repeat(65), childPasswordRepeat: 'é'.repeat(65), childPin: '123456', childPinRepeat: '123456' }, 'Gebruik een wachtwoord van minimaal 12 tekens en maximaal 128 UTF-8-bytes.'],
      [{ childPassword: STRONG, childPasswordRepeat: STRONG, childPin: '12345a', childPinRepeat: '12345a' }, 'Gebruik een pincode van 6 tot 12 cijfers.'],
    ];
    for (const [fields, sentence] of cases) {
      p.ctx.context.__fields = { get: (n) => fields[n] };
      assert.throws(() => p.run('familyChildCredentials(__fields)'), { message: sentence });
    }
  });

  await t.test('creating a child account: codes first, birth date stored on the member, then the host', async () => {
    const host = makeHost();
    const p = makePage({ host });
    p.setFamily({ members: [child('c')] });
    p.show();
    await p.settle();
    host.calls.length = 0;
    const codes = { childPassword: STRONG, childPasswordRepeat: STRONG, childPin: '123456', childPinRepeat: '123457' };
    assert.equal(await p.submit('child-create', Object.assign({ memberId: 'c', birthDate: '2015-01-01' }, codes)), 'De twee pincodes komen niet overeen.');
    assert.deepEqual(host.calls, []);
    assert.equal(p.state().settings.family.members[0].birthDate, undefined);
    codes.childPinRepeat = '123456';
    assert.equal(await p.submit('child-create', Object.assign({ memberId: 'c', birthDate: '2015-01-01' }, codes)), '');
    assert.equal(p.state().settings.family.members[0].birthDate, '2015-01-01');
    assert.deepEqual(p.saves, ['De geboortedatum is lokaal bewaard.']);
    assert.deepEqual(host.calls.slice(0, 2), [['flush'], ['childAccountCreate', { memberId: 'c', password: STRONG, pin: '123456' }]]);
    assert.equal(p.toastEl.textContent, 'De lokale kindertoegang is bewaard.');
    host.fail.childAccountCreate = UNAVAILABLE;
    assert.equal(await p.submit('child-create', Object.assign({ memberId: 'c', birthDate: '2015-01-01' }, codes)), UNAVAILABLE);
  });

  // The birth date used to be stored with the dialog closing at once, so a refusal of the host had no
  // form to show in and the parent typed all four codes again.
  await t.test('a refused create after a changed birth date keeps the dialog open with its codes', async () => {
    const host = makeHost();
    const p = makePage({ host });
    p.setFamily({ members: [child('c', { birthDate: '2014-02-02' })] });
    p.show();
    await p.settle();
    host.calls.length = 0;
    host.fail.childAccountCreate = 'De lokale opslag is tijdelijk bezet.';
    const fields = { memberId: 'c', birthDate: '2015-01-01', childPassword: STRONG, childPasswordRepeat: STRONG, childPin: '123456', childPinRepeat: '123456' };
    assert.equal(await p.submit('child-create', fields), 'De lokale opslag is tijdelijk bezet.');
    assert.equal(p.dialog.open, true, 'the dialog waits for another try');
    assert.equal(p.state().settings.family.members[0].birthDate, '2015-01-01', 'the birth date is stored on the member');
    assert.deepEqual(p.saves, ['De geboortedatum is lokaal bewaard.']);
    delete host.fail.childAccountCreate;
    assert.equal(await p.submit('child-create', fields), '');
    assert.equal(p.dialog.open, false);
    assert.deepEqual(p.saves, ['De geboortedatum is lokaal bewaard.'], 'not stored a second time');
    assert.deepEqual(host.calls.filter((c) => c[0] === 'childAccountCreate').length, 2);
    assert.equal(p.toastEl.textContent, 'De lokale kindertoegang is bewaard.');
  });

  await t.test('a new child with its own account needs a birth date; nothing is stored without one', async () => {
    const host = makeHost();
    const p = makePage({ host });
    p.show();
    await p.settle();
    host.calls.length = 0;
    const member = { id: 'k1', name: 'Sam', role: 'child', icon: 'child', allowBudget: 'on', allowLessons: 'on', ownAccount: 'on',
      childPassword: STRONG, childPasswordRepeat: STRONG, childPin: '123456', childPinRepeat: '123456' };
    assert.equal(await p.submit('member', Object.assign({ birthDate: '' }, member)), 'Vul de geboortedatum in voor een eigen kinder- of jongerenaccount.');
    assert.deepEqual(JSON.parse(JSON.stringify(p.run('TessarynFamily.read(state)'))), { members: [], allowances: [], goals: [], split: null });
    assert.deepEqual(host.calls, []);
    await p.submit('member', Object.assign({ birthDate: '2014-05-05' }, member));
    assert.equal(p.state().settings.family.members[0].id, 'k1');
    assert.deepEqual(host.calls[1], ['childAccountCreate', { memberId: 'k1', password: STRONG, pin: '123456' }]);
    assert.equal(p.toastEl.textContent, 'Het kinderaccount is gemaakt. Je kind kan via Ander account lokaal inloggen.');
  });

  await t.test('managing an account: the summary, reset and remove', async () => {
    const host = makeHost();
    host.desktop.childAccountsList = () => Promise.resolve({ accounts: [{ memberId: 'c', accountId: 'kid-1', canWrite: true,
      journal: { goals: [], lessons: [{ id: 'x', choice: 1 }], budget: [{ id: 'b1', label: 'Bijbaan', amount: 2000, kind: 'income', date: '2025-03-01' },
        { id: 'b2', label: 'Lunch', amount: 500, kind: 'expense', date: '2025-03-02' }] } }] });
    const p = makePage({ host });
    p.setFamily({ members: [child('c'), adult('a')] });
    p.show();
    await p.settle();
    assert.ok(p.page.innerHTML.includes('Eigen lokale kinderomgeving actief'));
    await p.clickOn({ 'data-family': 'child-account', 'data-member': 'c' });
    const body = p.modalBody.innerHTML.replace(/\u00a0/g, ' ');
    assert.ok(body.includes('1 beantwoorde oefeningen. Oefenbudget: € 15,00'));
    assert.ok(body.includes('2025-03-02 · Lunch · -€ 5,00'));
    assert.ok(body.includes('Je kind heeft nog geen eigen spaarwensen gemaakt.'));
    await p.clickOn({ 'data-family': 'child-reset', 'data-member': 'c' });
    assert.ok(p.modalBody.innerHTML.includes('name="childId" value="kid-1"'));
    host.calls.length = 0;
    await p.submit('child-reset', { childId: 'kid-1', childPassword: STRONG, childPasswordRepeat: STRONG, childPin: '1234567', childPinRepeat: '1234567' });
    assert.deepEqual(host.calls[1], ['childAccountReset', { childId: 'kid-1', password: STRONG, pin: '1234567' }]);
    await p.clickOn({ 'data-family': 'child-remove', 'data-member': 'c' });
    assert.ok(host.calls.some((c) => c[0] === 'childAccountRemove' && c[1] === 'kid-1'));
    assert.equal(p.toastEl.textContent, 'Het lokale kinderaccount is verwijderd.');
    await p.clickOn({ 'data-family': 'child-account', 'data-member': 'a' });
    assert.equal(p.toastEl.textContent, 'Kies een bestaand kind.');
  });
});
