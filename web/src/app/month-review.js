'use strict';
// The month closing and year agenda: what of the agenda month is still open up to today, which
// registrations differ from the plan, which bank rows wait for a link, and which infrequent bills
// come up in the next twelve months. The page only reads; its buttons open the payment dialogs
// and the bank page's review.

const REVIEW_TEXT = Object.freeze({
  eyebrow: 'Controleer en kijk vooruit',
  title: 'Maandafsluiting & jaaragenda',
  subtitle: 'Controleer je registraties en zie welke minder frequente rekeningen eraan komen.',
  print: 'Afdrukken',
  note: 'De controle volgt de gekozen agendamaand. Een open post kan al bij je bank zijn verwerkt. Controleer je afschrift voordat je een ontvangst of betaling registreert.',
  openTitle: 'Open posten tot vandaag',
  openSub: 'Inkomsten en betalingen uit de gekozen agendamaand die al gepland stonden.',
  openEmpty: 'Geen open posten met een geplande datum tot en met vandaag.',
  diffCount: 'Geregistreerde bedragen die afwijken',
  diffTitle: 'Afwijkende bedragen',
  diffSub: 'Het geregistreerde bedrag naast het geplande bedrag van dezelfde post.',
  diffEmpty: 'Geen afwijkingen in de geregistreerde bedragen van deze maand.',
  bankTitle: 'Bankregels zonder koppeling',
  bankSub: 'Binnen de gekozen boekmaand en vanaf de peildatum. Herkende eigen overboekingen zijn uitgesloten.',
  bankLink: 'Banktransacties openen',
  bankEmpty: 'Geen ongekoppelde regels in de beschikbare bankimport van deze maand.',
  bankFallback: 'Banktransactie',
  link: 'Koppelen',
  yearTitle: 'Jaaragenda',
  yearNote: 'Open losse rekeningen en kwartaal-, halfjaar- en jaarlasten vanaf vandaag, op de oorspronkelijke rekeningdatum. Gebruik de betaalagenda voor je betaalvoorstellen.',
  yearTotal: 'Totaal binnen deze periode',
  yearEmpty: 'Geen komende kwartaal-, halfjaar- of jaarlasten of losse rekeningen voor dit tijdvak.',
  view: 'Bekijken',
  receive: 'Ontvangst registreren',
  pay: 'Betaling registreren',
});
const REVIEW_BANK_LIMIT = 50;

// Each reads many months of the one administration: one shared index serves all of them.
function monthReviewData(month, asOf) {
  return Finance.withSharedIndex(() => MonthReview.review(state, month, asOf, Finance));
}

function yearReviewData(month, asOf) {
  return Finance.withSharedIndex(() => MonthReview.agenda(state, month, asOf, Finance));
}

function reviewActionLabel(event) {
  if (event.paid) return REVIEW_TEXT.view;
  return event.type === 'income' ? REVIEW_TEXT.receive : REVIEW_TEXT.pay;
}

function reviewPaymentButton(event) {
  return `<button type="button" class="btn small" data-action="payment" data-id="${esc(event.id)}">${esc(reviewActionLabel(event))}</button>`;
}

// A table with its header row in a horizontally scrolling frame, or the empty sentence instead.
function reviewTable(heads, rows, empty) {
  if (!rows.length) return `<p class="empty">${esc(empty)}</p>`;
  return '<div class="review-table-wrap"><table class="review-table"><thead><tr>'
    + heads.map((h) => `<th scope="col">${esc(h)}</th>`).join('') + `</tr></thead><tbody>${rows.join('')}</tbody></table></div>`;
}

function reviewOpenPanel(open) {
  const rows = open.map(({ event, plannedDay }) => `<tr><td>${esc(event.name)}</td><td>${esc(dateName(plannedDay))}</td>`
    + `<td class="num">${esc(money(event.amount))}</td><td>${reviewPaymentButton(event)}</td></tr>`);
  return `<section class="panel review-panel">${panelHead(REVIEW_TEXT.openTitle, REVIEW_TEXT.openSub)}`
    + reviewTable(['Post', 'Geplande datum', 'Bedrag', 'Actie'], rows, REVIEW_TEXT.openEmpty) + '</section>';
}

function reviewDifferencesPanel(differences) {
  const rows = differences.map(({ event, planned, registered, difference }) => `<tr><td>${esc(event.name)}</td>`
    + `<td class="num">${esc(money(planned))}</td><td class="num">${esc(money(registered))}</td>`
    + `<td class="num${difference < 0 ? ' negative' : ''}">${esc(money(difference))}</td><td>${reviewPaymentButton(event)}</td></tr>`);
  return `<section class="panel review-panel">${panelHead(REVIEW_TEXT.diffTitle, REVIEW_TEXT.diffSub)}`
    + reviewTable(['Post', 'Gepland', 'Geregistreerd', 'Verschil', 'Actie'], rows, REVIEW_TEXT.diffEmpty) + '</section>';
}

function reviewBankName(row) {
  for (const value of [row.counterparty, row.description]) {
    if (typeof value === 'string' && value.trim()) return value.trim();
  }
  return REVIEW_TEXT.bankFallback;
}

function reviewBankPanel(bank) {
  const shown = bank.slice(0, REVIEW_BANK_LIMIT);
  const rows = shown.map((row) => `<tr><td>${esc(reviewBankName(row))}</td><td>${esc(dateName(row.date))}</td>`
    + `<td class="num${row.amount < 0 ? ' negative' : ''}">${esc(money(row.amount))}</td>`
    + `<td><button type="button" class="btn small" data-action="review-bank-row" data-id="${esc(row.id)}">${esc(REVIEW_TEXT.link)}</button></td></tr>`);
  const more = bank.length > REVIEW_BANK_LIMIT
    ? `<p class="note">${esc('De nieuwste 50 van ' + bank.length + ' bankregels. Bekijk de overige regels bij Banktransacties.')}</p>`
    : '';
  const link = `<a href="#bank" class="btn small" data-action="go-bank">${esc(REVIEW_TEXT.bankLink)}</a>`;
  return `<section class="panel review-panel">${panelHead(REVIEW_TEXT.bankTitle, REVIEW_TEXT.bankSub, link)}`
    + reviewTable(['Tegenpartij of omschrijving', 'Boekdatum', 'Bedrag', 'Actie'], rows, REVIEW_TEXT.bankEmpty) + more + '</section>';
}

function reviewYearPanel(year) {
  const heading = monthName(year[0].id) + ' tot en met ' + monthName(year[year.length - 1].id);
  const all = year.flatMap((entry) => entry.rows);
  const total = year.reduce((sum, entry) => sum + entry.total, 0);
  const rows = all.map((row) => `<tr><td><strong>${esc(row.name)}</strong><br><small>${esc(row.description)}</small></td>`
    + `<td>${esc(dateName(row.date))}</td><td class="num">${esc(money(row.amount))}</td></tr>`);
  const sum = all.length
    ? `<p class="review-total"><span>${esc(REVIEW_TEXT.yearTotal)}</span> <strong>${esc(money(total))}</strong></p>` : '';
  return `<section class="panel review-panel">${panelHead(REVIEW_TEXT.yearTitle, heading)}`
    + `<p class="note">${esc(REVIEW_TEXT.yearNote)}</p>${sum}`
    + reviewTable(['Rekening', 'Rekeningdatum', 'Bedrag'], rows, REVIEW_TEXT.yearEmpty) + '</section>';
}

function reviewCount(label, count) {
  return `<article class="stat"><div class="stat-head"><span>${esc(label)}</span></div><div class="stat-value">${esc(count)}</div></article>`;
}

function monthReviewView() {
  const month = Finance.validMonth(selectedMonth) ? selectedMonth : currentMonth();
  const today = Finance.today();
  const data = monthReviewData(month, today);
  const year = yearReviewData(month, today);
  const control = '<div class="month-control"><button type="button" class="btn small" data-action="prev" aria-label="Vorige maand">‹</button>'
    + `<strong>${esc(monthName(month))}</strong>`
    + '<button type="button" class="btn small" data-action="next" aria-label="Volgende maand">›</button></div>';
  return `<header class="page-head"><div><p class="page-eyebrow">${esc(REVIEW_TEXT.eyebrow)}</p>`
    + `<h1 class="page-title">${esc(REVIEW_TEXT.title)}</h1><p class="subtitle">${esc(REVIEW_TEXT.subtitle)}</p></div>`
    + `<div class="page-head-actions">${control}<button type="button" class="btn" data-action="print">${esc(REVIEW_TEXT.print)}</button></div></header>`
    + `<p class="note review-note">${esc(REVIEW_TEXT.note)}</p>`
    + '<div class="review-counts">' + reviewCount(REVIEW_TEXT.openTitle, data.open.length)
    + reviewCount(REVIEW_TEXT.diffCount, data.differences.length) + reviewCount(REVIEW_TEXT.bankTitle, data.bank.length) + '</div>'
    + reviewOpenPanel(data.open) + reviewDifferencesPanel(data.differences) + reviewBankPanel(data.bank) + reviewYearPanel(year);
}

// The bank page owns the review of a bank row; without it the bank page itself is opened.
function reviewBankRow(id, el, event) {
  const run = typeof bankActions === 'function' ? bankActions().get('review') : null;
  if (run) return run(el, event);
  return go('bank');
}

definePage('maandafsluiting', monthReviewView);
defineAction('review-bank-row', reviewBankRow);
