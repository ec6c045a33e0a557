'use strict';
// The page's own charts as inline SVG: the month donut, the repaid share per debt and the expected
// course of the remaining debt. The policy accepts no style attributes, so every computed size and
// delay travels in a data-fc-* attribute that initFinanceCharts copies through the style object.

const FC_CIRCUMFERENCE = 2 * Math.PI * 72;
const FC_PLOT = Object.freeze({ width: 760, height: 255, left: 70, right: 23, top: 24, bottom: 42 });
const FC_STYLES = Object.freeze([
  ['data-fc-width', (el, v) => { el.style.width = v + '%'; }, 100],
  ['data-fc-delay', (el, v) => { el.style.setProperty('--fc-delay', v + 'ms'); }, 400],
  ['data-fc-dash', (el, v) => { el.style.setProperty('--fc-dash', String(v)); }, 1000],
  ['data-fc-gap', (el, v) => { el.style.setProperty('--fc-gap', String(v)); }, 1000],
  ['data-bc-delay', (el, v) => { el.style.setProperty('--bc-delay', v + 'ms'); }, 400],
]);
let financeChartObserver = null;

// A number, or a non-blank text of at most 80 characters that reads as a finite number; else 0.
function financeChartNumber(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string' || value.length > 80 || !value.trim()) return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}
function financeChartClamp(value, max) {
  return Math.min(max, Math.max(0, financeChartNumber(value)));
}
function financeChartPercent(value) {
  return financeChartClamp(value, 100);
}
const fcAmount = (v) => (typeof v === 'number' && Number.isFinite(v) ? Math.max(0, v) : 0);
const fcFixed = (v) => (Math.round(v * 100) / 100).toFixed(2);

// Dutch percent text: very small and nearly full shares keep their direction visible.
function financeChartPercentText(value) {
  const p = financeChartPercent(value);
  if (p > 0 && p < 0.1) return '<0,1%';
  if (p > 99.9 && p < 100) return '>99,9%';
  return (Math.round(p * 10) / 10).toLocaleString('nl-NL', { maximumFractionDigits: 1 }) + '%';
}

function financeDonut(slices, total, income, options = {}) {
  const description = options.description || 'Verdeling van het maandbudget';
  const centerLabel = options.centerLabel || 'Verwacht inkomen';
  const all = (Array.isArray(slices) ? slices : []).map((s) => ({
    label: String(s && s.label != null ? s.label : ''), value: fcAmount(s && s.value), color: (s && s.color) || 'var(--accent)',
  }));
  const drawn = all.filter((s) => s.value > 0);
  const base = Math.max(fcAmount(total), drawn.reduce((sum, s) => sum + s.value, 0), 1);
  let offset = 0;
  const arcs = drawn.map((s, i) => {
    const length = s.value / base * FC_CIRCUMFERENCE;
    const arc = `<circle class="fc-arc" cx="100" cy="100" r="72" fill="none" stroke="${esc(s.color)}" stroke-width="23"`
      + ` stroke-dasharray="${fcFixed(length)} ${fcFixed(FC_CIRCUMFERENCE - length)}" stroke-dashoffset="${fcFixed(-offset)}"`
      + ` data-fc-dash="${fcFixed(length)}" data-fc-gap="${fcFixed(FC_CIRCUMFERENCE - length)}" data-fc-delay="${Math.min(i * 55, 300)}"`
      + ` transform="rotate(-90 100 100)"><title>${esc(`${s.label}: ${money(s.value)}`)}</title></circle>`;
    offset += length;
    return arc;
  }).join('');
  const name = `${description}: ${drawn.map((s) => `${s.label} ${money(s.value)}`).join(', ')}`;
  const legend = all.filter((s) => s.value > 0 || s.label.startsWith('Ruimte')).map((s) => `<li><svg class="fc-key" viewBox="0 0 12 12" aria-hidden="true">`
    + `<rect width="12" height="12" rx="3" fill="${esc(s.color)}"/></svg><span>${esc(s.label)}</span><strong>${esc(money(s.value))}</strong></li>`).join('');
  return `<div class="fc-chart fc-donut" data-finance-chart><svg viewBox="0 0 200 200" role="img" aria-label="${esc(name)}">`
    + '<circle class="fc-track" cx="100" cy="100" r="72" fill="none" stroke-width="23"/>' + arcs
    + `<text class="fc-center-label" x="100" y="94" text-anchor="middle">${esc(centerLabel)}</text>`
    + `<text class="fc-center-amount" x="100" y="116" text-anchor="middle">${esc(money(fcAmount(income)))}</text></svg>`
    + `<ul class="fc-legend">${legend}</ul></div>`;
}

// The repaid share of each debt: only registered repayments count.
function debtProgressFigures(doc) {
  const rows = (doc.debts || []).filter(Boolean).map((debt) => {
    const opening = fcAmount(debt.balance);
    let remaining = 0;
    try { remaining = Finance.balance(doc, debt.id); } catch (_) { remaining = opening; }
    const paid = Math.min(opening, Math.max(0, opening - remaining));
    return { id: debt.id, name: debt.name, opening, remaining, paid, progress: opening > 0 ? Math.min(100, paid / opening * 100) : 0 };
  });
  const opening = rows.reduce((s, r) => s + r.opening, 0);
  const paid = rows.reduce((s, r) => s + r.paid, 0);
  return {
    rows, opening, paid, remaining: rows.reduce((s, r) => s + r.remaining, 0),
    progress: opening > 0 ? Math.min(100, paid / opening * 100) : 0,
  };
}

function debtProgressChart() {
  const f = debtProgressFigures(state);
  if (!f.rows.length) {
    return '<section class="panel fc-panel">' + panelHead('Schulden in beeld', 'Zodra je een schuld toevoegt, verschijnt hier de voortgang.')
      + '<p class="empty">Nog geen schulden om te tonen.</p></section>';
  }
  const rows = f.rows.map((r, i) => {
    const pct = financeChartPercentText(r.progress);
    return `<li class="fc-debt"><div class="fc-debt-head"><strong>${esc(r.name)}</strong><span>${esc(money(r.remaining) + ' open')}</span></div>`
      + `<div class="fc-bar" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${esc(Math.round(r.progress * 10) / 10)}"`
      + ` aria-valuetext="${esc(`${money(r.paid)} van ${money(r.opening)} afgelost (${pct})`)}">`
      + `<span class="fc-bar-fill" data-fc-width="${esc(r.progress)}" data-fc-delay="${Math.min(i * 45, 350)}"></span></div>`
      + `<small>${esc(`${money(r.paid)} van ${money(r.opening)} afgelost`)} · ${esc(pct)}</small></li>`;
  }).join('');
  return '<section class="panel fc-panel fc-chart" data-finance-chart>'
    + panelHead('Je schulden in beeld', 'Per schuld zie je welk deel je werkelijk hebt afgelost.',
      `<span class="badge">${esc(financeChartPercentText(f.progress) + ' geregistreerd afgelost')}</span>`)
    + '<div class="fc-figures">' + fcFigure('Geregistreerd afgelost', f.paid) + fcFigure('Nog openstaand', f.remaining)
    + fcFigure('Opgegeven beginstand', f.opening) + '</div>'
    + '<ul class="fc-key-list"><li><span class="fc-swatch paid"></span>Geregistreerd afgelost</li><li><span class="fc-swatch open"></span>Nog open</li></ul>'
    + `<ul class="fc-debts">${rows}</ul>`
    + '<p class="fc-foot">Een lege balk betekent dat er nog niets is afgelost. Alleen echte, afgevinkte aflossingen vullen de balk; bedragen in het betaalvoorstel tellen pas mee na registratie.</p></section>';
}

function fcFigure(label, cents, extra = '') {
  return `<div class="fc-figure${extra}"><span>${esc(label)}</span><strong>${esc(money(cents))}</strong></div>`;
}

// Points, line, grid and labels of the expected debt course; pure, so its geometry is testable.
function repaymentCourseGeometry(plan) {
  const schedule = Array.isArray(plan && plan.schedule) ? plan.schedule : [];
  const points = [{ label: 'Start', amount: fcAmount(plan && plan.initialDebt), row: null }]
    .concat(schedule.map((m) => ({ label: monthName(m.month), amount: fcAmount(m.closingDebt), row: m })));
  const n = points.length;
  const plotW = FC_PLOT.width - FC_PLOT.left - FC_PLOT.right;
  const plotH = FC_PLOT.height - FC_PLOT.top - FC_PLOT.bottom;
  const max = Math.max(1, ...points.map((p) => p.amount));
  for (const [i, p] of points.entries()) {
    p.x = FC_PLOT.left + i / (n > 1 ? n - 1 : 1) * plotW;
    p.y = FC_PLOT.top + (1 - p.amount / max) * plotH;
  }
  const line = points.map((p, i) => `${i ? 'L' : 'M'}${fcFixed(p.x)} ${fcFixed(p.y)}`).join(' ');
  const bottom = FC_PLOT.top + plotH;
  const area = `${line} L${fcFixed(points[n - 1].x)} ${fcFixed(bottom)} L${fcFixed(points[0].x)} ${fcFixed(bottom)} Z`;
  const grid = [0, 0.5, 1].map((share) => ({ amount: Math.round(max * share), y: FC_PLOT.top + (1 - share) * plotH }));
  const step = Math.max(1, Math.ceil((n - 1) / 4));
  const labels = [];
  points.forEach((p, i) => {
    if (i === 0 || i === n - 1 || i % step === 0) labels.push({ index: i, label: p.label, x: p.x, anchor: i === 0 ? 'start' : i === n - 1 ? 'end' : 'middle' });
  });
  return { points, line, area, grid, labels, step, max, radius: n > 25 ? 2.5 : 4, bottom };
}

function repaymentProgressChart(plan) {
  const schedule = Array.isArray(plan && plan.schedule) ? plan.schedule : [];
  if (!schedule.length) {
    return '<section class="panel fc-panel">' + panelHead('Jouw verwachte schuldverloop', 'Het aflossingsvoorstel verschijnt zodra er schulden zijn ingevoerd.')
      + '<p class="empty">Nog geen aflossingsperiode om te tonen.</p></section>';
  }
  const g = repaymentCourseGeometry(plan);
  const first = g.points[0];
  const last = g.points[g.points.length - 1];
  const lastMonth = schedule[schedule.length - 1].month;
  const grid = g.grid.map((line) => `<line class="fc-grid" x1="${FC_PLOT.left}" x2="${FC_PLOT.width - FC_PLOT.right}" y1="${fcFixed(line.y)}" y2="${fcFixed(line.y)}"/>`
    + `<text class="fc-axis" x="${FC_PLOT.left - 11}" y="${fcFixed(line.y + 4)}" text-anchor="end">${esc(money(line.amount))}</text>`).join('');
  const labels = g.labels.map((l) => `<text class="fc-axis" x="${fcFixed(l.x)}" y="${FC_PLOT.height - 14}" text-anchor="${l.anchor}">${esc(l.label)}</text>`).join('');
  const dots = g.points.map((p) => {
    let tip = `${p.label}: ${money(p.amount)} resterende schuld`;
    if (p.row) tip += `; termijnen ${money(fcAmount(p.row.minimum))}, extra voorstel ${money(fcAmount(p.row.extra))}, geregistreerd ${money(fcAmount(p.row.actual))}`;
    return `<circle class="fc-dot" cx="${fcFixed(p.x)}" cy="${fcFixed(p.y)}" r="${g.radius}" tabindex="0"><title>${esc(tip)}</title></circle>`;
  }).join('');
  const name = `Verwachte resterende schuld van ${money(first.amount)} bij de start naar ${money(last.amount)} na ${monthName(lastMonth)}`;
  const count = schedule.length;
  const finish = plan.payoffMonth && Finance.validMonth(plan.payoffMonth)
    ? `<div class="fc-figure"><span>Verwacht klaar</span><strong>${esc(monthName(plan.payoffMonth))}</strong></div>`
    : `<div class="fc-figure"><span>Laatste planmaand</span><strong>${esc(monthName(lastMonth))}</strong></div>`;
  const bars = schedule.slice(0, 12);
  const biggest = Math.max(1, ...bars.map((m) => fcAmount(m.totalPayments)));
  const share = (part, whole) => (whole > 0 ? Math.min(100, fcAmount(part) / whole * 100) : 0);
  const barRows = bars.map((m, i) => {
    const total = fcAmount(m.totalPayments);
    const text = `${monthName(m.month)}: ${money(fcAmount(m.minimum))} termijnen, ${money(fcAmount(m.extra))} vervroegd of extra voorgesteld, ${money(fcAmount(m.actual))} al geregistreerd`;
    return `<li class="fc-month"><span class="fc-month-name">${esc(monthName(m.month))}</span>`
      + `<span class="fc-stack" role="img" aria-label="${esc(text)}" data-fc-width="${esc(total / biggest * 100)}" data-fc-delay="${Math.min(i * 60, 400)}">`
      + `<span class="fc-part minimum" data-fc-width="${esc(share(m.minimum, total))}"></span>`
      + `<span class="fc-part extra" data-fc-width="${esc(share(m.extra, total))}"></span>`
      + `<span class="fc-part actual" data-fc-width="${esc(share(m.actual, total))}"></span></span>`
      + `<strong>${esc(money(total))}</strong></li>`;
  }).join('');
  const table = schedule.map((m) => `<tr><td>${esc(monthName(m.month))}</td><td>${esc(money(fcAmount(m.minimum)))}</td><td>${esc(money(fcAmount(m.extra)))}</td>`
    + `<td>${esc(money(fcAmount(m.actual)))}</td><td>${esc(money(fcAmount(m.closingDebt)))}</td></tr>`).join('');
  return '<section class="panel fc-panel fc-chart fc-course" data-finance-chart>'
    + panelHead('Jouw verwachte schuldverloop', 'Zo daalt de schuld als je dit voorstel volgt.',
      `<span class="badge">${esc(`${count} ${count === 1 ? 'maand' : 'maanden'} in het voorstel`)}</span>`)
    + '<div class="fc-figures">' + fcFigure('Bij de start', first.amount) + fcFigure('Na de getoonde periode', last.amount, last.amount === 0 ? ' highlight' : '') + finish + '</div>'
    + `<svg class="fc-line-chart" viewBox="0 0 ${FC_PLOT.width} ${FC_PLOT.height}" role="img" aria-label="${esc(name)}">${grid}`
    + `<path class="fc-area" d="${g.area}"/><path class="fc-line" d="${g.line}" fill="none"/>${dots}${labels}</svg>`
    + '<h3 class="fc-subhead">Aflossingen per maand</h3>'
    + '<ul class="fc-key-list"><li><span class="fc-swatch minimum"></span>Termijnen</li><li><span class="fc-swatch extra"></span>Vervroegd / extra</li><li><span class="fc-swatch actual"></span>Al geregistreerd</li></ul>'
    + `<ul class="fc-months">${barRows}</ul>`
    + (schedule.length > 12 ? '<p class="fc-note">De lijn toont het hele voorstel. De balken tonen de eerste twaalf maanden.</p>' : '')
    + '<details class="fc-table"><summary>Bedragen per maand bekijken</summary><table><thead><tr><th>Maand</th><th>Termijnen</th>'
    + `<th>Extra voorstel</th><th>Geregistreerd</th><th>Resterende schuld</th></tr></thead><tbody>${table}</tbody></table></details>`
    + '<p class="fc-foot">Dit is een berekening met verwachte inkomsten en betalingen. De grafiek wordt opnieuw berekend als je bedragen, betaaldata of aflossingen wijzigt.</p></section>';
}

function applyFinanceChartStyles(root) {
  for (const [attribute, apply, max] of FC_STYLES) {
    for (const el of root.querySelectorAll(`[${attribute}]`)) apply(el, financeChartClamp(el.getAttribute(attribute), max));
  }
}

function initFinanceCharts() {
  if (financeChartObserver) {
    financeChartObserver.disconnect();
    financeChartObserver = null;
  }
  const page = $('page') || document.body;
  if (!page) return;
  applyFinanceChartStyles(page);
  const charts = [...page.querySelectorAll('[data-finance-chart]')];
  const reduced = typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  if (reduced || typeof IntersectionObserver !== 'function') {
    for (const chart of charts) chart.classList.add('fc-ready');
    return;
  }
  financeChartObserver = new IntersectionObserver((entries, observer) => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      entry.target.classList.add('fc-ready');
      observer.unobserve(entry.target);
    }
  }, { threshold: 0.12 });
  for (const chart of charts) if (!chart.classList.contains('fc-ready')) financeChartObserver.observe(chart);
}

defineRenderHook('charts', initFinanceCharts);
