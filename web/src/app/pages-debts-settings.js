'use strict';
// The debts page, the living-money budget form and the settings page. Only the budget form
// changes the document, through the commit cycle.

const BUDGET_TEXT = Object.freeze({
  pots: 'Controleer je eigen leefgeldpotjes.',
  potId: 'Een eigen potje heeft een ongeldig kenmerk.',
  potName: 'Vul een naam en geldige herhaling in voor ieder eigen potje.',
  potIcon: 'Kies een geldig symbool voor je leefgeldpotje.',
  tooMany: 'Je kunt maximaal 50 eigen potjes toevoegen.',
  amount: (label) => `Vul een geldig bedrag in bij ${label}.`,
});
const MAX_OWN_POTS = 50;
const POT_ID_CHARS = /^[A-Za-z0-9_-]{1,90}$/;

const livingFacilityDefinitions = Object.freeze([
  { id: 'groceries', field: 'groceriesWeekly', label: 'Boodschappen', period: 'per week', hint: 'Eten en dagelijkse boodschappen.' },
  { id: 'transport', field: 'fuelMonthly', label: 'Vervoer', period: 'per maand', hint: 'Bijvoorbeeld brandstof of openbaar vervoer.' },
  { id: 'leisure', field: 'tobaccoMonthly', label: 'Vrije tijd', period: 'per maand', hint: 'Een eigen bedrag voor ontspanning.' },
  { id: 'smoking', field: 'smokingMonthly', label: 'Tabak', period: 'per maand', hint: 'Alleen als je dit apart wilt begroten.' },
  { id: 'other', field: 'otherMonthly', label: 'Overige leefkosten', period: 'per maand', hint: 'Andere dagelijkse uitgaven.' },
  { id: 'buffer', field: 'buffer', label: 'Buffer', period: 'per maand', hint: 'Reservering voor onverwachte uitgaven.' },
]);

function facilityChosen(settings, def) {
  const chosen = settings.livingFacilities && typeof settings.livingFacilities === 'object' ? settings.livingFacilities : {};
  if (typeof chosen[def.id] === 'boolean') return chosen[def.id];
  return Number(settings[def.field]) > 0;
}

// ---- debts page ------------------------------------------------------------------------------

function lastFullPayoffs() {
  const out = new Map();
  try {
    const result = Finance.plan(state, { startMonth: effectivePlanStart() });
    for (const monthRow of result.schedule || []) {
      for (const row of Finance.planRows(state, monthRow)) {
        if (row && row.isFullPayoff && !row.paid) out.set(row.debtId, row);
      }
    }
  } catch (_) {
    // Without a plan the cards simply carry no proposal.
  }
  return out;
}

function debtCard(debt, payoff) {
  const remaining = Finance.balance(state, debt.id);
  const repaid = debt.balance - remaining;
  const badge = remaining <= 0 ? 'Afgelost' : debt.paused ? 'Gepauzeerd' : debt.installment > 0 ? 'Regeling actief' : 'Geen regeling';
  const share = debt.balance > 0 ? Math.round((repaid / debt.balance) * 100) : 100;
  const term = debt.installment > 0
    ? `${money(Math.min(debt.installment, remaining))} per maand · ${Finance.timingLabel(debt)}` : 'Openstaand bedrag';
  let notes = '';
  if (debt.paused && remaining > 0) {
    notes += '<div class="note"><strong>Aflossingen gepauzeerd</strong><p>Het openstaande bedrag blijft meetellen. Hervat via Wijzigen om termijnen en extra aflossingen weer te plannen.</p></div>';
  }
  if (payoff) {
    notes += `<div class="note"><strong>In het betaalvoorstel: volledig aflossen</strong><p>${esc(dateName(payoff.date))} · ${esc(money(payoff.amount))}</p>`
      + (payoff.amount < remaining ? '<p>Na de eerdere aflossingen uit dit plan.</p>' : '')
      + '<p>Latere termijnen staan dan niet meer in het plan.</p></div>';
  }
  return `<article class="panel debt-card" data-debt="${esc(debt.id)}"><div class="debt-head"><h2>${esc(debt.name)}</h2>`
    + `<span class="pill">${esc(badge)}</span></div><div class="debt-balance">${esc(money(remaining))}</div>`
    + `<small>${esc(term)}</small>${debt.reference ? `<small>Referentie: ${esc(debt.reference)}</small>` : ''}`
    + `<progress class="debt-progress" max="100" value="${esc(Math.max(0, Math.min(100, share)))}">${esc(share)}%</progress>`
    + `<small>${esc(`${money(repaid)} van ${money(debt.balance)} geregistreerd afgelost`)}</small>${notes}`
    + (debt.notes ? `<p class="debt-notes">${esc(debt.notes)}</p>` : '')
    + `<div class="form-actions"><button type="button" class="btn small primary" data-action="debt-payment" data-id="${esc(debt.id)}"${remaining > 0 ? '' : ' disabled'}>Aflossing registreren</button>`
    + `<button type="button" class="btn small" data-action="edit-debt" data-id="${esc(debt.id)}">Wijzigen</button>`
    + `<button type="button" class="btn small" data-action="history" data-id="${esc(debt.id)}">Historie</button></div></article>`;
}

function debtsPage() {
  const debts = (state.debts || []).filter(Boolean);
  const balances = new Map(debts.map((d) => [d.id, Finance.balance(state, d.id)]));
  const open = debts.reduce((s, d) => s + balances.get(d.id), 0);
  const openCount = debts.filter((d) => balances.get(d.id) > 0).length;
  const terms = debts.filter((d) => !d.paused && d.installment > 0 && balances.get(d.id) > 0)
    .reduce((s, d) => s + Math.min(d.installment, balances.get(d.id)), 0);
  const repaid = debts.reduce((s, d) => s + (d.balance - balances.get(d.id)), 0);
  const unarranged = debts.filter((d) => !d.paused && !(d.installment > 0)).reduce((s, d) => s + balances.get(d.id), 0);
  const payoffs = lastFullPayoffs();
  const chart = typeof debtProgressChart === 'function' ? debtProgressChart() : '';
  return title('Stap voor stap aflossen.', 'De opgegeven schuldstanden hebben als peildatum ' + dateName(state.baselineDate) + '.', false)
    + '<div class="stats">' + stat('Nog openstaand', open, countOf(openCount, 'openstaande post', 'openstaande posten'))
    + stat('Bestaande maandtermijnen', terms, 'Exclusief voorgestelde extra aflossingen')
    + stat('Door jou geregistreerd', repaid, 'Aflossingen sinds de peildatum')
    + stat('Zonder regeling', unarranged, 'Voorstellen staan bij Aflossingsplan') + '</div>' + chart
    + (debts.length ? `<div class="debt-cards">${debts.map((d) => debtCard(d, payoffs.get(d.id))).join('')}</div>`
      : '<p class="empty">Geen schulden toegevoegd.</p>');
}

// ---- budget ----------------------------------------------------------------------------------

function potRow(pot) {
  const id = pot.id;
  const icons = globalThis.LivingPotIcons;
  return `<div class="own-pot" data-own-pot="${esc(id)}"><input type="hidden" name="custom-pot-id" value="${esc(id)}">`
    + `<label class="check-field"><input type="checkbox" name="custom-pot-enabled-${esc(id)}" value="1"${pot.enabled ? ' checked' : ''}> Meetellen in je plan</label>`
    + `<button type="button" class="btn small" data-action="living-pot-remove" data-id="${esc(id)}">Verwijderen</button>`
    + field(`custom-pot-name-${id}`, 'Naam van je potje', pot.name, 'text', 'maxlength="100"')
    + select(`custom-pot-period-${id}`, 'Budget per', pot.period, new Map([['monthly', 'Maand'], ['weekly', 'Week']]))
    + field(`custom-pot-amount-${id}`, 'Bedrag (€)', num(pot.amount), 'text', 'inputmode="decimal"')
    + (icons ? icons.picker(`custom-pot-icon-${id}`, pot.icon) : '') + '</div>';
}

function budgetPage() {
  const settings = state.settings || {};
  const icons = globalThis.LivingPotIcons;
  const facilities = livingFacilityDefinitions.map((def) => {
    const on = facilityChosen(settings, def);
    const symbol = icons ? icons.svg(icons.builtin(def.id)) : '';
    const hint = def.id === 'groceries' ? 'Maandgemiddelde: weekbudget × 52 ÷ 12.' : def.hint;
    return `<div class="facility" data-facility="${esc(def.id)}"><label class="check-field"><input type="checkbox" name="facility-${esc(def.id)}" value="1" data-facility-box${on ? ' checked' : ''}>`
      + ` ${symbol} ${esc(def.label)}</label>`
      + `<div class="facility-amount"${on ? '' : ' hidden'}>${field(def.field, `Budget ${def.period} (€)`, num(settings[def.field]), 'text', `inputmode="decimal"${on ? ' required' : ' disabled'}`, hint)}</div></div>`;
  }).join('');
  const pots = (Array.isArray(settings.customLivingPots) ? settings.customLivingPots : []).map(potRow).join('');
  const baselineMonth = String(state.baselineDate || '').slice(0, 7);
  return title('Ruimte om te leven.', 'Kies welke dagelijkse uitgaven en reserveringen je apart wilt begroten.', false)
    + '<div class="two-col"><form class="panel" data-form="budget" novalidate>' + facilities
    + '<div class="own-pots"><input type="hidden" name="custom-pot-list-present" value="1">'
    + panelHead('Je eigen potjes', '', '<button type="button" class="btn small" data-action="living-pot-add">Potje toevoegen</button>')
    + `<div class="own-pot-list">${pots}</div></div>`
    + field('extraLimit', 'Maximaal extra aflossen per maand (€)', num(settings.extraLimit), 'text', 'inputmode="decimal"',
      'Leeg = alle resterende ruimte gebruiken. 0 = geen extra aflossingen.')
    + field('planStart', 'Startmaand aflossingsvoorstel', settings.planStart || '', 'month', `min="${esc(baselineMonth)}"`)
    + `<p class="budget-preview" data-budget-preview>${esc(budgetPreviewText(settings))}</p><p class="form-error" role="alert"></p>`
    + '<div class="form-actions"><button type="submit" class="btn primary">Budget bewaren &amp; herberekenen</button></div></form>'
    + '<aside><section class="panel"><h2>Een realistisch plan begint hier.</h2><p>Alleen aangevinkte potjes tellen mee. Vaste lasten en termijnen staan apart. Extra aflossingen komen uit wat daarna overblijft.</p></section>'
    + '<section class="panel"><h2>Let ook op de betaalmomenten</h2><p>Een begroting is geen banksaldo.</p><p>Reserveer geld voor verplichtingen vóór je volgende inkomen.</p><p>Een maand met vijf boodschappenweken kan meer kosten dan het gemiddelde.</p></section></aside></div>';
}

function budgetPreviewText(values) {
  return `Gemiddeld leefgeld: ${money(values.livingBudget || 0)} per maand, plus ${money(values.buffer || 0)} buffer.`;
}

// Reads the budget form; throws its sentence.
function readLivingBudget(data) {
  const out = { livingFacilities: {} };
  for (const def of livingFacilityDefinitions) {
    const chosen = data.get('facility-' + def.id) != null;
    out.livingFacilities[def.id] = chosen;
    if (chosen) {
      const value = Finance.parseAmount(String(data.get(def.field) == null ? '' : data.get(def.field)).trim());
      if (value === null) throw new Error(BUDGET_TEXT.amount(def.label));
      out[def.field] = value;
    } else {
      out[def.field] = 0;
    }
  }
  if (data.get('custom-pot-list-present') != null) {
    const ids = typeof data.getAll === 'function' ? data.getAll('custom-pot-id').map(String) : [];
    if (ids.length > MAX_OWN_POTS || new Set(ids).size !== ids.length) throw new Error(BUDGET_TEXT.pots);
    out.customLivingPots = ids.map((id) => {
      if (!POT_ID_CHARS.test(id)) throw new Error(BUDGET_TEXT.potId);
      const name = String(data.get('custom-pot-name-' + id) || '').trim();
      const period = String(data.get('custom-pot-period-' + id) || '');
      if (name.length < 1 || name.length > 100 || (period !== 'weekly' && period !== 'monthly')) throw new Error(BUDGET_TEXT.potName);
      const enabled = data.get('custom-pot-enabled-' + id) != null;
      let potAmount = 0;
      if (enabled) {
        potAmount = Finance.parseAmount(String(data.get('custom-pot-amount-' + id) || '').trim());
        if (potAmount === null) throw new Error(BUDGET_TEXT.amount(name));
      }
      const pot = { id, name, period, amount: potAmount, enabled };
      const chosenIcon = data.get('custom-pot-icon-' + id);
      if (chosenIcon != null && chosenIcon !== '') {
        if (!globalThis.LivingPotIcons || !LivingPotIcons.isKey(String(chosenIcon))) throw new Error(BUDGET_TEXT.potIcon);
        pot.icon = String(chosenIcon);
      }
      return pot;
    });
  }
  const pots = out.customLivingPots || (state.settings && state.settings.customLivingPots) || [];
  out.livingBudget = Math.round((out.groceriesWeekly * 52) / 12) + out.fuelMonthly + out.tobaccoMonthly + out.smokingMonthly
    + out.otherMonthly + Finance.customLivingAverage({ customLivingPots: pots });
  return out;
}

function applyBudget(data) {
  const values = readLivingBudget(data);
  Object.assign(state.settings, values);
  const limit = String(data.get('extraLimit') == null ? '' : data.get('extraLimit')).trim();
  state.settings.extraLimit = limit ? amount(data, 'extraLimit') : null;
  const start = String(data.get('planStart') || '').trim();
  if (start) state.settings.planStart = start;
  state.settings.bufferAssumed = false;
}

function budgetForm(el) {
  return el && el.closest ? el.closest('form[data-form="budget"]') : null;
}

function refreshBudgetPreview(form) {
  const line = form.querySelector('[data-budget-preview]');
  if (!line) return;
  try {
    line.textContent = budgetPreviewText(readLivingBudget(new FormData(form)));
  } catch (_) {
    // A form that cannot be read keeps the last line.
  }
}

function toggleFacility(box) {
  const holder = box.closest('[data-facility]');
  const amountBox = holder ? holder.querySelector('.facility-amount') : null;
  if (!amountBox) return;
  const input = amountBox.querySelector('input');
  amountBox.hidden = !box.checked;
  if (input) {
    input.disabled = !box.checked;
    input.required = box.checked;
  }
}

function addOwnPot(el) {
  const list = document.querySelector('form[data-form="budget"] .own-pot-list');
  if (!list) return;
  if (list.querySelectorAll('[data-own-pot]').length >= MAX_OWN_POTS) {
    toast(BUDGET_TEXT.tooMany);
    return;
  }
  const id = uid();
  list.insertAdjacentHTML('beforeend', potRow({ id, name: '', period: 'monthly', amount: 0, enabled: true }));
  const input = list.querySelector(`[name="custom-pot-name-${id}"]`);
  if (input) input.focus();
}

function removeOwnPot(id) {
  const form = document.querySelector('form[data-form="budget"]');
  const row = form ? Array.from(form.querySelectorAll('[data-own-pot]')).find((r) => r.getAttribute('data-own-pot') === id) : null;
  if (!row) return;
  row.remove();
  refreshBudgetPreview(form);
}

defineFieldHandler('input', (event) => {
  const form = budgetForm(event.target);
  if (form) refreshBudgetPreview(form);
});
defineFieldHandler('change', (event) => {
  const t = event.target;
  const form = budgetForm(t);
  if (!form) return;
  if (t.hasAttribute && t.hasAttribute('data-facility-box')) toggleFacility(t);
  if (t.hasAttribute && t.hasAttribute('data-pot-icon-choice') && globalThis.LivingPotIcons) LivingPotIcons.updatePicker(t);
  refreshBudgetPreview(form);
});

// ---- settings --------------------------------------------------------------------------------

function settingsRow(heading, text, button) {
  return `<div class="settings-row"><div><strong>${esc(heading)}</strong><small>${esc(text)}</small></div>${button}</div>`;
}

function lastBackupText() {
  const at = state.lastBackup;
  const d = typeof at === 'string' ? new Date(at) : null;
  if (!d || Number.isNaN(d.getTime())) return 'nog niet gedownload';
  return d.toLocaleString('nl-NL', { dateStyle: 'long', timeStyle: 'short' });
}

function settingsPage() {
  const optional = (name) => (typeof globalThis[name] === 'function' ? globalThis[name]() : '');
  const tips = [
    ['1. Begin bij Alle betalingen.', 'Daar zie je per maand wat je verwacht, wat betaald is en wat nog openstaat.'],
    ['2. Voeg nieuwe posten toe.', 'Gebruik Toevoegen rechtsboven voor inkomsten, vaste lasten, losse rekeningen en schulden.'],
    ['3. Registreer aflossingen één keer.', 'Vink een termijn af in Alle betalingen of registreer een extra aflossing bij de schuld, niet allebei.'],
    ['4. Bewaar regelmatig een back-up.', 'Download een versleutelde reservekopie en bewaar het wachtwoord op een veilige plek.'],
    ['5. Controleer het voorstel.', 'Het aflossingsplan is een voorstel. Maak afspraken altijd zelf met je schuldeisers.'],
  ];
  return title('Weergave & instellingen', 'Pas je dashboard aan en beheer je lokale gegevens.', false)
    + setupSettingsPanel()
    + `<section class="panel">${panelHead('Apparaten & synchronisatie', '')}<a class="btn" href="#apparaten">Apparaten &amp; synchronisatie openen</a></section>`
    + appearancePanel() + optional('customerExperienceSettings') + optional('lifecycleSettingsPanel') + optional('updateSettingsPanel')
    + `<section class="panel">${panelHead('Bankbestand inladen', '')}<button type="button" class="btn" data-action="go-bank">Banktransacties openen</button></section>`
    + `<section class="panel">${panelHead('Bewaren & back-ups', '')}`
    + settingsRow('Reservekopie van de administratie', 'Een versleuteld .tessaryn-bestand met een eigen back-upwachtwoord.', '<button type="button" class="btn" data-action="export">Download</button>')
    + settingsRow('Back-up terugzetten', 'Zet een eerder bewaarde reservekopie terug.', '<button type="button" class="btn" data-action="import">Bestand kiezen</button>')
    + settingsRow('Overzicht afdrukken', 'Druk je overzicht af of bewaar het als pdf.', '<button type="button" class="btn" data-action="print">Afdrukken</button>')
    + settingsRow('Reservekopie modules en documenten', 'Modules en documenten hebben een eigen reservekopie.', '<a class="btn" href="#documentenkluis">Modules en documenten</a>')
    + `<p>Laatste administratieback-up: ${esc(lastBackupText())}</p>`
    + '<p class="note">Je hele administratie staat op dit apparaat. Met synchronisatie worden alleen versleutelde uitwisselpakketten bewaard; de sleutel blijft op je gekoppelde apparaten. Updates gebruiken internet. Feedback wordt alleen verstuurd als jij dat doet. Handmatige back-ups zijn versleutelde .tessaryn-bestanden; het wachtwoord kan Tessaryn niet online herstellen. Oudere JSON-back-ups blijven onversleuteld tot je ze importeert en opnieuw exporteert.</p></section>'
    + `<section class="panel">${panelHead('Zo gebruik je Tessaryn', '')}<ol class="tips-list">`
    + tips.map(([h, t]) => `<li><strong>${esc(h)}</strong><span>${esc(t)}</span></li>`).join('') + '</ol></section>';
}

definePage('schulden', () => debtsPage());
definePage('budget', () => budgetPage());
definePage('instellingen', () => settingsPage());
defineForm('budget', applyBudget);
defineAction('living-pot-add', (id, el) => addOwnPot(el));
defineAction('living-pot-remove', (id) => removeOwnPot(id));
