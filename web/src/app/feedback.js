'use strict';
// The feedback page: category, text, an optional e-mail address, chosen pictures or videos and the
// user's consent. The host keeps the files; the page only holds their summaries and refers to them by id.

const FEEDBACK_CATEGORIES = new Map([
  ['bug', 'Er werkt iets niet'],
  ['suggestion', 'Idee of verbetering'],
  ['other', 'Andere feedback'],
]);
const FEEDBACK_MIME_TYPES = new Set(['image/png', 'image/jpeg', 'image/webp', 'video/mp4', 'video/webm']);
const FEEDBACK_LIMITS = Object.freeze({
  files: 3, fileBytes: 31457280, totalBytes: 62914560, nameChars: 300, minMessage: 10, maxMessage: 10000, emailChars: 254,
});
const FEEDBACK_TEXT = Object.freeze({
  tooMany: 'Kies maximaal 3 bijlagen.',
  badAttachment: 'Kies PNG-, JPEG- of WebP-afbeeldingen, of MP4- of WebM-video’s van maximaal 30 MB per bestand.',
  tooLarge: 'De bijlagen mogen samen maximaal 60 MB zijn.',
  category: 'Kies waarover je feedback gaat.',
  message: 'Beschrijf je feedback in 10 tot 10.000 tekens.',
  email: 'Controleer je e-mailadres of laat het veld leeg.',
  consent: 'Controleer je tekst en bijlagen en vink de toestemming aan voordat je verstuurt.',
  noBridgeFiles: 'Open de Windows-app om bijlagen toe te voegen.',
  noBridgeSend: 'Open de Windows-app om je feedback te versturen.',
  noReceipt: 'Er is geen ontvangstbevestiging ontvangen. Je bericht en bijlagen zijn behouden.',
  received: 'Je bericht is ontvangen. Bewaar de referentie als je hier later op terugkomt.',
  waitForSend: 'Wacht tot je feedback is verzonden.',
  failed: 'Deze actie is niet gelukt.',
});
const FEEDBACK_EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function startingFeedbackDraft() {
  return { category: 'bug', message: '', contactEmail: '', consent: false };
}

let feedbackDraft = startingFeedbackDraft();
let feedbackAttachments = [];
let feedbackBusy = false;
let feedbackSending = false;
let feedbackNotice = null;

const FEEDBACK_DECIMAL = new Intl.NumberFormat('nl-NL', { maximumFractionDigits: 1 });
function feedbackBytes(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1048576) return `${Math.max(1, Math.ceil(n / 1024))} kB`;
  return `${FEEDBACK_DECIMAL.format(n / 1048576)} MB`;
}

// The host's attachment list as the page keeps it: only the four summary fields of each.
function validateFeedbackAttachments(list) {
  if (!Array.isArray(list) || list.length > FEEDBACK_LIMITS.files) throw new Error(FEEDBACK_TEXT.tooMany);
  const ids = new Set();
  let total = 0;
  const kept = list.map((item) => {
    const ok = item && typeof item === 'object'
      && typeof item.id === 'string' && item.id !== '' && !ids.has(item.id)
      && typeof item.name === 'string' && item.name.length <= FEEDBACK_LIMITS.nameChars
      && FEEDBACK_MIME_TYPES.has(item.mime)
      && Number.isInteger(item.size) && item.size >= 1 && item.size <= FEEDBACK_LIMITS.fileBytes;
    if (!ok) throw new Error(FEEDBACK_TEXT.badAttachment);
    ids.add(item.id);
    total += item.size;
    return { id: item.id, name: item.name, mime: item.mime, size: item.size };
  });
  if (total > FEEDBACK_LIMITS.totalBytes) throw new Error(FEEDBACK_TEXT.tooLarge);
  return kept;
}

function feedbackPayload(draft, attachments) {
  const d = draft || {};
  if (typeof d.category !== 'string' || !FEEDBACK_CATEGORIES.has(d.category)) throw new Error(FEEDBACK_TEXT.category);
  const message = String(d.message == null ? '' : d.message).trim();
  if (message.length < FEEDBACK_LIMITS.minMessage || message.length > FEEDBACK_LIMITS.maxMessage) {
    throw new Error(FEEDBACK_TEXT.message);
  }
  const email = String(d.contactEmail == null ? '' : d.contactEmail).trim();
  if (email && (email.length > FEEDBACK_LIMITS.emailChars || !FEEDBACK_EMAIL.test(email))) throw new Error(FEEDBACK_TEXT.email);
  if (d.consent !== true) throw new Error(FEEDBACK_TEXT.consent);
  const list = validateFeedbackAttachments(attachments);
  const payload = { category: d.category, message, attachmentIds: list.map((a) => a.id), consent: true };
  if (email) payload.contactEmail = email;
  return payload;
}

// ---- drawing ------------------------------------------------------------------------------------

const FEEDBACK_SYMBOLS = {
  video: '<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="6" width="13" height="12" rx="2"/><path d="M16 10l5-3v10l-5-3z"/></svg>',
  picture: '<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="10" r="1.8"/><path d="M21 16l-5-5-9 9"/></svg>',
};

function feedbackNoticeMarkup() {
  const n = feedbackNotice;
  if (!n) return '';
  if (n.success) {
    return '<div class="feedback-notice success" role="status"><strong>Bedankt voor je feedback.</strong>'
      + `<p>${esc(n.message)}</p><p class="feedback-reference">Referentie: <code>${esc(n.ticketId)}</code></p></div>`;
  }
  return `<div class="feedback-notice failure" role="alert"><strong>Dit lukte nog niet.</strong><p>${esc(n.message)}</p></div>`;
}

function feedbackAttachmentsMarkup(off) {
  if (!feedbackAttachments.length) return '<p class="feedback-no-attachments">Nog geen bijlagen gekozen.</p>';
  return '<ul class="feedback-attachments">' + feedbackAttachments.map((a) => {
    const video = a.mime.startsWith('video/');
    return `<li class="feedback-attachment"><span class="feedback-attachment-icon">${video ? FEEDBACK_SYMBOLS.video : FEEDBACK_SYMBOLS.picture}</span>`
      + `<span class="feedback-attachment-text"><strong>${esc(a.name)}</strong>`
      + `<small>${esc(feedbackBytes(a.size))} · ${video ? 'Video' : 'Afbeelding'}</small></span>`
      + `<button type="button" class="btn small" data-action="feedback-remove" data-id="${esc(a.id)}"${off}>Verwijderen</button></li>`;
  }).join('') + '</ul>';
}

function feedbackFormMarkup() {
  const d = feedbackDraft;
  const off = feedbackBusy ? ' disabled' : '';
  const full = feedbackAttachments.length >= FEEDBACK_LIMITS.files;
  const options = [...FEEDBACK_CATEGORIES].map(([key, label]) => `<option value="${esc(key)}"${key === d.category ? ' selected' : ''}>${esc(label)}</option>`).join('');
  return '<section class="panel feedback-form-panel">'
    + panelHead('Feedback versturen', 'Vertel wat je wilt delen. Je kiest zelf welke informatie meegaat.')
    + feedbackNoticeMarkup()
    + `<form id="feedback-form" class="feedback-form" data-feedback-form novalidate${feedbackBusy ? ' aria-busy="true"' : ''}>`
    + '<div class="field"><label for="feedback-category">Waar gaat je feedback over?</label>'
    + `<select id="feedback-category" name="category"${off}>${options}</select></div>`
    + '<div class="field"><label for="feedback-message">Je bericht</label>'
    + `<textarea id="feedback-message" name="message" rows="8" placeholder="Wat gebeurde er, wat had je verwacht, of welk idee wil je delen?" aria-describedby="feedback-message-hint"${off}>${esc(d.message)}</textarea>`
    + '<small class="field-hint" id="feedback-message-hint">10 tot 10.000 tekens. Vermeld alleen informatie die je wilt delen.</small></div>'
    + '<div class="field"><label for="feedback-email">E-mailadres voor een reactie (optioneel)</label>'
    + `<input id="feedback-email" name="contactEmail" type="email" autocomplete="email" value="${esc(d.contactEmail)}" placeholder="Laat leeg als je geen reactie per e-mail wilt"${off}></div>`
    + '<div class="feedback-upload"><div class="feedback-upload-text"><strong>Afbeelding of video toevoegen</strong>'
    + '<p>Maximaal 3 bestanden · 30 MB per bestand · samen 60 MB.</p><p>PNG, JPEG, WebP, MP4 of WebM.</p></div>'
    + `<button type="button" class="btn" data-action="feedback-pick"${feedbackBusy || full ? ' disabled' : ''}>Bijlagen kiezen</button></div>`
    + feedbackAttachmentsMarkup(off)
    + '<label class="feedback-consent">'
    + `<input type="checkbox" name="consent"${d.consent ? ' checked' : ''}${off}>`
    + '<span>Ik heb mijn tekst en bijlagen gecontroleerd en wil deze naar Tessaryn / Quorvantis versturen.</span></label>'
    + '<p class="form-error" role="alert" id="feedback-error"></p>'
    + '<div class="feedback-send"><p class="note">Je bericht wordt via internet verzonden.</p>'
    + `<button type="submit" class="btn primary"${off}>${feedbackBusy ? 'Bezig met versturen…' : 'Feedback versturen'}</button></div>`
    + '</form></section>';
}

function feedbackSideMarkup() {
  return '<aside class="feedback-side">'
    + '<section class="panel feedback-side-panel"><span class="tiny-label">JIJ BEPAALT WAT JE DEELT</span>'
    + '<h2>Je administratie blijft van jou.</h2>'
    + '<p>We voegen je financiële gegevens, accountnaam, profielfoto of bestanden nooit automatisch aan je bericht toe.</p>'
    + '<p>Alleen je eigen tekst, gekozen bijlagen en eventueel ingevulde e-mailadres worden verstuurd.</p></section>'
    + '<section class="panel feedback-side-panel"><h2>Een bruikbare melding</h2>'
    + '<p>Vertel op welke pagina je was, wat je deed en wat je verwachtte. Met een afbeelding of korte video kun je het probleem laten zien.</p>'
    + '<p>Controleer een afbeelding of video op saldo’s, rekeningnummers en andere persoonlijke informatie voordat je deze meestuurt.</p></section>'
    + '</aside>';
}

function feedbackPageMarkup() {
  return '<header class="page-head"><div><p class="page-eyebrow">Grip op vandaag, ruimte voor morgen</p>'
    + '<h1 class="page-title">Jouw ervaring maakt Tessaryn beter.</h1>'
    + '<p class="subtitle">Meld een probleem, deel een idee of stel een vraag.</p></div></header>'
    + `<div class="feedback-layout">${feedbackFormMarkup()}${feedbackSideMarkup()}</div>`;
}

function feedbackView() {
  return `<div id="feedback-page" class="feedback-page">${feedbackPageMarkup()}</div>`;
}

// Redraws the page in place when it is shown; the rest of the window stays as it is.
function paintFeedback() {
  const holder = $('feedback-page');
  if (holder) holder.innerHTML = feedbackPageMarkup();
}

// ---- the form's behaviour -----------------------------------------------------------------------

function feedbackFormOf(el) {
  if (!el || typeof el.closest !== 'function') return null;
  return el.closest('[data-feedback-form]');
}

function copyFeedbackForm(form) {
  if (!form || feedbackBusy) return;
  const named = (name) => form.querySelector(`[name="${name}"]`);
  const category = named('category');
  const message = named('message');
  const email = named('contactEmail');
  const consent = named('consent');
  feedbackDraft = {
    category: category ? String(category.value) : feedbackDraft.category,
    message: message ? String(message.value) : feedbackDraft.message,
    contactEmail: email ? String(email.value) : feedbackDraft.contactEmail,
    consent: consent ? consent.checked === true : feedbackDraft.consent,
  };
}

function feedbackFailure(error) {
  return { success: false, message: error && error.message ? String(error.message) : FEEDBACK_TEXT.failed, ticketId: null };
}

// A pick or a removal: the host answers the whole new list; the consent is asked again after every change.
async function changeFeedbackAttachments(form, member, args) {
  if (feedbackBusy) return;
  copyFeedbackForm(form);
  feedbackNotice = null;
  feedbackBusy = true;
  paintFeedback();
  try {
    const desktop = window.ZantDesktop;
    if (!desktop || typeof desktop[member] !== 'function') throw new Error(FEEDBACK_TEXT.noBridgeFiles);
    const answer = await desktop[member](...args);
    feedbackAttachments = validateFeedbackAttachments(answer && answer.attachments);
    feedbackDraft = { ...feedbackDraft, consent: false };
  } catch (error) {
    feedbackNotice = feedbackFailure(error);
  } finally {
    feedbackBusy = false;
    paintFeedback();
  }
}

async function submitFeedbackForm(form) {
  if (feedbackBusy) return;
  copyFeedbackForm(form);
  const line = (text) => {
    const el = $('feedback-error');
    if (el) el.textContent = text;
  };
  line('');
  let payload;
  try {
    payload = feedbackPayload(feedbackDraft, feedbackAttachments);
  } catch (error) {
    line(error.message);
    return;
  }
  const desktop = window.ZantDesktop;
  if (!desktop || typeof desktop.submitFeedback !== 'function') {
    line(FEEDBACK_TEXT.noBridgeSend);
    return;
  }
  feedbackBusy = true;
  feedbackSending = true;
  paintFeedback();
  try {
    const answer = await desktop.submitFeedback(payload);
    if (!answer || typeof answer.ticketId !== 'string' || !answer.ticketId) throw new Error(FEEDBACK_TEXT.noReceipt);
    feedbackDraft = startingFeedbackDraft();
    feedbackAttachments = [];
    const message = typeof answer.message === 'string' && answer.message ? answer.message : FEEDBACK_TEXT.received;
    feedbackNotice = { success: true, message, ticketId: answer.ticketId };
  } catch (error) {
    feedbackNotice = feedbackFailure(error);
  } finally {
    feedbackBusy = false;
    feedbackSending = false;
    paintFeedback();
  }
}

function onFeedbackField(event) {
  const form = feedbackFormOf(event && event.target);
  if (!form) return false;
  copyFeedbackForm(form);
  return true;
}

function onFeedbackSubmit(event) {
  const form = event && event.target;
  if (!form || typeof form.hasAttribute !== 'function' || !form.hasAttribute('data-feedback-form')) return;
  event.preventDefault();
  return submitFeedbackForm(form);
}

// An update must not end the program while a message is on its way.
function holdUpdateWhileSending(event) {
  if (!feedbackSending || !event) return;
  if (event.detail && typeof event.detail === 'object') event.detail.reason = FEEDBACK_TEXT.waitForSend;
  event.preventDefault();
}

definePage('feedback', feedbackView);
defineAction('feedback-pick', (_id, el) => changeFeedbackAttachments(feedbackFormOf(el), 'feedbackPickAttachments', []));
defineAction('feedback-remove', (id, el) => changeFeedbackAttachments(feedbackFormOf(el), 'feedbackRemoveAttachment', [id]));
defineFieldHandler('input', onFeedbackField);
defineFieldHandler('change', onFeedbackField);
if (typeof document !== 'undefined' && document && typeof document.addEventListener === 'function') {
  document.addEventListener('submit', onFeedbackSubmit);
}
if (typeof window !== 'undefined' && window && typeof window.addEventListener === 'function') {
  window.addEventListener('tessaryn:before-update', holdUpdateWhileSending);
}
