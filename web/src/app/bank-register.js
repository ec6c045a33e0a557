'use strict';
// The register of the bank page: its rows with their status, 100 at a time, and the toolbar of the
// selection. Every text of a row comes from a bank file or the user and is escaped.

const BANK_ORIGIN = Object.freeze({ manual: 'Zelf ingedeeld', rule: 'Herkenningsregel', high: 'Automatisch herkend',
  medium: 'Voorgestelde indeling', low: 'Nog controleren' });
const BANK_REGISTER_TEXT = Object.freeze({
  none: 'Geen bankregels gevonden voor deze selectie. Pas je filters aan.',
  nothing: 'Nog geen bankbestand ingeladen. Kies hierboven je CSV-export.',
  toolbarNote: 'Vink regels aan of selecteer alles binnen je huidige filters. Bij andere filters vervalt de selectie.',
  footer: 'De tekens + en − tonen bij- en afschrijvingen. Categorieën beschrijven je uitgaven; het uitgavenpotje geeft aan waar ze bij horen. Gekoppelde betalingen worden één keer geregistreerd. Bankregels, uitgavenpotjes, rekeningnamen en herkenningsregels gaan mee in je gewone Tessaryn-back-up.',
});

// A row is linked when its link names a payment that still exists. The ids are kept for the list
// of payments they were read from, as long as its length stays.
let bankPaymentIdsMemo = null;
function bankPaymentIds() {
  const payments = state && Array.isArray(state.payments) ? state.payments : [];
  const memo = bankPaymentIdsMemo;
  if (memo && memo.payments === payments && memo.length === payments.length) return memo.ids;
  bankPaymentIdsMemo = { payments, length: payments.length, ids: new Set(payments.map((p) => p && p.id)) };
  return bankPaymentIdsMemo.ids;
}

function bankLinked(row, paymentIds) {
  const link = row.reconciliation;
  return !!(link && typeof link.paymentId === 'string' && paymentIds.has(link.paymentId));
}

function bankStatus(row, paymentIds) {
  const c = row.classification || {};
  const linked = bankLinked(row, paymentIds);
  const transfer = c.expensePot === 'transfer';
  const baseline = state && typeof state.baselineDate === 'string' ? state.baselineDate : '';
  const history = !!baseline && String(row.date || '') < baseline;
  const low = c.confidence === 'low';
  let label = 'Nog koppelen';
  if (linked) label = 'Gekoppeld';
  else if (transfer) label = 'Eigen overboeking';
  else if (history) label = low ? 'Historie' : 'Historie · herkend';
  let explanation = 'Telt nog niet mee in je planning';
  if (linked) explanation = 'Bij je betalingen verwerkt';
  else if (row.autoLinkDisabled === true) explanation = 'Automatisch koppelen uitgezet na jouw wijziging';
  else if (history) explanation = low ? 'Historie · categorie nog kiezen' : 'Herkend buiten je huidige planperiode';
  else if (transfer) explanation = 'Verplaatsing tussen eigen rekeningen';
  return { label, explanation, linked };
}

function bankOriginText(c) {
  if (c.origin === 'manual') return BANK_ORIGIN.manual;
  if (c.origin === 'rule') return BANK_ORIGIN.rule;
  return BANK_ORIGIN[c.confidence] || BANK_ORIGIN.low;
}

function bankItemNames() {
  const names = new Map();
  for (const item of (state && state.recurring) || []) if (item && item.id) names.set(item.id, item.name);
  for (const debt of (state && state.debts) || []) if (debt && debt.id && !names.has(debt.id)) names.set(debt.id, debt.name);
  return names;
}

function bankShortDate(date) {
  if (!Finance.validDate(date)) return String(date || '');
  return Number(date.slice(8, 10)) + ' ' + shortMonth(date) + ' ' + date.slice(0, 4);
}

function bankRowMarkup(row, ctx) {
  const c = row.classification || {};
  const status = bankStatus(row, ctx.paymentIds);
  const account = String(row.account || '').replace(/\s+/g, '').toUpperCase();
  const label = account ? ctx.labels.get(account) : '';
  const accountLines = (label && label !== account ? `<small>${esc(label)}</small>` : '')
    + (account ? `<small class="bank-account-number">${esc(row.account)}</small>` : '');
  const counterparty = String(row.counterparty || '').trim();
  const description = String(row.description || '').trim();
  const main = counterparty || description || 'Banktransactie';
  const details = (description && description !== main ? `<small>${esc(description)}</small>` : '')
    + (row.reference ? `<small>${esc(`Kenmerk: ${row.reference}`)}</small>` : '')
    + (row.contraAccount ? `<small class="bank-account-number">${esc(row.contraAccount)}</small>` : '');
  const item = c.sourceId && ctx.items.has(c.sourceId) ? `<small>${esc(`Post: ${ctx.items.get(c.sourceId)}`)}</small>` : '';
  const pot = ctx.pots.get(c.expensePot) || 'Nog kiezen';
  const checked = bankPage.selected.has(row.id) ? ' checked' : '';
  const amountClass = row.amount < 0 ? 'negative' : 'positive';
  const review = status.linked ? 'Bekijken' : 'Koppelen';
  return `<tr data-bank-row="${esc(row.id)}"><td><input type="checkbox" data-bank-row-select data-id="${esc(row.id)}"${checked}`
    + ' aria-label="Bankregel selecteren"></td>'
    + `<td><strong>${esc(bankShortDate(row.date))}</strong>${accountLines}</td>`
    + `<td class="bank-text"><strong>${esc(main)}</strong>${details}</td>`
    + `<td><strong>${esc(c.category || 'Nog indelen')}</strong><small>${esc(pot)}</small>${item}`
    + `<small class="bank-origin">${esc(bankOriginText(c))}</small>`
    + `<button type="button" class="btn small ghost" data-bank-action="classify" data-id="${esc(row.id)}">Indeling aanpassen</button></td>`
    + `<td class="bank-amount ${amountClass}">${esc(bankSigned(row.amount))}</td>`
    + `<td><span class="pill bank-status-${status.linked ? 'linked' : 'open'}">${esc(status.label)}</span><small>${esc(status.explanation)}</small></td>`
    + `<td><button type="button" class="btn small" data-bank-action="review" data-id="${esc(row.id)}">${review}</button></td></tr>`;
}

function bankToolbarMarkup() {
  const matching = bankPage.matching.length;
  const chosen = bankPage.selected.size;
  const allChosen = matching > 0 && chosen >= matching && bankPage.matching.every((id) => bankPage.selected.has(id));
  const off = (yes) => (yes ? ' disabled' : '');
  return `<strong>${esc(`${bankCount(chosen)} ${chosen === 1 ? 'bankregel' : 'bankregels'} geselecteerd`)}</strong>`
    + `<p class="note">${esc(BANK_REGISTER_TEXT.toolbarNote)}</p><div class="bank-actions">`
    + `<button type="button" class="btn small" data-bank-action="select-filtered"${off(matching === 0 || allChosen)}>${esc(`Alle ${bankCount(matching)} binnen filters selecteren`)}</button>`
    + `<button type="button" class="btn small" data-bank-action="clear-selection"${off(chosen === 0)}>Selectie wissen</button>`
    + `<button type="button" class="btn small primary" data-bank-action="bulk-classify"${off(chosen === 0)}>Categorie / potje wijzigen</button></div>`;
}

function bankVisibleIds() {
  return bankPage.matching.slice(0, bankPage.visible);
}

function bankRegister(result, total, paymentIds) {
  const rows = result.rows;
  const n = rows.length;
  const head = panelHead('Je ingeladen bankregels',
    `${bankCount(n)} ${n === 1 ? 'regel' : 'regels'} in deze selectie · ${bankCount(total)} totaal`);
  const toolbar = `<div class="bank-bulk" id="bank-bulk-toolbar">${bankToolbarMarkup()}</div>`;
  if (!n) {
    return `<section class="panel bank-register" id="bank-register">${head}${toolbar}`
      + `<p class="empty">${esc(total ? BANK_REGISTER_TEXT.none : BANK_REGISTER_TEXT.nothing)}</p>`
      + `<p class="panel-foot">${esc(BANK_REGISTER_TEXT.footer)}</p></section>`;
  }
  const shown = rows.slice(0, bankPage.visible);
  const ctx = {
    paymentIds,
    labels: new Map(result.accounts.map((a) => [a.account, a.label])),
    pots: new Map(result.pots.map((p) => [p.id, p.label])),
    items: bankItemNames(),
  };
  const allVisible = shown.every((row) => bankPage.selected.has(row.id));
  const body = shown.map((row) => bankRowMarkup(row, ctx)).join('');
  const more = n > shown.length
    ? `<div class="bank-more"><span>${esc(`${bankCount(shown.length)} van ${bankCount(n)} ${n === 1 ? 'regel' : 'regels'} getoond`)}</span>`
      + '<button type="button" class="btn" data-bank-action="more">100 meer tonen</button></div>'
    : '';
  return `<section class="panel bank-register" id="bank-register">${head}${toolbar}<div class="bank-table-wrap">`
    + '<table class="list-table bank-table"><thead><tr>'
    + `<th><input type="checkbox" data-bank-select-visible aria-label="Zichtbare bankregels selecteren"${allVisible ? ' checked' : ''}></th>`
    + '<th>Boekdatum / rekening</th><th>Omschrijving / tegenpartij</th><th>Categorie / uitgavenpotje</th>'
    + '<th class="bank-amount">Bedrag</th><th>Status</th><th></th></tr></thead>'
    + `<tbody>${body}</tbody></table></div>${more}<p class="panel-foot">${esc(BANK_REGISTER_TEXT.footer)}</p></section>`;
}

// A tick changes only the toolbar and the ticks: drawing ten thousand rows again is not needed.
function bankRefreshSelection() {
  const toolbar = $('bank-bulk-toolbar');
  if (!toolbar) return;
  toolbar.innerHTML = bankToolbarMarkup();
  if (typeof document === 'undefined' || !document.querySelectorAll) return;
  for (const box of document.querySelectorAll('input[data-bank-row-select]')) {
    box.checked = bankPage.selected.has(box.getAttribute('data-id'));
  }
  const header = document.querySelector('input[data-bank-select-visible]');
  if (header) {
    const visible = bankVisibleIds();
    header.checked = visible.length > 0 && visible.every((id) => bankPage.selected.has(id));
  }
}

function bankToggleRow(id, on) {
  if (!bankPage.matching.includes(id)) return;
  if (on) bankPage.selected.add(id);
  else bankPage.selected.delete(id);
  bankRefreshSelection();
}

function bankToggleVisible(on) {
  for (const id of bankVisibleIds()) {
    if (on) bankPage.selected.add(id);
    else bankPage.selected.delete(id);
  }
  bankRefreshSelection();
}
