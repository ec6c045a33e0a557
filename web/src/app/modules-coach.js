'use strict';
// The coach page (choose, preview and seal what an advisor may see; open a received file read-only) and
// the Modules page with the printed coach overview of one agenda month, computed here and never stored.

const COACH_TEXT = Object.freeze({
  confirm: 'Controleer de inhoud en vink de bevestiging aan.',
  password: 'Gebruik een deelwachtwoord van minimaal 12 tekens.',
  saved: 'Het versleutelde deelbestand is opgeslagen. Er is niets automatisch verstuurd.',
  readPassword: 'Vul het deelwachtwoord van minimaal 12 tekens in.',
  readOnly: 'Alleen-lezen geopend. Je eigen administratie is niet gewijzigd.',
  noSection: 'Kies minimaal één onderdeel.',
  reportFailed: 'Het overzicht kon niet worden gemaakt.',
  previewShown: 'Het voorbeeld staat hieronder. Controleer de gegevens voordat je ze deelt.',
  basis: 'Gebaseerd op je eigen administratie. Geregistreerde betalingen en ontvangsten volgen de gekozen agendamaand.',
});
const COACH_SHARE_SECTIONS = [
  ['income', 'Verwachte inkomsten'], ['expenses', 'Vaste lasten en losse rekeningen'], ['debts', 'Huidige openstaande schulden'],
  ['payments', 'Geregistreerde betalingen'], ['bank', 'Werkelijke bankboekingen'],
];
const COACH_FREQUENCIES = new Map([['weekly', 'per week'], ['biweekly', 'per 2 weken'], ['fourweekly', 'per 4 weken'], ['monthly', 'per maand'],
  ['quarterly', 'per kwartaal'], ['semiannual', 'per halfjaar'], ['yearly', 'per jaar']]);
const coachSections = [
  { id: 'income', label: 'Inkomsten in de agendamaand', types: ['income'] },
  { id: 'bills', label: 'Vaste lasten en losse rekeningen', types: ['expense', 'invoice'] },
  { id: 'living', label: 'Leefgeld in de agendamaand', types: ['living'] },
  { id: 'debt', label: 'Openstaande schulden op dit moment', types: [] },
];

function coachSelection() {
  if (premiumCoachSelection) return premiumCoachSelection;
  const period = premiumDefaultFilter();
  return { from: period.from, to: period.to, sections: ['income', 'expenses', 'debts'], names: false };
}

function coachMoment(row) {
  if (row && typeof row.date === 'string' && row.date) return dateName(row.date);
  if (row && COACH_FREQUENCIES.has(row.frequency)) return COACH_FREQUENCIES.get(row.frequency);
  return 'Nu';
}

function coachPreviewMarkup(preview) {
  const p = preview || {};
  const sections = Array.isArray(p.sections) ? p.sections : [];
  return '<section class="panel coach-preview"><h2>Dit is de volledige gedeelde inhoud</h2>'
    + `<p>${esc(p.from)} t/m ${esc(p.to)} · ${p.includesNames ? 'Namen worden gedeeld' : 'Namen zijn weggelaten'}`
    + ' · Rekeningnummers, inloggegevens en documenten worden niet gedeeld.</p>'
    + sections.map((s) => `<h3>${esc(s && s.label)}</h3><table class="module-table"><thead><tr><th>Post</th><th>Moment / herhaling</th><th>Bedrag</th></tr></thead><tbody>`
      + (Array.isArray(s && s.rows) ? s.rows : []).map((r) => `<tr><td>${esc(r && r.label)}</td><td>${esc(coachMoment(r))}</td><td>${esc(money(r && r.amount))}</td></tr>`).join('')
      + '</tbody></table>').join('')
    + '</section>';
}

function coachView() {
  const sel = coachSelection();
  const chosen = new Set(sel.sections || []);
  let html = '<section class="panel"><form class="module-form" data-premium-form="coach-preview" novalidate><div class="form-grid">'
    + field('from', 'Periode vanaf', sel.from, 'date') + field('to', 'Tot en met', sel.to, 'date') + '</div><fieldset class="module-lessons">'
    + COACH_SHARE_SECTIONS.map(([id, label]) => `<label class="module-check"><input type="checkbox" name="section" value="${esc(id)}"${chosen.has(id) ? ' checked' : ''}> ${esc(label)}</label>`).join('')
    + `<label class="module-check"><input type="checkbox" name="names" value="1"${sel.names ? ' checked' : ''}> Namen van bedrijven en betaalposten tonen</label>`
    + '</fieldset><div class="form-actions"><button type="submit" class="btn primary">Gedeelde inhoud vooraf bekijken</button></div></form></section>';
  const coach = premiumLocal.coach;
  if (coach && coach.kind === 'export') {
    html += coachPreviewMarkup(coach.preview);
    html += '<section class="panel">' + panelHead('Versleuteld bewaren om zelf te delen', '')
      + '<div class="field"><label for="premium-coach-password">Deelwachtwoord</label><input id="premium-coach-password" type="password" minlength="12" maxlength="128" autocomplete="new-password"></div>'
      + '<label class="module-check"><input id="premium-coach-confirm" type="checkbox"> Ik heb de inhoud hierboven gecontroleerd en wil precies deze onderdelen delen.</label>'
      + `<div class="form-actions">${premiumButton('coach-export', 'Gekozen inhoud versleuteld opslaan', '', 'btn primary')}</div></section>`;
  }
  return html;
}
definePremiumView('begeleider', coachView);

function coachReaderPanel() {
  const coach = premiumLocal.coach;
  let html = '<section class="panel coach-reader">' + panelHead('Een gedeeld overzicht offline bekijken', '')
    + '<div class="field"><label for="premium-coach-read-password">Deelwachtwoord van de afzender</label><input id="premium-coach-read-password" type="password" minlength="12" maxlength="128" autocomplete="off"></div>'
    + `<div class="form-actions">${premiumButton('coach-import', 'Bestand kiezen en lokaal openen')}</div></section>`;
  if (coach && coach.kind === 'import') {
    html += coachPreviewMarkup(coach.preview)
      + `<div class="form-actions">${premiumButton('report-print', 'Afdrukken / PDF')}${premiumButton('coach-close', 'Gedeeld overzicht sluiten')}</div>`;
  }
  return html;
}

definePremiumForm('coach-preview', async (values) => {
  premiumCoachSelection = { from: values.get('from') || '', to: values.get('to') || '', sections: values.all('section'), names: values.get('names') === '1' };
  const answer = await premiumInvoke('premium_coach_export', { selection: premiumCoachSelection, password: null });
  premiumLocal.coach = { kind: 'export', preview: answer && answer.preview, snapshotId: answer && answer.snapshotId };
});

definePremiumAction('coach-export', async () => {
  const confirmed = $('premium-coach-confirm');
  const field = $('premium-coach-password');
  if (!confirmed || !confirmed.checked) throw new Error(COACH_TEXT.confirm);
  const password = field ? String(field.value) : '';
  if (password.length < 12) throw new Error(COACH_TEXT.password);
  if (field) field.value = '';
  const selection = Object.assign({}, coachSelection(), { expectedSnapshot: premiumLocal.coach && premiumLocal.coach.snapshotId });
  const answer = await premiumInvoke('premium_coach_export', { selection, password });
  if (answer && answer.saved) premiumLocal.notice = COACH_TEXT.saved;
});

definePremiumAction('coach-import', async () => {
  const field = $('premium-coach-read-password');
  const password = field ? String(field.value) : '';
  if (password.length < 12) throw new Error(COACH_TEXT.readPassword);
  if (field) field.value = '';
  const answer = await premiumInvoke('premium_coach_import', { password });
  if (!answer) return;
  premiumLocal.coach = { kind: 'import', preview: answer.preview };
  premiumLocal.notice = COACH_TEXT.readOnly;
});

definePremiumAction('coach-close', async () => {
  premiumLocal.coach = null;
});

// ---- the Modules page -----------------------------------------------------------------------------

// The overview rows of the chosen sections for one agenda month.
function coachSummary(doc, month, options, engine) {
  const F = engine || Finance;
  const chosen = new Set(options && Array.isArray(options.sections) ? options.sections : []);
  const events = F.month(doc, month).events || [];
  const out = [];
  for (const section of coachSections) {
    if (!chosen.has(section.id)) continue;
    const rows = [];
    if (section.id === 'debt') {
      const open = (doc.debts || []).map((d) => ({ name: d.name, balance: F.balance(doc, d.id) })).filter((d) => d.balance > 0);
      rows.push({ label: 'Totaal openstaand', amount: open.reduce((s, d) => s + d.balance, 0) });
      if (options.names) for (const d of open) rows.push({ label: d.name, amount: d.balance });
    } else {
      const own = events.filter((e) => e && section.types.includes(e.type));
      const paid = own.filter((e) => e.paid).reduce((s, e) => s + (Number(e.amount) || 0), 0);
      const open = own.filter((e) => !e.paid).reduce((s, e) => s + (Number(e.amount) || 0), 0);
      const income = section.id === 'income';
      rows.push({ label: income ? 'Geregistreerd ontvangen' : 'Geregistreerd betaald', amount: paid });
      rows.push({ label: income ? 'Nog verwacht' : 'Nog gepland', amount: open });
    }
    out.push({ id: section.id, label: section.label, rows });
  }
  return out;
}

function modulesView() {
  const month = '<div class="month-control"><button type="button" class="btn small" data-action="prev" aria-label="Vorige maand">‹</button>'
    + `<strong>${esc(monthName(selectedMonth))}</strong><button type="button" class="btn small" data-action="next" aria-label="Volgende maand">›</button></div>`;
  return '<header class="page-head"><div><p class="page-eyebrow">Kies wat bij je past</p><h1 class="page-title">Modules</h1>'
    + '<p class="subtitle">Extra hulpmiddelen bij je lokale administratie.</p></div></header>'
    + '<section class="module-grid">'
    + PREMIUM_MODULES.map(([id, name, description]) => `<article class="panel module-entry"><h2>${esc(name)}</h2><p>${esc(description)}</p>`
      + `<a class="btn" href="#${esc(id)}">Open ${esc(name)}</a></article>`).join('')
    + '</section><section class="module-grid">'
    + '<article class="panel module-entry"><h2>Planner · scenario’s</h2><a class="btn" href="#scenarios">Open scenarioplanner</a></article>'
    + `<article class="panel module-entry"><h2>Budgetcoach</h2>${premiumButton('coach-focus', 'Naar de Budgetcoach')}</article>`
    + '<article class="panel module-entry"><h2>Gezin</h2><a class="btn" href="#gezin">Open Gezin</a></article></section>'
    + '<section class="panel coach-panel">' + panelHead('Coachoverzicht samenstellen', '', month)
    + '<form id="coach-report-form" class="module-form" novalidate><fieldset class="module-lessons">'
    + coachSections.map((s, i) => `<label class="module-check"><input type="checkbox" name="section" value="${esc(s.id)}"${i === 0 ? ' id="coach-first"' : ''}> ${esc(s.label)}</label>`).join('')
    + '<label class="module-check"><input type="checkbox" name="names" value="1"> Ook namen van schuldeisers opnemen bij het schuldenoverzicht</label></fieldset>'
    + '<p class="module-meta">Het overzicht wordt alleen op deze computer gemaakt en nergens bewaard of verstuurd.</p>'
    + '<div class="form-actions"><button type="submit" class="btn primary">Voorbeeld tonen</button>'
    + '<button type="button" class="btn" id="coach-print" disabled>Voorbeeld afdrukken / PDF</button></div>'
    + '<p id="coach-message" class="module-notice" role="status"></p></form>'
    + '<section id="coach-report" class="coach-report" hidden></section></section>';
}
definePage('modules', modulesView);

function coachReportReset() {
  const report = $('coach-report');
  if (report) { report.innerHTML = ''; report.hidden = true; }
  const print = $('coach-print');
  if (print) print.disabled = true;
  const message = $('coach-message');
  if (message) message.textContent = '';
}

function coachReportShow(form) {
  const data = new FormData(form);
  const options = { sections: data.getAll('section').map(String), names: data.get('names') === '1' };
  const report = $('coach-report');
  const print = $('coach-print');
  const message = $('coach-message');
  try {
    if (!options.sections.length) throw new Error(COACH_TEXT.noSection);
    const sections = coachSummary(state, selectedMonth, options, Finance);
    report.innerHTML = '<h2>Coachoverzicht</h2>'
      + `<p>Agendamaand ${esc(monthName(selectedMonth))} · opgemaakt op ${esc(dateName(Finance.today()))}</p>`
      + `<p class="module-meta">${esc(COACH_TEXT.basis)}</p>`
      + sections.map((s) => `<h3>${esc(s.label)}</h3><table class="module-table"><tbody>`
        + s.rows.map((r) => `<tr><td>${esc(r.label)}</td><td>${esc(money(r.amount))}</td></tr>`).join('') + '</tbody></table>').join('');
    report.hidden = false;
    print.disabled = false;
    message.textContent = COACH_TEXT.previewShown;
  } catch (error) {
    report.innerHTML = '';
    report.hidden = true;
    print.disabled = true;
    message.textContent = error && error.message ? String(error.message) : COACH_TEXT.reportFailed;
  }
}

function bindModulesPage() {
  const form = $('coach-report-form');
  if (!form || form.dataset.bound) return;
  form.dataset.bound = '1';
  form.addEventListener('submit', (event) => { event.preventDefault(); coachReportShow(form); });
  form.addEventListener('change', coachReportReset);
  form.addEventListener('input', coachReportReset);
  const print = $('coach-print');
  if (print) print.addEventListener('click', () => { const r = $('coach-report'); if (r && !r.hidden) window.print(); });
}

definePremiumImmediate('coach-focus', () => {
  const form = $('coach-report-form');
  if (form && typeof form.scrollIntoView === 'function') form.scrollIntoView({ behavior: 'smooth', block: 'start' });
  const first = $('coach-first');
  if (first) first.focus();
});
