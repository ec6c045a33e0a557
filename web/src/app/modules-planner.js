'use strict';
// The year planner, which puts each annual or irregular amount exactly once into the payment plan, and
// the junior page with the children's learning path and goals.

const PLANNER_TEXT = Object.freeze({
  amounts: 'Vul een positief totaalbedrag en een geldige reservering in.',
  kindChange: 'Verwijder de oude jaarpost voordat je de soort wijzigt.',
  saveFailed: 'De betaalposten konden niet worden opgeslagen. Je jaarposten blijven bewaard; probeer Betaalplan bijwerken opnieuw.',
  integrated: 'Jaarposten staan één keer in je betaalagenda. Overzicht en aflossingsplan rekenen dezelfde posten mee.',
  relinked: 'Koppeling vrijgegeven. Betaalplan bijwerken zoekt een bestaande identieke post of maakt één nieuwe.',
  paid: 'Deze jaarpost is al betaald. Verwijder of wijzig eerst de betaling in Alle betalingen.',
  removeLinked: 'De jaarpost en bijbehorende onbetaalde betaalpost verwijderen?',
  removeOther: 'Deze jaarpost verwijderen? Een gekoppelde bestaande betaalpost blijft behouden.',
  removeFailed: 'De jaarpost kon niet volledig worden verwijderd en is behouden. Controleer de gekoppelde betaalpost.',
  empty: 'Plan bijvoorbeeld vakantiegeld, gemeentelijke belastingen, vakantie of een jaarpremie.',
  weeklyTarget: 'Kies een streefdoel van 1 tot 7 oefeningen per week.',
  goalInvalid: 'Kies een kind, leerdoel en geldige bespreekdatum.',
  noChildren: 'Voeg eerst een kind toe bij Gezin.',
  memberGone: 'Gezinslid niet meer beschikbaar',
});
const PLANNER_KINDS = new Map([['expense', 'Jaarlijkse / onregelmatige uitgave'], ['income', 'Eenmalige / onregelmatige ontvangst']]);
const PLANNER_PRIORITIES = new Map([['urgent', 'Dringend'], ['high', 'Hoog'], ['normal', 'Normaal'], ['low', 'Laag']]);
const JUNIOR_BANDS = [['junior', 'Kind · tot 12 jaar'], ['teen', 'Tiener · 12–15 jaar'], ['youth', 'Jongere · vanaf 16 jaar']];

function plannerEntries() {
  const data = premiumData('jaarplanner');
  return Array.isArray(data.entries) ? data.entries : [];
}

function plannerForm(entry) {
  const editing = !!entry;
  const e = entry || { name: '', kind: 'expense', amount: null, date: premiumToday(), reserved: 0, priority: 'normal' };
  return `<form class="module-form${editing ? ' module-editor' : ''}" data-premium-form="year" data-id="${esc(editing ? e.id : '')}" novalidate>`
    + `<h3>${editing ? 'Jaarpost aanpassen' : 'Jaarpost toevoegen'}</h3><div class="form-grid">`
    + field('name', 'Naam', e.name, 'text', 'maxlength="300" required')
    + select('kind', 'Soort', e.kind, PLANNER_KINDS)
    + field('amount', 'Totaalbedrag in euro', num(e.amount), 'text', 'inputmode="decimal"')
    + field('date', 'Datum', e.date, 'date')
    + field('reserved', 'Al gereserveerd in euro', num(e.reserved || 0), 'text', 'inputmode="decimal"')
    + select('priority', 'Prioriteit', e.priority || 'normal', PLANNER_PRIORITIES)
    + `</div><div class="form-actions">${editing ? premiumButton('edit-cancel', 'Annuleren') : ''}`
    + '<button type="submit" class="btn primary">Bewaren en in betaalplan zetten</button></div></form>';
}

function plannerView() {
  const entries = PremiumFinance.annual(plannerEntries(), premiumToday());
  const reserve = entries.filter((e) => e.kind === 'expense').reduce((s, e) => s + e.monthlyReserve, 0);
  const expenses = entries.filter((e) => e.kind === 'expense').reduce((s, e) => s + e.amount, 0);
  const incomes = entries.filter((e) => e.kind === 'income').reduce((s, e) => s + e.amount, 0);
  let html = '<section class="stats module-stats">' + stat('Maandelijks reserveren', reserve, '') + stat('Jaaruitgaven', expenses, '')
    + stat('Eenmalige inkomsten', incomes, '') + '</section>';
  const editing = premiumLocal.edit && premiumLocal.edit.kind === 'year' ? entries.find((e) => e.id === premiumLocal.edit.id) : null;
  html += `<section class="panel">${plannerForm(editing || null)}</section>`;
  const sorted = entries.slice().sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  html += '<section class="panel">' + panelHead('Jaarkalender', '', premiumButton('year-integrate', 'Betaalplan bijwerken'));
  if (!sorted.length) {
    html += `<p class="empty">${esc(PLANNER_TEXT.empty)}</p>`;
  } else {
    html += '<table class="module-table module-calendar"><thead><tr><th>Datum</th><th>Naam</th><th>Bedrag</th><th>Gereserveerd</th>'
      + '<th>Per maand</th><th>Betaalplan</th><th></th></tr></thead><tbody>'
      + sorted.map((e) => `<tr data-entry="${esc(e.id)}"><td>${esc(dateName(e.date))}${e.overdue ? ' · verstreken' : ''}</td><td>${esc(e.name)}</td>`
        + `<td>${e.kind === 'income' ? '+ ' : ''}${esc(money(e.amount))}</td><td>${esc(money(e.reserved))}</td><td>${esc(money(e.monthlyReserve))}</td>`
        + `<td>${e.linkedId ? 'Gekoppeld' : 'Nog niet gekoppeld'}</td><td class="module-row-actions"><div class="module-actions">${premiumButton('year-edit', 'Aanpassen', e.id)}`
        + `${premiumButton('year-relink', 'Opnieuw koppelen', e.id)}${premiumButton('year-remove', 'Verwijderen', e.id, 'btn danger')}</div></td></tr>`).join('')
      + '</tbody></table>';
  }
  return html + '</section>';
}
definePremiumView('jaarplanner', plannerView);

// Puts the entries into the payment plan: the module data with the new links is saved first, so a
// failed save of the administration leaves entries that the next integration finds again.
async function plannerIntegrate(entries) {
  const result = PremiumFinance.integrateAnnual(state, entries);
  const links = new Map(result.links.map((l) => [l.id, l]));
  const linked = entries.map((e) => {
    const link = links.get(e.id);
    return Object.assign({}, e, { linkedId: link.linkedId, linkedType: link.linkedType || 'oneoff' });
  });
  await premiumSave('jaarplanner', Object.assign({}, premiumData('jaarplanner'), { entries: linked }));
  const scope = premiumScope();
  const account = premiumAccountId();
  const previous = state;
  try {
    state = result.state;
    if (!save()) throw new Error(PLANNER_TEXT.saveFailed);
    await premiumFlush(scope);
  } catch (error) {
    if (premiumAccountId() === account) state = previous;
    throw new Error(PLANNER_TEXT.saveFailed);
  }
  premiumLocal.notice = PLANNER_TEXT.integrated;
}

definePremiumForm('year', async (values, id) => {
  const amount = Finance.parseAmount(values.get('amount') || '');
  const reserved = Finance.parseAmount(values.get('reserved') == null ? '' : values.get('reserved'));
  if (!amount || reserved === null) throw new Error(PLANNER_TEXT.amounts);
  const entries = plannerEntries();
  const edited = id ? entries.find((e) => e.id === id) : null;
  const kind = values.get('kind') === 'income' ? 'income' : 'expense';
  if (edited && edited.linkedId && edited.kind !== kind) throw new Error(PLANNER_TEXT.kindChange);
  const priority = PLANNER_PRIORITIES.has(values.get('priority')) ? values.get('priority') : 'normal';
  const entry = Object.assign({}, edited || {}, {
    id: edited ? edited.id : uid(), name: String(values.get('name') || ''), kind, amount, reserved, date: values.get('date') || '', priority,
  });
  await plannerIntegrate(entries.filter((e) => e.id !== entry.id).concat([entry]));
  premiumLocal.edit = null;
});

definePremiumAction('year-integrate', () => plannerIntegrate(plannerEntries()));

definePremiumAction('year-relink', async (id) => {
  const entries = plannerEntries().map((e) => {
    if (e.id !== id) return e;
    const copy = Object.assign({}, e);
    delete copy.linkedId;
    delete copy.linkedType;
    return copy;
  });
  await premiumSave('jaarplanner', Object.assign({}, premiumData('jaarplanner'), { entries }));
  premiumLocal.notice = PLANNER_TEXT.relinked;
});

definePremiumAction('year-remove', async (id) => {
  const entry = plannerEntries().find((e) => e.id === id);
  if (!entry) return;
  const generated = 'yp-' + entry.id;
  const income = entry.kind === 'income';
  const copy = Finance.clone(state);
  if (entry.linkedId === generated) {
    const eventId = (income ? 'income:' : 'invoice:') + generated;
    if ((state.payments || []).some((p) => p && p.eventId === eventId)) throw new Error(PLANNER_TEXT.paid);
    if (!premiumAsk(PLANNER_TEXT.removeLinked)) return;
    const key = income ? 'extraIncomes' : 'invoices';
    if (Array.isArray(copy[key])) copy[key] = copy[key].filter((item) => !item || item.id !== generated);
  } else if (!premiumAsk(PLANNER_TEXT.removeOther)) {
    return;
  }
  const scope = premiumScope();
  const account = premiumAccountId();
  const previous = state;
  try {
    state = copy;
    if (!save()) throw new Error(PLANNER_TEXT.removeFailed);
    await premiumFlush(scope);
    const data = premiumData('jaarplanner');
    await premiumSave('jaarplanner', Object.assign({}, data, { entries: plannerEntries().filter((e) => e.id !== id) }));
  } catch (error) {
    if (premiumAccountId() === account) {
      state = previous;
      save();
      try {
        await premiumFlush(scope);
      } catch (_) {
        // The sentence below already asks the user to check the item.
      }
    }
    throw new Error(PLANNER_TEXT.removeFailed);
  }
});

// ---- junior --------------------------------------------------------------------------------------------

function juniorChildren() {
  const family = state && state.settings && state.settings.family;
  const members = family && Array.isArray(family.members) ? family.members : [];
  return members.filter((m) => m && m.role === 'child');
}

function juniorView(data) {
  const disabled = new Set(Array.isArray(data.disabledLessons) ? data.disabledLessons : []);
  const target = Number.isInteger(data.weeklyTarget) ? data.weeklyTarget : 2;
  let html = '<section class="panel module-intro">' + panelHead('Samen leren omgaan met geld', '')
    + '<p><a href="#gezin">Naar Gezin</a></p></section>';
  html += '<section class="panel"><form class="module-form" data-premium-form="junior-settings" novalidate><div class="form-grid">'
    + field('weeklyTarget', 'Oefeningen per week (streefdoel)', target, 'number', 'min="1" max="7"')
    + `<div class="field full"><label for="f-junior-notes">Notitie voor de ouder</label><textarea id="f-junior-notes" name="notes" maxlength="1000">${esc(typeof data.notes === 'string' ? data.notes : '')}</textarea></div></div>`;
  for (const [band, heading] of JUNIOR_BANDS) {
    html += `<fieldset class="module-lessons"><legend>${esc(heading)}</legend>`
      + PremiumFinance.lessons(band).map((l) => `<div class="module-lesson"><label class="module-check"><input type="checkbox" name="lesson" value="${esc(l.id)}"${disabled.has(l.id) ? '' : ' checked'}> ${esc(l.title)}</label>`
        + `<details><summary>Oefening bekijken</summary><p>${esc(l.question)}</p><p class="module-meta">${esc(l.explanation)}</p></details></div>`).join('')
      + '</fieldset>';
  }
  html += '<div class="form-actions"><button type="submit" class="btn primary">Leerroute bewaren</button></div></form></section>';
  const children = juniorChildren();
  html += '<section class="panel">' + panelHead('Leerdoelen', '');
  if (!children.length) {
    html += `<p class="empty">${esc(PLANNER_TEXT.noChildren)}</p>`;
  } else {
    html += '<form class="module-form" data-premium-form="junior-goal" novalidate><div class="form-grid">'
      + select('memberId', 'Kind', children[0].id, new Map(children.map((c) => [c.id, c.name])))
      + field('name', 'Leerdoel', '', 'text', 'maxlength="300"')
      + field('targetDate', 'Bespreken op', premiumToday(), 'date')
      + '</div><div class="form-actions"><button type="submit" class="btn primary">Leerdoel toevoegen</button></div></form>';
  }
  const names = new Map(children.map((c) => [c.id, c.name]));
  const goals = Array.isArray(data.goals) ? data.goals : [];
  html += '<ul class="module-list module-goals">' + goals.map((g) => `<li${g.completed ? ' class="done"' : ''}><span><strong>${esc(g.name)}</strong>`
    + ` · ${esc(names.get(g.memberId) || PLANNER_TEXT.memberGone)} · ${esc(dateName(g.targetDate))}</span>`
    + `<span class="module-actions">${premiumButton('junior-goal-toggle', g.completed ? 'Opnieuw oefenen' : 'Samen afgerond', g.id)}`
    + `${premiumButton('junior-goal-remove', 'Verwijderen', g.id, 'btn danger')}</span></li>`).join('') + '</ul>';
  return html + '</section>';
}
definePremiumView('junior-groei', juniorView);

definePremiumForm('junior-settings', async (values) => {
  const text = String(values.get('weeklyTarget') || '').trim();
  const weeklyTarget = /^\d+$/.test(text) ? Number(text) : NaN;
  if (!(weeklyTarget >= 1 && weeklyTarget <= 7)) throw new Error(PLANNER_TEXT.weeklyTarget);
  const checked = new Set(values.all('lesson'));
  const disabledLessons = [];
  for (const [band] of JUNIOR_BANDS) for (const l of PremiumFinance.lessons(band)) if (!checked.has(l.id)) disabledLessons.push(l.id);
  const data = premiumData('junior-groei');
  await premiumSave('junior-groei', Object.assign({}, data, { weeklyTarget, notes: String(values.get('notes') || '').slice(0, 1000), disabledLessons }));
});

definePremiumForm('junior-goal', async (values) => {
  const memberId = values.get('memberId') || '';
  const name = String(values.get('name') || '').trim();
  const targetDate = values.get('targetDate') || '';
  if (!name || !PremiumFinance.date(targetDate) || !juniorChildren().some((c) => c.id === memberId)) throw new Error(PLANNER_TEXT.goalInvalid);
  const data = premiumData('junior-groei');
  const goals = (Array.isArray(data.goals) ? data.goals : []).concat([{ id: uid(), memberId, name, targetDate, completed: false }]);
  await premiumSave('junior-groei', Object.assign({}, data, { goals }));
});

definePremiumAction('junior-goal-toggle', async (id) => {
  const data = premiumData('junior-groei');
  const goals = (Array.isArray(data.goals) ? data.goals : []).map((g) => (g.id === id ? Object.assign({}, g, { completed: !g.completed }) : g));
  await premiumSave('junior-groei', Object.assign({}, data, { goals }));
});

definePremiumAction('junior-goal-remove', async (id) => {
  const data = premiumData('junior-groei');
  const goals = (Array.isArray(data.goals) ? data.goals : []).filter((g) => g.id !== id);
  await premiumSave('junior-groei', Object.assign({}, data, { goals }));
});
