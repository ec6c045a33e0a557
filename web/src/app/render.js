'use strict';
// The shared page state and `render`, which rebuilds the navigation and the current page after
// every change of `state`, `view` or `selectedMonth`.

let state = null;
let view = 'overzicht';
let selectedMonth = '';
let externalChange = false;
let liquidityForecast = null;
let payoffCalculationCache = null;

// Page areas register their builders, forms and actions at load time; the script holds them in
// alphabetical file order, so the registry is created by whichever file asks first.
var shellRegistry;
function shellParts() {
  if (!shellRegistry) {
    shellRegistry = {
      pages: new Map(), forms: new Map(), actions: new Map(), hooks: new Map(), fieldHandlers: { input: [], change: [] },
    };
  }
  return shellRegistry;
}
// A page builder answers the page's markup.
function definePage(route, build) { shellParts().pages.set(route, build); }
// A form's change: (data, id, form) → changes `state`, or throws its Dutch sentence.
function defineForm(type, apply) { shellParts().forms.set(type, apply); }
// A click action: (id, element, event).
function defineAction(name, run) { shellParts().actions.set(name, run); }
// The drawing hooks after a page is built, run in RENDER_HOOKS order.
function defineRenderHook(slot, run) { shellParts().hooks.set(slot, run); }
// Live form behaviour: typing ('input') or a changed choice ('change') anywhere in the page.
function defineFieldHandler(type, handle) { shellParts().fieldHandlers[type].push(handle); }

const RENDER_HOOKS = ['linked-accounts', 'dashboard-layout', 'charts', 'save-state', 'notifications', 'tips', 'module'];
const PLAN_BANNER_ROUTES = new Set(['overzicht', 'inkomsten', 'lasten', 'budget', 'schulden', 'bank', 'gekoppelde-rekeningen']);
const COMING_LATER = 'Deze pagina komt in een volgende versie.';

function updateHouseholdName() {
  const settings = (state && state.settings) || {};
  const name = typeof settings.householdName === 'string' && settings.householdName.trim()
    ? settings.householdName : 'Mijn huishouden';
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  const initials = words.map((w) => Array.from(w)[0]).join('').toLocaleUpperCase('nl-NL') || 'G';
  const nameEl = $('household-name');
  if (nameEl) nameEl.textContent = name;
  for (const id of ['household-avatar', 'user-initials']) {
    const el = $(id);
    if (el) el.textContent = initials;
  }
}

// One index of the payments serves every debt of the count, and the count is kept while the
// document, its debts and its payments stay the same.
let openDebtMemo = null;
function openDebtCount() {
  const key = [state, state.debts, state.payments, (state.debts || []).length, (state.payments || []).length, state.baselineDate];
  if (openDebtMemo && openDebtMemo.key.every((v, i) => v === key[i])) return openDebtMemo.count;
  const count = () => (state.debts || []).filter((debt) => {
    try {
      return Finance.balance(state, debt.id) > 0;
    } catch (_) {
      return false;
    }
  }).length;
  openDebtMemo = { key, count: typeof Finance.withSharedIndex === 'function' ? Finance.withSharedIndex(count) : count() };
  return openDebtMemo.count;
}

function navMarkup() {
  const debts = openDebtCount();
  return SIDEBAR_ROUTES.map(([id, name]) => {
    const current = id === view;
    const count = id === 'schulden' && debts > 0 ? `<span class="nav-count">${esc(debts)}</span>` : '';
    return `<a href="#${esc(id)}" data-route="${esc(id)}"${current ? ' class="active" aria-current="page"' : ''}>`
      + `<span class="nav-icon">${icon(id)}</span><span class="nav-label">${esc(name)}</span>${count}</a>`;
  }).join('');
}

function placeholderPage(route) {
  return '<header class="page-head"><div><p class="page-eyebrow">Grip op vandaag, ruimte voor morgen</p>'
    + `<h1 class="page-title">${esc(routeTitle(route))}</h1></div></header>`
    + `<section class="panel page-placeholder"><p class="empty">${esc(COMING_LATER)}</p></section>`;
}

function pageMarkup(route) {
  const build = shellParts().pages.get(route);
  if (build) return build();
  // The feedback page exists only in builds that carry it.
  return route === 'feedback' ? '' : placeholderPage(route);
}

function runHook(run) {
  try {
    run();
  } catch (error) {
    // A drawing extra must not take the page down with it.
    if (typeof console !== 'undefined') console.error(error);
  }
}

function render() {
  const desktop = window.ZantDesktop;
  updateHouseholdName();
  if (typeof refreshLiquidity === 'function') refreshLiquidity();
  if (typeof rememberCurrentPaymentPlan === 'function') rememberCurrentPaymentPlan();
  const sidebar = document.querySelector('.sidebar');
  if (sidebar) sidebar.classList.remove('open');

  const nav = $('nav');
  if (nav) nav.innerHTML = navMarkup();
  const crumb = $('crumb');
  if (crumb) crumb.textContent = routeTitle(view);
  const page = $('page');
  if (!page) return;
  page.dataset.view = view;

  if (desktop && typeof desktop.onViewChange === 'function') desktop.onViewChange(view);
  if (view === 'account' && desktop && typeof desktop.renderAccountPage === 'function') {
    desktop.renderAccountPage();
  } else if (MODULE_ROUTE_IDS.has(view) && typeof renderPremiumModule === 'function') {
    page.innerHTML = renderPremiumModule(view);
  } else {
    page.innerHTML = pageMarkup(view);
  }
  if (PLAN_BANNER_ROUTES.has(view) && typeof pendingPlanBanner === 'function') {
    const banner = pendingPlanBanner();
    if (banner) page.insertAdjacentHTML('afterbegin', banner);
  }

  const hooks = shellParts().hooks;
  for (const slot of RENDER_HOOKS) {
    if (slot === 'save-state') updateSave();
    else if (hooks.has(slot)) runHook(hooks.get(slot));
  }
}
