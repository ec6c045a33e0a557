'use strict';
// The bank transactions page: its view state (filters, search, paging, selection), its one commit
// routine, the click and field handlers of its controls, and the top of the page. The register is
// drawn in bank-register.js, the charts in bank-charts.js.

const BANK_TEXT = Object.freeze({
  stale: 'Een ander venster heeft nieuwere gegevens. Herlaad eerst deze pagina.',
  saveFailed: 'Opslaan is niet gelukt. De import is niet doorgevoerd.',
  changeFailed: 'De wijziging kon niet worden opgeslagen.',
  actionFailed: 'Deze bankregel kon niet worden verwerkt.',
  title: 'Banktransacties',
  subtitle: 'Bekijk je rekeningen, herken betalingen en verdeel je uitgaven over potjes.',
  filesHead: 'Rekeningen & bankbestanden',
  filesSub: 'Breng je boekingen samen en werk je betaalplan bij.',
  noteStart: 'Kies een bankbestand',
  noteNative: ' of haal je saldo en boekingen rechtstreeks bij je bank op',
  noteEnd: '. Tessaryn herkent bedrijven, categorieën en terugkerende betalingen. Je kunt de indeling en voorstellen zelf aanpassen.',
  formats: 'CSV, TSV/TXT, Excel, CAMT.053 XML, MT940, OFX/QFX en QIF. Exports van onder andere ABN AMRO, ING, Rabobank, Knab, ASN, SNS, RegioBank, Triodos en bunq worden lokaal gelezen. Bij een afwijkende CSV-export kun je de kolommen zelf kiezen.',
  hintHead: 'Je houdt zicht op wat verwerkt is.',
  hint: 'Een bankregel telt pas mee in je betaalagenda, schuldstand en planning nadat hij aan een betaling is gekoppeld of als losse betaling is verwerkt. Je huidige saldo wordt niet automatisch uit het bankbestand overgenomen. Eigen overboekingen blijven zichtbaar en tellen niet als nieuwe inkomsten of uitgaven.',
  searchPlaceholder: 'Zoek naam, omschrijving, categorie of rekening…',
  unknownAccount: 'Rekening onbekend',
});

const BANK_PAGE_SIZE = 100;
const BANK_UNKNOWN = '__unknown__';
const BANK_SEARCH_DELAY_MS = 250;
const BANK_FILTER_DEFAULTS = Object.freeze({
  account: '', accountType: '', category: '', expensePot: '', direction: 'all', dateFrom: '', dateTo: '',
});
const BANK_STATUSES = [['all', 'Alles'], ['open', 'Nog koppelen'], ['recognized', 'Herkend'],
  ['unrecognized', 'Nog indelen'], ['linked', 'Gekoppeld']];

// The page's view state: it lives as long as the script and is never stored.
const bankPage = {
  status: 'all',
  search: '',
  filters: Object.assign({}, BANK_FILTER_DEFAULTS),
  visible: BANK_PAGE_SIZE,
  selected: new Set(),
  bulkIds: [],
  accountEditor: [],
  pendingImport: null,
  // Ids of the last drawn selection, newest first; the toolbar and "select all" read them.
  matching: [],
  searchTimer: null,
  // The caret of the search field while the page is drawn again under it.
  typing: null,
  // The register the page on screen was drawn from.
  drawnFrom: null,
};

// Actions of the page by their data-bank-action name; the dialogs add theirs with defineBankAction.
// Files load in alphabetical order, so the registry is made by whichever file asks first.
var bankActionRegistry;
function bankActions() {
  if (!bankActionRegistry) bankActionRegistry = new Map();
  return bankActionRegistry;
}
// A click action: (element, event); a thrown sentence is shown through bankError.
function defineBankAction(name, run) { bankActions().set(name, run); }

function bankRows() {
  return state && Array.isArray(state.bankTransactions) ? state.bankTransactions : [];
}

// ---- the kept register ------------------------------------------------------------------------
// The annotated register of the open administration (BankInsights.register) is kept while the
// document stands, so that drawing the page again (a filter, a search, another page and back)
// classifies nothing. A new document starts from the classifications of the last one. The document
// is the one in memory: a commit replaces it, and an edit in place shows in the lists' lengths or
// in the settings the classification reads.

const BANK_REGISTER_SETTINGS_SKIPPED = new Set(['payoffProjection', 'liquidityExtraLimits', 'extraPaymentSlots', 'paymentPlanReview']);
const bankRegisterMemo = { doc: null, key: '', register: null };

function bankRegisterKey(doc) {
  const lists = ['bankTransactions', 'payments', 'recurring', 'debts', 'invoices'].map((name) => (Array.isArray(doc[name]) ? doc[name] : null));
  const settings = doc.settings && typeof doc.settings === 'object' ? doc.settings : {};
  const kept = JSON.stringify(settings, function keep(name, value) {
    return this === settings && BANK_REGISTER_SETTINGS_SKIPPED.has(name) ? undefined : value;
  });
  return { lists, text: JSON.stringify([doc.baselineDate, lists.map((l) => (l ? l.length : -1)), kept]) };
}

function bankKeyMatches(memo, doc, key) {
  return memo.doc === doc && memo.key.text === key.text && memo.key.lists.every((l, i) => l === key.lists[i]);
}

// The register of the document in memory, built now when none is kept for it.
function bankAnnotated() {
  const doc = state && typeof state === 'object' ? state : {};
  const key = bankRegisterKey(doc);
  if (bankRegisterMemo.register && bankKeyMatches(bankRegisterMemo, doc, key)) return bankRegisterMemo.register;
  // The silent recognition may be making this very register; its work so far is not done twice.
  const started = typeof bankFinishRegisterSteps === 'function' ? bankFinishRegisterSteps(doc) : null;
  return bankKeepAnnotated(doc, started || BankInsights.register(doc, bankRegisterMemo.register), key);
}

// The kept register when it belongs to the document in memory, else null.
function bankKeptAnnotated() {
  const doc = state && typeof state === 'object' ? state : {};
  return bankRegisterMemo.register && bankKeyMatches(bankRegisterMemo, doc, bankRegisterKey(doc)) ? bankRegisterMemo.register : null;
}

// Keeps a register made elsewhere (the recognition) for the document it was made for; without a
// document it only lends its classifications to the next one.
function bankKeepAnnotated(doc, register, key = doc ? bankRegisterKey(doc) : { lists: [], text: '' }) {
  Object.assign(bankRegisterMemo, { doc, key, register });
  return register;
}

function bankClearSelection() {
  bankPage.selected.clear();
}

// A new view of the rows: the selection no longer applies and paging starts again.
function bankResetView() {
  bankClearSelection();
  bankPage.visible = BANK_PAGE_SIZE;
}

function bankCount(n) {
  return Number(n).toLocaleString('nl-NL');
}

function bankSigned(cents) {
  return (cents < 0 ? '− ' : '+ ') + money(Math.abs(cents));
}

function bankIsNative() {
  const desktop = typeof window !== 'undefined' ? window.ZantDesktop : null;
  return !!(desktop && desktop.isNative);
}

// A dialog's message goes into its error box; without an open dialog it becomes a notice.
function bankError(message) {
  const text = String(message);
  const dialog = $('modal');
  const box = dialog && dialog.open && dialog.querySelector
    ? dialog.querySelector('.bank-modal-error, #bank-modal-error') : null;
  if (box) {
    box.textContent = text;
    box.hidden = false;
  } else {
    toast(text);
  }
}

function bankMayChange() {
  if (!externalChange) return true;
  toast(BANK_TEXT.stale);
  return false;
}

// The one way this page and its dialogs change the administration. The whole next document is
// validated before anything is saved; on any failure the previous document stays in memory.
function bankCommit(next, message, options = {}) {
  if (!bankMayChange()) return false;
  const before = state;
  const refresh = options.refresh !== false;
  try {
    state = Store.validate(next);
    if (typeof options.beforeSave === 'function') options.beforeSave(state);
    if (!save(message)) {
      state = before;
      bankError(Store.warning || BANK_TEXT.saveFailed);
      return false;
    }
  } catch (error) {
    state = before;
    bankError(messageOf(error, BANK_TEXT.changeFailed));
    return false;
  }
  if (refresh) render();
  return true;
}

// ---- view state -----------------------------------------------------------------------------

function bankFiltersForSelect() {
  return Object.assign({}, bankPage.filters, { status: bankPage.status, search: bankPage.search });
}

function bankSetFilter(name, value) {
  if (!Object.prototype.hasOwnProperty.call(BANK_FILTER_DEFAULTS, name)) return;
  bankPage.filters[name] = typeof value === 'string' ? value : '';
  if (name === 'direction' && !bankPage.filters.direction) bankPage.filters.direction = 'all';
  bankResetView();
  render();
}

function bankSetStatus(status) {
  bankPage.status = BANK_STATUSES.some(([id]) => id === status) ? status : 'all';
  bankResetView();
  render();
}

function bankSetSearch(text) {
  clearTimeout(bankPage.searchTimer);
  bankPage.searchTimer = null;
  const next = typeof text === 'string' ? text : '';
  if (next === bankPage.search) return;
  bankPage.search = next;
  bankResetView();
  const before = $('bank-search');
  const focused = !!before && typeof document !== 'undefined' && document.activeElement === before;
  // A field that stayed on the page with the focus keeps it, and its caret, as they are.
  if (bankDrawSearched() && focused) return;
  // Otherwise typing goes on at the end of the text.
  const input = $('bank-search');
  if (input && typeof input.focus === 'function') {
    input.focus();
    if (typeof input.setSelectionRange === 'function') input.setSelectionRange(next.length, next.length);
  }
}

function bankResetFilters() {
  bankPage.filters = Object.assign({}, BANK_FILTER_DEFAULTS);
  bankPage.status = 'all';
  bankPage.search = '';
  bankResetView();
  render();
}

function bankShowDirection(direction) {
  Object.assign(bankPage.filters, { direction: direction === 'out' ? 'out' : 'in', category: '', expensePot: '' });
  bankPage.status = 'all';
  bankPage.search = '';
  bankResetView();
  render();
  const register = $('bank-register');
  if (register && typeof register.scrollIntoView === 'function') register.scrollIntoView({ block: 'start' });
}

function bankChooseAccount(account) {
  bankPage.filters.account = typeof account === 'string' ? account : '';
  bankResetView();
  render();
}

function bankChooseCategory(category) {
  bankPage.filters.category = typeof category === 'string' ? category : '';
  bankResetView();
  render();
}

function bankShowMore() {
  bankPage.visible += BANK_PAGE_SIZE;
  render();
}

function bankSelectFiltered() {
  for (const id of bankPage.matching) bankPage.selected.add(id);
  bankRefreshSelection();
}

function bankSelectionCleared() {
  bankClearSelection();
  bankRefreshSelection();
}

// ---- the page -------------------------------------------------------------------------------

function bankFilesPanel(hasRows) {
  const native = bankIsNative();
  const connect = native ? '<button type="button" class="btn" data-ais-live="open">Bankrekening koppelen</button>' : '';
  const buttons = `<div class="bank-actions"><button type="button" class="btn primary" data-bank-action="choose">Bankbestand inladen</button>${connect}</div>`;
  const note = BANK_TEXT.noteStart + (native ? BANK_TEXT.noteNative : '') + BANK_TEXT.noteEnd;
  const linked = native ? '<p><a href="#gekoppelde-rekeningen">Gekoppelde rekeningen beheren</a></p>' : '';
  const existing = hasRows
    ? '<div class="bank-existing"><h3>Je bestaande boekingen</h3><div class="bank-actions">'
      + '<button type="button" class="btn" data-bank-action="recognize">Betalingen herkennen</button>'
      + '<button type="button" class="btn" data-bank-plan="open">Betaalplan vullen uit bankhistorie</button></div></div>'
    : '';
  return `<section class="panel bank-files">${panelHead(BANK_TEXT.filesHead, BANK_TEXT.filesSub, buttons)}`
    + `<p class="note">${esc(note)}</p>`
    + `<details class="bank-formats"><summary>Ondersteunde bankbestanden</summary><p class="note">${esc(BANK_TEXT.formats)}</p>${linked}</details>`
    + `${existing}</section>`;
}

function bankAccountLabel(summary) {
  return summary.label || (summary.account !== BANK_UNKNOWN ? summary.account : '') || BANK_TEXT.unknownAccount;
}

function bankRowCount(summary) {
  return summary.count + summary.transferCount;
}

function bankAccountCards(accounts) {
  if (!accounts.length) return '';
  const n = accounts.length;
  const cards = accounts.map((a) => {
    const rows = bankRowCount(a);
    const chosen = bankPage.filters.account === a.account ? ' active' : '';
    const label = bankAccountLabel(a);
    const number = a.account !== BANK_UNKNOWN && a.account !== label ? `<small class="bank-card-number">${esc(a.account)}</small>` : '';
    return `<button type="button" class="bank-card${chosen}" data-bank-action="account" data-account="${esc(a.account)}">`
      + `<span class="bank-card-icon">${BankAccountIcons.svg(a.icon)}</span>`
      + `<span class="bank-card-text"><strong>${esc(label)}</strong>${number}`
      + `<small>${esc(`${bankCount(rows)} ${rows === 1 ? 'bankregel' : 'bankregels'}`)}</small></span></button>`;
  }).join('');
  const edit = '<button type="button" class="btn" data-bank-action="account-settings">Rekeningen aanpassen</button>';
  return `<section class="panel bank-accounts">${panelHead(`${n} ${n === 1 ? 'rekening' : 'rekeningen'} ingeladen`,
    'Kies een rekening of bekijk alles samen.', edit)}<div class="bank-cards">${cards}</div></section>`;
}

// Money in and out on the chosen account within the chosen dates, whatever the other filters say.
// Kept for the rows and filters it was counted for.
let bankQuickMemo = null;
function bankQuickCounts() {
  const f = bankPage.filters;
  const rows = bankRows();
  const key = JSON.stringify([rows.length, f.account, f.dateFrom, f.dateTo]);
  if (bankQuickMemo && bankQuickMemo.rows === rows && bankQuickMemo.key === key) return bankQuickMemo.counts;
  const account = f.account === BANK_UNKNOWN ? BANK_UNKNOWN : String(f.account || '').replace(/\s+/g, '').toUpperCase();
  const keys = new Map();
  let incoming = 0;
  let outgoing = 0;
  for (const row of rows) {
    if (account) {
      let own = keys.get(row.account);
      if (own === undefined) {
        own = String(row.account || '').replace(/\s+/g, '').toUpperCase() || BANK_UNKNOWN;
        keys.set(row.account, own);
      }
      if (own !== account) continue;
    }
    const date = String(row.date || '');
    if (f.dateFrom && !(date >= f.dateFrom)) continue;
    if (f.dateTo && !(date <= f.dateTo)) continue;
    if (row.amount > 0) incoming += 1;
    else if (row.amount < 0) outgoing += 1;
  }
  bankQuickMemo = { rows, key, counts: { incoming, outgoing } };
  return bankQuickMemo.counts;
}

function bankQuickPanel() {
  const { incoming, outgoing } = bankQuickCounts();
  return '<section class="panel bank-quick"><h2>Bij en af snel bekijken</h2><div class="bank-actions">'
    + `<button type="button" class="btn" data-bank-action="show-direction" data-direction="in">${esc(`Bijschrijvingen (${bankCount(incoming)})`)}</button>`
    + `<button type="button" class="btn" data-bank-action="show-direction" data-direction="out">${esc(`Afschrijvingen (${bankCount(outgoing)})`)}</button>`
    + '</div></section>';
}

function bankFilterPanel(result, total) {
  const f = bankPage.filters;
  const accountOptions = new Map([['', 'Alle rekeningen']]);
  for (const a of result.accounts) {
    const label = bankAccountLabel(a);
    const number = a.account !== BANK_UNKNOWN && a.account !== label ? ` · ${a.account}` : '';
    accountOptions.set(a.account, `${label}${number} · ${bankCount(bankRowCount(a))} ${bankRowCount(a) === 1 ? 'regel' : 'regels'}`);
  }
  if (f.account && !accountOptions.has(f.account)) accountOptions.set(f.account, f.account);
  const categoryOptions = new Map([['', 'Alle categorieën'], ...result.categories.map((c) => [c, c])]);
  if (f.category && !categoryOptions.has(f.category)) categoryOptions.set(f.category, f.category);
  const potOptions = new Map([['', 'Alle potjes'], ...result.pots.map((p) => [p.id, p.label])]);
  const attr = (name) => `data-bank-filter="${name}"`;
  const statuses = BANK_STATUSES.map(([id, label]) => {
    const on = bankPage.status === id;
    return `<button type="button" class="btn small${on ? ' primary' : ''}" data-bank-action="filter" data-status="${id}" aria-pressed="${on}">${esc(label)}</button>`;
  }).join('');
  const buttons = '<div class="bank-actions"><button type="button" class="btn" data-bank-action="pot-settings">Potjes beheren</button>'
    + '<button type="button" class="btn" data-bank-action="reset-filters">Filters wissen</button></div>';
  return `<section class="panel bank-filters">${panelHead('Filter je bankoverzicht', '', buttons)}<div class="bank-filter-grid">`
    + select('bank-account', 'Rekening', f.account, accountOptions, attr('account'))
    + select('bank-account-type', 'Rekeningtype', f.accountType, new Map([['', 'Alle rekeningtypen'], ['personal', 'Particulier'],
      ['business', 'Zakelijk'], ['unknown', 'Nog niet ingesteld']]), attr('accountType'))
    + select('bank-category', 'Categorie', f.category, categoryOptions, attr('category'))
    + select('bank-pot', 'Uitgavenpotje', f.expensePot, potOptions, attr('expensePot'))
    + select('bank-direction', 'Bij / af', f.direction, new Map([['all', 'Alle transacties'], ['in', 'Bijschrijvingen'],
      ['out', 'Afschrijvingen'], ['transfer', 'Eigen overboekingen']]), attr('direction'))
    + field('bank-date-from', 'Vanaf', f.dateFrom, 'date', attr('dateFrom'))
    + field('bank-date-to', 'Tot en met', f.dateTo, 'date', attr('dateTo'))
    + `</div><div class="bank-status" role="group" aria-label="Status">${statuses}</div>`
    + `<input type="search" id="bank-search" class="bank-search search-box" data-bank-search value="${esc(bankPage.search)}"`
    + ` placeholder="${esc(BANK_TEXT.searchPlaceholder)}" aria-label="${esc(BANK_TEXT.searchPlaceholder)}" autocomplete="off">`
    + bankScopeLine(result, total)
    + '</section>';
}

function bankScopeLine(result, total) {
  const f = bankPage.filters;
  const chosen = f.account ? result.accounts.find((a) => a.account === f.account) : null;
  const scope = f.account ? (chosen ? bankAccountLabel(chosen) : f.account) : 'Alle rekeningen';
  return `<p class="note bank-scope">${esc(`${scope} · ${bankCount(result.rows.length)} van ${bankCount(total)} ${total === 1 ? 'bankregel' : 'bankregels'}. De bedragen en grafieken volgen deze filters.`)}</p>`;
}

function bankFigures(result, linkedIds) {
  const low = result.rows.filter((row) => row.classification.confidence === 'low').length;
  const linked = result.rows.filter((row) => bankLinked(row, linkedIds)).length;
  return '<div class="stats bank-figures">'
    + stat('Bijgeschreven', result.totals.incoming, '', 'bank-in')
    + stat('Afgeschreven', result.totals.outgoing, '', 'bank-out')
    + stat('Nog indelen', bankCount(low), low === 1 ? '1 bankregel vraagt een categorie' : `${bankCount(low)} bankregels vragen een categorie`)
    + stat('Bij betalingen verwerkt', bankCount(linked), '')
    + '</div>';
}

// The selection of the kept register under the page's filters (and the day, for the status "Nog
// koppelen"). The last few selections of the register are kept, so that going back to a filter or
// a search of a moment ago (clearing the search field, say) selects nothing again.
const BANK_SELECTIONS_KEPT = 8;
const bankSelectionMemo = { register: null, key: '', result: null, kept: new Map() };
function bankSelection() {
  const register = bankAnnotated();
  const key = JSON.stringify([bankFiltersForSelect(), Finance.today()]);
  const memo = bankSelectionMemo;
  if (memo.register === register && memo.key === key) return memo.result;
  if (memo.register !== register) memo.kept = new Map();
  let result = memo.kept.get(key);
  if (result) memo.kept.delete(key);
  else result = register.select(bankFiltersForSelect(), Finance);
  memo.kept.set(key, result);
  if (memo.kept.size > BANK_SELECTIONS_KEPT) memo.kept.delete(memo.kept.keys().next().value);
  Object.assign(memo, { register, key, result });
  return result;
}

// A page drawn again while the search field is in use (a commit of the silent recognition, for
// instance) keeps what was typed, and the field keeps the focus and the caret.
function bankKeepTyping() {
  const input = typeof document !== 'undefined' ? $('bank-search') : null;
  if (!input || document.activeElement !== input) return;
  const value = String(input.value || '');
  if (value !== bankPage.search) {
    clearTimeout(bankPage.searchTimer);
    bankPage.searchTimer = null;
    bankPage.search = value;
    bankResetView();
  }
  bankPage.typing = { start: input.selectionStart, end: input.selectionEnd };
}

function bankResumeTyping() {
  const caret = bankPage.typing;
  bankPage.typing = null;
  const input = caret ? $('bank-search') : null;
  if (!input || typeof input.focus !== 'function') return;
  input.focus();
  if (typeof input.setSelectionRange === 'function' && caret.start !== null) input.setSelectionRange(caret.start, caret.end);
}

// The selection about to be drawn: the toolbar and "select all" read its ids, and ticked rows
// outside it are no longer selected.
function bankDrawnSelection() {
  const result = bankSelection();
  bankPage.matching = result.rows.map((row) => row.id);
  const present = new Set(bankPage.matching);
  for (const id of Array.from(bankPage.selected)) if (!present.has(id)) bankPage.selected.delete(id);
  bankPage.drawnFrom = bankSelectionMemo.register;
  return result;
}

function bankView() {
  bankEnsureSizeHook();
  bankKeepTyping();
  const all = bankRows();
  const result = bankDrawnSelection();
  const paymentIds = bankPaymentIds();
  return title(BANK_TEXT.title, BANK_TEXT.subtitle, false)
    + bankFilesPanel(all.length > 0)
    + bankAccountCards(result.accounts)
    + `<p class="hint bank-hint"><strong>${esc(BANK_TEXT.hintHead)}</strong> ${esc(BANK_TEXT.hint)}</p>`
    + bankQuickPanel()
    + bankFilterPanel(result, all.length)
    + bankFigures(result, paymentIds)
    + bankChartsSection(result)
    + bankRegister(result, all.length, paymentIds);
}

definePage('bank', bankView);

// The parts of the drawn page that follow the search, by the element each is drawn as.
const BANK_SEARCHED_PARTS = [
  ['.bank-scope', (result, total) => bankScopeLine(result, total)],
  ['.bank-figures', (result, total, paymentIds) => bankFigures(result, paymentIds)],
  ['.bank-charts', (result) => bankChartsSection(result)],
  ['#bank-register', (result, total, paymentIds) => bankRegister(result, total, paymentIds)],
];

// A search changes only the selection: when the page on screen was drawn from the register that
// is kept now, only the parts that follow the selection are drawn again, and the search field
// (with what is being typed in it) stays as it is. Otherwise the whole page is drawn. Answers
// whether only the parts were drawn.
function bankDrawSearched() {
  const body = typeof document !== 'undefined' ? $('page') : null;
  const current = body && typeof body.querySelector === 'function' && view === 'bank'
    && bankPage.drawnFrom && bankKeptAnnotated() === bankPage.drawnFrom;
  const parts = current ? BANK_SEARCHED_PARTS.map(([selector]) => body.querySelector(selector)) : [];
  if (!current || parts.some((el) => !el)) {
    render();
    return false;
  }
  const result = bankDrawnSelection();
  const total = bankRows().length;
  const paymentIds = bankPaymentIds();
  BANK_SEARCHED_PARTS.forEach(([, draw], i) => { parts[i].outerHTML = draw(result, total, paymentIds); });
  const sizes = shellParts().hooks.get('charts');
  if (sizes) runHook(sizes);
  return true;
}

// ---- sizes and handlers ---------------------------------------------------------------------

// Bar lengths travel as data attributes and are set through the style object: the page's policy
// refuses style attributes.
function bankApplySizes() {
  if (view !== 'bank' || typeof document === 'undefined' || !document.querySelectorAll) return;
  for (const el of document.querySelectorAll('[data-bank-width]')) {
    const share = Math.min(100, Math.max(0, Number(el.getAttribute('data-bank-width')) || 0));
    el.style.width = share + '%';
  }
}

// The drawing slot is shared with other pages; whatever holds it keeps running before ours.
let bankSizeHook = null;
function bankEnsureSizeHook() {
  const hooks = shellParts().hooks;
  const current = hooks.get('charts');
  if (bankSizeHook && current === bankSizeHook) return;
  const prior = current;
  bankSizeHook = () => {
    try {
      if (prior) prior();
    } finally {
      bankApplySizes();
      if (view === 'bank') bankResumeTyping();
    }
  };
  defineRenderHook('charts', bankSizeHook);
}

const BANK_PAGE_ACTIONS = {
  filter: (el) => bankSetStatus(el.getAttribute('data-status')),
  account: (el) => bankChooseAccount(el.getAttribute('data-account')),
  'chart-account': (el) => bankChooseAccount(el.getAttribute('data-account')),
  'chart-category': (el) => bankChooseCategory(el.getAttribute('data-category')),
  'reset-filters': () => bankResetFilters(),
  'show-direction': (el) => bankShowDirection(el.getAttribute('data-direction')),
  'select-filtered': () => bankSelectFiltered(),
  'clear-selection': () => bankSelectionCleared(),
  more: () => bankShowMore(),
};
for (const [name, run] of Object.entries(BANK_PAGE_ACTIONS)) defineBankAction(name, run);

function onBankClick(event) {
  const target = event.target;
  const el = target && target.closest ? target.closest('[data-bank-action]') : null;
  if (!el || event.defaultPrevented) return;
  const run = bankActions().get(el.getAttribute('data-bank-action'));
  if (!run) return;
  if (el.tagName === 'A') event.preventDefault();
  const fail = (error) => bankError(messageOf(error, BANK_TEXT.actionFailed));
  try {
    const result = run(el, event);
    if (result && typeof result.then === 'function') result.catch(fail);
  } catch (error) {
    fail(error);
  }
}

function onBankField(event) {
  const el = event.target;
  if (!el || !el.getAttribute || view !== 'bank') return;
  if (el.hasAttribute('data-bank-search')) {
    const value = String(el.value || '');
    clearTimeout(bankPage.searchTimer);
    if (event.type === 'change') bankSetSearch(value);
    else bankPage.searchTimer = setTimeout(() => bankSetSearch(value), BANK_SEARCH_DELAY_MS);
    return;
  }
  if (event.type !== 'change') return;
  const filter = el.getAttribute('data-bank-filter');
  if (filter) return bankSetFilter(filter, String(el.value || ''));
  if (el.hasAttribute('data-bank-row-select')) return bankToggleRow(el.getAttribute('data-id'), !!el.checked);
  if (el.hasAttribute('data-bank-select-visible')) return bankToggleVisible(!!el.checked);
}

defineFieldHandler('input', onBankField);
defineFieldHandler('change', onBankField);
if (typeof document !== 'undefined' && document.addEventListener) document.addEventListener('click', onBankClick);
