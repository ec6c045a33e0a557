'use strict';
// The help centre: the local manual with its search, the bank export guides and the way to personal
// support. Official links open through the host, and only after the page's own link filter.

const SUPPORT_TEXT = Object.freeze({
  eyebrow: 'Een antwoord op jouw moment',
  heading: 'Help & Ondersteuning.',
  subtitle: 'Praktische uitleg over Tessaryn, bankbestanden en je account. Zoeken en lezen werkt volledig lokaal.',
  personalEyebrow: 'Persoonlijke ondersteuning',
  personalHeading: 'Mijn tickets',
  personalBody: 'Kom je er met de uitleg niet uit? Stel je vraag in je online account. Je kunt een schermafbeelding, video of pdf toevoegen en je ziet daar ook onze antwoorden.',
  personalNote: 'Je volledige administratie wordt niet automatisch meegestuurd. Deel nooit wachtwoorden, pincodes of je back-upwachtwoord.',
  ticketsButton: 'Mijn tickets openen',
  feedbackButton: 'Feedback geven',
  accountButton: 'Mijn account',
  heroHeading: 'Jouw naslagwerk, gewoon op je pc',
  topics: ' onderwerpen',
  guides: ' bankhandleidingen',
  localSearch: 'Lokale zoekfunctie',
  libraryHeading: 'Waar wil je hulp bij?',
  searchLabel: 'Zoeken in alle uitleg',
  categoryLabel: 'Onderwerp',
  allCategories: 'Alle onderwerpen',
  bankLabel: 'Bank',
  allBanks: 'Alle banken',
  openAll: 'Alles openen',
  closeAll: 'Alles sluiten',
  clearFilters: 'Filters wissen',
  noneHeading: 'Geen passend onderwerp gevonden',
  noneBody: 'Probeer een kortere zoekterm, kies een andere categorie of zet de bankfilter op alle banken.',
  noneButton: 'Alle onderwerpen bekijken',
  bankexportLabel: 'Bankbestanden & exporteren',
  otherLabel: 'Praktische hulp',
  where: 'Waar: ',
  goodToKnow: 'Goed om te weten',
  linkFallback: 'Officiële uitleg openen',
  footer: 'Onderdeel van de lokale Tessaryn-handleiding',
  checkedOn: ' · gecontroleerd op ',
  footerEnd: '. Officiële verwijzingen openen in je browser.',
  unavailable: 'Deze verwijzing is niet beschikbaar.',
});
// The maker's ticket page, a value of the build.
const SUPPORT_TICKETS_URL = 'https://www.tessaryn.nl/mijn-account/tickets';
const SUPPORT_QUERY_MAX = 180;
const SUPPORT_TILES = Object.freeze({
  start: { label: 'Eerste stappen', query: 'beginnen', category: 'all' },
  bank: { label: 'Bankbestand inladen', query: '', category: 'bankexport' },
  backup: { label: 'Back-ups & herstel', query: 'back-up', category: 'all' },
});

// Kept while the page runs, also when the user leaves the help page and comes back.
const supportFilters = { query: '', category: 'all', bank: 'all' };

function supportContent() {
  return globalThis.TessarynSupportContent || { categories: [], articles: [], bankGuides: [] };
}

function supportCategories() {
  const list = [];
  const content = supportContent();
  for (const item of Array.isArray(content.categories) ? content.categories : []) {
    let id;
    let label;
    if (typeof item === 'string') {
      id = item;
      label = item;
    } else if (item && typeof item === 'object' && item.id !== undefined && item.id !== null) {
      id = String(item.id);
      label = item.label || item.title || item.name || id;
    } else {
      continue;
    }
    if (id !== 'bankexport') list.push({ id, label: String(label) });
  }
  list.push({ id: 'bankexport', label: SUPPORT_TEXT.bankexportLabel });
  return list;
}

function supportCategoryLabel(id) {
  const found = supportCategories().find((c) => c.id === id);
  return found ? found.label : SUPPORT_TEXT.otherLabel;
}

function supportDate(date) {
  return /^\d{4}-\d{2}-\d{2}$/.test(String(date)) ? dateName(date) : String(date);
}

function supportLink(link, extraClass = '') {
  const url = link ? TessarynSupport.safeLink(link.url) : null;
  if (!url) return '';
  const text = link.label || link.title || SUPPORT_TEXT.linkFallback;
  return `<a class="support-link${extraClass ? ' ' + esc(extraClass) : ''}" href="${esc(url)}" data-action="support-link"`
    + ` data-support-url="${esc(url)}" rel="noopener noreferrer">${esc(text)}${icon('arrow')}</a>`;
}

function supportLinks(links) {
  const shown = (Array.isArray(links) ? links : []).map((link) => supportLink(link)).filter(Boolean);
  return shown.length ? `<div class="support-links">${shown.join('')}</div>` : '';
}

const supportList = (items) => (Array.isArray(items) ? items : []);

function supportSteps(steps) {
  const list = supportList(steps);
  return list.length ? `<ol class="support-steps">${list.map((s) => `<li>${esc(s)}</li>`).join('')}</ol>` : '';
}

function supportTips(tips) {
  const list = supportList(tips);
  if (!list.length) return '';
  return `<div class="support-tips"><strong>${esc(SUPPORT_TEXT.goodToKnow)}</strong><ul>`
    + list.map((t) => `<li>${esc(t)}</li>`).join('') + '</ul></div>';
}

function supportGuideBody(entry) {
  const formats = supportList(entry.formats);
  const channels = supportList(entry.channels);
  return (formats.length ? `<p class="support-formats">${formats.map((f) => `<span class="support-format">${esc(f)}</span>`).join('')}</p>` : '')
    + (channels.length ? `<p class="support-where">${esc(SUPPORT_TEXT.where + channels.join(' · '))}</p>` : '')
    + supportSteps(entry.steps) + supportTips(entry.tips) + supportLinks(entry.sources);
}

function supportArticleBody(entry) {
  return supportList(entry.sections).map((section) => {
    const s = section || {};
    return `<section class="support-section">${s.heading ? `<h3>${esc(s.heading)}</h3>` : ''}`
      + supportList(s.paragraphs).map((p) => `<p>${esc(p)}</p>`).join('')
      + supportSteps(s.steps) + supportTips(s.tips) + supportLinks(s.links) + '</section>';
  }).join('');
}

function supportArticle(entry) {
  const bank = entry.type === 'bank';
  const date = entry.verifiedAt || supportContent().verifiedAt;
  const footer = SUPPORT_TEXT.footer + (date ? SUPPORT_TEXT.checkedOn + supportDate(date) : '') + SUPPORT_TEXT.footerEnd;
  return `<details class="support-item" data-support-entry="${esc(entry.id)}"><summary>`
    + `<span class="support-item-icon">${icon(bank ? 'bank' : 'ondersteuning')}</span>`
    + `<span class="support-item-text"><small>${esc(supportCategoryLabel(entry.category))}</small>`
    + `<strong>${esc(entry.title)}</strong>${entry.summary ? `<span>${esc(entry.summary)}</span>` : ''}</span></summary>`
    + `<div class="support-item-body">${bank ? supportGuideBody(entry) : supportArticleBody(entry)}`
    + `<p class="support-footer">${esc(footer)}</p></div></details>`;
}

function supportFound() {
  return TessarynSupport.search(supportContent(), supportFilters);
}

function supportCountText(count) {
  return `${count} ${count === 1 ? 'onderwerp' : 'onderwerpen'} gevonden`;
}

function supportResults(found = supportFound()) {
  if (!found.length) {
    return `<div class="support-empty"><strong>${esc(SUPPORT_TEXT.noneHeading)}</strong><p>${esc(SUPPORT_TEXT.noneBody)}</p>`
      + `<button type="button" class="btn" data-action="support-clear">${esc(SUPPORT_TEXT.noneButton)}</button></div>`;
  }
  return found.map(supportArticle).join('');
}

// Typing redraws only the results and their count, so the search field keeps its focus and caret.
function updateSupportResults() {
  const found = supportFound();
  const results = $('support-results');
  if (results) results.innerHTML = supportResults(found);
  const count = $('support-count');
  if (count) count.textContent = supportCountText(found.length);
}

function supportControls() {
  const categories = [['all', SUPPORT_TEXT.allCategories], ...supportCategories().map((c) => [c.id, c.label])];
  const banks = [['all', SUPPORT_TEXT.allBanks], ...supportList(supportContent().bankGuides).map((g) => [g.id, g.name])];
  const options = (list, chosen) => list.map(([value, label]) =>
    `<option value="${esc(value)}"${value === chosen ? ' selected' : ''}>${esc(label)}</option>`).join('');
  return '<div class="support-toolbar">'
    + `<div class="field support-search"><label for="support-query">${esc(SUPPORT_TEXT.searchLabel)}</label>`
    + `<input id="support-query" type="search" maxlength="${SUPPORT_QUERY_MAX}" autocomplete="off" value="${esc(supportFilters.query)}"></div>`
    + `<div class="field"><label for="support-category">${esc(SUPPORT_TEXT.categoryLabel)}</label>`
    + `<select id="support-category">${options(categories, supportFilters.category)}</select></div>`
    + `<div class="field"><label for="support-bank">${esc(SUPPORT_TEXT.bankLabel)}</label>`
    + `<select id="support-bank">${options(banks, supportFilters.bank)}</select></div></div>`;
}

function supportPersonalPanel() {
  return '<section class="panel support-personal">'
    + `<div><p class="page-eyebrow">${esc(SUPPORT_TEXT.personalEyebrow)}</p><h2>${esc(SUPPORT_TEXT.personalHeading)}</h2>`
    + `<p>${esc(SUPPORT_TEXT.personalBody)}</p><p class="note">${esc(SUPPORT_TEXT.personalNote)}</p></div>`
    + '<div class="support-personal-actions">'
    + supportLink({ url: SUPPORT_TICKETS_URL, label: SUPPORT_TEXT.ticketsButton }, 'btn primary')
    + `<button type="button" class="btn" data-action="go-feedback">${icon('feedback')} ${esc(SUPPORT_TEXT.feedbackButton)}</button>`
    + `<button type="button" class="btn" data-action="go-account">${icon('account')} ${esc(SUPPORT_TEXT.accountButton)}</button>`
    + '</div></section>';
}

function supportHero() {
  const content = supportContent();
  const all = TessarynSupport.entries(content).length;
  const guides = supportList(content.bankGuides).length;
  const tiles = Object.keys(SUPPORT_TILES).map((key) =>
    `<button type="button" class="support-tile" data-action="support-tile" data-id="${esc(key)}">`
    + `${icon(key === 'bank' ? 'bank' : key === 'backup' ? 'shield' : 'spark')}<span>${esc(SUPPORT_TILES[key].label)}</span></button>`).join('');
  return '<section class="support-hero">'
    + `<div><h2>${esc(SUPPORT_TEXT.heroHeading)}</h2><ul class="support-facts">`
    + `<li><strong>${esc(all)}</strong>${esc(SUPPORT_TEXT.topics)}</li>`
    + `<li><strong>${esc(guides)}</strong>${esc(SUPPORT_TEXT.guides)}</li>`
    + `<li>${icon('search')}${esc(SUPPORT_TEXT.localSearch)}</li></ul></div>`
    + `<div class="support-tiles">${tiles}</div></section>`;
}

function supportView() {
  const found = supportFound();
  return '<header class="page-head"><div>'
    + `<p class="page-eyebrow">${esc(SUPPORT_TEXT.eyebrow)}</p><h1 class="page-title">${esc(SUPPORT_TEXT.heading)}</h1>`
    + `<p class="subtitle">${esc(SUPPORT_TEXT.subtitle)}</p></div></header>`
    + supportPersonalPanel() + supportHero()
    + `<section class="panel support-library">${panelHead(SUPPORT_TEXT.libraryHeading, '')}`
    + supportControls()
    + '<div class="support-bar">'
    + `<p id="support-count" class="support-count" role="status" aria-live="polite">${esc(supportCountText(found.length))}</p>`
    + '<div class="support-bar-actions">'
    + `<button type="button" class="btn small" data-action="support-open-all">${esc(SUPPORT_TEXT.openAll)}</button>`
    + `<button type="button" class="btn small" data-action="support-close-all">${esc(SUPPORT_TEXT.closeAll)}</button>`
    + `<button type="button" class="btn small ghost" data-action="support-clear">${esc(SUPPORT_TEXT.clearFilters)}</button>`
    + '</div></div>'
    + `<div id="support-results" class="support-results">${supportResults(found)}</div></section>`;
}

// The controls show the filters again after a change that moved another filter.
function writeSupportControls() {
  const query = $('support-query');
  if (query && query.value !== supportFilters.query) query.value = supportFilters.query;
  const category = $('support-category');
  if (category) category.value = supportFilters.category;
  const bank = $('support-bank');
  if (bank) bank.value = supportFilters.bank;
}

function setSupportFilters(query, category, bank) {
  supportFilters.query = String(query).slice(0, SUPPORT_QUERY_MAX);
  supportFilters.category = category;
  supportFilters.bank = bank;
  writeSupportControls();
  updateSupportResults();
}

async function openSupportUrl(raw) {
  const url = TessarynSupport.safeLink(raw);
  const desktop = window.ZantDesktop;
  if (!url || !desktop || typeof desktop.openSupportLink !== 'function') {
    toast(SUPPORT_TEXT.unavailable);
    return;
  }
  try {
    await desktop.openSupportLink(url);
  } catch (error) {
    toast(error && error.message ? error.message : String(error));
  }
}

defineFieldHandler('input', (event) => {
  const target = event.target;
  if (view !== 'ondersteuning' || !target || target.id !== 'support-query') return false;
  supportFilters.query = String(target.value).slice(0, SUPPORT_QUERY_MAX);
  updateSupportResults();
  return true;
});

defineFieldHandler('change', (event) => {
  const target = event.target;
  if (view !== 'ondersteuning' || !target) return false;
  if (target.id === 'support-category') {
    setSupportFilters(supportFilters.query, target.value || 'all', 'all');
    return true;
  }
  if (target.id === 'support-bank') {
    const bank = target.value || 'all';
    setSupportFilters(supportFilters.query, bank === 'all' ? supportFilters.category : 'bankexport', bank);
    return true;
  }
  return false;
});

defineAction('support-link', (id, el) => openSupportUrl(el.getAttribute('data-support-url')));
defineAction('support-clear', () => setSupportFilters('', 'all', 'all'));
defineAction('support-open-all', () => {
  document.querySelectorAll('#support-results details.support-item').forEach((item) => { item.open = true; });
});
defineAction('support-close-all', () => {
  document.querySelectorAll('#support-results details.support-item').forEach((item) => { item.open = false; });
});
defineAction('support-tile', (id) => {
  const tile = Object.prototype.hasOwnProperty.call(SUPPORT_TILES, id) ? SUPPORT_TILES[id] : null;
  if (!tile) return;
  setSupportFilters(tile.query, tile.category, 'all');
  const query = $('support-query');
  if (query) query.focus();
});

definePage('ondersteuning', supportView);
