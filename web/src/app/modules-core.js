'use strict';
// The frame every premium module page shares: the page-side cache of module records, the account scope
// of a request, loading and saving through `premium_data`, one run at a time, the action and form
// dispatch and the module-backup section. Also the insights, documents and subscription pages.

const PREMIUM_MODULES = [
  ['inzicht-plus', 'Inzicht Plus', 'Vergelijk periodes, ontdek trends en bewaar je eigen rapporten.'],
  ['documentenkluis', 'Documentenkluis', 'Contracten, facturen en garanties versleuteld op deze computer.'],
  ['abonnementenbewaker', 'Abonnementenbewaker', 'Houd abonnementskosten, verlengmomenten en opzegtermijnen in beeld.'],
  ['junior-groei', 'Junior Groei', 'Leerdoelen en lessen die meegroeien met je kind.'],
  ['jaarplanner', 'Jaarplanner', 'Plan jaarlijkse en onregelmatige bedragen zonder ze dubbel mee te tellen.'],
  ['begeleider', 'Delen met een begeleider', 'Jij kiest precies wat je versleuteld deelt. De rest blijft in jouw administratie.'],
];

const PREMIUM_TEXT = Object.freeze({
  windowsOnly: 'Deze functie is beschikbaar in de Windows-app.',
  scopeChanged: 'Het lokale account is ondertussen vergrendeld of gewijzigd.',
  loadFirst: 'Laad de lokale gegevens eerst opnieuw.',
  saved: 'Veilig op deze computer bewaard.',
  failed: 'Deze actie is niet gelukt.',
  closeBusy: 'Wacht tot de lokale uitbreiding klaar is met opslaan of exporteren.',
  updateBusy: 'Wacht tot de lokale uitbreiding klaar is.',
  openPanel: 'Open je lokale uitbreidingsgegevens.',
  opening: 'Je versleutelde gegevens worden lokaal geopend…',
  busyLine: 'Even bezig… Laat dit venster open.',
  archivePassword: 'Vul een apart back-upwachtwoord van minimaal 12 tekens in.',
  archiveQuestion: 'De modulegegevens en documentenkluis van deze administratie vervangen door de gekozen back-up? Bewaar eerst een recente moduleback-up. Gewone betaalposten blijven behouden.',
  archiveRestored: 'Modulegegevens en documenten zijn veilig hersteld. Controleer de koppelingen met je huidige betaalposten.',
  archiveSaved: 'De complete module- en documentenback-up is versleuteld opgeslagen.',
  otherPeriod: ' Kies hieronder een andere periode.',
  maxReports: 'Je kunt maximaal 100 rapportfilters bewaren.',
  reportName: 'Geef dit rapport een naam.',
  documentAdded: 'Versleuteld opgeslagen. Voeg nu een koppeling of herinnering toe.',
  reminderInvalid: 'Kies een geldige herinneringsdatum.',
  copyQuestion: 'Een kopie buiten de kluis opslaan? Die kopie heeft de oorspronkelijke bestandsbeveiliging en is niet door de Tessaryn-kluis versleuteld.',
  removeDocument: 'Dit document definitief uit de lokale kluis verwijderen? Betaalposten blijven behouden.',
  noSource: 'Voeg eerst een vaste last toe en selecteer die.',
  watchDates: 'Controleer de verlengdatum en opzegtermijn.',
  alreadyWatched: 'Deze vaste last wordt al bewaakt.',
});

// Page state of the module pages; the cache is keyed by module id.
const premiumLocal = {
  account: null, generation: 0, request: 0, cache: new Map(), documents: null, busy: false, error: '', notice: '',
  report: null, coach: null, edit: null, query: '',
};
let premiumReportFilter = null;
let premiumCoachSelection = null;

// Actions and forms of the module pages register at load time, from whichever file comes first.
var premiumRegistry;
function premiumParts() {
  if (!premiumRegistry) premiumRegistry = { actions: new Map(), immediate: new Map(), forms: new Map(), views: new Map() };
  return premiumRegistry;
}
function definePremiumAction(name, run) { premiumParts().actions.set(name, run); }
// An action that needs no run: no busy state, no repaint.
function definePremiumImmediate(name, run) { premiumParts().immediate.set(name, run); }
function definePremiumForm(name, run) { premiumParts().forms.set(name, run); }
function definePremiumView(id, build) { premiumParts().views.set(id, build); }

function premiumInfo(id) {
  return PREMIUM_MODULES.find((m) => m[0] === id) || null;
}

function premiumAccountId() {
  const desktop = window.ZantDesktop;
  const account = desktop ? desktop.account : null;
  return account && account.id ? String(account.id) : '';
}
function premiumScope() {
  return premiumLocal.generation + ':' + premiumAccountId();
}
function premiumMessage(error) {
  return error && error.message ? String(error.message) : PREMIUM_TEXT.failed;
}
function premiumToday() {
  return Finance.today();
}
function premiumAsk(question) {
  return typeof window.confirm === 'function' ? !!window.confirm(question) : false;
}

async function premiumInvoke(command, args) {
  const desktop = window.ZantDesktop;
  if (!desktop || typeof desktop.premiumInvoke !== 'function') throw new Error(PREMIUM_TEXT.windowsOnly);
  const scope = premiumScope();
  const answer = await desktop.premiumInvoke(command, args);
  if (premiumScope() !== scope) throw new Error(PREMIUM_TEXT.scopeChanged);
  return answer;
}

async function premiumFlush(scope) {
  const desktop = window.ZantDesktop;
  if (desktop && typeof desktop.flush === 'function') await desktop.flush();
  if (premiumScope() !== scope) throw new Error(PREMIUM_TEXT.scopeChanged);
}

async function premiumLoad(id) {
  const record = await premiumInvoke('premium_data', { moduleId: id, operation: 'load', expected: null, data: null });
  premiumLocal.cache.set(id, record);
  if (id === 'documentenkluis') {
    const answer = await premiumInvoke('premium_document', { operation: 'list', documentId: null });
    premiumLocal.documents = answer && Array.isArray(answer.documents) ? answer.documents : [];
  }
}

async function premiumSave(id, data) {
  const cached = premiumLocal.cache.get(id);
  if (!cached) throw new Error(PREMIUM_TEXT.loadFirst);
  const record = await premiumInvoke('premium_data', { moduleId: id, operation: 'save', expected: cached.revision, data });
  premiumLocal.cache.set(id, record);
  premiumLocal.notice = PREMIUM_TEXT.saved;
  return record;
}

function premiumData(id) {
  const cached = premiumLocal.cache.get(id);
  const data = cached && cached.data;
  return data && typeof data === 'object' && !Array.isArray(data) ? data : {};
}

function premiumRepaint() {
  if (typeof view !== 'undefined' && MODULE_ROUTE_IDS.has(view)) render();
}

// `keepNotice`: the run follows another one whose notice must stay readable (the automatic load).
async function premiumRun(action, { keepNotice = false } = {}) {
  if (premiumLocal.busy) return;
  premiumLocal.busy = true;
  premiumLocal.error = '';
  if (!keepNotice) premiumLocal.notice = '';
  const scope = premiumScope();
  const request = ++premiumLocal.request;
  // The action reads its fields (passwords) before the busy repaint rebuilds them empty.
  let running;
  try {
    running = action();
  } catch (error) {
    running = Promise.reject(error);
  }
  premiumRepaint();
  try {
    await running;
  } catch (error) {
    if (premiumScope() === scope) premiumLocal.error = premiumMessage(error);
  } finally {
    if (premiumLocal.request === request) {
      premiumLocal.busy = false;
      if (premiumScope() === scope) premiumRepaint();
    }
  }
}

function premiumClearSession() {
  premiumLocal.generation += 1;
  premiumLocal.request += 1;
  premiumLocal.busy = false;
  premiumLocal.cache = new Map();
  premiumLocal.documents = null;
  premiumLocal.coach = null;
  premiumLocal.report = null;
  premiumLocal.edit = null;
  premiumLocal.error = '';
  premiumLocal.notice = '';
  premiumLocal.query = '';
  premiumReportFilter = null;
  premiumCoachSelection = null;
  if (typeof document !== 'undefined' && document && typeof document.querySelectorAll === 'function') {
    for (const input of document.querySelectorAll('input[type="password"]')) input.value = '';
  }
}

// ---- rendering -------------------------------------------------------------------------------------

function premiumHeader(id) {
  const [, name, description] = premiumInfo(id);
  return '<header class="page-head module-head"><div><a class="module-back" href="#modules">← Alle modules</a>'
    + '<p class="page-eyebrow">Jouw lokale uitbreiding</p>'
    + `<h1 class="page-title">${esc(name)}</h1><p class="subtitle">${esc(description)}</p></div>`
    + `<span class="module-badge">${icon('shield')} Versleuteld en lokaal</span></header>`;
}

function premiumButton(action, label, id = '', cls = 'btn') {
  return `<button type="button" class="${esc(cls)}" data-premium-action="${esc(action)}" data-premium-id="${esc(id)}">${esc(label)}</button>`;
}

function premiumArchiveSection() {
  return '<details class="panel module-archive"><summary>Reservekopie van alle modules en documenten</summary>'
    + '<div class="module-archive-body"><div class="field"><label for="premium-archive-password">Back-upwachtwoord</label>'
    + '<input id="premium-archive-password" type="password" minlength="12" maxlength="128" autocomplete="new-password"></div>'
    + `<div class="form-actions">${premiumButton('archive-export', 'Volledige moduleback-up opslaan', '', 'btn primary')}`
    + `${premiumButton('archive-import', 'Moduleback-up herstellen')}</div></div></details>`;
}

function renderPremiumModule(id) {
  if (premiumLocal.account !== premiumAccountId()) {
    premiumClearSession();
    premiumLocal.account = premiumAccountId();
  }
  if (!premiumInfo(id)) return '';
  let html = `<div class="module-page" data-module="${esc(id)}">` + premiumHeader(id);
  if (premiumLocal.error) html += `<div class="module-alert" role="alert">${esc(premiumLocal.error)}</div>`;
  if (premiumLocal.notice) html += `<p class="module-notice" role="status">${esc(premiumLocal.notice)}</p>`;
  if (!premiumLocal.cache.has(id)) {
    html += `<section class="panel module-open"><p>${esc(premiumLocal.busy ? PREMIUM_TEXT.opening : PREMIUM_TEXT.openPanel)}</p>`
      + `${premiumButton('reload', 'Lokaal openen', id, 'btn primary')}</section>`;
  } else {
    const build = premiumParts().views.get(id);
    try {
      html += build ? build(premiumData(id)) : '';
    } catch (error) {
      html += `<div class="module-alert" role="alert">${esc(premiumMessage(error))}</div>`;
    }
  }
  if (id === 'begeleider' && typeof coachReaderPanel === 'function') html += coachReaderPanel();
  const desktop = window.ZantDesktop;
  if (desktop && desktop.isNative) html += premiumArchiveSection();
  if (premiumLocal.busy) html += `<p class="module-busy" role="status">${esc(PREMIUM_TEXT.busyLine)}</p>`;
  return html + '</div>';
}

function bindPremiumModule() {
  const id = view;
  if (!premiumLocal.cache.has(id) && !premiumLocal.busy && !premiumLocal.error) {
    Promise.resolve().then(() => {
      if (view !== id || premiumLocal.cache.has(id) || premiumLocal.busy || premiumLocal.error) return;
      // A restore empties the cache: its notice stays while the module is opened again.
      premiumRun(() => premiumLoad(id), { keepNotice: true });
    });
  }
  if (premiumLocal.edit && typeof document !== 'undefined' && document.querySelector) {
    const editor = document.querySelector('.module-editor input, .module-editor select, .module-editor textarea');
    if (editor && premiumLocal.edit.focus) {
      premiumLocal.edit.focus = false;
      editor.focus();
    }
  }
}

// ---- dispatch --------------------------------------------------------------------------------------

const PREMIUM_IMMEDIATE = new Set(['edit-cancel', 'report-print', 'report-open']);

function premiumImmediate(action, id) {
  if (action === 'edit-cancel') premiumLocal.edit = null;
  else if (action === 'report-print') return window.print();
  else if (action === 'report-open') {
    const saved = (premiumData('inzicht-plus').reports || []).find((r) => r && r.id === id);
    premiumReportFilter = saved && saved.filter ? JSON.parse(JSON.stringify(saved.filter)) : premiumDefaultFilter();
  } else {
    premiumLocal.edit = { kind: action.slice(0, -'-edit'.length), id, focus: true };
  }
  return render();
}

function onPremiumClick(event) {
  const target = event.target;
  const el = target && target.closest ? target.closest('[data-premium-action]') : null;
  if (!el) return;
  event.preventDefault();
  if (premiumLocal.busy || el.disabled) return;
  const action = el.getAttribute('data-premium-action');
  const id = el.getAttribute('data-premium-id') || '';
  const immediate = premiumParts().immediate.get(action);
  if (immediate) {
    immediate(id, el);
    return;
  }
  if (PREMIUM_IMMEDIATE.has(action) || action.endsWith('-edit')) {
    premiumImmediate(action, id);
    return;
  }
  if (action === 'reload') {
    premiumRun(async () => {
      premiumLocal.cache.delete(id || view);
      await premiumLoad(id || view);
    });
    return;
  }
  const run = premiumParts().actions.get(action);
  if (run) premiumRun(() => run(id, el));
}

function premiumFormValues(form) {
  const data = new FormData(form);
  return { get: (name) => { const v = data.get(name); return v === null ? null : String(v); }, all: (name) => data.getAll(name).map(String) };
}

function onPremiumSubmit(event) {
  const form = event.target;
  if (!form || !form.hasAttribute || !form.hasAttribute('data-premium-form')) return;
  event.preventDefault();
  if (premiumLocal.busy) return;
  const run = premiumParts().forms.get(form.getAttribute('data-premium-form'));
  const values = premiumFormValues(form);
  const id = form.getAttribute('data-id') || '';
  if (run) premiumRun(() => run(values, id, form));
}

function premiumHoldClose(event) {
  if (!premiumLocal.busy) return;
  if (event.detail && typeof event.detail === 'object') event.detail.reason = PREMIUM_TEXT.closeBusy;
  event.preventDefault();
}
function premiumHoldUpdate(event) {
  if (!premiumLocal.busy) return;
  if (event.detail && typeof event.detail === 'object') event.detail.reason = PREMIUM_TEXT.updateBusy;
  event.preventDefault();
}

defineRenderHook('module', () => {
  if (MODULE_ROUTE_IDS.has(view)) bindPremiumModule();
  else if (view === 'modules' && typeof bindModulesPage === 'function') bindModulesPage();
});

if (typeof document !== 'undefined' && document && typeof document.addEventListener === 'function') {
  document.addEventListener('click', onPremiumClick);
  document.addEventListener('submit', onPremiumSubmit);
}
if (typeof window !== 'undefined' && window && typeof window.addEventListener === 'function') {
  window.addEventListener('tessaryn:before-close', premiumHoldClose);
  window.addEventListener('tessaryn:before-update', premiumHoldUpdate);
  window.addEventListener('tessaryn:local-lock', premiumClearSession);
  window.addEventListener('tessaryn:session-change', premiumClearSession);
}

// ---- module backup ---------------------------------------------------------------------------------

function premiumArchivePassword() {
  const field = $('premium-archive-password');
  const password = field ? String(field.value) : '';
  if (field) field.value = '';
  if (password.length < 12) throw new Error(PREMIUM_TEXT.archivePassword);
  return password;
}

definePremiumAction('archive-export', async () => {
  const password = premiumArchivePassword();
  const answer = await premiumInvoke('premium_archive', { operation: 'export', password });
  if (answer && answer.saved) premiumLocal.notice = PREMIUM_TEXT.archiveSaved;
});

definePremiumAction('archive-import', async () => {
  const password = premiumArchivePassword();
  if (!premiumAsk(PREMIUM_TEXT.archiveQuestion)) return;
  const answer = await premiumInvoke('premium_archive', { operation: 'import', password });
  if (!answer) return;
  premiumLocal.cache = new Map();
  premiumLocal.documents = null;
  premiumLocal.edit = null;
  premiumLocal.coach = null;
  premiumLocal.notice = PREMIUM_TEXT.archiveRestored;
});

// ---- insights --------------------------------------------------------------------------------------

function premiumDefaultFilter() {
  const month = selectedMonth || Finance.today().slice(0, 7);
  return { from: month + '-01', to: Finance.dueDate(month, 31), accounts: [], categories: [], search: '', includeTransfers: false };
}

function premiumBankCategory(tx) {
  const c = tx && tx.classification ? tx.classification.category : null;
  return typeof c === 'string' && c ? c : 'Overig';
}

function premiumOptions(values, allLabel, chosen) {
  return [`<option value="">${esc(allLabel)}</option>`].concat(values.map((v) => `<option value="${esc(v)}"${v === chosen ? ' selected' : ''}>${esc(v)}</option>`)).join('');
}

function insightsView(data) {
  let filter = premiumReportFilter || premiumDefaultFilter();
  let problem = '';
  let comparison;
  try {
    comparison = PremiumFinance.compare(state, filter);
  } catch (error) {
    problem = premiumMessage(error) + PREMIUM_TEXT.otherPeriod;
    filter = premiumDefaultFilter();
    comparison = PremiumFinance.compare(state, filter);
  }
  premiumLocal.report = comparison;
  const bank = Array.isArray(state.bankTransactions) ? state.bankTransactions : [];
  const accounts = [...new Set(bank.map((tx) => tx && tx.account).filter((a) => typeof a === 'string' && a))];
  const categories = [...new Set(bank.map(premiumBankCategory))].sort((a, b) => a.localeCompare(b, 'nl'));
  const current = comparison.current;
  const previous = comparison.previous;
  let html = problem ? `<div class="module-alert" role="alert">${esc(problem)}</div>` : '';
  html += '<section class="panel"><form class="module-form" data-premium-form="report" novalidate><div class="form-grid">'
    + field('from', 'Vanaf', filter.from, 'date') + field('to', 'Tot en met', filter.to, 'date')
    + `<div class="field"><label for="f-account">Rekening</label><select id="f-account" name="account">${premiumOptions(accounts, 'Alle rekeningen', (filter.accounts || [])[0])}</select></div>`
    + `<div class="field"><label for="f-category">Categorie</label><select id="f-category" name="category">${premiumOptions(categories, 'Alle categorieën', (filter.categories || [])[0])}</select></div>`
    + field('search', 'Zoeken', filter.search || '', 'search', 'maxlength="300"')
    + `<label class="module-check"><input type="checkbox" name="includeTransfers" value="1"${filter.includeTransfers === true ? ' checked' : ''}> Eigen overboekingen meenemen</label>`
    + '</div><div class="form-actions"><button type="submit" class="btn primary">Rapport tonen</button></div></form></section>';
  html += '<section class="stats module-stats">'
    + stat('Inkomsten', current.income, current.from + ' t/m ' + current.to, 'positive')
    + stat('Uitgaven', current.expense, 'Vorige periode ' + money(previous.expense))
    + stat('Verschil', current.net, 'Verandering uitgaven ' + money(comparison.expenseChange))
    + '</section>';
  html += '<section class="panel">' + panelHead('Per categorie', '')
    + '<table class="module-table"><thead><tr><th>Categorie</th><th>In</th><th>Uit</th><th>Aantal</th></tr></thead><tbody>'
    + (current.categories.map((c) => `<tr><td>${esc(c.category)}</td><td>${esc(money(c.income))}</td><td>${esc(money(c.expense))}</td><td>${esc(c.count)}</td></tr>`).join('')
      || '<tr><td colspan="4" class="empty">Geen bankboekingen in deze periode.</td></tr>')
    + '</tbody></table></section>';
  const largest = Math.max(1, ...current.months.map((m) => Math.max(m.income, m.expense)));
  html += '<section class="panel">' + panelHead('Maandtrend', '') + '<div class="module-trend">'
    + current.months.map((m) => `<div class="module-trend-row" data-month="${esc(m.month)}"><span>${esc(monthName(m.month))}</span>`
      + `<meter class="module-meter-in" min="0" max="${largest}" value="${m.income}"></meter>`
      + `<meter class="module-meter-out" min="0" max="${largest}" value="${m.expense}"></meter></div>`).join('')
    + '</div></section>';
  const shown = current.rows.slice(0, 200);
  html += '<section class="panel">' + panelHead('Bankboekingen', current.rows.length > 200 ? 'De eerste 200 boekingen; het CSV-bestand bevat ze allemaal.' : '',
    `<div class="module-actions">${premiumButton('report-csv', 'CSV opslaan')}${premiumButton('report-print', 'Afdrukken / PDF')}</div>`)
    + '<table class="module-table"><thead><tr><th>Datum</th><th>Naam</th><th>Categorie</th><th>Bedrag</th></tr></thead><tbody>'
    + shown.map((r) => `<tr><td>${esc(dateName(r.date))}</td><td>${esc(r.name)}</td><td>${esc(r.category)}</td><td>${esc(money(r.amount))}</td></tr>`).join('')
    + '</tbody></table></section>';
  const reports = Array.isArray(data.reports) ? data.reports : [];
  html += '<section class="panel">' + panelHead('Bewaarde rapporten', '')
    + '<form class="module-form module-inline" data-premium-form="report-save" novalidate>'
    + field('name', 'Naam van dit rapport', '', 'text', 'maxlength="100"')
    + '<button type="submit" class="btn">Rapport bewaren</button></form><ul class="module-list">'
    + reports.map((r) => `<li><span>${esc(r.name)}</span>${premiumButton('report-open', 'Openen', r.id)}${premiumButton('report-delete', 'Verwijderen', r.id, 'btn danger')}</li>`).join('')
    + '</ul></section>';
  return html;
}
definePremiumView('inzicht-plus', insightsView);

definePremiumForm('report', async (values) => {
  const account = values.get('account') || '';
  const category = values.get('category') || '';
  const filter = {
    from: values.get('from') || '', to: values.get('to') || '',
    accounts: account ? [account] : [], categories: category ? [category] : [],
    search: values.get('search') || '', includeTransfers: values.get('includeTransfers') === '1',
  };
  PremiumFinance.period(filter.from, filter.to);
  premiumReportFilter = filter;
});

definePremiumAction('report-csv', async () => {
  const report = premiumLocal.report ? premiumLocal.report.current : PremiumFinance.report(state, premiumReportFilter || premiumDefaultFilter());
  await premiumInvoke('premium_report_export', { csv: PremiumFinance.csv(report) });
});

// The longest start of a text that fits in `max` bytes of UTF-8, cut between characters.
function premiumCutToBytes(text, max) {
  const encoder = new TextEncoder();
  let out = '';
  let used = 0;
  for (const character of String(text)) {
    const size = encoder.encode(character).length;
    if (used + size > max) break;
    out += character;
    used += size;
  }
  return out;
}

// A report's name as the host keeps it: not blank, at most 100 bytes of UTF-8.
function premiumReportName(raw) {
  const name = premiumCutToBytes(String(raw == null ? '' : raw).trim(), 100).trimEnd();
  if (/^[\s\u0085]*$/.test(name)) throw new Error(PREMIUM_TEXT.reportName);
  return name;
}

definePremiumForm('report-save', async (values) => {
  const data = premiumData('inzicht-plus');
  const reports = Array.isArray(data.reports) ? data.reports.slice() : [];
  if (reports.length >= 100) throw new Error(PREMIUM_TEXT.maxReports);
  const name = premiumReportName(values.get('name'));
  reports.push({ id: uid(), name, filter: JSON.parse(JSON.stringify(premiumReportFilter || premiumDefaultFilter())) });
  await premiumSave('inzicht-plus', Object.assign({}, data, { reports }));
});

definePremiumAction('report-delete', async (id) => {
  const data = premiumData('inzicht-plus');
  const reports = (Array.isArray(data.reports) ? data.reports : []).filter((r) => r && r.id !== id);
  await premiumSave('inzicht-plus', Object.assign({}, data, { reports }));
});

// ---- documents vault -------------------------------------------------------------------------------

const DOCUMENT_KINDS = ['Contract', 'Factuur', 'Garantie', 'Overig'];

function documentLinkChoices() {
  const choices = [['', 'Geen koppeling']];
  for (const r of state.recurring || []) choices.push(['recurring:' + r.id, r.name]);
  for (const i of state.invoices || []) choices.push(['invoice:' + i.id, i.name]);
  for (const d of state.debts || []) choices.push(['debt:' + d.id, d.name]);
  return choices;
}

function documentMatches(doc, meta, query) {
  if (!query) return true;
  const text = [doc.name, doc.text, meta.notes, meta.kind].map((v) => (v == null ? '' : String(v))).join(' ').toLocaleLowerCase('nl-NL');
  return text.includes(query.toLocaleLowerCase('nl-NL'));
}

function documentsView(data) {
  const metadata = data.metadata && typeof data.metadata === 'object' ? data.metadata : {};
  const documents = Array.isArray(premiumLocal.documents) ? premiumLocal.documents : [];
  const links = new Map(documentLinkChoices());
  const today = premiumToday();
  let html = '<section class="panel module-toolbar">' + premiumButton('document-add', 'Document toevoegen', '', 'btn primary')
    + `<div class="field"><label for="premium-document-search">Zoeken in de kluis</label><input id="premium-document-search" type="search" value="${esc(premiumLocal.query)}"></div></section>`;
  html += '<section class="module-cards">';
  for (const doc of documents) {
    const meta = Object.prototype.hasOwnProperty.call(metadata, doc.id) ? metadata[doc.id] : {};
    if (!documentMatches(doc, meta, premiumLocal.query)) continue;
    const status = doc.searchStatus === 'pdf-tekst' ? 'PDF-tekst lokaal geïndexeerd' : doc.searchStatus === 'tekst' ? 'Tekst lokaal geïndexeerd' : 'Geen tekstlaag; zoek op naam en notities';
    const link = meta.link ? (links.has(meta.link) ? 'Gekoppeld aan ' + links.get(meta.link) : 'De gekoppelde betaalpost is verwijderd.') : '';
    const due = meta.reminder && meta.reminder <= today;
    html += `<article class="panel module-card"><p class="module-kind">${esc(meta.kind || 'Document')}</p><h3>${esc(doc.name)}</h3>`
      + `<p class="module-meta">${esc(Math.ceil((Number(doc.size) || 0) / 1024))} KB · ${esc(status)}</p>`
      + (meta.reminder ? `<p class="module-reminder${due ? ' due' : ''}">Herinnering ${esc(dateName(meta.reminder))}</p>` : '')
      + (link ? `<p>${esc(link)}</p>` : '') + `<p>${esc(meta.notes || 'Geen notitie')}</p>`
      + `<div class="module-actions">${premiumButton('document-edit', 'Gegevens aanpassen', doc.id)}${premiumButton('document-copy', 'Kopie opslaan', doc.id)}`
      + `${premiumButton('document-remove', 'Verwijderen', doc.id, 'btn danger')}</div>`;
    if (premiumLocal.edit && premiumLocal.edit.kind === 'document' && premiumLocal.edit.id === doc.id) {
      const choices = new Map(documentLinkChoices());
      html += `<form class="module-form module-editor" data-premium-form="document" data-id="${esc(doc.id)}" novalidate><div class="form-grid">`
        + select('kind', 'Soort', meta.kind || 'Contract', new Map(DOCUMENT_KINDS.map((k) => [k, k])))
        + select('link', 'Koppeling', meta.link || '', choices)
        + field('reminder', 'Herinnering', meta.reminder || '', 'date')
        + `<div class="field full"><label for="f-notes">Notities</label><textarea id="f-notes" name="notes" maxlength="5000">${esc(meta.notes || '')}</textarea></div>`
        + `</div><div class="form-actions">${premiumButton('edit-cancel', 'Annuleren')}<button type="submit" class="btn primary">Bewaren</button></div></form>`;
    }
    html += '</article>';
  }
  return html + '</section>';
}
definePremiumView('documentenkluis', documentsView);

definePremiumAction('document-add', async () => {
  const answer = await premiumInvoke('premium_document', { operation: 'import', documentId: null });
  if (!answer) return;
  const list = await premiumInvoke('premium_document', { operation: 'list', documentId: null });
  premiumLocal.documents = list && Array.isArray(list.documents) ? list.documents : [];
  const added = answer.document && answer.document.id ? answer.document.id : answer.id;
  if (added) premiumLocal.edit = { kind: 'document', id: added, focus: true };
  premiumLocal.notice = PREMIUM_TEXT.documentAdded;
});

definePremiumForm('document', async (values, id) => {
  const reminder = values.get('reminder') || '';
  if (reminder && !PremiumFinance.date(reminder)) throw new Error(PREMIUM_TEXT.reminderInvalid);
  const data = premiumData('documentenkluis');
  const metadata = Object.assign({}, data.metadata || {});
  const kind = DOCUMENT_KINDS.includes(values.get('kind')) ? values.get('kind') : 'Contract';
  metadata[id] = { kind, link: values.get('link') || '', notes: String(values.get('notes') || '').slice(0, 5000), reminder };
  await premiumSave('documentenkluis', Object.assign({}, data, { metadata }));
  premiumLocal.edit = null;
});

definePremiumAction('document-copy', async (id) => {
  if (!premiumAsk(PREMIUM_TEXT.copyQuestion)) return;
  await premiumInvoke('premium_document', { operation: 'export', documentId: id });
});

definePremiumAction('document-remove', async (id) => {
  if (!premiumAsk(PREMIUM_TEXT.removeDocument)) return;
  await premiumInvoke('premium_document', { operation: 'remove', documentId: id });
  premiumLocal.documents = (premiumLocal.documents || []).filter((d) => d.id !== id);
  const data = premiumData('documentenkluis');
  const metadata = Object.assign({}, data.metadata || {});
  delete metadata[id];
  await premiumSave('documentenkluis', Object.assign({}, data, { metadata }));
});

defineFieldHandler('input', (event) => {
  const target = event.target;
  if (!target || target.id !== 'premium-document-search') return false;
  premiumLocal.query = String(target.value);
  const caret = target.selectionStart;
  render();
  const again = $('premium-document-search');
  if (again) {
    again.focus();
    if (typeof again.setSelectionRange === 'function' && caret !== null) again.setSelectionRange(caret, caret);
  }
  return true;
});

// ---- subscription watcher --------------------------------------------------------------------------

function subscriptionSources() {
  return (state.recurring || []).filter((r) => r && r.kind === 'expense');
}

function subscriptionForm(watch) {
  const sources = new Map(subscriptionSources().map((r) => [r.id, r.name]));
  const editing = !!watch;
  return `<form class="module-form${editing ? ' module-editor' : ''}" data-premium-form="subscription" data-id="${esc(editing ? watch.id : '')}" novalidate><div class="form-grid">`
    + select('sourceId', 'Vaste last', watch ? watch.sourceId : '', sources)
    + field('renewalDate', 'Volgende verlengdatum', watch ? watch.renewalDate : '', 'date', 'required')
    + field('noticeDays', 'Opzegtermijn in dagen', watch ? watch.noticeDays : 30, 'number', 'min="0" max="730"')
    + `<div class="field full"><label for="f-notes-${esc(editing ? watch.id : 'new')}">Notities</label><textarea id="f-notes-${esc(editing ? watch.id : 'new')}" name="notes" maxlength="1000">${esc(watch ? watch.notes : '')}</textarea></div>`
    + `</div><div class="form-actions">${editing ? premiumButton('edit-cancel', 'Annuleren') : ''}<button type="submit" class="btn primary">${editing ? 'Bewaren' : 'Abonnement bewaken'}</button></div></form>`;
}

function subscriptionsView(data) {
  const watches = Array.isArray(data.watches) ? data.watches : [];
  const figures = PremiumFinance.subscriptions(state, watches, premiumToday());
  const present = figures.filter((w) => !w.missing);
  const monthlyTotal = present.reduce((s, w) => s + w.monthly, 0);
  const yearlyTotal = present.reduce((s, w) => s + w.yearly, 0);
  const soon = present.filter((w) => w.daysLeft !== null && w.daysLeft >= 0 && w.daysLeft <= 30).length;
  let html = '<section class="stats module-stats">' + stat('Bewaakte maandkosten', monthlyTotal, '') + stat('Verwachte jaarkosten', yearlyTotal, '')
    + stat('Opzegtermijn binnen 30 dagen', String(soon), '') + '</section>';
  html += '<section class="panel">' + panelHead('Abonnement bewaken', '') + subscriptionForm(null) + '</section><section class="module-cards">';
  for (const w of figures) {
    html += '<article class="panel module-card">';
    if (w.missing) {
      html += '<p class="module-alert">De gekoppelde vaste last is verwijderd. Kies een andere post.</p>';
    } else {
      const due = w.cancelDate && w.daysLeft !== null && w.daysLeft <= 30;
      html += `<h3>${esc(w.name)}</h3><p>Gemiddeld ${esc(money(w.monthly))} per maand</p>`
        + `<p>Verlenging ${esc(dateName(w.renewalDate))}</p>`
        + (w.cancelDate ? `<p class="module-reminder${due ? ' due' : ''}">Opzeggen uiterlijk ${esc(dateName(w.cancelDate))}${w.deadlinePassed ? ' · termijn verstreken' : ''}</p>` : '')
        + `<p>Prijsverandering ${esc(money(w.change))} over ${esc(countOf(w.history.length, 'bankboeking', 'bankboekingen'))}</p>`
        + '<details><summary>Prijsgeschiedenis</summary><ul class="module-list">'
        + w.history.slice(-24).map((h) => `<li><span>${esc(dateName(h.date))}</span><span>${esc(money(h.amount))}</span></li>`).join('') + '</ul></details>';
    }
    html += `<div class="module-actions">${premiumButton('subscription-edit', 'Aanpassen', w.id)}${premiumButton('subscription-remove', 'Niet meer bewaken', w.id, 'btn danger')}</div>`;
    if (premiumLocal.edit && premiumLocal.edit.kind === 'subscription' && premiumLocal.edit.id === w.id) html += subscriptionForm(w);
    html += '</article>';
  }
  return html + '</section>';
}
definePremiumView('abonnementenbewaker', subscriptionsView);

definePremiumForm('subscription', async (values, id) => {
  const sourceId = values.get('sourceId') || '';
  if (!subscriptionSources().some((r) => r.id === sourceId)) throw new Error(PREMIUM_TEXT.noSource);
  const renewalDate = values.get('renewalDate') || '';
  const daysText = String(values.get('noticeDays') || '').trim();
  const noticeDays = /^\d{1,3}$/.test(daysText) ? Number(daysText) : NaN;
  if (!PremiumFinance.date(renewalDate) || !(noticeDays >= 0 && noticeDays <= 730)) throw new Error(PREMIUM_TEXT.watchDates);
  const data = premiumData('abonnementenbewaker');
  const watches = Array.isArray(data.watches) ? data.watches : [];
  if (watches.some((w) => w.sourceId === sourceId && w.id !== id)) throw new Error(PREMIUM_TEXT.alreadyWatched);
  const watch = { id: id || uid(), sourceId, renewalDate, noticeDays, notes: String(values.get('notes') || '').slice(0, 1000) };
  await premiumSave('abonnementenbewaker', Object.assign({}, data, { watches: watches.filter((w) => w.id !== watch.id).concat([watch]) }));
  premiumLocal.edit = null;
});

definePremiumAction('subscription-remove', async (id) => {
  const data = premiumData('abonnementenbewaker');
  const watches = (Array.isArray(data.watches) ? data.watches : []).filter((w) => w.id !== id);
  await premiumSave('abonnementenbewaker', Object.assign({}, data, { watches }));
});
