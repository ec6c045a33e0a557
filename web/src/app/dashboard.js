'use strict';
// The start page "Overzicht": up to eleven blocks drawn from one overview model, in a layout the
// user may reorder, hide and widen. The layout is a preference of the local account, kept beside
// the administration under its own key.

const DASHBOARD_LAYOUT_KEY = 'zantorilek.public.proef.dashboard-layout.v1';
const DASHBOARD_LAYOUT_MAX = 6000;
const DASHBOARD_TEXT = Object.freeze({
  unreadable: 'Je indeling kon niet worden gelezen. Je kunt hieronder een nieuwe indeling kiezen.',
  notStored: 'Deze indeling geldt nu voor dit venster. Je browser kan de keuze niet bewaren.',
  editing: 'Indelen staat aan. Je indeling wordt apart in deze browser onthouden.',
  unknown: 'Nog niet bekend',
  unknownDate: 'nog niet bekend',
});
const dashboardBlockDefinitions = Object.freeze([
  ['cash', 'Actueel leefgeld en betaalruimte', 2, false],
  ['today', 'Vandaag te betalen', 2, false],
  ['budget', 'Leefgeld en maandbudget', 1, false],
  ['monthly', 'Verdeling van het maandinkomen', 1, false],
  ['debts', 'Huidige aflossingen', 1, false],
  ['summary', 'Maand in cijfers', 2, true],
  ['bank-activity', 'Werkelijke bankboekingen', 2, true],
  ['rent', 'Huur en reservering', 1, true],
  ['open', 'Nog af te vinken', 1, true],
  ['plan', 'Je aflossingsvoorstel', 1, true],
  ['invoices', 'Losse rekeningen', 1, true],
].map(([id, title, width, hidden]) => Object.freeze({ id, title, width, hidden })));
const DASHBOARD_IDS = dashboardBlockDefinitions.map((b) => b.id);
const DASHBOARD_OLD_ORDER = ['today', 'summary', 'bank-activity', 'cash', 'rent', 'monthly', 'open', 'debts', 'plan', 'invoices'];
const DASHBOARD_OLD_WIDE = new Set(['today', 'summary', 'bank-activity', 'cash']);

let dashboardLayoutPreference = null;
let dashboardLayoutEditing = false;
let dashboardDragging = null;
let dashboardLayoutWarning = '';
let dashboardAvailableIds = [];
let dashboardLayoutLoaded = false;
let dashboardDragInstalled = false;

// ---- layout record ---------------------------------------------------------------------------

function defaultDashboardLayout() {
  const widths = {};
  for (const b of dashboardBlockDefinitions) widths[b.id] = b.width;
  return { order: DASHBOARD_IDS.slice(), hidden: dashboardBlockDefinitions.filter((b) => b.hidden).map((b) => b.id), widths };
}

function isOlderDefaultLayout(input) {
  if (!input || typeof input !== 'object' || !Array.isArray(input.order) || !Array.isArray(input.hidden)) return false;
  if (input.order.length !== DASHBOARD_OLD_ORDER.length || input.order.some((id, i) => id !== DASHBOARD_OLD_ORDER[i])) return false;
  if (input.hidden.length) return false;
  const widths = input.widths;
  if (widths === undefined || widths === null) return true;
  if (typeof widths !== 'object' || Array.isArray(widths)) return false;
  return DASHBOARD_OLD_ORDER.every((id) => {
    if (!Object.prototype.hasOwnProperty.call(widths, id)) return true;
    return widths[id] === (DASHBOARD_OLD_WIDE.has(id) ? 2 : 1);
  });
}

function normalizeDashboardLayout(input) {
  const record = input && typeof input === 'object' && !Array.isArray(input) && !isOlderDefaultLayout(input) ? input : null;
  const known = (id) => typeof id === 'string' && DASHBOARD_IDS.includes(id);
  const order = [];
  for (const id of record && Array.isArray(record.order) ? record.order : []) if (known(id) && !order.includes(id)) order.push(id);
  for (const id of DASHBOARD_IDS) if (!order.includes(id)) order.push(id);
  const stored = record && record.widths && typeof record.widths === 'object' && !Array.isArray(record.widths) ? record.widths : null;
  const widths = {};
  for (const b of dashboardBlockDefinitions) {
    const w = stored && Object.prototype.hasOwnProperty.call(stored, b.id) ? stored[b.id] : null;
    widths[b.id] = w === 1 || w === 2 ? w : b.width;
  }
  let hidden;
  if (record && Array.isArray(record.hidden)) {
    hidden = [];
    for (const id of record.hidden) if (known(id) && !hidden.includes(id)) hidden.push(id);
  } else {
    hidden = defaultDashboardLayout().hidden;
  }
  return { order, hidden, widths };
}

function dashboardStorage() {
  const bridge = window.ZantDesktop;
  if (bridge && bridge.storage) return bridge.storage;
  try { return window.localStorage || null; } catch (_) { return null; }
}

function loadDashboardLayout() {
  dashboardLayoutLoaded = true;
  dashboardLayoutWarning = '';
  let text = null;
  try {
    const storage = dashboardStorage();
    text = storage ? storage.getItem(DASHBOARD_LAYOUT_KEY) : null;
  } catch (_) {
    text = null;
  }
  if (text === null || text === undefined) {
    dashboardLayoutPreference = normalizeDashboardLayout(null);
    return;
  }
  let parsed = null;
  let readable = typeof text === 'string' && text.length <= DASHBOARD_LAYOUT_MAX;
  if (readable) {
    try { parsed = JSON.parse(text); } catch (_) { readable = false; }
  }
  if (!readable) dashboardLayoutWarning = DASHBOARD_TEXT.unreadable;
  dashboardLayoutPreference = normalizeDashboardLayout(readable ? parsed : null);
}

function saveDashboardLayout() {
  try {
    const storage = dashboardStorage();
    if (!storage) throw new Error(DASHBOARD_TEXT.notStored);
    storage.setItem(DASHBOARD_LAYOUT_KEY, JSON.stringify(dashboardLayoutPreference));
    dashboardLayoutWarning = '';
  } catch (_) {
    dashboardLayoutWarning = DASHBOARD_TEXT.notStored;
  }
}

function dashboardLayout() {
  if (!dashboardLayoutLoaded || !dashboardLayoutPreference) loadDashboardLayout();
  return dashboardLayoutPreference;
}

// ---- small pieces ----------------------------------------------------------------------------

const DASH_ICONS = Object.freeze({
  wallet: '<path d="M4 7.5h15a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 18V6A1.5 1.5 0 0 1 5 4.5h11"/><circle cx="16.5" cy="13.5" r="1"/>',
  shield: '<path d="M12 3.5 5 6v5.5c0 4.2 3 7.6 7 9 4-1.4 7-4.8 7-9V6z"/>',
  bank: '<path d="M3.5 9.5 12 4.5l8.5 5M5 10v7M9.5 10v7M14.5 10v7M19 10v7M3.5 19.5h17"/>',
  calendar: '<rect x="4" y="5.5" width="16" height="14" rx="2"/><path d="M4 10h16M8.5 3.5v4M15.5 3.5v4"/>',
  arrow: '<path d="M5 12h14M13 6l6 6-6 6"/>',
  income: '<path d="M12 19V5M6 11l6-6 6 6M5 19.5h14"/>',
  clock: '<circle cx="12" cy="12" r="8"/><path d="M12 7.5V12l3 2"/>',
  check: '<circle cx="12" cy="12" r="8"/><path d="m8.5 12.5 2.5 2.5 4.5-5"/>',
  attention: '<path d="M12 4 3.5 19h17z"/><path d="M12 10v4M12 16.5v.5"/>',
  chart: '<path d="M4.5 19.5h15M7 16v-4M11 16V8M15 16v-6M19 16V6"/>',
  basket: '<path d="M4 9.5h16l-1.5 9h-13zM8.5 9.5 11 4.5M15.5 9.5 13 4.5"/>',
  car: '<path d="M5 15.5v-3l2-5h10l2 5v3zM4 15.5h16v3H4z"/><circle cx="8" cy="18.5" r="1.2"/><circle cx="16" cy="18.5" r="1.2"/>',
  coins: '<ellipse cx="10" cy="8" rx="5.5" ry="2.5"/><path d="M4.5 8v4c0 1.4 2.5 2.5 5.5 2.5s5.5-1.1 5.5-2.5V8M8.5 16.5c.5 1.2 2.8 2 5.5 2 3 0 5.5-1.1 5.5-2.5v-4"/>',
  receipt: '<path d="M6 3.5h12v17l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5-2 1.5z"/><path d="M9 8.5h6M9 12h6M9 15.5h3"/>',
  home: '<path d="M4 11 12 4.5 20 11M6.5 9.5v10h11v-10"/><path d="M10 19.5v-5h4v5"/>',
  pause: '<circle cx="12" cy="12" r="8"/><path d="M10 9v6M14 9v6"/>',
  spark: '<path d="M12 3.5 13.8 10 20.5 12l-6.7 2L12 20.5 10.2 14 3.5 12l6.7-2z"/>',
  refresh: '<path d="M19 12a7 7 0 1 1-2-4.9M19 4.5v3.5h-3.5"/>',
  smoking: '<rect x="3.5" y="13" width="14" height="3.5" rx=".5"/><path d="M19.5 13v3.5M17 5c0 2 2 2 2 4M20 5c0 2 1 2 1 4"/>',
  heart: '<path d="M12 19.5s-7.5-4.3-7.5-9.6A4 4 0 0 1 12 7.6a4 4 0 0 1 7.5 2.3c0 5.3-7.5 9.6-7.5 9.6z"/>',
});
const DASH_POT_ICON = Object.freeze({ groceries: 'basket', fuel: 'car', tobacco: 'spark', smoking: 'smoking', other: 'heart', budget: 'wallet' });

function dashIcon(name) {
  const paths = Object.prototype.hasOwnProperty.call(DASH_ICONS, name) ? DASH_ICONS[name] : DASH_ICONS.wallet;
  return `<svg class="dash-icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"`
    + ` stroke-linejoin="round" aria-hidden="true" focusable="false">${paths}</svg>`;
}

const dashMoney = (cents) => (Number.isSafeInteger(cents) ? money(cents) : DASHBOARD_TEXT.unknown);
const dashDate = (date) => (Finance.validDate(date) ? dateName(date) : DASHBOARD_TEXT.unknownDate);

function dashSyncMoment(value) {
  const ms = typeof value === 'number' && Number.isFinite(value) ? (value < 1e12 ? value * 1000 : value) : Date.parse(value);
  if (!Number.isFinite(ms)) return DASHBOARD_TEXT.unknownDate;
  return new Date(ms).toLocaleString('nl-NL', { day: 'numeric', month: 'long', hour: '2-digit', minute: '2-digit' });
}

function dashFigure(label, cents, iconName, note = '') {
  return `<div class="dash-figure">${dashIcon(iconName)}<span>${esc(label)}</span><strong>${esc(dashMoney(cents))}</strong>`
    + (note ? `<small>${esc(note)}</small>` : '') + '</div>';
}

function dashRowKind(row) {
  switch (row.kind) {
    case 'living': return 'Leefgeld';
    case 'fixed': return 'Vaste last';
    case 'invoice': return 'Losse rekening';
    case 'installment': return 'Aflossing';
    case 'extra': return 'Extra aflossing';
    default: return 'Betaling';
  }
}

function dashRowStatus(row) {
  const cash = row.cashRow && typeof row.cashRow === 'object' ? row.cashRow : null;
  if (cash && cash.requiresContact) return 'Betaalafspraak controleren';
  if (cash && !cash.scheduledDate) return 'Nog niet gedekt';
  if (row.kind === 'extra') return 'Voorstel';
  return 'Ingepland';
}

function dashRow(row) {
  const date = [row.displayDate, row.requestedDate, row.originalDate, row.date].find((d) => Finance.validDate(d));
  const day = date ? `<span class="dash-day"><strong>${esc(Number(date.slice(8, 10)))}</strong>${esc(shortMonth(date))}</span>` : '<span class="dash-day">–</span>';
  const kind = { living: 'basket', fixed: 'receipt', invoice: 'receipt', installment: 'coins', extra: 'spark', income: 'income' }[row.kind] || 'wallet';
  const left = Number.isSafeInteger(row.remainingAmount) ? row.remainingAmount : row.amount;
  return `<li class="dash-row">${day}${dashIcon(kind)}<span class="dash-row-name"><strong>${esc(row.name)}</strong>`
    + `<small>${esc(dashRowKind(row))} · ${esc(dashRowStatus(row))}</small></span><span class="dash-row-amount">${esc(dashMoney(left))}</span></li>`;
}

function dashRows(rows, limit, empty, more) {
  if (!rows.length) return `<p class="empty">${esc(empty)}</p>`;
  const rest = rows.length - limit;
  return `<ul class="dash-rows">${rows.slice(0, limit).map(dashRow).join('')}</ul>`
    + (more && rest > 0 ? `<p class="dash-more">${esc(`En ${countOf(rest, 'andere betaling', 'andere betalingen')} in Alle betalingen.`)}</p>` : '');
}

// ---- the blocks ------------------------------------------------------------------------------

function cashBlock(m) {
  const c = m.current;
  const l = m.living;
  const badge = c.known && !c.needsRefresh ? `Plansaldo per ${dashDate(c.asOf)}`
    : c.known || c.snapshotDate ? `Laatst bijgewerkt op ${dashDate(c.snapshotDate)}` : 'Saldo nog niet bekend';
  const caption = l.accountStatus === 'dated' ? `Rekeningstand van ${dashDate(l.accountsAsOf)}`
    : l.accountStatus === 'manual' ? 'Handmatig gereserveerd' : 'Rekeningstand opnieuw controleren';
  const accounts = l.accounts.length
    ? `<ul class="dash-accounts">${l.accounts.map((a) => `<li>${dashIcon('bank')}<span>${esc(a.label)}</span><small>${esc('•••• ' + String(a.account).slice(-4))}</small>`
      + (l.accountStatus === 'dated' ? `<strong>${esc(dashMoney(a.balance))}</strong>` : '') + '</li>').join('')}</ul>`
    : `<p class="dash-note">${esc(l.accountStatus === 'manual' ? 'Het gereserveerde bedrag is lokaal ingesteld.' : 'Kies bij je gekoppelde rekeningen welke rekening voor leefgeld is bedoeld.')}</p>`;
  const sync = l.syncedAt != null ? `<p class="dash-note">${esc('Laatste banksynchronisatie: ' + dashSyncMoment(l.syncedAt))}</p>` : '';
  const holds = [['Huur apart', c.reservedRent, 'home'], ['Rekeningen apart', c.reservedBills, 'receipt'], ['Overig beschermd', c.otherProtected, 'shield']]
    .filter(([, v]) => v > 0).map(([label, v, i]) => dashFigure(label, v, i)).join('');
  const moment = (label, next, none) => `<div class="dash-moment">${dashIcon(label === 'Volgende inkomsten' ? 'income' : 'calendar')}<div><span>${esc(label)}</span>`
    + (next ? `<strong>${esc(money(next.amount))}</strong><small>${esc(dateName(next.date) + (next.names.length ? ' · ' + next.names.join(', ') : ''))}</small>`
      : `<strong>Nog niet ingepland</strong><small>${esc(none)}</small>`) + '</div><span class="badge">Verwacht</span></div>';
  return panelHead('Je geld op dit moment', 'Je actuele saldo en leefgeld', `<span class="badge">${esc(badge)}</span>`)
    + '<div class="dash-cash">'
    + `<article class="dash-card">${dashIcon('shield')}<h3>Beschermd leefgeld</h3><p class="dash-amount">${esc(dashMoney(l.amount))}</p>`
    + '<p>Dit geld blijft apart voor je dagelijkse uitgaven.</p>'
    + `<p class="dash-caption">${esc(caption)}</p>${accounts}${sync}`
    + (l.needsRefresh ? '<p class="dash-warning">Deze stand vraagt controle. Synchroniseer of werk je saldo bij.</p>' : '')
    + '<a href="#gekoppelde-rekeningen" class="dash-link">Rekeningen en bescherming bekijken</a></article>'
    + `<article class="dash-card">${dashIcon('wallet')}<h3>Beschikbaar voor het betaalplan</h3><p class="dash-amount">${esc(dashMoney(c.available))}</p>`
    + '<p>Na beschermd leefgeld en reserveringen. Verwachte inkomsten tellen hier nog niet mee.</p>'
    + dashFigure('Totaal plansaldo', c.total, 'bank') + dashFigure('Daarvan beschermd leefgeld', c.protectedLiving, 'shield') + holds
    + '<div class="dash-actions"><button type="button" class="btn" data-action="cash-snapshot">Saldo bijwerken</button>'
    + '<button type="button" class="btn" data-action="go-plan">Betaalplan bekijken</button></div></article></div>'
    + '<div class="dash-moments">' + moment('Volgende inkomsten', m.nextIncome, 'Voeg je verwachte inkomsten toe.')
    + moment('Volgend leefgeldmoment', m.nextLiving, 'Stel je leefgeld en betaalmomenten in.') + '</div>';
}

// The attention line under the planning links to "Betalingen met aandacht", which lists the agenda
// month and everything open before it. So that the count and that page name the same payments, the
// line counts what the page shows for the latest month that holds a payment needing attention, and
// its button opens the page on that month. One result is kept per document, forecast and month.
let dashboardAttentionMemo = null;

function dashboardAttention(model, month) {
  const fallback = { month, rows: model.attention.rows };
  if (typeof PaymentAttention === 'undefined' || typeof AllPayments === 'undefined' || !model.attention.count) return fallback;
  let target = month;
  for (const row of model.attention.rows) {
    const m = PaymentAttention.logicalMonth(row);
    if (Finance.validMonth(m) && m > target) target = m;
  }
  const today = Finance.today();
  const memo = dashboardAttentionMemo;
  if (memo && memo.doc === state && memo.forecast === liquidityForecast && memo.month === target && memo.today === today) return memo.result;
  let result;
  try {
    result = { month: target, rows: PaymentAttention.collect(state, target, Finance, AllPayments, liquidityForecast, { today }).rows };
  } catch (_) {
    return fallback;
  }
  dashboardAttentionMemo = { doc: state, forecast: liquidityForecast, month: target, today, result };
  return result;
}

function todayBlock(m, a) {
  const groupMarkup = (label, g, empty) => `<div class="dash-group"><h3>${esc(label)}</h3><p class="dash-count">${esc(countOf(g.count, 'betaling', 'betalingen'))} · ${esc(money(g.total))}</p>`
    + dashRows(g.rows, 5, empty, true)
    + (g.extra > 0 ? `<p class="dash-note">${esc(`Inclusief ${money(g.extra)} voorgestelde extra aflossingen.`)}</p>` : '') + '</div>';
  const count = a.rows.length;
  let attention = '';
  if (count) {
    const names = a.rows.slice(0, 2).map((r) => r.name).join(', ') + (count > 2 ? ` · en ${count - 2} andere` : '');
    attention = `<div class="dash-attention">${dashIcon('attention')}<div><strong>${esc(`${count} ${count === 1 ? 'betaling vraagt' : 'betalingen vragen'} aandacht`)}</strong>`
      + `<p>${esc(names)}</p><p>Controleer het betaalmoment en de dekking in Alle betalingen.</p></div>`
      + `<button type="button" class="btn small" data-action="dash-attention" data-id="${esc(a.month)}">Controleren</button></div>`;
  }
  return panelHead('Wat staat er op de planning?', 'Vandaag en de komende week', '<small>Dezelfde betaalmomenten als in Alle betalingen.</small>')
    + '<div class="dash-groups">' + groupMarkup('Vandaag', m.today, 'Geen openstaande betalingen ingepland voor vandaag.')
    + groupMarkup('Komende 7 dagen', m.week, 'Geen openstaande betalingen ingepland in deze periode.') + '</div>' + attention
    + '<p class="dash-foot">Dit is een planning. Registreer een betaling pas nadat je die werkelijk hebt gedaan.</p>';
}

function budgetBlock(m, month) {
  const y = m.monthly;
  const pots = m.budgets.length ? m.budgets.map((p) => {
    const pct = p.scheduled > 0 ? Math.min(100, p.paid / p.scheduled * 100) : 0;
    return `<li class="dash-pot">${dashIcon(DASH_POT_ICON[p.sourceId] || 'wallet')}<div class="dash-pot-name"><strong>${esc(p.name)}</strong> `
      + `<small>${esc(`${money(p.configuredAmount)} per ${p.period === 'week' ? 'week' : 'maand'}`)}</small></div>`
      + `<span>Geregistreerd <strong>${esc(money(p.paid))}</strong></span><span>Maandplanning <strong>${esc(money(p.scheduled))}</strong></span>`
      + `<div class="fc-bar"><span class="fc-bar-fill" data-fc-width="${esc(pct)}"></span></div>`
      + `<small>${esc(`${money(p.remaining)} nog ingepland · ${p.paidCount} van ${countOf(p.count, 'betaalmoment', 'betaalmomenten')} geregistreerd`)}</small></li>`;
  }).join('') : '';
  return panelHead('De maand in beeld', 'Leefgeld en je maandbudget', `<small>${esc(monthName(month) + ' · begrote bedragen en geregistreerde betalingen')}</small>`)
    + '<div class="dash-figures">' + dashFigure('Nog te ontvangen', y.incomeExpected, 'income') + dashFigure('Al ontvangen', y.incomeReceived, 'check')
    + dashFigure('Uitgaven deze maand', y.outflowTotal, 'receipt') + dashFigure('Daarvan geregistreerd', y.outflowPaid, 'check') + '</div>'
    + (pots ? `<ul class="dash-pots fc-chart" data-finance-chart>${pots}</ul>` : '<p class="empty">Je hebt nog geen leefgeldpotjes ingesteld.</p>')
    + '<p class="dash-note">Geregistreerd betekent afgevinkt in je betaalplan. Dit is geen meting van wat je daadwerkelijk aan boodschappen of andere aankopen hebt besteed.</p>'
    + '<a href="#budget" class="dash-link">Leefgeld &amp; buffer aanpassen</a>';
}

function summaryBlock(m, month) {
  const y = m.monthly;
  return '<div class="dash-figures four">' + dashFigure('Inkomsten deze maand', y.incomeScheduled, 'income', 'Ontvangen plus nog verwacht · ' + monthName(month))
    + dashFigure('Werkelijk ontvangen', y.incomeReceived, 'check', 'Geregistreerde ontvangsten deze maand')
    + dashFigure('Werkelijk betaald', y.outflowPaid, 'receipt', 'Geregistreerde betalingen deze maand')
    + dashFigure('Nog ingepland', y.plannedOutflows, 'calendar', 'Volgens de betaaldata in Alle betalingen') + '</div>';
}

function monthlyBlock(m) {
  const c = m.monthly.categories;
  const slices = [
    ['Vaste lasten', c.fixed.total, 'var(--chart-fixed)'], ['Leefgeld', c.living.total, 'var(--chart-living)'],
    ['Regelingtermijnen', c.terms.total, 'var(--chart-debt)'], ['Extra aflossingen', c.extra.total, 'var(--chart-buffer)'],
    ['Losse rekeningen', c.invoices.total, 'var(--chart-invoice)'],
  ].map(([label, value, color]) => ({ label, value, color }));
  const total = slices.reduce((s, x) => s + x.value, 0);
  const body = total > 0
    ? financeDonut(slices, total, total, { centerLabel: 'Betaald + gepland', description: 'Verdeling van betaalde en geplande uitgaven' })
    : '<p class="empty">Nog geen betaalde of ingeplande uitgaven in deze maand.</p>';
  return panelHead('Je maand in beeld', '', '<span class="badge">Betaalplanning</span>') + body
    + `<p class="dash-foot">${esc(`${money(m.monthly.outflowPaid)} geregistreerd betaald · ${money(m.monthly.plannedOutflows)} nog ingepland. Gebaseerd op de werkelijke betaalregistraties en voorgestelde betaaldata. Dit is geen huidig banksaldo.`)}</p>`;
}

function openBlock(m, month, open) {
  return panelHead('Nog te betalen in ' + monthName(month), `${countOf(open.length, 'betaling', 'betalingen')} · samen ${money(m.monthly.plannedOutflows)}`,
    '<a href="#betalingen" class="dash-link">Alle betalingen ↗</a>')
    + dashRows(open, 5, 'Geen openstaande betalingen ingepland in deze maand.', false)
    + '<p class="dash-foot">De voorgestelde betaaldatum verandert geen afspraak met een schuldeiser. Registreer een betaling via Alle betalingen.</p>';
}

function debtsBlock(m) {
  const d = m.debt;
  return panelHead('Stap voor stap vooruit', 'Je openstaande schulden')
    + `<p class="dash-amount">${esc(money(d.total))}</p><p>${esc(`${d.count} openstaande ${d.count === 1 ? 'schuld' : 'schulden'}`)}</p>`
    + '<div class="dash-figures">' + dashFigure('Niet gepauzeerd', d.active, 'coins')
    + (d.paused > 0 ? dashFigure('Op pauze · blijft openstaan', d.paused, 'pause') : '') + '</div>'
    + '<p class="dash-note">Een geregistreerde aflossing verlaagt deze schuldstand. Voorstellen tellen pas mee zodra je ze als betaald registreert.</p>'
    + '<button type="button" class="btn" data-action="go-plan">Bekijk aflossingsplan</button>';
}

function planBlock(plan) {
  const head = plan && plan.budgetComplete && Finance.validMonth(plan.payoffMonth)
    ? `<h3>${esc('Richting ' + monthName(plan.payoffMonth))}</h3><p>Dit is de verwachte einddatum als inkomsten, kosten en afspraken gelijk blijven.</p>`
    : `<h3>Stap voor stap aflossen.</h3><p>${esc(plan && plan.finishExplanation ? plan.finishExplanation : '')}</p>`;
  return panelHead('Je aflossingsvoorstel', '') + dashIcon('chart') + head
    + '<button type="button" class="btn" data-action="go-plan">Bekijk aflossingsplan</button>';
}

function invoicesBlock(month, bills) {
  return panelHead('Losse rekeningen', monthName(month), '<button type="button" class="btn small" data-action="add-invoice">Nieuw</button>')
    + dashRows(bills.slice(0, 3), 3, 'Geen openstaande losse rekeningen ingepland in deze maand.', false)
    + '<a href="#betalingen" class="dash-link">Alle betalingen bekijken ↗</a>';
}

// ---- the page --------------------------------------------------------------------------------

function dashboardRows() {
  if (typeof currentReviewRows === 'function') return currentReviewRows();
  if (typeof allReviewRows === 'function') return allReviewRows(state, liquidityForecast);
  return null;
}

function dashboardPlan() {
  try {
    const plan = Finance.plan(state, { startMonth: effectivePlanStart() });
    return typeof planPresentation === 'function' ? planPresentation(plan) : plan;
  } catch (_) {
    return null;
  }
}

function dashboardBlocks(month) {
  const rows = dashboardRows();
  const model = DashboardOverview.build(state, liquidityForecast, { today: Finance.today(), month }, Finance,
    typeof BankBalance !== 'undefined' ? BankBalance : null, rows);
  const open = (Array.isArray(rows) ? rows : []).filter((r) => r && !r.paid && !r.paused && r.kind !== 'receipt' && r.kind !== 'income'
    && Finance.validDate(r.displayDate) && r.displayDate.slice(0, 7) === month)
    .sort((a, b) => (a.displayDate < b.displayDate ? -1 : a.displayDate > b.displayDate ? 1 : 0)
      || ((a.funding && a.funding.sequence) ?? 99999) - ((b.funding && b.funding.sequence) ?? 99999) || String(a.name).localeCompare(String(b.name)));
  const bills = open.filter((r) => r.kind === 'invoice');
  const hasDebts = model.debt.count > 0;
  const blocks = new Map();
  blocks.set('cash', cashBlock(model));
  blocks.set('today', todayBlock(model, dashboardAttention(model, month)));
  blocks.set('budget', budgetBlock(model, month));
  blocks.set('monthly', monthlyBlock(model));
  if (hasDebts) blocks.set('debts', debtsBlock(model));
  blocks.set('summary', summaryBlock(model, month));
  const bank = typeof bankActivityBlock === 'function' ? bankActivityBlock() : '';
  if (bank) blocks.set('bank-activity', bank);
  const rent = typeof rentCard === 'function' ? rentCard(month) : '';
  if (rent) blocks.set('rent', rent);
  blocks.set('open', openBlock(model, month, open));
  if (hasDebts) blocks.set('plan', planBlock(dashboardPlan()));
  blocks.set('invoices', invoicesBlock(month, bills));
  return blocks;
}

function dashboardToolbar(def) {
  return `<div class="dash-toolbar"><button type="button" class="dash-handle" draggable="true" data-dash-drag="${esc(def.id)}" aria-label="Versleep dit blok" title="Versleep dit blok">⋮⋮</button>`
    + `<strong>${esc(def.title)}</strong>`
    + `<button type="button" class="btn small" data-action="dash-up" data-id="${esc(def.id)}" aria-label="Omhoog">↑</button>`
    + `<button type="button" class="btn small" data-action="dash-down" data-id="${esc(def.id)}" aria-label="Omlaag">↓</button>`
    + `<button type="button" class="btn small" data-action="dash-width" data-id="${esc(def.id)}">Breder</button>`
    + `<button type="button" class="btn small" data-action="dash-hide" data-id="${esc(def.id)}">Verbergen</button></div>`
    + '<p class="dash-hidden-label">Dit blok is verborgen.</p>';
}

function dashboard() {
  const month = Finance.validMonth(selectedMonth) ? selectedMonth : effectivePlanStart();
  const layout = dashboardLayout();
  const blocks = dashboardBlocks(month);
  dashboardAvailableIds = layout.order.filter((id) => blocks.has(id));
  const empty = !(state.recurring || []).length && !(state.debts || []).length && !(state.invoices || []).length;
  const board = dashboardAvailableIds.map((id) => {
    const def = dashboardBlockDefinitions.find((b) => b.id === id);
    return `<section class="panel dash-block" data-dash-block="${esc(id)}">${dashboardToolbar(def)}<div class="dash-body">${blocks.get(id)}</div></section>`;
  }).join('');
  return '<header class="page-head"><div><p class="page-eyebrow">Grip op vandaag, ruimte voor morgen</p>'
    + '<h1 class="page-title">Jouw geld, helder in beeld.</h1>'
    + `<p class="subtitle">${esc('Je saldo en leefgeld van nu, met je betaalplanning voor ' + monthName(month))}</p></div></header>`
    + (typeof overviewInspirationStrip === 'function' ? overviewInspirationStrip() : '')
    + (empty ? '<section class="notice dash-start"><p>Voeg je inkomsten, vaste lasten en leefgeld toe om je eerste betaalplan op te bouwen.</p>'
      + '<button type="button" class="btn primary" data-action="add">Eerste post toevoegen</button></section>' : '')
    + '<div class="dash-bar"><div><h2>Jouw startpagina</h2><p class="dash-bar-text"></p><p class="dash-editing-text">Je wijzigingen worden direct bewaard. Je kunt blokken ook breder of smaller maken.</p></div>'
    + '<div class="dash-bar-actions"><button type="button" class="btn small dash-default" data-action="dash-default">Standaardindeling</button>'
    + '<button type="button" class="btn" data-action="dash-edit"></button></div></div>'
    + '<p class="dash-status" role="status"></p>'
    + '<div class="dash-all-hidden notice"><p>Je hebt alle beschikbare blokken verborgen. Kies zelf wat je wilt terugzien.</p>'
    + '<button type="button" class="btn" data-action="dash-edit">Blokken kiezen</button>'
    + '<button type="button" class="btn" data-action="dash-default">Standaardindeling</button></div>'
    + `<div class="dash-board" id="dash-board">${board}</div>`;
}

// Puts the drawn blocks in layout order and sets their width, hidden state and labels.
function initDashboardLayout() {
  const board = $('dash-board');
  if (!board) return;
  const layout = dashboardLayout();
  const page = board.parentElement;
  const drawn = new Map([...board.querySelectorAll('[data-dash-block]')].map((el) => [el.getAttribute('data-dash-block'), el]));
  dashboardAvailableIds = layout.order.filter((id) => drawn.has(id));
  dashboardAvailableIds.forEach((id, i) => {
    const el = drawn.get(id);
    board.appendChild(el);
    const hidden = layout.hidden.includes(id);
    el.dataset.width = String(layout.widths[id] || 1);
    el.classList.toggle('dash-is-hidden', hidden);
    el.hidden = hidden && !dashboardLayoutEditing;
    const up = el.querySelector('[data-action="dash-up"]');
    const down = el.querySelector('[data-action="dash-down"]');
    if (up) up.disabled = i === 0;
    if (down) down.disabled = i === dashboardAvailableIds.length - 1;
    const width = el.querySelector('[data-action="dash-width"]');
    if (width) width.textContent = layout.widths[id] === 2 ? 'Smaller' : 'Breder';
    const hide = el.querySelector('[data-action="dash-hide"]');
    if (hide) hide.textContent = hidden ? 'Tonen' : 'Verbergen';
  });
  board.classList.toggle('editing', dashboardLayoutEditing);
  if (!page) return;
  page.classList.toggle('dash-editing', dashboardLayoutEditing);
  const text = page.querySelector('.dash-bar-text');
  if (text) {
    text.textContent = dashboardLayoutEditing ? 'Sleep een blok aan de greep, gebruik de pijlen of kies wat je wilt zien.'
      : 'Je actuele geld bovenaan. Je maandplanning daaronder.';
  }
  const toggle = page.querySelector('.dash-bar [data-action="dash-edit"]');
  if (toggle) toggle.textContent = dashboardLayoutEditing ? 'Klaar met indelen' : 'Overzicht indelen';
  for (const el of page.querySelectorAll('.dash-editing-text, .dash-bar .dash-default')) el.hidden = !dashboardLayoutEditing;
  const allHidden = !dashboardLayoutEditing && dashboardAvailableIds.length > 0 && dashboardAvailableIds.every((id) => layout.hidden.includes(id));
  const notice = page.querySelector('.dash-all-hidden');
  if (notice) notice.hidden = !allHidden;
  const status = page.querySelector('.dash-status');
  if (status) {
    status.textContent = dashboardLayoutWarning || (dashboardLayoutEditing ? DASHBOARD_TEXT.editing : '');
    status.hidden = !status.textContent;
  }
  installDashboardDrag();
}

function changeDashboardLayout(change) {
  const next = normalizeDashboardLayout(dashboardLayout());
  change(next);
  dashboardLayoutPreference = normalizeDashboardLayout(next);
  saveDashboardLayout();
  initDashboardLayout();
}

function moveDashboardBlock(id, step) {
  if (!dashboardLayoutEditing || !DASHBOARD_IDS.includes(id)) return;
  const at = dashboardAvailableIds.indexOf(id);
  const other = dashboardAvailableIds[at + step];
  if (at < 0 || !other) return;
  changeDashboardLayout((layout) => {
    const a = layout.order.indexOf(id);
    const b = layout.order.indexOf(other);
    layout.order[a] = other;
    layout.order[b] = id;
  });
}

function dropDashboardBlock(id, target) {
  if (!dashboardLayoutEditing || id === target || !DASHBOARD_IDS.includes(id) || !DASHBOARD_IDS.includes(target)) return;
  changeDashboardLayout((layout) => {
    const to = layout.order.indexOf(target);
    layout.order.splice(layout.order.indexOf(id), 1);
    layout.order.splice(to, 0, id);
  });
}

function installDashboardDrag() {
  if (dashboardDragInstalled) return;
  dashboardDragInstalled = true;
  document.addEventListener('dragstart', (event) => {
    const handle = event.target && event.target.closest ? event.target.closest('[data-dash-drag]') : null;
    if (!handle || !dashboardLayoutEditing) return;
    dashboardDragging = handle.getAttribute('data-dash-drag');
    if (event.dataTransfer) {
      event.dataTransfer.effectAllowed = 'move';
      event.dataTransfer.setData('text/plain', dashboardDragging);
      const block = handle.closest('[data-dash-block]');
      if (block && event.dataTransfer.setDragImage) event.dataTransfer.setDragImage(block, 20, 20);
    }
  });
  document.addEventListener('dragover', (event) => {
    if (dashboardDragging && event.target && event.target.closest && event.target.closest('[data-dash-block]')) event.preventDefault();
  });
  document.addEventListener('drop', (event) => {
    const block = event.target && event.target.closest ? event.target.closest('[data-dash-block]') : null;
    if (!dashboardDragging || !block) return;
    event.preventDefault();
    const id = dashboardDragging;
    dashboardDragging = null;
    dropDashboardBlock(id, block.getAttribute('data-dash-block'));
  });
  document.addEventListener('dragend', () => { dashboardDragging = null; });
}

defineAction('dash-attention', (month) => {
  if (Finance.validMonth(month)) selectedMonth = month;
  go('aandacht');
});
defineAction('dash-edit', () => {
  dashboardLayoutEditing = !dashboardLayoutEditing;
  initDashboardLayout();
});
defineAction('dash-default', () => changeDashboardLayout((layout) => Object.assign(layout, defaultDashboardLayout())));
defineAction('dash-up', (id) => moveDashboardBlock(id, -1));
defineAction('dash-down', (id) => moveDashboardBlock(id, 1));
defineAction('dash-width', (id) => {
  if (!dashboardLayoutEditing || !DASHBOARD_IDS.includes(id)) return;
  changeDashboardLayout((layout) => { layout.widths[id] = layout.widths[id] === 2 ? 1 : 2; });
});
defineAction('dash-hide', (id) => {
  if (!dashboardLayoutEditing || !DASHBOARD_IDS.includes(id)) return;
  changeDashboardLayout((layout) => {
    layout.hidden = layout.hidden.includes(id) ? layout.hidden.filter((x) => x !== id) : layout.hidden.concat([id]);
  });
});

if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
  window.addEventListener('storage', (event) => {
    if (!event || (event.key !== null && event.key !== DASHBOARD_LAYOUT_KEY)) return;
    loadDashboardLayout();
    initDashboardLayout();
  });
}

definePage('overzicht', dashboard);
defineRenderHook('dashboard-layout', initDashboardLayout);
