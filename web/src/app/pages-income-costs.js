'use strict';
// The incomes and fixed-costs pages, the rent card, the overview's block of real bank bookings
// and the row of one planned occurrence. Nothing here changes the document: the buttons open
// the editors and the occurrence dialogs.

const BANK_INCOME_CATEGORIES = new Set(['Salaris', 'Uitkering', 'Toeslagen']);

const bankRowsOf = (doc) => (Array.isArray(doc.bankTransactions) ? doc.bankTransactions.filter((r) => r && Finance.validDate(r.date)) : []);
const classOf = (row) => (row && row.classification && typeof row.classification === 'object' ? row.classification : {});
const isOwnTransfer = (row) => classOf(row).expensePot === 'transfer';
const isBankIncome = (row) => row.amount > 0 && BANK_INCOME_CATEGORIES.has(classOf(row).category);
const isBankFixed = (row) => row.amount < 0 && classOf(row).expensePot === 'fixed';

function smallLines(parts) {
  const shown = parts.filter(Boolean);
  return shown.length ? `<small>${esc(shown.join(' · '))}</small>` : '';
}

function recurringRow(item, events, kind) {
  const own = events.filter((e) => e.sourceId === item.id && e.type === kind);
  const waiting = own.filter((e) => e.paused).length;
  const badge = waiting ? `<span class="pill warn">Wacht op factuur${waiting > 1 ? ' · ' + esc(waiting) : ''}</span>` : '';
  const lines = smallLines([item.endDate ? 'Gestopt vanaf ' + dateName(item.endDate) : '', item.estimated ? 'Geschat planbedrag' : '',
    item.startDate ? 'Vanaf ' + dateName(item.startDate) : '']);
  let shown;
  if (kind === 'expense') {
    const occurrence = item.frequency === 'monthly' ? own[0] : null;
    const value = occurrence ? occurrence.plannedAmount : item.amount;
    shown = `<strong>${esc(money(value))}</strong><small>Standaard: ${esc(money(item.amount))}</small>`;
  } else {
    const received = own.reduce((sum, e) => sum + (e.paid ? e.paidAmount : 0), 0);
    shown = `<strong>${esc(money(item.amount))}</strong><small>Deze maand ontvangen: ${esc(money(received))}</small>`;
  }
  if (item.bankAverageCents != null) {
    shown += `<small>Bankgemiddelde: ${esc(money(item.bankAverageCents))} per boeking (${esc(countOf(item.bankObservationCount, 'boeking', 'boekingen'))})</small>`;
  }
  const actions = kind === 'income'
    ? `<button type="button" class="btn small" data-action="income-occurrences" data-id="${esc(item.id)}"${own.length ? '' : ' disabled'}>Ontvangsten</button>`
    : `<button type="button" class="btn small" data-action="bill-amount" data-id="${esc(item.id)}">Factuurbedrag</button>`;
  return `<tr data-item="${esc(item.id)}"><td><strong>${esc(item.name)}</strong>${lines}${badge}</td>`
    + `<td>${esc(Finance.timingLabel(item))}<small>${esc(frequencyLabel(item.frequency))}</small></td>`
    + `<td>${esc(item.category || 'Overig')}</td><td class="amount-cell">${shown}</td>`
    + `<td class="actions">${actions}<button type="button" class="btn small" data-action="edit-recurring" data-id="${esc(item.id)}">Standaard wijzigen</button></td></tr>`;
}

function bankSummaryStat(kind) {
  const rows = bankRowsOf(state).filter((r) => r.date.slice(0, 7) === selectedMonth);
  if (!rows.length) return '';
  const recognised = rows.filter(kind === 'income' ? isBankIncome : isBankFixed);
  const total = recognised.reduce((sum, r) => sum + Math.abs(r.amount), 0);
  return stat(kind === 'income' ? 'Loon, uitkeringen en toeslagen op de bank' : 'Als vaste last ingedeeld op de bank', total, '');
}

function extraIncomeRows() {
  const rows = (state.extraIncomes || []).filter(Boolean).map((income) => {
    const payment = Finance.paidFor(state, 'income:' + income.id);
    const monthDate = payment && Finance.validDate(payment.eventDate) ? payment.eventDate : income.date;
    return { income, payment, monthDate, sortDate: payment ? payment.date : income.date };
  }).filter((r) => String(r.monthDate).slice(0, 7) === selectedMonth)
    .sort((a, b) => (a.sortDate < b.sortDate ? -1 : a.sortDate > b.sortDate ? 1 : 0));
  if (!rows.length) {
    return '<p class="empty">Geen eenmalige inkomsten in deze maand. Voeg een afzonderlijke ontvangst toe via Toevoegen rechtsboven.</p>';
  }
  const body = rows.map(({ income, payment }) => {
    const name = payment && payment.eventName ? payment.eventName : income.name;
    const date = payment ? payment.date : income.date;
    const expected = payment && payment.date !== income.date ? `<small>Verwacht op ${esc(dateName(income.date))}</small>` : '';
    const category = (payment && payment.eventCategory) || income.category || 'Overige inkomsten';
    const planned = payment && payment.eventPlannedAmount != null ? payment.eventPlannedAmount : income.amount;
    const value = payment ? payment.amount : income.amount;
    const budget = value !== planned ? `<small>Begroot: ${esc(money(planned))}</small>` : '';
    const eventId = 'income:' + income.id;
    return `<tr><td><strong>${esc(name)}</strong>${income.notes ? `<small>${esc(income.notes)}</small>` : ''}</td>`
      + `<td>${esc(dateName(date))}${expected}</td><td>${esc(category)}</td><td>${payment ? 'Ontvangen' : 'Verwacht'}</td>`
      + `<td class="amount-cell"><strong>${esc(money(value))}</strong>${budget}</td><td class="actions">`
      + `<button type="button" class="btn small" data-action="payment" data-id="${esc(eventId)}">${payment ? 'Ontvangst bekijken' : 'Ontvangst registreren'}</button>`
      + (payment ? '' : `<button type="button" class="btn small" data-action="edit-extra-income" data-id="${esc(income.id)}">Wijzigen</button>`)
      + '</td></tr>';
  }).join('');
  return '<table class="list-table"><thead><tr><th>Omschrijving</th><th>Datum</th><th>Categorie</th><th>Status</th><th>Bedrag</th><th>Acties</th></tr></thead>'
    + `<tbody>${body}</tbody></table>`;
}

function recurringPage(kind) {
  const income = kind === 'income';
  const projection = Finance.month(state, selectedMonth);
  const items = (state.recurring || []).filter((item) => item && item.kind === kind);
  const stats = income
    ? stat('Inkomsten deze maand', projection.income, '') + stat('Daarvan ontvangen', projection.paidIncome, '')
      + stat('Terugkerende bronnen', String(items.length), '')
    : stat('Vaste lasten deze maand', projection.expenses, '') + stat('Terugkerende posten', String(items.length), '');
  const head = income
    ? title('Inkomsten', 'Je terugkerende en eenmalige inkomsten. Bekijk wat je verwacht en wat werkelijk is ontvangen.')
    : title('Vaste lasten', 'Je terugkerende rekeningen en abonnementen. Alles op één plek.');
  const table = items.length
    ? `<table class="list-table"><thead><tr><th>${income ? 'Inkomstenbron' : 'Rekening'}</th><th>Wanneer</th><th>Categorie</th>`
      + `<th>${income ? 'Standaard per ontvangst' : 'Bedrag deze maand'}</th><th>Acties</th></tr></thead>`
      + `<tbody>${items.map((item) => recurringRow(item, projection.events, kind)).join('')}</tbody></table>`
    : '<p class="empty">Nog geen terugkerende posten. Gebruik Toevoegen rechtsboven om te beginnen.</p>';
  const extras = income ? `<section class="panel">${panelHead('Eenmalige inkomsten', monthName(selectedMonth))}${extraIncomeRows()}</section>` : '';
  const hint = income
    ? 'Een afwijkend ontvangen bedrag vul je in bij Ontvangsten. Zo blijft je standaardbedrag bewaard en klopt de planning van deze maand.'
    : 'Een afwijkend factuurbedrag voor één maand pas je aan bij Factuurbedrag. Een betalingsregeling voeg je toe als schuld, zodat termijnen apart worden gepland.';
  return head + `<div class="stats">${stats}${bankSummaryStat(kind)}</div>`
    + `<section class="panel">${panelHead(income ? 'Terugkerende inkomsten' : 'Terugkerende rekeningen', monthName(selectedMonth))}${table}</section>`
    + extras + `<p class="note page-hint">${esc(hint)}</p>`;
}

// ---- receipts of a recurring income ----------------------------------------------------------

function incomeOccurrences(id) {
  const item = (state.recurring || []).find((r) => r && r.id === id);
  if (!item || item.kind !== 'income') return toast('Deze inkomstenbron is niet gevonden.');
  const events = Finance.month(state, selectedMonth).events
    .filter((e) => e.sourceId === item.id && e.type === 'income' && String(e.id).startsWith('recurring:'));
  const rows = events.map((e) => {
    const regular = String(e.id).slice(-10);
    const date = e.paid ? e.paymentDate : (e.plannedDate || regular);
    const budget = e.paid && e.paidAmount !== e.plannedAmount ? `<small>Begroot: ${esc(money(e.plannedAmount))}</small>` : '';
    return `<li class="occurrence-row"><span><strong>${esc(dateName(date))}</strong><small>${esc(e.timingLabel || '')}</small></span>`
      + `<span><strong>${esc(money(e.amount))}</strong>${budget}</span><span>${e.paid ? 'Ontvangen' : 'Verwacht'}</span>`
      + `<button type="button" class="btn small" data-action="payment" data-id="${esc(e.id)}">${e.paid ? 'Ontvangst bekijken' : 'Werkelijk bedrag invullen'}</button></li>`;
  }).join('');
  modal('Ontvangsten · ' + item.name, rows ? `<ul class="occurrence-list">${rows}</ul>` : '<p class="empty">Geen ontvangstmomenten in deze maand.</p>');
  return undefined;
}

// ---- rent card -------------------------------------------------------------------------------

function rentCard(month) {
  const status = Finance.rentStatus(state);
  if (!status || status.month !== month) return '';
  const s = { ...status };
  const snap = state.settings ? state.settings.cashSnapshot : null;
  const forecast = typeof liquidityForecast !== 'undefined' ? liquidityForecast : null;
  if (forecast && forecast.known && snap && snap.rentMonth === s.month && typeof forecast.reservedRent === 'number') {
    s.amountAvailable = forecast.reservedRent;
    s.shortfall = s.remainingRent == null ? null : Math.max(0, s.remainingRent - s.amountAvailable);
    s.availableAfterIncome = s.nextIncomeAmount == null ? null : s.amountAvailable + s.nextIncomeAmount;
    s.remainingAfterRent = s.availableAfterIncome == null || s.remainingRent == null ? null : s.availableAfterIncome - s.remainingRent;
  }
  const asOf = Finance.validDate(s.asOf) ? dateName(s.asOf) : '';
  if (s.rentAmount == null) {
    return `<section class="panel rent-card">${panelHead('Je huurpotje', 'Stand van ' + asOf,
      '<button type="button" class="btn small" data-action="cash-snapshot">Bijwerken</button>')}`
      + `<p>${esc(`Je hebt ${money(s.amountAvailable)} voor de huur apart gezet. Er is geen huurpost voor ${monthName(month)} gevonden. Controleer je vaste lasten.`)}</p></section>`;
  }
  const partPaid = s.rentPaid > 0;
  const third = s.rentFullyPaid
    ? stat('Huur afgevinkt', '✓', '')
    : s.shortfall > 0 ? stat('Nog nodig voor de huur', s.shortfall, '', 'negative') : stat('Huur compleet gereserveerd', '✓', '');
  const reserve = (state.settings && state.settings.rentReserve) || {};
  const incomeSource = (state.recurring || []).find((r) => r && r.id === reserve.nextIncomeSourceId);
  const incomeName = incomeSource ? incomeSource.name : 'Inkomen';
  const next = Finance.validDate(s.nextIncomeDate)
    ? `<div class="rent-next"><span>${esc(dateName(s.nextIncomeDate))}</span><span>${s.nextIncomeReceived ? 'Inkomen ontvangen' : 'Ingepland inkomen'}</span>`
      + `<strong>${esc(incomeName)}</strong><span>${s.nextIncomeAmount == null ? 'Controleer het bedrag in je inkomsten.' : esc(money(s.nextIncomeAmount))}</span>`
      + '<button type="button" class="btn small" data-action="go-betalingen">Alle betalingen</button></div>'
    : '';
  let explanation;
  if (s.rentFullyPaid) {
    explanation = `Je hebt de huur als volledig betaald geregistreerd. De reservering hieronder is de stand van ${asOf}. Werk je huurpotje bij wanneer je opnieuw geld opzij zet.`;
  } else if (s.nextIncomeReceived) {
    explanation = 'Deze ontvangst is inmiddels als ontvangen geregistreerd. Werk je huurpotje bij met wat je nu voor de huur beschikbaar hebt; het inkomen wordt hier niet nogmaals opgeteld.';
  } else if (s.pastSnapshot) {
    explanation = 'De geplande inkomensdatum is inmiddels voorbij. Controleer de ontvangst in Alle betalingen en werk het bedrag in je huurpotje bij.';
  } else if (s.nextIncomeAmount != null) {
    explanation = `Als dit gereserveerde geld blijft staan en het inkomen van ${incomeName} binnenkomt, is er samen ${money(s.availableAfterIncome)}.`
      + (s.remainingAfterRent >= 0
        ? ` Na betaling van de resterende huur zou daarvan ${money(s.remainingAfterRent)} overblijven, vóór andere rekeningen en dagelijkse uitgaven.`
        : ` Dan ontbreekt er voor de resterende huur nog ${money(-s.remainingAfterRent)}.`);
  } else {
    explanation = 'Het beschikbare bedrag is alleen een reservering voor de huur. Controleer de datum en het bedrag van je inkomen in Alle betalingen.';
  }
  const foot = 'Dit bedrag is een reservering en registreert geen huurbetaling.' + (s.rentFullyPaid ? ' De huur is afzonderlijk afgevinkt.' : '')
    + ' Het telt niet opnieuw mee als inkomen of extra aflosruimte.';
  return `<section class="panel rent-card">${panelHead('Je huurreservering · ' + monthName(month), 'Jouw reservering · stand van ' + asOf,
    '<button type="button" class="btn small" data-action="cash-snapshot">Bedrag bijwerken</button>')}`
    + `<div class="stats">${stat('Voor huur beschikbaar', s.amountAvailable, '')}`
    + `${stat(partPaid ? 'Nog te betalen aan huur' : 'Volledige huur', partPaid ? s.remainingRent : s.rentAmount, '')}${third}</div>`
    + `${next}<p>${esc(explanation)}</p><p class="panel-foot">${esc(foot)}</p></section>`;
}

// ---- bank activity ---------------------------------------------------------------------------

function bankMonthSummary(rows) {
  const counted = rows.filter((r) => !isOwnTransfer(r));
  return {
    count: rows.length,
    moneyIn: counted.filter((r) => r.amount > 0).reduce((s, r) => s + r.amount, 0),
    moneyOut: counted.filter((r) => r.amount < 0).reduce((s, r) => s - r.amount, 0),
    income: counted.filter(isBankIncome).reduce((s, r) => s + r.amount, 0),
  };
}

function bankActivityBlock() {
  const rows = bankRowsOf(state);
  if (!rows.length) {
    return `<section class="panel bank-activity">${panelHead('Werkelijke bankboekingen', 'Na je eerste import zie je hier wat er is bij- en afgeschreven.')}`
      + '<button type="button" class="btn" data-action="go-bank">Naar Banktransacties</button></section>';
  }
  const byMonth = new Map();
  for (const row of rows) {
    const m = row.date.slice(0, 7);
    if (!byMonth.has(m)) byMonth.set(m, []);
    byMonth.get(m).push(row);
  }
  const block = (m) => {
    const s = bankMonthSummary(byMonth.get(m));
    return `<div class="bank-month"><h3>${esc(`${monthName(m)} ${countOf(s.count, 'boeking', 'boekingen')}`)}</h3><div class="stats">`
      + stat('Bijgeschreven', s.moneyIn, '') + stat('Afgeschreven', s.moneyOut, '')
      + stat('Herkend loon, uitkeringen en toeslagen', s.income, '') + '</div></div>';
  };
  const current = byMonth.has(selectedMonth) ? block(selectedMonth) : `<p class="empty">Geen bankboekingen in ${esc(monthName(selectedMonth))}.</p>`;
  const earlier = [...byMonth.keys()].filter((m) => m < selectedMonth).sort().pop();
  return `<section class="panel bank-activity">${panelHead('Werkelijke bankboekingen', `${rows.length} ingeladen · ${countOf(byMonth.size, 'maand', 'maanden')}`,
    '<button type="button" class="btn small" data-action="go-bank">Banktransacties bekijken</button>')}`
    + current + (earlier ? block(earlier) : '')
    + '<p class="note">Geboekte bedragen zonder eigen overboekingen. Je verwachtingen staan in het betaalplan.</p>'
    + '<button type="button" class="btn" data-bank-plan="open">Voorstellen voor het betaalplan bekijken</button></section>';
}

// ---- one planned occurrence ------------------------------------------------------------------

function eventRow(e) {
  const income = e.type === 'income';
  let forecastRow = null;
  if (!e.paid && !income && liquidityForecast && Array.isArray(liquidityForecast.rows)) {
    forecastRow = liquidityForecast.rows.find((r) => r && (r.eventId === e.id || r.id === e.id)) || null;
  }
  const waiting = !!(forecastRow && forecastRow.scheduleReviewPending && !forecastRow.scheduledDate);
  const regular = e.originalDate || e.date;
  const date = (forecastRow && forecastRow.scheduledDate) || e.plannedDate || e.incomePlannedDate || regular;
  let line = waiting ? 'Betaalmoment nog te beoordelen' : (e.timingLabel || '');
  if (e.plannedDate && e.plannedDate !== regular) line += ' · zelf gekozen datum; oorspronkelijk ' + dateName(regular);
  else if (e.incomePlannedDate) {
    const source = (state.recurring || []).find((r) => r && r.id === e.incomePlannedSourceId);
    line += ' · bij ontvangst van ' + (source ? source.name : 'de gekozen inkomstenbron');
  }
  if (e.estimated) line += ' · gemiddeld';
  const partly = !income && e.partial && !e.paid;
  if (partly) line += ` · ${money(e.originalAmount - e.remainingAmount)} van ${money(e.originalAmount)} betaald`;
  if (e.paid) line += ' · ' + (income ? 'ontvangen' : 'betaald');
  const shownAmount = partly ? `${money(e.remainingAmount)} restant` : (income ? '+ ' : '') + money(e.amount);
  const verb = e.paid ? 'Betaling bekijken' : income ? 'Ontvangst registreren' : 'Betaling registreren';
  const day = waiting ? '…' : String(Number(String(date).slice(8, 10)));
  const monthText = waiting ? 'voorstel' : shortMonth(date);
  return `<div class="event-row${e.paid ? ' paid' : ''}"><div class="event-date"><strong>${esc(day)}</strong><span>${esc(monthText)}</span></div>`
    + `<div class="event-main"><strong>${esc(e.name)}</strong><small>${esc(line)}</small></div>`
    + `<div class="event-amount${income ? ' positive' : ''}">${esc(shownAmount)}</div>`
    + `<button type="button" class="round-button" data-action="payment" data-id="${esc(e.id)}" aria-label="${esc(verb + ': ' + e.name)}">`
    + `${e.paid ? icon('check') : ''}</button></div>`;
}

definePage('inkomsten', () => recurringPage('income'));
definePage('lasten', () => recurringPage('expense'));
defineAction('income-occurrences', (id) => incomeOccurrences(id));
