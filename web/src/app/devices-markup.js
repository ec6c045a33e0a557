'use strict';
// Markup of the devices page: the page itself, the two version summaries of a review and the list
// of what differs. Pure text builders; every outside value goes through `esc`.

const DEVICE_SYNC_STAT_LABELS = [
  ['income', 'Inkomstenbronnen'],
  ['recurring', 'Terugkerende posten'],
  ['invoices', 'Losse rekeningen'],
  ['debts', 'Schulden en regelingen'],
  ['payments', 'Geregistreerde betalingen'],
  ['bankTransactions', 'Banktransacties'],
  ['moduleRecords', 'Module- en documentrecords'],
];

const DEVICE_SYNC_FIELD_LABELS = {
  amount: 'Bedrag', name: 'Naam', date: 'Datum', day: 'Dag', dueDate: 'Uiterste datum', priority: 'Prioriteit',
  frequency: 'Herhaling', category: 'Categorie', status: 'Status', minimumPayment: 'Termijnbedrag',
  originalAmount: 'Factuurbedrag', balance: 'Saldo', remainingAmount: 'Restant',
};

const DEVICE_SYNC_MONEY_FIELD = /amount|balance|minimum|payment|buffer|reserved/i;

const DEVICE_SYNC_ICONS = {
  device: '<svg class="device-sync-icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false"><rect x="2.5" y="4" width="13" height="10" rx="1.5"/><rect x="16.5" y="8" width="5" height="12" rx="1.5"/><path d="M6 18h7M9 14v4"/></svg>',
  sync: '<svg class="device-sync-icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="M20 12a8 8 0 0 1-14 5.3M4 12a8 8 0 0 1 14-5.3"/><path d="M18 3v4h-4M6 21v-4h4"/></svg>',
  check: '<svg class="device-sync-icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false"><circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.8 2.8L16.5 9.5"/></svg>',
};

function deviceSyncEuros(cents) {
  const value = Number(cents);
  return new Intl.NumberFormat('nl-NL', { style: 'currency', currency: 'EUR' }).format(Number.isFinite(value) ? value / 100 : 0);
}

// Unix seconds in the Dutch locale; nothing known yet reads as such.
function deviceSyncTime(seconds) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds <= 0) return 'Nog niet gesynchroniseerd';
  return new Date(seconds * 1000).toLocaleString('nl-NL', { dateStyle: 'medium', timeStyle: 'short' });
}

function deviceSyncPageMarkup() {
  const steps = [
    'Schakel synchronisatie in op je hoofdapparaat.',
    'Kies daar Ander apparaat koppelen en kopieer de koppelcode.',
    'Maak op het andere apparaat een lokaal account en kies Bestaande administratie koppelen.',
    'Vergelijk de controlecode op beide schermen en bevestig op het hoofdapparaat.',
    'Synchroniseer voordat je op een ander apparaat verder werkt. Zijn op beide apparaten offline wijzigingen gedaan, dan volgt eerst een controle op verschillen.',
  ];
  return '<header class="page-head"><div><p class="page-eyebrow">JOUW APPARATEN, ÉÉN ADMINISTRATIE</p>'
    + '<h1 class="page-title">Apparaten &amp; synchronisatie</h1>'
    + '<p class="subtitle">Werk op je pc en Android-telefoon, ook als je tijdelijk offline bent.</p></div></header>'
    + '<section class="panel device-sync-page" data-device-sync-page>'
    + `<div class="device-sync-intro"><span class="device-sync-badge">${DEVICE_SYNC_ICONS.device}</span><div>`
    + '<h2>Dezelfde stand, veilig verbonden</h2>'
    + '<p>Je administratie staat versleuteld op je eigen apparaten. Op de synchronisatiedienst worden alleen versleutelde uitwisselpakketten bewaard; de sleutel, je wachtwoorden en je pincode blijven op je apparaten.</p>'
    + '<p>Wijzigingen die je offline doet, blijven lokaal bewaard. Na een vergelijking kies je zelf welke stand je houdt; Tessaryn maakt daarvoor eerst automatisch een versleutelde veiligheidskopie.</p>'
    + '</div></div>'
    + '<div class="device-sync-status" data-device-sync-status role="status" aria-live="polite"><p class="device-sync-muted">Verbinding controleren…</p></div>'
    + '<div class="device-sync-buttons" data-device-sync-buttons></div>'
    + '<div data-device-sync-devices></div><div data-device-sync-recoveries></div>'
    + '<details class="device-sync-help"><summary>Hoe werkt koppelen en offline werken?</summary>'
    + `<ol>${steps.map((s) => `<li>${esc(s)}</li>`).join('')}</ol>`
    + '<p class="device-sync-muted">Lokale wachtwoorden, pincodes en banktoestemmingen worden niet uitgewisseld; boekingen en het betaalplan wel.</p>'
    + '<p class="device-sync-muted">Een beheerouder synchroniseert de gezinsgegevens vanuit het ouderaccount. Kinderaccounts stel je per apparaat in.</p>'
    + '</details></section>';
}

// The seven counts and the latest registrations of one version.
function deviceSyncStatsMarkup(stats) {
  const s = stats && typeof stats === 'object' ? stats : {};
  const count = (key) => (typeof s[key] === 'number' && Number.isFinite(s[key]) ? s[key] : 0);
  const rows = DEVICE_SYNC_STAT_LABELS.map(([key, label]) => `<div><dt>${esc(label)}</dt><dd>${esc(count(key))}</dd></div>`).join('');
  const latest = Array.isArray(s.latestPayments) ? s.latestPayments : [];
  const lines = latest.map((p) => {
    const entry = p && typeof p === 'object' ? p : {};
    const name = typeof entry.name === 'string' && entry.name ? entry.name : 'Betaling';
    const date = entry.date === null || entry.date === undefined ? '' : entry.date;
    return `<li>${esc(date)} · ${esc(name)} · ${esc(deviceSyncEuros(entry.amount))}</li>`;
  }).join('');
  return `<dl class="device-sync-stats">${rows}</dl><h4>Laatste registraties</h4>`
    + (lines ? `<ul class="device-sync-latest">${lines}</ul>` : '<p class="device-sync-muted">Geen registraties</p>');
}

function deviceSyncValue(field, value) {
  if (value === null || value === undefined) return 'Niet aanwezig';
  if (typeof value === 'number' && DEVICE_SYNC_MONEY_FIELD.test(field)) return deviceSyncEuros(value);
  if (value === true) return 'Ja';
  if (value === false) return 'Nee';
  return typeof value === 'string' ? value : JSON.stringify(value);
}

function deviceSyncDifferencesMarkup(diff) {
  const items = diff && Array.isArray(diff.items) ? diff.items : [];
  if (!items.length) return '';
  const total = typeof diff.total === 'number' ? diff.total : items.length;
  const shown = typeof diff.shown === 'number' ? diff.shown : items.length;
  const list = items.map((item) => {
    const it = item && typeof item === 'object' ? item : {};
    const fields = (Array.isArray(it.fields) ? it.fields : []).map((f) => {
      const field = f && typeof f.field === 'string' ? f.field : '';
      const label = Object.prototype.hasOwnProperty.call(DEVICE_SYNC_FIELD_LABELS, field) ? DEVICE_SYNC_FIELD_LABELS[field] : field;
      return `<li><strong>${esc(label)}</strong>`
        + `<span>Dit apparaat: ${esc(deviceSyncValue(field, f && f.local))}</span>`
        + `<span>Andere apparaat: ${esc(deviceSyncValue(field, f && f.remote))}</span></li>`;
    }).join('');
    return `<li class="device-sync-diff"><p><span class="device-sync-section">${esc(it.section)}</span> ${esc(it.name)}</p>`
      + `<ul>${fields}</ul></li>`;
  }).join('');
  const more = total > shown
    ? `<p class="device-sync-muted">De eerste ${esc(shown)} verschillen worden getoond van ${esc(total)}. De volledige eerdere standen blijven in de veiligheidskopieën bewaard.</p>`
    : '';
  return `<details class="device-sync-differences" open><summary>${esc(total === 1 ? '1 gewijzigde post of onderdeel' : `${total} gewijzigde posten en onderdelen`)}</summary>`
    + `<ul class="device-sync-diffs">${list}</ul>${more}</details>`;
}

function deviceSyncCheckbox(id, text) {
  return `<label class="device-sync-check"><input type="checkbox" id="${esc(id)}"><span>${esc(text)}</span></label>`;
}

// A pairing code in groups of four.
function deviceSyncGroupedCode(code) {
  const plain = String(code === null || code === undefined ? '' : code).replace(/[\s-]/g, '');
  return (plain.match(/.{1,4}/g) || []).join('–');
}
