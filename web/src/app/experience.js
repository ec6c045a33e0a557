'use strict';
// The tip strip of the overview, its rotation, the tips and celebration settings and the short
// golden celebration after a newly registered payment. The choices are a per-account preference
// kept under their own key, apart from the administration.

const EXPERIENCE_TEXT = Object.freeze({
  unreadable: 'Je voorkeuren konden niet worden gelezen. Je kunt ze opnieuw kiezen.',
  notStored: 'Deze keuze geldt voor dit venster. Lokaal bewaren is nu niet gelukt.',
  stored: 'Je voorkeuren zijn op deze computer bewaard.',
  apart: 'Je voorkeuren blijven lokaal en zijn apart van je financiële gegevens bewaard.',
  stripLabel: 'Een kleine tip voor vandaag',
  stripNote: 'Elke 20 seconden een nieuw idee.',
  heading: 'Een beetje extra motivatie',
  subheading: 'Jij bepaalt wat je wilt zien.',
  tipsRow: 'Tips op je overzicht',
  tipsText: '300 originele, praktische tips en korte gedachten. Bij elk bezoek aan je overzicht verschijnt een andere tip. Daarna wisselt deze automatisch elke 20 seconden.',
  tipsSwitch: 'Tips tonen',
  effectGroup: 'Na een betaling afvinken',
  effectText: 'Alleen wanneer je zelf een nieuwe, werkelijk gedane betaling registreert en deze is opgeslagen. Er wordt geen bankbetaling uitgevoerd.',
  motionNote: 'Heb je in Windows minder beweging ingesteld? Dan worden deze animaties automatisch overgeslagen.',
  badge: 'Betaling geregistreerd',
  badgeLine: 'Weer een stap afgerond.',
});

const EXPERIENCE_EFFECTS = Object.freeze([
  ['none', 'Geen animatie', 'Een rustige bevestiging via de gewone melding.', ''],
  ['confetti', 'Gouden confetti', 'Kleine gouden snippers, kort en luchtig.', '✧'],
  ['fireworks', 'Zacht vuurwerk', 'Een sierlijke gouden uitwaaiering, zonder geluid of flitsen.', '✺'],
  ['streamers', 'Slingers', 'Lange gouden linten die rustig naar beneden bewegen.', '〰'],
]);

const EXPERIENCE_MAX_TEXT = 2048;
const CELEBRATED_MAX = 500;
const CELEBRATION_MS = 3400;
const TIP_FADE_MS = 360;
const PARTICLE_COUNTS = Object.freeze({ streamers: 20, fireworks: 44, confetti: 48 });
const PARTICLE_TONES = Object.freeze(['#f7e4ab', '#d4ac58', '#a87c2e']);
const LOCAL_CONTEXT = 'local-window';

let customerPreference = null;
let customerPreferenceWarning = '';
let celebratedPaymentIds = new Set();
let paymentCelebrationTimer = null;
let customerTipFade = null;
let customerTipRotation = null;
let customerExperienceWired = false;

// ---- where the preference lives ---------------------------------------------------------------

function experienceDesktop() {
  return typeof window !== 'undefined' && window ? window.ZantDesktop || null : null;
}

function inDesktopProgram() {
  const desktop = experienceDesktop();
  return !!(desktop && desktop.isNative);
}

function experienceStorage() {
  const desktop = experienceDesktop();
  if (desktop && desktop.storage) return desktop.storage;
  try {
    return window.localStorage || null;
  } catch (_) {
    return null;
  }
}

function openAccountId() {
  const desktop = experienceDesktop();
  const account = desktop ? desktop.account : null;
  return account && account.id ? String(account.id) : null;
}

// Read once per page load; every lock reloads the page, so each account reads its own record.
function loadCustomerPreference() {
  customerPreferenceWarning = '';
  let parsed = null;
  let text = null;
  try {
    const storage = experienceStorage();
    text = storage ? storage.getItem(TessarynExperience.key) : null;
  } catch (_) {
    text = null;
  }
  if (typeof text === 'string' && text.length <= EXPERIENCE_MAX_TEXT) {
    try {
      parsed = JSON.parse(text);
    } catch (_) {
      parsed = null;
      customerPreferenceWarning = EXPERIENCE_TEXT.unreadable;
    }
  }
  customerPreference = TessarynExperience.normalize(parsed);
  return customerPreference;
}

function currentCustomerPreference() {
  return customerPreference || loadCustomerPreference();
}

// Merges the patch, keeps it for this window whatever happens, and writes the whole record.
function saveCustomerPreference(patch) {
  const merged = Object.assign({}, currentCustomerPreference(), patch && typeof patch === 'object' ? patch : {});
  customerPreference = TessarynExperience.normalize(merged);
  try {
    const storage = experienceStorage();
    if (!storage) throw new Error(EXPERIENCE_TEXT.notStored);
    storage.setItem(TessarynExperience.key, JSON.stringify(customerPreference));
    customerPreferenceWarning = '';
    return true;
  } catch (_) {
    customerPreferenceWarning = EXPERIENCE_TEXT.notStored;
    return false;
  } finally {
    const status = $('experience-status');
    if (status) status.textContent = customerPreferenceWarning || EXPERIENCE_TEXT.stored;
  }
}

// ---- page conditions ----------------------------------------------------------------------------

function prefersReducedMotion() {
  try {
    return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  } catch (_) {
    return false;
  }
}

function documentHidden() {
  return document.visibilityState === 'hidden' || document.hidden === true;
}

function pageLocked() {
  return !!(document.body && document.body.classList && document.body.classList.contains('tessaryn-locked'));
}

function customerTips() {
  return Array.isArray(globalThis.TessarynTips) ? globalThis.TessarynTips : [];
}

// ---- the overview strip ---------------------------------------------------------------------------

function tipPositionText(tips, tip) {
  return (TessarynExperience.tipIndex(tips, tip.id) + 1) + ' / ' + tips.length;
}

function overviewInspirationStrip() {
  const pref = currentCustomerPreference();
  const tips = customerTips();
  if (!pref.tipsVisible || !tips.length) return '';
  const tip = tips[TessarynExperience.tipIndex(tips, pref.tipId)];
  return `<section class="tessaryn-tip-strip" id="tessaryn-tip-strip" role="region" aria-label="${esc(EXPERIENCE_TEXT.stripLabel)}">`
    + `<span class="tip-mark">${icon('spark')}</span>`
    + '<div class="tip-body"><p class="tip-meta">'
    + `<span class="tip-category" id="tessaryn-tip-category">${esc(tip.category)}</span>`
    + `<span class="tip-position" id="tessaryn-tip-position">${esc(tipPositionText(tips, tip))}</span></p>`
    + `<p class="tip-text" id="tessaryn-tip-text">${esc(tip.text)}</p>`
    + `<p class="tip-note">${esc(EXPERIENCE_TEXT.stripNote)}</p></div></section>`;
}

function cancelCustomerTipFade() {
  const fade = customerTipFade;
  customerTipFade = null;
  if (fade && typeof fade.cancel === 'function') {
    try {
      fade.cancel();
    } catch (_) {
      // An animation of an element that is gone has nothing left to cancel.
    }
  }
}

function fadeInTipText(el) {
  cancelCustomerTipFade();
  if (prefersReducedMotion() || !el || typeof el.animate !== 'function') return;
  const fade = el.animate([{ opacity: 0.45 }, { opacity: 1 }], { duration: TIP_FADE_MS, easing: 'ease-out' });
  customerTipFade = fade;
  fade.onfinish = () => {
    if (customerTipFade === fade) customerTipFade = null;
  };
}

// A rotation changes only the tip in memory; the record is written on a settings change only.
function rotateCustomerTip() {
  const pref = currentCustomerPreference();
  const tips = customerTips();
  const tip = TessarynExperience.nextTip(tips, pref.tipId, 'random', Math.random);
  if (!tip) return;
  pref.tipId = tip.id;
  const category = $('tessaryn-tip-category');
  const text = $('tessaryn-tip-text');
  const position = $('tessaryn-tip-position');
  if (category) category.textContent = tip.category;
  if (position) position.textContent = tipPositionText(tips, tip);
  if (text) {
    text.textContent = tip.text;
    fadeInTipText(text);
  }
}

function customerTipsActive() {
  const pref = currentCustomerPreference();
  if (view !== 'overzicht' || !pref.tipsVisible || !customerTips().length) return false;
  if (documentHidden() || pageLocked()) return false;
  if (inDesktopProgram() && !openAccountId()) return false;
  return !!$('tessaryn-tip-strip');
}

function customerTipContext() {
  return inDesktopProgram() ? openAccountId() || '' : LOCAL_CONTEXT;
}

function tipRotation() {
  if (!customerTipRotation) {
    customerTipRotation = TessarynExperience.createTipRotation({
      isActive: customerTipsActive,
      rotate: rotateCustomerTip,
      getContext: customerTipContext,
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (handle) => clearTimeout(handle),
    });
  }
  return customerTipRotation;
}

function syncCustomerTips() {
  return tipRotation().sync();
}

// ---- the celebration --------------------------------------------------------------------------------

function rememberCelebratedPayment(id) {
  celebratedPaymentIds.add(id);
  while (celebratedPaymentIds.size > CELEBRATED_MAX) {
    celebratedPaymentIds.delete(celebratedPaymentIds.values().next().value);
  }
}

function removePaymentCelebration() {
  if (paymentCelebrationTimer !== null) clearTimeout(paymentCelebrationTimer);
  paymentCelebrationTimer = null;
  const layer = $('payment-celebration');
  if (layer && layer.parentNode) layer.parentNode.removeChild(layer);
}

async function waitForStoredWrites() {
  const desktop = experienceDesktop();
  if (desktop && typeof desktop.flush === 'function') await desktop.flush();
}

function particleStyle(el, i, random) {
  const turn = (2 * Math.PI * (i % 22)) / 22;
  const reach = 110 + 17 * (i % 7);
  const set = (name, value) => el.style.setProperty(name, value);
  set('--particle-x', (5 + 90 * random()).toFixed(2) + 'vw');
  set('--particle-delay', (0.45 * random()).toFixed(2) + 's');
  set('--particle-rotate', Math.min(359, Math.floor(360 * random())) + 'deg');
  set('--particle-drift', (-90 + 180 * random()).toFixed(1) + 'px');
  set('--burst-x', (Math.cos(turn) * reach).toFixed(1) + 'px');
  set('--burst-y', (Math.sin(turn) * reach).toFixed(1) + 'px');
  set('--burst-origin', i < 22 ? '35%' : '65%');
  set('--particle-tone', PARTICLE_TONES[i % 3]);
}

function celebrationLayer(effect) {
  const layer = document.createElement('div');
  layer.id = 'payment-celebration';
  layer.className = 'payment-celebration celebration-' + effect;
  layer.setAttribute('aria-hidden', 'true');
  const count = PARTICLE_COUNTS[effect] || 0;
  for (let i = 0; i < count; i += 1) {
    const particle = document.createElement('span');
    particle.className = 'payment-celebration-particle';
    particleStyle(particle, i, Math.random);
    layer.appendChild(particle);
  }
  const badge = document.createElement('div');
  badge.className = 'payment-celebration-badge';
  badge.innerHTML = `<span class="payment-celebration-check">${icon('check')}</span>`
    + `<span class="payment-celebration-words"><strong>${esc(EXPERIENCE_TEXT.badge)}</strong>`
    + `<small>${esc(EXPERIENCE_TEXT.badgeLine)}</small></span>`;
  layer.appendChild(badge);
  return layer;
}

// Answers true when the animation was shown.
async function celebrateRecordedPayment(receipt) {
  if (!receipt || typeof receipt !== 'object' || receipt.source !== 'manual-payment') return false;
  if (!Number.isSafeInteger(receipt.amount) || receipt.amount <= 0) return false;
  if (typeof receipt.id !== 'string' || !receipt.id || celebratedPaymentIds.has(receipt.id)) return false;
  rememberCelebratedPayment(receipt.id);
  const account = openAccountId();
  try {
    await waitForStoredWrites();
  } catch (_) {
    // A write that never reached the host is nothing to celebrate.
    return false;
  }
  if (documentHidden() || pageLocked()) return false;
  if (inDesktopProgram() && (!openAccountId() || openAccountId() !== account)) return false;
  const effect = currentCustomerPreference().celebration;
  if (effect === 'none' || prefersReducedMotion() || !document.body) return false;
  removePaymentCelebration();
  document.body.appendChild(celebrationLayer(effect));
  paymentCelebrationTimer = setTimeout(removePaymentCelebration, CELEBRATION_MS);
  return true;
}

// Called by the commit cycle after a successful save of a form.
function celebrateNewPayment(before, action) {
  const receipt = TessarynExperience.newPayment(before && before.payments, state && state.payments, action);
  if (!receipt) return;
  celebrateRecordedPayment(receipt).catch(() => {});
}

// ---- the settings panel ----------------------------------------------------------------------------

// The wavy dash has no glyph in the fonts a plain Linux desktop carries, so it is drawn.
const WAVY_DASH = '<svg class="experience-wave" viewBox="0 0 24 12" fill="none" stroke="currentColor" stroke-width="1.6"'
  + ' stroke-linecap="round" focusable="false"><path d="M2 6c2.5-4 5-4 7 0s4.5 4 7 0 4.5-4 6 0"/></svg>';

function experienceSymbol(symbol) {
  return symbol === '〰' ? WAVY_DASH : esc(symbol);
}

function experienceEffectChoice([value, label, description, symbol], chosen) {
  return `<label class="experience-choice${value === chosen ? ' selected' : ''}">`
    + `<input type="radio" name="experience-celebration" value="${esc(value)}" data-experience-effect${value === chosen ? ' checked' : ''}>`
    + `<span class="experience-symbol" aria-hidden="true">${experienceSymbol(symbol)}</span>`
    + `<strong>${esc(label)}</strong><small>${esc(description)}</small></label>`;
}

function customerExperienceSettings() {
  const pref = currentCustomerPreference();
  return '<section class="panel experience-panel" id="experience-settings">'
    + panelHead(EXPERIENCE_TEXT.heading, EXPERIENCE_TEXT.subheading)
    + '<div class="experience-row"><div class="experience-row-text">'
    + `<strong>${esc(EXPERIENCE_TEXT.tipsRow)}</strong><small>${esc(EXPERIENCE_TEXT.tipsText)}</small></div>`
    + '<label class="experience-switch">'
    + `<input type="checkbox" role="switch" data-experience-tips${pref.tipsVisible ? ' checked' : ''}>`
    + `<span class="experience-switch-track" aria-hidden="true"></span><span>${esc(EXPERIENCE_TEXT.tipsSwitch)}</span></label></div>`
    + '<fieldset class="experience-group">'
    + `<legend class="experience-legend">${esc(EXPERIENCE_TEXT.effectGroup)}</legend>`
    + `<p class="experience-hint">${esc(EXPERIENCE_TEXT.effectText)}</p>`
    + `<div class="experience-choices">${EXPERIENCE_EFFECTS.map((e) => experienceEffectChoice(e, pref.celebration)).join('')}</div>`
    + '</fieldset>'
    + `<p class="note experience-motion-note">${esc(EXPERIENCE_TEXT.motionNote)}</p>`
    + `<p class="experience-status${customerPreferenceWarning ? ' warning' : ''}" id="experience-status" role="status">`
    + `${esc(customerPreferenceWarning || EXPERIENCE_TEXT.apart)}</p></section>`;
}

function markChosenEffect(value) {
  const panel = $('experience-settings');
  if (!panel || !panel.querySelectorAll) return;
  for (const input of panel.querySelectorAll('[data-experience-effect]')) {
    const label = input.closest ? input.closest('.experience-choice') : null;
    if (label) label.classList.toggle('selected', input.value === value);
  }
}

defineFieldHandler('change', (event) => {
  const el = event && event.target;
  if (!el || !el.hasAttribute) return false;
  if (el.hasAttribute('data-experience-tips')) {
    saveCustomerPreference({ tipsVisible: !!el.checked });
    syncCustomerTips();
    return true;
  }
  if (el.hasAttribute('data-experience-effect')) {
    if (!el.checked) return true;
    saveCustomerPreference({ celebration: el.value });
    removePaymentCelebration();
    markChosenEffect(customerPreference.celebration);
    return true;
  }
  return false;
});

// ---- after every render --------------------------------------------------------------------------

function wireCustomerExperience() {
  if (customerExperienceWired) return;
  customerExperienceWired = true;
  if (typeof document.addEventListener === 'function') {
    document.addEventListener('visibilitychange', () => {
      if (documentHidden()) removePaymentCelebration();
      syncCustomerTips();
    });
  }
  if (typeof window.addEventListener === 'function') {
    window.addEventListener('pageshow', () => syncCustomerTips());
    window.addEventListener('pagehide', () => tipRotation().stop());
  }
  if (document.body && typeof MutationObserver === 'function') {
    new MutationObserver(() => syncCustomerTips()).observe(document.body, { attributes: true, attributeFilter: ['class'] });
  }
  try {
    const motion = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
    if (motion && typeof motion.addEventListener === 'function') motion.addEventListener('change', cancelCustomerTipFade);
  } catch (_) {
    // Without the query there is no preference to follow.
  }
}

function initCustomerExperience() {
  currentCustomerPreference();
  wireCustomerExperience();
  cancelCustomerTipFade();
  syncCustomerTips();
  // The close and start-up panel belongs to the same script when the build carries it.
  const lifecycle = typeof TessarynLifecycle !== 'undefined' ? TessarynLifecycle : null;
  if (view === 'instellingen' && lifecycle && typeof lifecycle.mountSettings === 'function') {
    const page = $('page');
    if (page) lifecycle.mountSettings(page);
  }
}

// A new address first stops the rotation, so the render that follows starts the visit with a new
// tip. Installed now, before the router's own listener, so it runs before that render.
function onCustomerHashChange() {
  removePaymentCelebration();
  if (customerTipRotation) customerTipRotation.stop();
}
if (typeof window !== 'undefined' && window && typeof window.addEventListener === 'function') {
  window.addEventListener('hashchange', onCustomerHashChange);
}

defineRenderHook('tips', initCustomerExperience);
