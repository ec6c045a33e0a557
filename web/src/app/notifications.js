'use strict';
// The notifications: computed afresh from the administration and the forecast on every render.
// Nothing is sent anywhere; only the ids the user has read are stored, in the document.

const NOTIFICATION_DAYS_AHEAD = 3;
const NOTIFICATION_PAYMENTS_MAX = 40;
const NOTIFICATION_READ_MAX = 300;
// The stored form of a read id; an id outside it could never be saved, so it is not added.
const NOTIFICATION_ID_RE = /^[A-Za-z0-9:_.-]{1,220}$/;
const NOTIFICATION_SYMBOL = Object.freeze({ warning: 'warning', payment: 'betalingen', info: 'bell' });

// The last status the bridge announced, for when the bridge offers no getter.
let notificationUpdateStatus = null;

function currentUpdateStatus() {
  const desktop = typeof window !== 'undefined' ? window.ZantDesktop : null;
  if (desktop && typeof desktop.getUpdateStatus === 'function') {
    try {
      const status = desktop.getUpdateStatus();
      if (status && typeof status === 'object') return status;
    } catch (_) {
      // No status is the same as no update.
    }
  }
  return notificationUpdateStatus;
}

function notificationReadList(doc = state) {
  const ids = doc && doc.settings ? doc.settings.notificationReadIds : null;
  return Array.isArray(ids) ? ids.filter((id) => typeof id === 'string') : [];
}

function notificationLimitDate(today) {
  const day = new Date(+today.slice(0, 4), +today.slice(5, 7) - 1, +today.slice(8, 10), 12);
  day.setDate(day.getDate() + NOTIFICATION_DAYS_AHEAD);
  return Finance.dateString(day);
}

function paymentNotifications(forecast, today) {
  const limit = notificationLimitDate(today);
  const rows = forecast && Array.isArray(forecast.rows) ? forecast.rows : [];
  const due = [];
  for (const row of rows) {
    if (!row || row.paid) continue;
    const date = row.scheduledDate || row.requestedDate;
    if (typeof date !== 'string' || !date || date > limit) continue;
    due.push({ row, date });
  }
  // A stable sort keeps the forecast's own order among payments of one day.
  due.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return due.slice(0, NOTIFICATION_PAYMENTS_MAX).map(({ row, date }) => {
    const overdue = date < today;
    const short = Number(row.shortfall) > 0;
    const prefix = overdue ? 'Nog open: ' : date === today ? 'Vandaag: ' : 'Binnenkort: ';
    return {
      id: `payment-${row.eventId}-${date}`,
      title: prefix + (row.name == null ? '' : String(row.name)),
      description: `${money(row.amount)} · ${dateName(date)}${short ? ' · geldtekort, controleer je betaalplan.' : ''}`,
      severity: overdue || short ? 'warning' : 'payment',
      target: 'betalingen',
      date,
    };
  });
}

function notificationsForAccount() {
  const settings = (state && state.settings) || {};
  const read = new Set(notificationReadList());
  const today = Finance.today();
  const items = [];
  if (settings.setupComplete) {
    const forecast = liquidityForecast;
    if (!forecast || !forecast.known) {
      items.push({ id: 'balance-needed', title: 'Werk je saldo bij',
        description: 'Vul je actuele saldo in om te zien welke betalingen haalbaar zijn.',
        severity: 'info', target: 'overzicht', date: today });
    }
    if (settings.livingBudget == null || settings.buffer == null) {
      items.push({ id: 'budget-needed', title: 'Je leefgeld is nog niet compleet',
        description: 'Vul je leefgeldpotjes en buffer in voor een volledig betaalplan.',
        severity: 'info', target: 'budget', date: today });
    }
    items.push(...paymentNotifications(forecast, today));
  }
  const update = currentUpdateStatus();
  if (update && update.state === 'available') {
    items.push({ id: `update-${update.version || 'available'}`, title: 'Er is een update beschikbaar',
      description: 'Bekijk de nieuwe versie en werk Tessaryn bij.', severity: 'info', target: 'instellingen', date: today });
  }
  for (const item of items) item.read = read.has(item.id);
  return items;
}

function paintNotifications(items) {
  if (!state) return;
  const list = Array.isArray(items) ? items : notificationsForAccount();
  const unread = list.filter((item) => !item.read).length;
  const button = $('notification-button');
  if (button) button.setAttribute('aria-label', unread ? `Meldingen, ${unread} ongelezen` : 'Meldingen');
  const badge = $('notification-count');
  if (badge) {
    badge.textContent = unread > 99 ? '99+' : unread ? String(unread) : '';
    badge.hidden = unread === 0;
  }
}

function notificationRow(item) {
  const label = item.read ? 'Gelezen' : 'Nieuw';
  const check = item.read ? ''
    : `<button type="button" class="icon-button notification-check" data-action="notification-read" data-id="${esc(item.id)}"`
      + ` aria-label="${esc('Markeren als gelezen: ' + item.title)}" title="Markeren als gelezen">${icon('check')}</button>`;
  return `<article class="notification-row severity-${esc(item.severity)}${item.read ? ' is-read' : ''}">`
    + `<span class="notification-symbol">${icon(NOTIFICATION_SYMBOL[item.severity] || 'bell')}</span>`
    + `<div class="notification-main"><p class="notification-meta"><span class="notification-state">${esc(label)}</span>`
    + ` · <time datetime="${esc(item.date)}">${esc(dateName(item.date))}</time></p>`
    + `<h3>${esc(item.title)}</h3><p class="notification-text">${esc(item.description)}</p></div>`
    + '<div class="notification-actions">'
    + `<button type="button" class="btn small" data-action="notification-open" data-id="${esc(item.id)}">Bekijken</button>${check}</div></article>`;
}

function notificationsView() {
  const items = notificationsForAccount();
  const unread = items.filter((item) => !item.read).length;
  const rows = items.length ? items.map(notificationRow).join('')
    : '<div class="notification-empty"><strong>Helemaal bij.</strong>'
      + '<p>Zodra een betaling of aandachtspunt eraan komt, vind je het hier.</p></div>';
  return '<header class="page-head"><div><p class="page-eyebrow">Op de hoogte, op jouw manier</p>'
    + '<h1 class="page-title">Je meldingen.</h1>'
    + '<p class="subtitle">Betaalmomenten en aandachtspunten voor dit lokale account.</p></div>'
    + '<div class="page-head-actions"><button type="button" class="btn primary" data-action="notifications-read-all"'
    + `${unread ? '' : ' disabled'}>${icon('check')} Alles gelezen</button></div></header>`
    + '<section class="panel notifications-panel">'
    + panelHead(`${unread} ongelezen`, 'Meldingen werken deze pagina vanzelf bij met je huidige betaalplan. Er worden geen financiële gegevens verzonden.')
    + `<div class="notification-list">${rows}</div></section>`;
}

// Adds the ids to the read list (oldest dropped beyond 300) and saves. Answers whether the
// change is stored; a refused save puts the document back as it was.
function markNotificationsRead(ids) {
  if (!state || !state.settings) return false;
  const existing = notificationReadList();
  const seen = new Set(existing);
  const added = [];
  for (const id of Array.isArray(ids) ? ids : [ids]) {
    if (typeof id !== 'string' || !NOTIFICATION_ID_RE.test(id) || seen.has(id)) continue;
    seen.add(id);
    added.push(id);
  }
  if (!added.length) return true;
  const before = Finance.clone(state);
  state.settings.notificationReadIds = existing.concat(added).slice(-NOTIFICATION_READ_MAX);
  let saved = false;
  try {
    saved = save();
  } catch (_) {
    saved = false;
  }
  if (!saved) state = before;
  return saved;
}

function openNotification(id) {
  const item = notificationsForAccount().find((entry) => entry.id === id);
  if (!markNotificationsRead([id])) return;
  go((item && item.target) || 'overzicht');
}

function showAccount() {
  const desktop = window.ZantDesktop;
  if (desktop && typeof desktop.manageAccount === 'function') desktop.manageAccount();
  else go('account');
}

function onNotificationUpdateStatus(event) {
  const detail = event && event.detail;
  if (detail && typeof detail === 'object') notificationUpdateStatus = detail.status && typeof detail.status === 'object' ? detail.status : detail;
  if (!state) return;
  if (view === 'meldingen') render();
  else paintNotifications();
}

definePage('meldingen', notificationsView);
defineRenderHook('notifications', () => paintNotifications());
defineAction('notifications', () => go('meldingen'));
defineAction('notifications-read-all', () => {
  markNotificationsRead(notificationsForAccount().map((item) => item.id));
  render();
});
defineAction('notification-read', (id) => {
  markNotificationsRead([id]);
  render();
});
defineAction('notification-open', openNotification);
defineAction('show-account', showAccount);
if (typeof window !== 'undefined' && window.addEventListener) {
  window.addEventListener('tessaryn:update-status', onNotificationUpdateStatus);
}
