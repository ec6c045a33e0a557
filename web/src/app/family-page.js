'use strict';
// The family page: members with their pocket money or living money, savings goals and the split of
// shared costs. TessarynFamily does the data work; this file draws, reads forms and commits.

const FAMILY_TEXT = Object.freeze({
  stale: 'Er staan nieuwere gegevens in een ander venster. Herlaad eerst deze pagina.',
  saveFailed: 'De gezinsgegevens konden niet worden opgeslagen.',
  notSaved: 'De gegevens konden niet worden bewaard.',
  notOpened: 'De gezinsgegevens konden niet worden geopend.',
  updated: 'Je gezinsgegevens en betaalplan zijn bijgewerkt.',
  firstMember: 'Voeg eerst een gezinslid toe.',
  twoAdults: 'Voeg minimaal twee volwassenen toe.',
});
const FAMILY_WEEKDAYS = ['Zondag', 'Maandag', 'Dinsdag', 'Woensdag', 'Donderdag', 'Vrijdag', 'Zaterdag'];

function familyIcon(key) {
  return globalThis.LivingPotIcons ? LivingPotIcons.svg(key) : '';
}

function familyIconLabel(key) {
  const icons = globalThis.LivingPotIcons;
  const found = icons && Array.isArray(icons.definitions) ? icons.definitions.find((d) => d.key === key) : null;
  return found ? found.label : key;
}

// Age in whole years at noon local time; the band names follow the child application.
function familyAgeLabel(birthDate) {
  if (!birthDate || !Finance.validDate(birthDate)) return 'Leeftijd nog invullen';
  const today = Finance.today();
  const born = new Date(+birthDate.slice(0, 4), +birthDate.slice(5, 7) - 1, +birthDate.slice(8, 10), 12);
  const now = new Date(+today.slice(0, 4), +today.slice(5, 7) - 1, +today.slice(8, 10), 12);
  let age = now.getFullYear() - born.getFullYear();
  if (now.getMonth() < born.getMonth() || (now.getMonth() === born.getMonth() && now.getDate() < born.getDate())) age -= 1;
  const band = age < 12 ? 'Junior' : age < 16 ? 'Teen' : age < 18 ? 'Jongeren' : 'Jongvolwassene';
  return band + ' · ' + age + ' jaar';
}

function familyItemOf(family, memberId) {
  const link = family.allowances.find((a) => a.memberId === memberId);
  return link ? (state.recurring || []).find((item) => item && item.id === link.sourceId) || null : null;
}

function familyMemberCard(member, family, desktop) {
  const item = familyItemOf(family, member.id);
  const today = Finance.today();
  let agreement = 'Nog geen zakgeld- of leefgeldafspraak.';
  if (item && (!item.endDate || item.endDate >= today)) agreement = Finance.timingLabel(item) + ' · ' + money(item.amount);
  else if (item) agreement = 'Deze afspraak is afgelopen.';
  const child = member.role === 'child';
  const allowanceText = item ? 'Afspraak wijzigen' : child ? 'Zakgeld instellen' : 'Leefgeld instellen';
  const account = child && desktop ? familyChildButton(member) : '';
  return `<article class="family-member" data-member-id="${esc(member.id)}"><div class="family-member-head">`
    + `<span class="family-avatar">${familyIcon(member.icon)}</span><div><strong>${esc(member.name)}</strong>`
    + `<small><span class="pill">${esc(child ? 'Kind / jongere' : 'Volwassene')}</span> ${esc(familyAgeLabel(member.birthDate))}</small></div>`
    + `<button type="button" class="icon-button" data-family="member" data-id="${esc(member.id)}" aria-label="${esc('Gegevens wijzigen van ' + member.name)}">${icon('instellingen')}</button></div>`
    + `<p class="family-agreement">${esc(agreement)}</p><div class="family-actions">`
    + `<button type="button" class="btn small" data-family="allowance" data-member="${esc(member.id)}">${familyIcon('wallet')} ${esc(allowanceText)}</button>`
    + `<button type="button" class="btn small" data-family="goal" data-member="${esc(member.id)}">${familyIcon('coins')} Spaardoel</button>`
    + account + '</div>' + (child && desktop ? familyChildStatus(member) : '') + '</article>';
}

function familyGoalCard(goal, family) {
  const member = family.members.find((m) => m.id === goal.memberId);
  const share = Math.min(100, Math.round(goal.saved / goal.target * 100));
  return `<article class="family-goal"><div class="family-goal-head"><div><small>${esc(member ? member.name : 'Gezinslid')}</small>`
    + `<strong>${esc(goal.name)}</strong></div><button type="button" class="icon-button" data-family="goal" data-id="${esc(goal.id)}"`
    + ` data-member="${esc(goal.memberId)}" aria-label="${esc('Spaardoel ' + goal.name + ' wijzigen')}">${icon('instellingen')}</button></div>`
    + `<div class="family-progress" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${share}"><span data-family-share="${share}"></span></div>`
    + `<small>${esc(money(goal.saved) + ' van ' + money(goal.target) + ' · ' + share + '%')}</small></article>`;
}

function familySplitBlock(report) {
  const split = report.family.split;
  let out = report.split.length
    ? '<ul class="family-split">' + report.split.map((s) => `<li><span>${esc(s.name)}</span><strong>${esc(money(s.amount))}</strong></li>`).join('') + '</ul>'
    : '<p class="empty">Voeg minimaal twee volwassenen toe om gezamenlijke kosten te verdelen.</p>';
  if (split) {
    out += `<p class="family-note">${esc('Gebaseerd op ' + money(split.total) + ' gezamenlijke kosten, '
      + (split.method === 'income' ? 'verdeeld naar de ingevulde inkomsten.' : 'gelijk verdeeld.') + ' De uitkomst is een rekenhulp voor jullie afspraken.')}</p>`;
  }
  return out;
}

function familyView() {
  const desktop = !!(window.ZantDesktop && window.ZantDesktop.isNative);
  const report = TessarynFamily.summary(state, selectedMonth);
  const family = report.family;
  if (desktop && !familyChildLoaded && !familyChildLoading) Promise.resolve().then(() => familyRefreshChildAccounts());
  const adults = family.members.filter((m) => m.role === 'adult').length;
  const month = '<div class="month-control"><button type="button" class="btn small" data-action="prev" aria-label="Vorige maand">‹</button>'
    + `<strong>${esc(monthName(selectedMonth))}</strong>`
    + '<button type="button" class="btn small" data-action="next" aria-label="Volgende maand">›</button></div>';
  const head = '<header class="page-head"><div><p class="page-eyebrow">Samen overzicht houden</p><h1 class="page-title">Gezin</h1>'
    + '<p class="subtitle">Gezinsleden, zakgeld, spaardoelen en gezamenlijke kosten in je lokale administratie.</p></div>'
    + `<div class="page-head-actions">${month}<button type="button" class="btn primary" data-family="member">${icon('add')} Gezinslid toevoegen</button></div></header>`;
  const stats = '<section class="stats family-stats">'
    + stat('Gezinsleden', String(family.members.length), 'Volwassenen en kinderen', '', 'gezin')
    + stat('Zak- en leefgeld', report.planned, 'Gepland in ' + monthName(selectedMonth))
    + stat('Geregistreerd betaald', report.paid, 'Afvinken werkt door in je betaalplan') + '</section>';
  const members = family.members.length
    ? `<div class="family-members">${family.members.map((m) => familyMemberCard(m, family, desktop)).join('')}</div>`
    : '<div class="empty-state"><h3>Stel je gezin samen</h3><p>Voeg jezelf, je partner of kinderen toe. Daarna kun je afspraken en spaardoelen instellen.</p>'
      + '<button type="button" class="btn primary" data-family="member">Eerste gezinslid toevoegen</button></div>';
  const events = report.allowanceEvents;
  const eventList = events.length
    ? events.slice(0, 12).map((e) => eventRow(e)).join('')
      + (events.length > 12 ? '<p class="family-note">Hier staan de eerste 12 betaalmomenten. Alle afspraken staan bij Alle betalingen.</p>' : '')
    : '<p class="empty">Stel bij een gezinslid wekelijks of maandelijks zak- of leefgeld in. De bedragen verschijnen daarna in de betaalagenda.</p>';
  const goals = family.goals.length
    ? `<div class="family-goals">${family.goals.map((g) => familyGoalCard(g, family)).join('')}</div>`
    : '<p class="empty">Maak bijvoorbeeld een doel voor een fiets, vakantie of opleiding.</p>';
  return head + stats + familyHouseholdPanel()
    + `<section class="panel">${panelHead('Je gezin', 'Geef elk gezinslid een herkenbare naam en een eigen symbool.')}${members}</section>`
    + '<div class="family-columns">'
    + `<section class="panel">${panelHead('Zakgeld in je betaalplan', 'Je afspraken gebruiken dezelfde betaalregistraties als Alle betalingen.', '<a class="btn small" href="#betalingen">Alle betalingen</a>')}${eventList}</section>`
    + `<section class="panel">${panelHead('Gezamenlijke kosten verdelen', 'Kies gelijke delen of een verdeling naar inkomen.',
      `<button type="button" class="btn small" data-family="split"${adults < 2 ? ' disabled' : ''}>Verdeling instellen</button>`)}${familySplitBlock(report)}</section></div>`
    + `<section class="panel">${panelHead('Spaardoelen', 'Houd per gezinslid bij hoeveel er voor een doel opzijstaat.',
      family.members.length ? '<button type="button" class="btn small" data-family="goal">Spaardoel toevoegen</button>' : '')}${goals}`
    + '<p class="family-note">Het gespaarde bedrag vul je zelf in. Een wijziging in dit overzicht registreert geen bankbetaling of overboeking.</p></section>'
    + '<p class="family-privacy">Gezinsnamen, afspraken en spaardoelen worden lokaal bij dit huishoudboekje bewaard. Je kunt voor kinderen een eigen beveiligd kinderaccount op deze pc maken. Zij zien uitsluitend hun eigen zakgeld, spaarwensen en toegestane oefeningen of oefenbudget. Een kinderaccount heeft geen online aanmelding en geen toegang tot je bankgegevens of andere administratie. Je beheert hun toegang vanuit je ouderaccount.</p>';
}

// A family dialog: the kind marks the form for the submit listener; hidden fields are [name, value] pairs.
function familyForm(heading, kind, body, hidden) {
  const fields = (hidden || []).map(([name, value]) => `<input type="hidden" name="${esc(name)}" value="${esc(value)}">`).join('');
  modal(heading, `<form data-family-form="${esc(kind)}" novalidate>${fields}<div class="form-grid">${body}</div>`
    + '<p class="form-error" id="family-form-error" role="alert"></p><div class="form-actions">'
    + '<button type="button" class="btn" data-action="close">Annuleren</button><button type="submit" class="btn primary">Bewaren</button></div></form>');
}

function familyCheckbox(name, label, checked, extra = '') {
  return `<label class="field full family-check"><input type="checkbox" name="${esc(name)}"${checked ? ' checked' : ''} ${extra}> ${esc(label)}</label>`;
}

function familyMemberModal(id) {
  const family = TessarynFamily.read(state);
  const member = id ? family.members.find((m) => m.id === id) : null;
  const icons = new Map(TessarynFamily.icons.map((key) => [key, familyIconLabel(key)]));
  const permissions = member ? member.permissions : { budget: true, lessons: true };
  const body = field('name', 'Naam', member ? member.name : '', 'text', 'required maxlength="80"')
    + select('role', 'Rol', member ? member.role : 'adult', { adult: 'Volwassene', child: 'Kind' })
    + select('icon', 'Symbool', member ? member.icon : 'home', icons)
    + field('birthDate', 'Geboortedatum (alleen lokaal)', member && member.birthDate ? member.birthDate : '', 'date', `max="${esc(Finance.today())}"`)
    + familyCheckbox('allowBudget', 'Eigen oefenbudget vanaf 12 jaar', permissions.budget !== false)
    + familyCheckbox('allowLessons', 'Junior Groei-oefeningen', permissions.lessons !== false)
    + '<p class="field-hint full">De omgeving groeit mee met de lokale verjaardag. Een kind ziet altijd uitsluitend eigen gegevens, ook vanaf 18 jaar.</p>'
    + (!member && window.ZantDesktop && window.ZantDesktop.isNative ? familyOwnAccountBlock() : '');
  familyForm(member ? 'Gezinslid wijzigen' : 'Gezinslid toevoegen', 'member', body, [['id', member ? member.id : uid()]]);
}

function familyAllowanceModal(memberId) {
  const family = TessarynFamily.read(state);
  const member = family.members.find((m) => m.id === memberId);
  if (!member) return;
  const item = familyItemOf(family, member.id) || {};
  const frequency = item.frequency === 'monthly' ? 'monthly' : 'weekly';
  const weekdays = new Map(FAMILY_WEEKDAYS.map((name, index) => [String(index), name]));
  const days = new Map(Array.from({ length: 31 }, (_, i) => [String(i + 1), String(i + 1)]));
  const body = '<p class="field-hint full">Deze afspraak wordt als vaste uitgave opgenomen in je betaalagenda, Alle betalingen en je begroting. Vink de betaling daar af wanneer je werkelijk hebt betaald.</p>'
    + field('amount', 'Bedrag per keer (€)', num(item.amount), 'text', 'required inputmode="decimal"')
    + select('frequency', 'Herhaling', frequency, { weekly: 'Iedere week', monthly: 'Iedere maand' })
    + `<div class="family-when" data-family-when="weekly"${frequency === 'weekly' ? '' : ' hidden'}>${select('weekday', 'Weekdag', item.weekday === undefined ? 5 : item.weekday, weekdays)}</div>`
    + `<div class="family-when" data-family-when="monthly"${frequency === 'monthly' ? '' : ' hidden'}>${select('day', 'Dag van de maand', item.day === undefined ? 1 : item.day, days)}</div>`
    + field('startDate', 'Eerste geplande dag', item.startDate || Finance.today(), 'date', 'required')
    + field('endDate', 'Laatste geplande dag (optioneel)', item.endDate || '', 'date');
  familyForm((member.role === 'child' ? 'Zakgeld' : 'Leefgeld') + ' voor ' + member.name, 'allowance', body, [['memberId', member.id]]);
}

function familyGoalModal(id, memberId) {
  const family = TessarynFamily.read(state);
  if (!family.members.length) { toast(FAMILY_TEXT.firstMember); return; }
  const goal = id ? family.goals.find((g) => g.id === id) : null;
  const chosen = goal ? goal.memberId : family.members.some((m) => m.id === memberId) ? memberId : family.members[0].id;
  const members = new Map(family.members.map((m) => [m.id, m.name]));
  const body = select('memberId', 'Voor wie?', chosen, members)
    + field('name', 'Naam van het doel', goal ? goal.name : '', 'text', 'required maxlength="100"')
    + field('target', 'Doelbedrag (€)', goal ? num(goal.target) : '', 'text', 'required inputmode="decimal"')
    + field('saved', 'Nu gespaard (€)', num(goal ? goal.saved : 0), 'text', 'inputmode="decimal"')
    + '<p class="field-hint full">Vul de totale huidige spaarstand in. Een nieuwe stand vervangt het vorige bedrag voor dit doel.</p>';
  familyForm(goal ? 'Spaardoel bijwerken' : 'Spaardoel toevoegen', 'goal', body, [['id', goal ? goal.id : uid()]]);
}

function familySplitModal() {
  const family = TessarynFamily.read(state);
  const adults = family.members.filter((m) => m.role === 'adult');
  if (adults.length < 2) { toast(FAMILY_TEXT.twoAdults); return; }
  const split = family.split;
  const incomeOf = (id) => { const found = split ? split.incomes.find((i) => i.memberId === id) : null; return found ? found.amount : 0; };
  const body = field('total', 'Gezamenlijke kosten per maand (€)', split ? num(split.total) : '', 'text', 'required inputmode="decimal"')
    + select('method', 'Verdeling', split ? split.method : 'equal', { equal: 'Gelijke delen', income: 'Naar inkomen' })
    + adults.map((m) => field('income-' + m.id, 'Maandinkomen ' + m.name + ' (€)', num(incomeOf(m.id)), 'text', 'inputmode="decimal"')).join('')
    + '<p class="field-hint full">Gebruik voor iedereen het netto-inkomen van dezelfde maand. Bij gelijke delen tellen de inkomens niet mee in de berekening.</p>';
  familyForm('Gezamenlijke kosten verdelen', 'split', body, []);
}

// `keepDialog`: the dialog stays open for a next step of the same form (a host call after the save).
function familyCommit(next, message, { keepDialog = false } = {}) {
  if (externalChange) throw new Error(FAMILY_TEXT.stale);
  const kept = state;
  try {
    state = Store.validate(next);
    if (!save(message)) throw new Error(Store.warning || FAMILY_TEXT.saveFailed);
  } catch (error) {
    state = kept;
    throw error;
  }
  if (!keepDialog) closeModal();
  render();
}

const familyParsed = (data, name) => {
  const raw = data.get(name);
  return Finance.parseAmount(raw === null || raw === undefined ? '' : String(raw).trim());
};
const familyText = (data, name) => { const raw = data.get(name); return raw === null || raw === undefined ? '' : String(raw); };

// The four forms of the page; the host-facing kinds are handled in family-accounts.js.
async function familyApplyForm(kind, data, form) {
  if (kind === 'member') {
    const values = {
      id: familyText(data, 'id'), name: familyText(data, 'name'), role: familyText(data, 'role'), icon: familyText(data, 'icon'),
      birthDate: familyText(data, 'birthDate'),
      permissions: { budget: data.get('allowBudget') !== null, lessons: data.get('allowLessons') !== null },
    };
    const own = values.role === 'child' && data.get('ownAccount') !== null;
    const codes = own ? familyOwnAccountCodes(data, values) : null;
    familyCommit(TessarynFamily.upsertMember(state, values), FAMILY_TEXT.updated);
    if (codes) await familyCreateOwnAccount(values.id, codes);
    return;
  }
  if (kind === 'allowance') {
    const next = TessarynFamily.upsertAllowance(state, {
      memberId: familyText(data, 'memberId'), amount: familyParsed(data, 'amount'), frequency: familyText(data, 'frequency'),
      weekday: Number(familyText(data, 'weekday')), day: Number(familyText(data, 'day')),
      startDate: familyText(data, 'startDate'), endDate: familyText(data, 'endDate'),
    });
    return familyCommit(next, FAMILY_TEXT.updated);
  }
  if (kind === 'goal') {
    const next = TessarynFamily.upsertGoal(state, {
      id: familyText(data, 'id'), memberId: familyText(data, 'memberId'), name: familyText(data, 'name'),
      target: familyParsed(data, 'target'), saved: familyParsed(data, 'saved'),
    });
    return familyCommit(next, FAMILY_TEXT.updated);
  }
  if (kind === 'split') {
    const method = familyText(data, 'method');
    const adults = TessarynFamily.read(state).members.filter((m) => m.role === 'adult');
    const next = TessarynFamily.saveSplit(state, {
      total: familyParsed(data, 'total'), method,
      incomes: adults.map((m) => ({ memberId: m.id, amount: method === 'equal' ? 0 : familyParsed(data, 'income-' + m.id) })),
    });
    return familyCommit(next, FAMILY_TEXT.updated);
  }
  return familyAccountSubmit(kind, data, form);
}

function familyFormError(form, error) {
  const text = error && error.message ? error.message : FAMILY_TEXT.notSaved;
  const line = form && form.querySelector ? form.querySelector('#family-form-error') : null;
  // A dialog that already closed (the member was stored, the host call after it failed) cannot show it.
  const dialog = form && form.closest ? form.closest('dialog') : null;
  if (line && !(dialog && !dialog.open)) line.textContent = text;
  else toast(text);
}

function familyOnSubmit(event) {
  const form = event.target;
  if (!form || !form.hasAttribute || !form.hasAttribute('data-family-form')) return;
  event.preventDefault();
  const line = form.querySelector('#family-form-error');
  if (line) line.textContent = '';
  const kind = form.getAttribute('data-family-form');
  return Promise.resolve().then(() => familyApplyForm(kind, new FormData(form), form)).catch((error) => familyFormError(form, error));
}

function familyOnClick(event) {
  const el = event.target && event.target.closest ? event.target.closest('[data-family]') : null;
  if (!el || el.disabled) return;
  const action = el.getAttribute('data-family');
  const id = el.getAttribute('data-id') || '';
  const member = el.getAttribute('data-member') || '';
  const fail = (error) => toast(error && error.message ? error.message : FAMILY_TEXT.notOpened);
  try {
    let result;
    if (action === 'member') result = familyMemberModal(id);
    else if (action === 'allowance') result = familyAllowanceModal(member || id);
    else if (action === 'goal') result = familyGoalModal(id, member);
    else if (action === 'split') result = familySplitModal();
    else result = familyAccountAction(action, id, el);
    if (result && typeof result.then === 'function') result.catch(fail);
  } catch (error) {
    fail(error);
  }
}

function familyOnChange(event) {
  const form = event.target && event.target.closest ? event.target.closest('[data-family-form]') : null;
  if (!form) return;
  const name = event.target.getAttribute('name');
  if (name === 'frequency') {
    for (const block of form.querySelectorAll('[data-family-when]')) block.hidden = block.getAttribute('data-family-when') !== event.target.value;
  }
  familyAccountChange(form, name);
}

// Progress bars get their width through the style object once the page is drawn.
function familyPaint() {
  if (view !== 'gezin' || typeof document.querySelectorAll !== 'function') return;
  for (const bar of document.querySelectorAll('[data-family-share]')) bar.style.width = bar.getAttribute('data-family-share') + '%';
}

definePage('gezin', () => {
  const markup = familyPreviewSection() + familyView();
  Promise.resolve().then(familyPaint);
  return markup;
});
if (typeof document !== 'undefined' && document.addEventListener) {
  document.addEventListener('click', familyOnClick);
  document.addEventListener('change', familyOnChange);
  document.addEventListener('submit', familyOnSubmit);
}
