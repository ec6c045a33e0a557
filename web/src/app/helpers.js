'use strict';
// Small helpers every page area shares: element lookup, escaping, money and dates, identifiers,
// the toast, the one dialog, form fields and page heads. Every value that goes into markup passes
// through `esc`.

const TOAST_MS = 4000;
const MONTHS_LONG = ['januari', 'februari', 'maart', 'april', 'mei', 'juni', 'juli', 'augustus', 'september',
  'oktober', 'november', 'december'];
const MONTHS_SHORT = ['jan', 'feb', 'mrt', 'apr', 'mei', 'jun', 'jul', 'aug', 'sep', 'okt', 'nov', 'dec'];
const AMOUNT_REFUSED = 'Vul geldige bedragen in, bijvoorbeeld 150,00. Gebruik geen minteken.';

function $(id) {
  return document.getElementById(id) || undefined;
}

const ESCAPED = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
function esc(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (c) => ESCAPED[c]);
}

function money(cents) {
  return Finance.money(cents);
}

// An amount as an input field shows it: 1234,56 — no thousands separator, empty for nothing.
function num(cents) {
  if (cents === null || cents === undefined || cents === '') return '';
  const n = Math.round(Number(cents));
  if (!Number.isFinite(n)) return '';
  const abs = Math.abs(n);
  return (n < 0 ? '-' : '') + Math.floor(abs / 100) + ',' + String(abs % 100).padStart(2, '0');
}

// A count with its noun; a count of one reads in the singular.
function countOf(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

function uid() {
  return 'u-' + Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 8);
}

// Month and day names are computed on the local calendar day at 12:00.
function noonOf(date) {
  return new Date(+date.slice(0, 4), +date.slice(5, 7) - 1, date.length > 7 ? +date.slice(8, 10) : 1, 12);
}
function monthName(month) {
  const d = noonOf(String(month));
  return MONTHS_LONG[d.getMonth()] + ' ' + d.getFullYear();
}
function dateName(date) {
  const d = noonOf(String(date));
  return d.getDate() + ' ' + MONTHS_LONG[d.getMonth()] + ' ' + d.getFullYear();
}
function shortMonth(date) {
  return MONTHS_SHORT[noonOf(String(date)).getMonth()];
}

function currentMonth() {
  return Finance.today().slice(0, 7);
}

// The plan's start month, or the current month when that is later or no start is set. The
// month-based pages open on it, at start and after a restore.
function effectivePlanStart() {
  const start = state && state.settings ? state.settings.planStart : null;
  const now = currentMonth();
  return Finance.validMonth(start) && start > now ? start : now;
}

function startMonth() {
  return effectivePlanStart();
}

function totalDebt() {
  return (state.debts || []).reduce((sum, debt) => sum + Finance.balance(state, debt.id), 0);
}

function paidDebt(debt) {
  return debt.balance - Finance.balance(state, debt.id);
}

let toastTimer = null;
function toast(text) {
  const el = $('toast');
  if (!el) return;
  el.textContent = String(text);
  el.classList.add('show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { el.classList.remove('show'); }, TOAST_MS);
}

function modal(heading, body) {
  const dialog = $('modal');
  const holder = $('modal-body');
  if (!dialog || !holder) return;
  holder.innerHTML = `<div class="modal-head"><h2>${esc(heading)}</h2>`
    + `<button type="button" class="icon-button" data-action="close" aria-label="Sluiten">${icon('close')}</button></div>${body}`;
  if (!dialog.open) dialog.showModal();
}

function closeModal() {
  const dialog = $('modal');
  if (dialog && dialog.open) dialog.close();
}

function formModal(heading, type, fields, id, deleteKind) {
  const remove = deleteKind
    ? `<button type="button" class="btn danger" data-action="delete" data-kind="${esc(deleteKind)}" data-id="${esc(id)}">Verwijderen</button>`
    : '';
  modal(heading, `<form data-form="${esc(type)}" data-id="${esc(id)}" novalidate>`
    + `<div class="form-grid">${fields}</div><p class="form-error" role="alert"></p>`
    + `<div class="form-actions">${remove}<button type="button" class="btn" data-action="close">Annuleren</button>`
    + '<button type="submit" class="btn primary">Bewaren</button></div></form>');
}

function field(name, label, value, type = 'text', attrs = '', hint = '') {
  const full = /(^|\s)data-full(\s|=|$)/.test(attrs) ? ' full' : '';
  return `<div class="field${full}"><label for="f-${esc(name)}">${esc(label)}</label>`
    + `<input id="f-${esc(name)}" name="${esc(name)}" type="${esc(type)}" value="${esc(value)}" ${attrs}>`
    + (hint ? `<small class="field-hint">${esc(hint)}</small>` : '') + '</div>';
}

function select(name, label, value, options, attrs = '') {
  const entries = options instanceof Map ? [...options] : Object.entries(options || {});
  const chosen = value === null || value === undefined ? '' : String(value);
  const full = /(^|\s)data-full(\s|=|$)/.test(attrs) ? ' full' : '';
  return `<div class="field${full}"><label for="f-${esc(name)}">${esc(label)}</label>`
    + `<select id="f-${esc(name)}" name="${esc(name)}" ${attrs}>`
    + entries.map(([key, text]) => `<option value="${esc(key)}"${String(key) === chosen ? ' selected' : ''}>${esc(text)}</option>`).join('')
    + '</select></div>';
}

function title(name, description, showMonth = true) {
  const month = showMonth
    ? `<div class="month-control"><button type="button" class="btn small" data-action="prev" aria-label="Vorige maand">‹</button>`
      + `<strong>${esc(monthName(selectedMonth))}</strong>`
      + `<button type="button" class="btn small" data-action="next" aria-label="Volgende maand">›</button></div>`
    : '';
  return '<header class="page-head"><div><p class="page-eyebrow">Grip op vandaag, ruimte voor morgen</p>'
    + `<h1 class="page-title">${esc(name)}</h1><p class="subtitle">${esc(description)}</p></div>`
    + `<div class="page-head-actions">${month}<button type="button" class="btn primary" data-action="add">${icon('add')} Toevoegen</button></div></header>`;
}

function stat(label, value, description, kind = '', iconName = '') {
  const isNumber = typeof value === 'number';
  const shown = isNumber ? esc(money(value)) : esc(value);
  const negative = isNumber && value < 0 ? ' negative' : '';
  return `<article class="stat${kind ? ' ' + esc(kind) : ''}"><div class="stat-head"><span>${esc(label)}</span>`
    + `${iconName ? icon(iconName) : ''}</div><div class="stat-value${negative}">${shown}</div>`
    + `${description ? `<small>${esc(description)}</small>` : ''}</article>`;
}

// The button is markup the caller built (and escaped) itself.
function panelHead(heading, subtitle, button = '') {
  return `<div class="panel-header"><div><h2>${esc(heading)}</h2>${subtitle ? `<p>${esc(subtitle)}</p>` : ''}</div>${button || ''}</div>`;
}

function amount(data, name, allowEmpty = false) {
  const raw = data.get(name);
  const text = raw === null || raw === undefined ? '' : String(raw).trim();
  if (!text && allowEmpty) return null;
  const cents = Finance.parseAmount(text);
  if (cents === null) throw new Error(AMOUNT_REFUSED);
  return cents;
}

function errorForm(form, message) {
  const line = form && form.querySelector ? form.querySelector('.form-error') : null;
  if (line) line.textContent = String(message);
  else toast(message);
}

// Outline symbols, drawn in the current text colour.
const ICON_PATHS = {
  overzicht: '<rect x="3.5" y="3.5" width="7" height="7" rx="1.5"/><rect x="13.5" y="3.5" width="7" height="7" rx="1.5"/><rect x="3.5" y="13.5" width="7" height="7" rx="1.5"/><rect x="13.5" y="13.5" width="7" height="7" rx="1.5"/>',
  inkomsten: '<path d="M12 19V5M6 11l6-6 6 6"/><path d="M5 20h14"/>',
  lasten: '<rect x="4" y="3.5" width="16" height="17" rx="2"/><path d="M8 8h8M8 12h8M8 16h5"/>',
  budget: '<path d="M4 8h16v11H4z"/><path d="M4 8l3-4h10l3 4"/><circle cx="15.5" cy="13.5" r="1.5"/>',
  schulden: '<rect x="3" y="6" width="18" height="12" rx="2"/><path d="M3 10h18M7 15h4"/>',
  betalingen: '<rect x="3.5" y="5" width="17" height="15" rx="2"/><path d="M3.5 10h17M8 3v4M16 3v4"/>',
  aandacht: '<path d="M12 4l9 16H3z"/><path d="M12 10v4M12 17v.5"/>',
  bank: '<path d="M3 10l9-6 9 6"/><path d="M5 10v8M10 10v8M14 10v8M19 10v8M3 20h18"/>',
  'gekoppelde-rekeningen': '<path d="M10 14a4 4 0 005.7 0l3-3a4 4 0 00-5.7-5.7l-1 1"/><path d="M14 10a4 4 0 00-5.7 0l-3 3a4 4 0 005.7 5.7l1-1"/>',
  plan: '<path d="M4 19l5-6 4 3 7-9"/><path d="M15 7h5v5"/>',
  maandafsluiting: '<rect x="3.5" y="5" width="17" height="15" rx="2"/><path d="M3.5 10h17M9 15l2 2 4-4"/>',
  scenarios: '<path d="M4 7h10M4 17h6M18 4v6M15 7h6M14 17h6"/>',
  gezin: '<circle cx="9" cy="8" r="3"/><circle cx="17" cy="10" r="2"/><path d="M3 20c0-4 3-6 6-6s6 2 6 6M15 20c0-2.5 1-4 3-4s3 1.5 3 4"/>',
  modules: '<path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5M12 12v9"/>',
  apparaten: '<rect x="3" y="4" width="13" height="10" rx="1.5"/><rect x="16" y="8" width="5" height="12" rx="1.5"/><path d="M7 18h6"/>',
  instellingen: '<circle cx="12" cy="12" r="3"/><path d="M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1M5.6 18.4l2.1-2.1M16.3 7.7l2.1-2.1"/>',
  ondersteuning: '<circle cx="12" cy="12" r="8.5"/><path d="M9.5 9.5a2.5 2.5 0 015 .5c0 1.5-2.5 2-2.5 3.5M12 17v.5"/>',
  feedback: '<path d="M4 5h16v11H9l-5 4z"/><path d="M8 9h8M8 12h5"/>',
  changelog: '<circle cx="12" cy="12" r="8.5"/><path d="M12 7v5l3 2"/>',
  over: '<circle cx="12" cy="12" r="8.5"/><path d="M12 11v6M12 7.5v.5"/>',
  close: '<path d="M6 6l12 12M18 6L6 18"/>',
  add: '<path d="M12 5v14M5 12h14"/>',
  check: '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
  arrow: '<path d="M5 12h14M13 6l6 6-6 6"/>',
  bell: '<path d="M6 16V11a6 6 0 0112 0v5l1.5 2h-15z"/><path d="M10 20.5h4"/>',
  shield: '<path d="M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z"/>',
  account: '<circle cx="12" cy="8" r="4"/><path d="M4 21c1-4 4-6 8-6s7 2 8 6"/>',
  spark: '<path d="M12 3v5M12 16v5M3 12h5M16 12h5M6 6l3 3M15 15l3 3M6 18l3-3M15 9l3-3"/>',
  shuffle: '<path d="M4 7h4l8 10h4M4 17h4l2-2.5M14 9.5L16 7h4M17 4l3 3-3 3M17 14l3 3-3 3"/>',
  search: '<circle cx="11" cy="11" r="6.5"/><path d="M16 16l4.5 4.5"/>',
};
ICON_PATHS.agenda = ICON_PATHS.betalingen;
ICON_PATHS.warning = ICON_PATHS.aandacht;

// `extra` is attribute markup the caller wrote itself.
function icon(name, extra = '') {
  const paths = Object.prototype.hasOwnProperty.call(ICON_PATHS, name) ? ICON_PATHS[name] : ICON_PATHS.lasten;
  return `<svg class="icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"`
    + ` stroke-linejoin="round" aria-hidden="true" focusable="false"${extra ? ' ' + extra : ''}>${paths}</svg>`;
}

// An amount field that holds nothing but zero is selected when it gets the focus, so that what the
// user types replaces the zero instead of following it ("0180,00").
function selectZeroAmount(event) {
  const el = event.target;
  if (!el || el.tagName !== 'INPUT' || el.getAttribute('inputmode') !== 'decimal' || el.readOnly || el.disabled) return;
  if (Finance.parseAmount(el.value) !== 0 || typeof el.select !== 'function') return;
  el.select();
}

if (typeof document !== 'undefined' && typeof document.addEventListener === 'function') {
  document.addEventListener('focusin', selectZeroAmount);
}
