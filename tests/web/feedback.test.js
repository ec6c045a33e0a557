'use strict';
// The feedback page's checks, its busy handling and its part of the update handshake, and the bridge's
// consent check before anything reaches the host.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { scriptedPage, SRC } = require('./load.js');

const MB = 1048576;

function makePage() {
  const elements = new Map();
  const element = (id) => {
    if (!elements.has(id)) elements.set(id, { id, innerHTML: '', textContent: '' });
    return elements.get(id);
  };
  const listeners = new Map();
  const document = {
    getElementById: (id) => elements.get(id) || null,
    querySelector: () => null,
    addEventListener() {},
    documentElement: { dataset: {} },
  };
  const window = {
    location: { hash: '' }, scrollTo() {},
    addEventListener(type, fn) { listeners.set(type, [...(listeners.get(type) || []), fn]); },
  };
  const page = scriptedPage({ app: ['helpers.js', 'render.js', 'router.js', 'feedback.js'], document, window });
  const fire = (type, detail) => {
    let cancelled = false;
    const event = { type, detail, preventDefault() { cancelled = true; } };
    for (const fn of listeners.get(type) || []) fn(event);
    return { cancelled, detail };
  };
  // Draws the page into its holder, as the router does.
  const draw = () => { element('feedback-page'); element('feedback-error'); page.run('paintFeedback()'); return element('feedback-page').innerHTML; };
  return { ...page, window, element, fire, draw };
}

const item = (extra = {}) => ({ id: 'a1', name: 'scherm.png', mime: 'image/png', size: 1000, ...extra });
const draft = (extra = {}) => ({ category: 'bug', message: 'Het scherm blijft leeg.', contactEmail: '', consent: true, ...extra });

function refusal(page, code) {
  try {
    page.run(code);
  } catch (error) {
    return error.message;
  }
  return null;
}

test('the payload checks', () => {
  const page = makePage();
  const cases = [
    ['five characters', draft({ message: 'Hallo' }), 'Beschrijf je feedback in 10 tot 10.000 tekens.'],
    ['nine characters inside white space', draft({ message: '   123456789 \n' }), 'Beschrijf je feedback in 10 tot 10.000 tekens.'],
    ['ten characters', draft({ message: '1234567890' }), null],
    ['10,000 characters', draft({ message: 'x'.repeat(10000) }), null],
    ['10,001 characters', draft({ message: 'x'.repeat(10001) }), 'Beschrijf je feedback in 10 tot 10.000 tekens.'],
    ['emoji count two units', draft({ message: '😀'.repeat(5000) + 'x' }), 'Beschrijf je feedback in 10 tot 10.000 tekens.'],
    ['unknown category', draft({ category: 'klacht' }), 'Kies waarover je feedback gaat.'],
    ['inherited name as category', draft({ category: 'constructor' }), 'Kies waarover je feedback gaat.'],
    ['e-mail without a dot after @', draft({ contactEmail: 'anna@example' }), 'Controleer je e-mailadres of laat het veld leeg.'],
    ['e-mail with two @', draft({ contactEmail: 'anna@ex@ample.nl' }), 'Controleer je e-mailadres of laat het veld leeg.'],
    ['e-mail with a space', draft({ contactEmail: 'an na@example.nl' }), 'Controleer je e-mailadres of laat het veld leeg.'],
    ['e-mail of 255 characters', draft({ contactEmail: 'a'.repeat(244) + '@example.nl' }), 'Controleer je e-mailadres of laat het veld leeg.'],
    ['e-mail of 254 characters', draft({ contactEmail: 'a'.repeat(243) + '@example.nl' }), null],
    ['e-mail only white space', draft({ contactEmail: '   ' }), null],
    ['no consent', draft({ consent: false }), 'Controleer je tekst en bijlagen en vink de toestemming aan voordat je verstuurt.'],
    ['consent as text', draft({ consent: 'true' }), 'Controleer je tekst en bijlagen en vink de toestemming aan voordat je verstuurt.'],
  ];
  for (const [name, d, expected] of cases) {
    page.context.__draft = d;
    assert.equal(refusal(page, 'feedbackPayload(__draft, [])'), expected, name);
  }
  page.context.__draft = draft({ message: '  Het scherm blijft leeg.  ', contactEmail: ' anna@example.nl ' });
  page.context.__list = [item({ extra: 'x' }), item({ id: 'a2', mime: 'video/webm' })];
  assert.deepEqual(JSON.parse(page.run('JSON.stringify(feedbackPayload(__draft, __list))')), {
    category: 'bug', message: 'Het scherm blijft leeg.', attachmentIds: ['a1', 'a2'], consent: true, contactEmail: 'anna@example.nl',
  });
  page.context.__draft = draft();
  assert.equal(page.run('"contactEmail" in feedbackPayload(__draft, [])'), false);
  // The attachments are checked last, with their own sentences.
  page.context.__list = [item(), item()];
  assert.equal(refusal(page, 'feedbackPayload(__draft, __list)'),
    'Kies PNG-, JPEG- of WebP-afbeeldingen, of MP4- of WebM-video’s van maximaal 30 MB per bestand.');
});

test('the attachment list from the host', () => {
  const page = makePage();
  const BAD = 'Kies PNG-, JPEG- of WebP-afbeeldingen, of MP4- of WebM-video’s van maximaal 30 MB per bestand.';
  const cases = [
    ['no list', null, 'Kies maximaal 3 bijlagen.'],
    ['four items', [1, 2, 3, 4].map((i) => item({ id: `a${i}` })), 'Kies maximaal 3 bijlagen.'],
    ['empty list', [], null],
    ['empty id', [item({ id: '' })], BAD],
    ['repeated id', [item(), item({ name: 'b.png' })], BAD],
    ['name of 300', [item({ name: 'n'.repeat(300) })], null],
    ['name of 301', [item({ name: 'n'.repeat(301) })], BAD],
    ['pdf', [item({ mime: 'application/pdf' })], BAD],
    ['size 0', [item({ size: 0 })], BAD],
    ['size as text', [item({ size: '10' })], BAD],
    ['size with a fraction', [item({ size: 10.5 })], BAD],
    ['exactly 30 MB', [item({ size: 30 * MB })], null],
    ['one byte more', [item({ size: 30 * MB + 1 })], BAD],
    ['60 MB together', [item({ size: 30 * MB }), item({ id: 'a2', size: 30 * MB })], null],
    ['over 60 MB together', [item({ size: 30 * MB }), item({ id: 'a2', size: 30 * MB }), item({ id: 'a3', size: 1 })],
      'De bijlagen mogen samen maximaal 60 MB zijn.'],
    ['no object', [null], BAD],
  ];
  for (const [name, list, expected] of cases) {
    page.context.__list = list;
    assert.equal(refusal(page, 'validateFeedbackAttachments(__list)'), expected, name);
  }
  page.context.__list = [item({ bytes: 'AAAA', extra: 1 })];
  assert.deepEqual(Object.keys(page.run('validateFeedbackAttachments(__list)[0]')), ['id', 'name', 'mime', 'size']);
});

test('sizes as the page shows them', () => {
  const page = makePage();
  const cases = [[0, '1 kB'], [1, '1 kB'], [1024, '1 kB'], [1025, '2 kB'], [MB - 1, '1024 kB'], [MB, '1 MB'],
    [1.5 * MB, '1,5 MB'], [1.26 * MB, '1,3 MB'], [30 * MB, '30 MB']];
  for (const [bytes, expected] of cases) assert.equal(page.run(`feedbackBytes(${bytes})`), expected, String(bytes));
});

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

test('picking and removing while busy', async () => {
  const page = makePage();
  const calls = [];
  let pending = deferred();
  page.window.ZantDesktop = {
    feedbackPickAttachments: () => { calls.push('pick'); return pending.promise; },
    feedbackRemoveAttachment: (id) => { calls.push(`remove ${id}`); return Promise.resolve({ attachments: [] }); },
  };
  page.draw();
  page.context.__draft = draft();
  page.run('feedbackDraft = __draft');
  const first = page.run('changeFeedbackAttachments(null, "feedbackPickAttachments", [])');
  const busy = page.element('feedback-page').innerHTML;
  assert.match(busy, /Bezig met versturen…/);
  assert.match(busy, /data-action="feedback-pick" disabled/);
  assert.match(busy, /<textarea[^>]* disabled>/);
  // A second click, a removal and a send are ignored while the pick runs.
  await page.run('changeFeedbackAttachments(null, "feedbackRemoveAttachment", ["a1"])');
  await page.run('submitFeedbackForm(null)');
  assert.deepEqual(calls, ['pick']);

  pending.resolve({ attachments: [item({ name: '<img src=x>' }), item({ id: 'a2', mime: 'video/mp4', size: 3 * MB })] });
  await first;
  assert.equal(page.run('feedbackBusy'), false);
  assert.equal(page.run('feedbackAttachments.length'), 2);
  assert.equal(page.run('feedbackDraft.consent'), false, 'the consent is asked again');
  const drawn = page.element('feedback-page').innerHTML;
  assert.match(drawn, /&lt;img src=x&gt;/);
  assert.doesNotMatch(drawn, /<img src=x>/);
  assert.match(drawn, /3 MB · Video/);
  assert.match(drawn, /1 kB · Afbeelding/);

  // A list the page cannot accept, and a refusal of the host, become the failure notice; the list stays.
  pending = deferred();
  const second = page.run('changeFeedbackAttachments(null, "feedbackPickAttachments", [])');
  pending.resolve({ attachments: [item({ mime: 'text/html' })] });
  await second;
  assert.equal(page.run('feedbackNotice.success'), false);
  assert.match(page.run('feedbackNotice.message'), /maximaal 30 MB per bestand/);
  assert.equal(page.run('feedbackAttachments.length'), 2);
  pending = deferred();
  const third = page.run('changeFeedbackAttachments(null, "feedbackPickAttachments", [])');
  pending.reject(new Error('Kies maximaal 3 bijlagen.'));
  await third;
  assert.equal(page.run('feedbackNotice.message'), 'Kies maximaal 3 bijlagen.');
  assert.match(page.element('feedback-page').innerHTML, /role="alert"><strong>Dit lukte nog niet\.<\/strong><p>Kies maximaal 3 bijlagen\./);

  await page.run('changeFeedbackAttachments(null, "feedbackRemoveAttachment", ["a1"])');
  assert.deepEqual(calls, ['pick', 'pick', 'pick', 'remove a1']);
  assert.equal(page.run('feedbackNotice'), null, 'a new change clears the notice');
  assert.match(page.element('feedback-page').innerHTML, /Nog geen bijlagen gekozen\./);

  page.window.ZantDesktop = {};
  await page.run('changeFeedbackAttachments(null, "feedbackPickAttachments", [])');
  assert.equal(page.run('feedbackNotice.message'), 'Open de Windows-app om bijlagen toe te voegen.');
});

test('sending, and the update waits for it', async () => {
  const page = makePage();
  const sent = [];
  let pending = deferred();
  page.window.ZantDesktop = { submitFeedback: (payload) => { sent.push(payload); return pending.promise; } };
  page.draw();
  page.context.__draft = draft({ message: 'Hallo' });
  page.context.__list = [item()];
  page.run('feedbackDraft = __draft; feedbackAttachments = validateFeedbackAttachments(__list)');

  // A refused payload goes to the error line and nothing is sent.
  await page.run('submitFeedbackForm(null)');
  assert.equal(page.element('feedback-error').textContent, 'Beschrijf je feedback in 10 tot 10.000 tekens.');
  assert.equal(sent.length, 0);

  page.run('feedbackDraft.message = "Het scherm blijft leeg na het opslaan."');
  const sending = page.run('submitFeedbackForm(null)');
  assert.equal(page.element('feedback-error').textContent, '');
  assert.deepEqual(JSON.parse(JSON.stringify(sent)), [{ category: 'bug', message: 'Het scherm blijft leeg na het opslaan.', attachmentIds: ['a1'], consent: true }]);
  const held = page.fire('tessaryn:before-update', { reason: '' });
  assert.equal(held.cancelled, true);
  assert.equal(held.detail.reason, 'Wacht tot je feedback is verzonden.');

  // No reference number: a failure that keeps the text and the attachments.
  pending.resolve({ message: 'ok' });
  await sending;
  assert.equal(page.run('feedbackNotice.message'), 'Er is geen ontvangstbevestiging ontvangen. Je bericht en bijlagen zijn behouden.');
  assert.equal(page.run('feedbackDraft.message'), 'Het scherm blijft leeg na het opslaan.');
  assert.equal(page.run('feedbackAttachments.length'), 1);
  assert.equal(page.fire('tessaryn:before-update', { reason: '' }).cancelled, false, 'not held once the send is over');
  assert.match(page.element('feedback-page').innerHTML, />Het scherm blijft leeg na het opslaan\.<\/textarea>/);

  // The host's refusal is shown as it is.
  page.run('feedbackDraft.consent = true');
  pending = deferred();
  const refused = page.run('submitFeedbackForm(null)');
  pending.reject(new Error('Er zijn te veel feedbackverzoeken. Probeer later opnieuw.'));
  await refused;
  assert.equal(page.run('feedbackNotice.message'), 'Er zijn te veel feedbackverzoeken. Probeer later opnieuw.');
  assert.equal(page.run('feedbackAttachments.length'), 1);

  // Success: the form starts again and the reference is shown.
  pending = deferred();
  const accepted = page.run('submitFeedbackForm(null)');
  pending.resolve({ ticketId: 'FB-<7>' });
  await accepted;
  assert.equal(page.run('feedbackNotice.success'), true);
  assert.equal(page.run('feedbackNotice.message'), 'Je bericht is ontvangen. Bewaar de referentie als je hier later op terugkomt.');
  assert.deepEqual(JSON.parse(page.run('JSON.stringify(feedbackDraft)')), { category: 'bug', message: '', contactEmail: '', consent: false });
  assert.equal(page.run('feedbackAttachments.length'), 0);
  const drawn = page.element('feedback-page').innerHTML;
  assert.match(drawn, /Bedankt voor je feedback\./);
  assert.match(drawn, /Referentie: <code>FB-&lt;7&gt;<\/code>/);

  page.window.ZantDesktop = {};
  page.context.__draft = draft();
  page.run('feedbackDraft = __draft');
  await page.run('submitFeedbackForm(null)');
  assert.equal(page.element('feedback-error').textContent, 'Open de Windows-app om je feedback te versturen.');
});

test('the form is copied into the draft while typing, not while busy', () => {
  const page = makePage();
  const fields = { category: { value: 'suggestion' }, message: { value: 'Een idee' }, contactEmail: { value: 'x@y.nl' }, consent: { checked: true } };
  const form = { hasAttribute: (n) => n === 'data-feedback-form', querySelector: (sel) => fields[/name="(\w+)"/.exec(sel)[1]] };
  page.context.__event = { target: { closest: (sel) => (sel === '[data-feedback-form]' ? form : null) } };
  assert.equal(page.run('onFeedbackField(__event)'), true);
  assert.deepEqual(JSON.parse(page.run('JSON.stringify(feedbackDraft)')), { category: 'suggestion', message: 'Een idee', contactEmail: 'x@y.nl', consent: true });
  fields.message.value = 'Anders';
  page.run('feedbackBusy = true; onFeedbackField(__event); feedbackBusy = false');
  assert.equal(page.run('feedbackDraft.message'), 'Een idee');
  page.context.__other = { target: { closest: () => null } };
  assert.equal(page.run('onFeedbackField(__other)'), false);
});

test('the page draws every field with the draft, and only three attachments fit', () => {
  const page = makePage();
  page.context.__list = [item(), item({ id: 'a2' }), item({ id: 'a3' })];
  page.run('feedbackAttachments = validateFeedbackAttachments(__list); feedbackDraft = { category: "other", message: "<b>x</b>", contactEmail: "a@b.nl", consent: true }');
  const html = page.run('feedbackView()');
  assert.match(html, /^<div id="feedback-page"/);
  assert.match(html, /Jouw ervaring maakt Tessaryn beter\./);
  assert.match(html, /<option value="other" selected>Andere feedback<\/option>/);
  assert.match(html, /&lt;b&gt;x&lt;\/b&gt;<\/textarea>/);
  assert.match(html, /data-action="feedback-pick" disabled>Bijlagen kiezen/);
  assert.match(html, /name="consent" checked/);
  assert.match(html, /data-feedback-form/);
  assert.doesNotMatch(html, /style=/);
  assert.equal((html.match(/data-action="feedback-remove"/g) || []).length, 3);
});

test('the bridge sends only with consent', async () => {
  const source = (f) => fs.readFileSync(path.join(SRC, 'bridge', f), 'utf8');
  const calls = [];
  const host = {
    invoke(id, name, args) {
      calls.push({ name, args: JSON.parse(args) });
      Promise.resolve().then(() => host.answered(id, true, JSON.stringify({ ticketId: 'T1', message: 'Je bericht is ontvangen.' })));
    },
    answered: null,
  };
  host.answeredSignal = { connect(fn) { host.answered = fn; } };
  const window = { qt: { webChannelTransport: {} }, dispatchEvent() {}, addEventListener() {}, location: { hash: '' } };
  const document = { body: null, addEventListener() {}, getElementById: () => null, querySelector: () => null, documentElement: { dataset: {} } };
  const context = vm.createContext({
    window, document, console, Promise, Map, Set, Intl, Object, JSON, String, Number, Error, Array,
    CustomEvent: class { constructor(type) { this.type = type; } },
    QWebChannel: function QWebChannel(_t, ready) {
      ready({ objects: { tessaryn: { invoke: host.invoke, answered: host.answeredSignal, hostEvent: { connect() {} } } } });
    },
  });
  vm.runInContext(source('desktop.js'), context);
  vm.runInContext(source('feedback.js'), context);
  const core = window.__tessarynBridge;
  const desktop = window.ZantDesktop;
  core.bridge.boot = { accounts: [], activeAccount: { id: 'a', kind: 'adult' }, sessionToken: 'tok', entries: {} };

  for (const consent of [false, 'true', 1, undefined]) {
    await assert.rejects(desktop.submitFeedback({ category: 'bug', message: 'x', attachmentIds: [], consent }),
      { message: 'Controleer je tekst en bijlagen en geef toestemming om te versturen.' });
  }
  assert.equal(calls.length, 0);
  const answer = await desktop.submitFeedback({ category: 'bug', message: 'Hallo allemaal', contactEmail: '', attachmentIds: ['a1'], consent: true });
  assert.equal(answer.ticketId, 'T1');
  await desktop.submitFeedback({ category: 'other', message: 'Nog iets', contactEmail: 'a@b.nl', attachmentIds: [], consent: true });
  assert.deepEqual(calls, [
    { name: 'feedback_submit', args: { category: 'bug', message: 'Hallo allemaal', contactEmail: null, attachmentIds: ['a1'], sessionToken: 'tok' } },
    { name: 'feedback_submit', args: { category: 'other', message: 'Nog iets', contactEmail: 'a@b.nl', attachmentIds: [], sessionToken: 'tok' } },
  ]);
  core.bridge.boot = { ...core.bridge.boot, sessionToken: null };
  await assert.rejects(desktop.submitFeedback({ consent: true }), { message: 'Open eerst je lokale account.' });
});
