'use strict';
// The three charts of the bank page's selection: money in and out per month, money out per
// category as a ring, and the accounts side by side. Drawn as SVG and plain markup; bar lengths of
// the account chart travel as data attributes (see bankApplySizes).

const BANK_CHART = Object.freeze({
  width: 850, height: 245, left: 80, right: 22, top: 20, bottom: 40, months: 24, maxBar: 28, barShare: 0.29,
  ringRadius: 68, ringWidth: 20, ringSlices: 6,
});
const BANK_CHART_TEXT = Object.freeze({
  monthTitle: 'Inkomsten en uitgaven per maand',
  monthSub: 'De bankregels binnen je gekozen filters.',
  monthEmpty: 'Nog geen inkomsten of uitgaven binnen deze selectie.',
  monthNote: 'Eigen overboekingen tellen hier niet mee. Het verschil tussen bij en af is geen banksaldo.',
  monthMore: ' De grafiek toont de laatste 24 maanden; de tabel bevat de hele selectie.',
  categoryTitle: 'Waar gaat het geld naartoe?',
  categorySub: 'Klik op een categorie om de bankregels te bekijken.',
  categoryEmpty: 'Geen uitgaven binnen deze selectie.',
  otherCategories: 'Overige categorieën',
  uncategorised: 'Nog indelen',
  accountTitle: 'Je rekeningen naast elkaar',
  accountSub: 'Klik op een rekening om daarop te filteren.',
  accountEmpty: 'Nog geen rekeningen met inkomsten of uitgaven in deze selectie.',
  accountNote: 'De bedragen volgen je periode, categorie en andere filters. Eigen overboekingen staan apart in het bankoverzicht.',
});
const bankCollator = new Intl.Collator('nl');

// Months ascending, categories and accounts by money out, of the selection's rows that carry an
// integer amount and a real date. Own transfers count only as transfers, so not here.
function bankChartData(result) {
  const labels = new Map(result.accounts.map((a) => [a.account, a.label]));
  const months = new Map();
  const categories = new Map();
  const accounts = new Map();
  const keys = new Map();
  for (const row of result.rows) {
    if (!Number.isInteger(row.amount) || !Finance.validDate(row.date)) continue;
    const c = row.classification || {};
    if (c.expensePot === 'transfer') continue;
    let key = keys.get(row.account);
    if (key === undefined) {
      key = String(row.account || '').replace(/\s+/g, '').toUpperCase() || BANK_UNKNOWN;
      keys.set(row.account, key);
    }
    const month = row.date.slice(0, 7);
    if (!months.has(month)) months.set(month, { month, incoming: 0, outgoing: 0, count: 0 });
    if (!accounts.has(key)) {
      const label = labels.get(key) || (key !== BANK_UNKNOWN ? key : '') || BANK_TEXT.unknownAccount;
      accounts.set(key, { account: key, label, incoming: 0, outgoing: 0, count: 0 });
    }
    const m = months.get(month);
    const a = accounts.get(key);
    if (row.amount > 0) {
      m.incoming += row.amount;
      a.incoming += row.amount;
    } else if (row.amount < 0) {
      m.outgoing -= row.amount;
      a.outgoing -= row.amount;
      const name = c.category || BANK_CHART_TEXT.uncategorised;
      categories.set(name, (categories.get(name) || 0) - row.amount);
    }
    m.count += 1;
    a.count += 1;
  }
  return {
    months: Array.from(months.values()).sort((x, y) => (x.month < y.month ? -1 : x.month > y.month ? 1 : 0)),
    categories: Array.from(categories, ([name, amount]) => ({ name, amount }))
      .sort((x, y) => y.amount - x.amount || bankCollator.compare(x.name, y.name)),
    accounts: Array.from(accounts.values())
      .sort((x, y) => y.outgoing - x.outgoing || bankCollator.compare(x.label, y.label)),
  };
}

function bankMonthLabel(month) {
  return shortMonth(month) + ' ' + month.slice(2, 4);
}

const bankNum = (n) => String(Math.round(n * 10) / 10);

function bankMonthSvg(months) {
  const g = BANK_CHART;
  const plotW = g.width - g.left - g.right;
  const plotH = g.height - g.top - g.bottom;
  const max = Math.max(1, ...months.map((m) => Math.max(m.incoming, m.outgoing)));
  const slot = plotW / months.length;
  const bar = Math.min(g.maxBar, g.barShare * slot);
  const base = g.top + plotH;
  const grid = [0, 0.5, 1].map((share) => {
    const y = base - share * plotH;
    return `<line class="bank-grid" x1="${g.left}" x2="${g.width - g.right}" y1="${bankNum(y)}" y2="${bankNum(y)}"></line>`
      + `<text class="bank-axis" x="${g.left - 8}" y="${bankNum(y + 4)}" text-anchor="end">${esc(money(Math.round(max * share)))}</text>`;
  }).join('');
  const bars = months.map((m, i) => {
    const centre = g.left + slot * (i + 0.5);
    const name = monthName(m.month);
    const pair = [['in', m.incoming, centre - bar - 1, 'bijgeschreven'], ['out', m.outgoing, centre + 1, 'afgeschreven']];
    return pair.map(([kind, value, x, word]) => {
      const h = (value / max) * plotH;
      return `<rect class="bank-bar-${kind}" x="${bankNum(x)}" y="${bankNum(base - h)}" width="${bankNum(bar)}" height="${bankNum(h)}" rx="2">`
        + `<title>${esc(`${name}: ${money(value)} ${word}`)}</title></rect>`;
    }).join('') + `<text class="bank-axis" x="${bankNum(centre)}" y="${base + 18}" text-anchor="middle">${esc(bankMonthLabel(m.month))}</text>`;
  }).join('');
  return `<svg class="bank-month-svg" viewBox="0 0 ${g.width} ${g.height}" role="img" aria-label="${esc(BANK_CHART_TEXT.monthTitle)}">`
    + `${grid}${bars}</svg>`;
}

function bankMonthChart(months) {
  const head = panelHead(BANK_CHART_TEXT.monthTitle, BANK_CHART_TEXT.monthSub);
  if (!months.length) return `<article class="bank-chart bank-chart-months">${head}<p class="empty">${esc(BANK_CHART_TEXT.monthEmpty)}</p></article>`;
  const rows = months.map((m) => `<tr><td>${esc(monthName(m.month))}</td><td>${esc(money(m.incoming))}</td>`
    + `<td>${esc(money(m.outgoing))}</td><td>${esc(money(m.incoming - m.outgoing))}</td></tr>`).join('');
  const note = BANK_CHART_TEXT.monthNote + (months.length > BANK_CHART.months ? BANK_CHART_TEXT.monthMore : '');
  return `<article class="bank-chart bank-chart-months">${head}${bankMonthSvg(months.slice(-BANK_CHART.months))}`
    + '<details class="bank-month-table"><summary>Bedragen per maand bekijken</summary>'
    + `<table class="list-table"><thead><tr><th>Maand</th><th>Bij</th><th>Af</th><th>Verschil</th></tr></thead><tbody>${rows}</tbody></table></details>`
    + `<p class="note">${esc(note)}</p></article>`;
}

function bankCategoryChart(categories) {
  const head = panelHead(BANK_CHART_TEXT.categoryTitle, BANK_CHART_TEXT.categorySub);
  if (!categories.length) return `<article class="bank-chart bank-chart-categories">${head}<p class="empty">${esc(BANK_CHART_TEXT.categoryEmpty)}</p></article>`;
  const g = BANK_CHART;
  const slices = categories.slice(0, g.ringSlices);
  const rest = categories.slice(g.ringSlices).reduce((sum, c) => sum + c.amount, 0);
  if (categories.length > g.ringSlices) slices.push({ name: BANK_CHART_TEXT.otherCategories, amount: rest, combined: true });
  const total = categories.reduce((sum, c) => sum + c.amount, 0);
  const size = 2 * (g.ringRadius + g.ringWidth);
  const centre = size / 2;
  const round = 2 * Math.PI * g.ringRadius;
  let start = 0;
  const arcs = slices.map((s, i) => {
    const length = total > 0 ? (s.amount / total) * round : 0;
    const arc = `<circle class="bank-ring-${i}" cx="${centre}" cy="${centre}" r="${g.ringRadius}" fill="none" stroke-width="${g.ringWidth}"`
      + ` stroke-dasharray="${bankNum(length)} ${bankNum(round - length)}" stroke-dashoffset="${bankNum(-start)}"`
      + ` transform="rotate(-90 ${centre} ${centre})"><title>${esc(`${s.name}: ${money(s.amount)}`)}</title></circle>`;
    start += length;
    return arc;
  }).join('');
  const legend = slices.map((s, i) => {
    const inner = `<span class="bank-swatch bank-ring-${i}"></span><span>${esc(s.name)}</span><strong>${esc(money(s.amount))}</strong>`;
    return s.combined
      ? `<li><span class="bank-legend-item">${inner}</span></li>`
      : `<li><button type="button" class="bank-legend-item" data-bank-action="chart-category" data-category="${esc(s.name)}">${inner}</button></li>`;
  }).join('');
  return `<article class="bank-chart bank-chart-categories">${head}<div class="bank-ring-wrap">`
    + `<svg class="bank-ring" viewBox="0 0 ${size} ${size}" role="img" aria-label="${esc(BANK_CHART_TEXT.categoryTitle)}">`
    + `<circle class="bank-ring-track" cx="${centre}" cy="${centre}" r="${g.ringRadius}" fill="none" stroke-width="${g.ringWidth}"></circle>${arcs}`
    + `<text class="bank-ring-total" x="${centre}" y="${centre - 2}" text-anchor="middle">${esc(money(total))}</text>`
    + `<text class="bank-ring-caption" x="${centre}" y="${centre + 16}" text-anchor="middle">Afgeschreven</text></svg>`
    + `<ul class="bank-legend">${legend}</ul></div></article>`;
}

function bankAccountChart(accounts) {
  const head = panelHead(BANK_CHART_TEXT.accountTitle, BANK_CHART_TEXT.accountSub);
  const shown = accounts.filter((a) => a.count > 0);
  if (!shown.length) return `<article class="bank-chart bank-chart-accounts">${head}<p class="empty">${esc(BANK_CHART_TEXT.accountEmpty)}</p></article>`;
  const max = Math.max(1, ...shown.map((a) => Math.max(a.incoming, a.outgoing)));
  const share = (value) => bankNum((value / max) * 100);
  const items = shown.map((a) => `<li><button type="button" class="bank-account-bars" data-bank-action="chart-account" data-account="${esc(a.account)}">`
    + `<span class="bank-account-name">${esc(a.label)}</span>`
    + `<span class="bank-bar-line"><span class="bank-bar-track"><span class="bank-bar in" data-bank-width="${share(a.incoming)}"></span></span><small>${esc(`${money(a.incoming)} bij`)}</small></span>`
    + `<span class="bank-bar-line"><span class="bank-bar-track"><span class="bank-bar out" data-bank-width="${share(a.outgoing)}"></span></span><small>${esc(`${money(a.outgoing)} af`)}</small></span>`
    + '</button></li>').join('');
  return `<article class="bank-chart bank-chart-accounts">${head}<ul class="bank-account-chart">${items}</ul>`
    + `<p class="note">${esc(BANK_CHART_TEXT.accountNote)}</p></article>`;
}

// A selection drawn again (another page and back) keeps its charts' figures.
const bankChartMemo = new WeakMap();

function bankChartsSection(result) {
  if (!bankChartMemo.has(result)) bankChartMemo.set(result, bankChartData(result));
  const data = bankChartMemo.get(result);
  return '<details class="panel bank-charts" open><summary>Grafieken van je selectie</summary><div class="bank-chart-grid">'
    + bankMonthChart(data.months) + bankCategoryChart(data.categories) + bankAccountChart(data.accounts)
    + '</div></details>';
}
