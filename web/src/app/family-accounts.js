'use strict';
// The host side of the family page: the second parent and the household's activity, own child
// accounts with their codes, and the previews of the child's screen. Desktop program only.

let familyHousehold = null;
let familyChildAccounts = [];
let familyChildLoaded = false;
let familyChildLoading = false;

const FAMILY_ACCOUNT_TEXT = Object.freeze({
  passwordsDiffer: 'De twee wachtwoorden komen niet overeen.',
  pinsDiffer: 'De twee pincodes komen niet overeen.',
  password: 'Gebruik een wachtwoord van minimaal 12 tekens en maximaal 128 UTF-8-bytes.',
  pin: 'Gebruik een pincode van 6 tot 12 cijfers.',
  noChild: 'Kies een bestaand kind.',
  noMember: 'Kies een bestaand gezinslid.',
  accountGone: 'Het kinderaccount bestaat niet meer.',
  needsBirth: 'Vul de geboortedatum in voor een eigen kinder- of jongerenaccount.',
  birthSaved: 'De geboortedatum is lokaal bewaard.',
  accessSaved: 'De lokale kindertoegang is bewaard.',
  childCreated: 'Het kinderaccount is gemaakt. Je kind kan via Ander account lokaal inloggen.',
  childRemoved: 'Het lokale kinderaccount is verwijderd.',
  parentCreated: 'De tweede ouder kan nu met een eigen pincode of wachtwoord inloggen.',
  confirmRevoke: 'De toegang van deze ouder intrekken? De gezamenlijke administratie blijft behouden.',
  confirmRemove: 'Dit kinderaccount en de eigen spaarwensen definitief van deze pc verwijderen? Je gezinslid en zakgeldafspraken blijven bestaan.',
});
const FAMILY_STRENGTH = ['Kies een wachtwoord.', 'Nog te kort: minimaal 12 tekens.', 'Voldoende lengte.', 'Sterke wachtzin.', 'Lange, sterke wachtzin.'];
const FAMILY_ACTIONS = { 'administration.updated': 'Administratie bijgewerkt', 'parent.invited': 'Ouderaccount toegevoegd', 'parent.revoked': 'Oudertoegang ingetrokken' };
const FAMILY_PREVIEWS = [['junior', 'Kinderen'], ['teen', 'Tieners'], ['youth', 'Jongeren'], ['young-adult', 'Jongvolwassenen']];

const familyDesktop = () => (window.ZantDesktop && window.ZantDesktop.isNative ? window.ZantDesktop : null);
const familyChildFor = (memberId) => familyChildAccounts.find((a) => a && a.memberId === memberId) || null;
const familyFlush = (desktop) => (typeof desktop.flush === 'function' ? desktop.flush() : Promise.resolve());

async function familyRefreshChildAccounts() {
  const desktop = familyDesktop();
  if (!desktop) return;
  familyChildLoading = true;
  try {
    await familyFlush(desktop);
    const list = await desktop.childAccountsList();
    familyChildAccounts = list && Array.isArray(list.accounts) ? list.accounts : [];
    familyHousehold = await desktop.householdInfo();
    familyChildLoaded = true;
    if (view === 'gezin') render();
  } catch (error) {
    familyChildLoaded = true;
    toast(error && error.message ? error.message : String(error));
  } finally {
    familyChildLoading = false;
  }
}

function familyActivityLine(entry, household) {
  const at = new Date(Number(entry.at) * 1000).toLocaleString('nl-NL');
  let actor = 'Ouder';
  if (entry.actorId === household.ownerId) actor = 'Beheerouder';
  else {
    const parent = (Array.isArray(household.parents) ? household.parents : []).find((p) => p && p.accountId === entry.actorId);
    if (parent) actor = parent.name;
  }
  const action = Object.prototype.hasOwnProperty.call(FAMILY_ACTIONS, entry.action) ? FAMILY_ACTIONS[entry.action] : String(entry.action);
  return `<li>${esc(at + ' · ' + actor + ' · ' + action)}</li>`;
}

function familyHouseholdPanel() {
  const desktop = familyDesktop();
  if (!desktop) return '';
  const household = familyHousehold || desktop.household;
  if (!household) return '';
  const invite = household.canInvite === true
    ? '<button type="button" class="btn small" data-family="parent-create">Tweede ouder toevoegen</button>' : '';
  const parents = (Array.isArray(household.parents) ? household.parents : []).map((p) => `<li><span>${esc(p.name + ' · ' + (p.active ? 'Actieve toegang' : 'Toegang ingetrokken'))}</span>`
    + (p.active && household.isOwner ? `<button type="button" class="btn small" data-family="parent-revoke" data-id="${esc(p.accountId)}">Toegang intrekken</button>` : '') + '</li>').join('');
  const age = desktop.ageProfile;
  const activity = (Array.isArray(household.activity) ? household.activity : []).slice(-12).reverse()
    .filter((entry) => entry && typeof entry === 'object').map((entry) => familyActivityLine(entry, household)).join('');
  return `<section class="panel family-household">${panelHead('Ouderaccounts & privacy', 'Iedere ouder krijgt eigen inloggegevens. Jullie gebruiken op deze pc één gezamenlijke administratie.', invite)}`
    + `<p class="family-note">${esc(household.isOwner ? 'Je bent beheerouder van dit huishouden.' : 'Je bent als tweede ouder aangemeld. Je eigen wachtwoord, pincode en avatar blijven persoonlijk.')}</p>`
    + (parents ? `<ul class="family-parents">${parents}</ul>` : '')
    + '<p class="family-note">Liever ieder een eigen privé-administratie? Maak dan via de accountlijst (Ander account) een afzonderlijk volwassenenaccount. Er is geen gezamenlijke synchronisatie tussen computers.</p>'
    + (age && age.needsAge ? '<p class="family-hint">Je bestaande account blijft toegankelijk. Vul je geboortedatum lokaal aan voor passende uitleg. '
      + '<button type="button" class="btn small" data-family="age-update">Geboortedatum aanvullen</button></p>' : '')
    + `<details class="family-activity"><summary>Lokale activiteit</summary><ul>${activity}</ul></details></section>`;
}

function familyChildButton(member) {
  const account = familyChildFor(member.id);
  return `<button type="button" class="btn small" data-family="child-account" data-member="${esc(member.id)}">${familyIcon('child')} `
    + `${esc(account ? 'Kinderaccount beheren' : 'Eigen kinderaccount')}</button>`;
}

function familyChildStatus(member) {
  const account = familyChildFor(member.id);
  if (!account) return '';
  return `<p class="family-child-status">${esc(account.canWrite ? 'Eigen lokale kinderomgeving actief' : 'Kinderomgeving alleen bekijken')}</p>`;
}

function familyChildCredentialFields(required = true) {
  const need = required ? ' required' : '';
  return field('childPassword', 'Wachtwoord (minimaal 12 tekens)', '', 'password', `minlength="12" maxlength="128" autocomplete="new-password" data-family-strength${need}`)
    + field('childPasswordRepeat', 'Herhaal wachtwoord', '', 'password', `autocomplete="new-password"${need}`)
    + field('childPin', 'Pincode (6 tot 12 cijfers)', '', 'password', `pattern="[0-9]{6,12}" inputmode="numeric" autocomplete="new-password"${need}`)
    + field('childPinRepeat', 'Herhaal pincode', '', 'password', `inputmode="numeric" autocomplete="new-password"${need}`)
    + '<div class="field full"><meter min="0" max="4" value="0" aria-label="Geschatte wachtwoordsterkte" data-family-meter></meter>'
    + `<small class="field-hint" data-family-meter-note>${esc(FAMILY_STRENGTH[0])}</small>`
    + '<small class="field-hint">Kies samen een lange, unieke wachtzin. De codes blijven op deze pc.</small></div>';
}

function familyStrength(password) {
  const text = String(password || '');
  if (!text) return 0;
  if (text.length < 12) return 1;
  let score = 2;
  if (text.length >= 18) score += 1;
  if (/[0-9]/.test(text) && /[^A-Za-z0-9]/.test(text)) score += 1;
  return Math.min(4, score);
}

function familyChildCredentials(data) {
  const password = familyText(data, 'childPassword');
  const pin = familyText(data, 'childPin');
  if (password !== familyText(data, 'childPasswordRepeat')) throw new Error(FAMILY_ACCOUNT_TEXT.passwordsDiffer);
  if (pin !== familyText(data, 'childPinRepeat')) throw new Error(FAMILY_ACCOUNT_TEXT.pinsDiffer);
  if (password.length < 12 || new TextEncoder().encode(password).length > 128) throw new Error(FAMILY_ACCOUNT_TEXT.password);
  if (!/^[0-9]{6,12}$/.test(pin)) throw new Error(FAMILY_ACCOUNT_TEXT.pin);
  return { password, pin };
}

function familyOwnAccountBlock() {
  return '<div class="family-own full" data-family-own hidden>'
    + familyCheckbox('ownAccount', 'Mijn kind krijgt een eigen lokaal kinderaccount', false)
    + '<p class="field-hint">Je kind logt op deze pc in met een eigen pincode of wachtwoord.</p>'
    + `<div class="form-grid" data-family-own-codes hidden>${familyChildCredentialFields(false)}</div></div>`;
}

// The own-account box: the codes are checked before anything is stored.
function familyOwnAccountCodes(data, values) {
  const codes = familyChildCredentials(data);
  if (!values.birthDate) throw new Error(FAMILY_ACCOUNT_TEXT.needsBirth);
  return codes;
}

async function familyCreateOwnAccount(memberId, codes) {
  const desktop = familyDesktop();
  if (!desktop) return;
  await familyFlush(desktop);
  await desktop.childAccountCreate({ memberId, password: codes.password, pin: codes.pin });
  await familyRefreshChildAccounts();
  toast(FAMILY_ACCOUNT_TEXT.childCreated);
}

function familyChildAccountModal(memberId) {
  const family = TessarynFamily.read(state);
  const member = family.members.find((m) => m.id === memberId && m.role === 'child');
  if (!member) throw new Error(FAMILY_ACCOUNT_TEXT.noChild);
  const account = familyChildFor(member.id);
  if (!account) {
    const body = '<p class="field-hint full">Een eigen beveiligde omgeving op deze pc, aangepast aan de leeftijd. Je kind ziet alleen eigen gegevens. Je kunt de toegang hier later opnieuw instellen. Een herstelde back-up neemt bewaarde spaarwensen en oefeningen weer mee.</p>'
      + field('birthDate', 'Geboortedatum (alleen lokaal)', member.birthDate || '', 'date', `required max="${esc(Finance.today())}"`)
      + familyChildCredentialFields();
    familyForm('Eigen kinderaccount voor ' + member.name, 'child-create', body, [['memberId', member.id]]);
    return;
  }
  const journal = account.journal && typeof account.journal === 'object' ? account.journal : {};
  const budget = Array.isArray(journal.budget) ? journal.budget : [];
  const lessons = Array.isArray(journal.lessons) ? journal.lessons : [];
  const wishes = Array.isArray(journal.goals) ? journal.goals : [];
  const balance = budget.reduce((sum, b) => sum + (b && b.kind === 'income' ? Number(b.amount) || 0 : -(Number(b && b.amount) || 0)), 0);
  const bookings = budget.length
    ? '<details class="family-bookings"><summary>Eigen oefenboekingen bekijken</summary><ul>'
      + budget.slice(-15).reverse().map((b) => `<li>${esc(b.date + ' · ' + b.label + ' · ' + (b.kind === 'income' ? '+' : '-') + money(b.amount))}</li>`).join('')
      + '</ul></details>' : '';
  const wishList = wishes.length
    ? '<ul class="family-wishes">' + wishes.map((w) => `<li>${esc(w.name)} <small>${esc(money(w.saved) + ' / ' + money(w.target))}</small></li>`).join('') + '</ul>'
    : '<p class="empty">Je kind heeft nog geen eigen spaarwensen gemaakt.</p>';
  modal('Kinderaccount van ' + member.name, '<p class="field-hint">Dit account is alleen beschikbaar op deze pc. De omgeving groeit met de leeftijd mee. Je kunt de toegang herstellen zonder de spaarwensen, oefenboekingen of antwoorden te verliezen.</p>'
    + `<p>${esc(lessons.length + ' beantwoorde oefeningen. Oefenbudget: ' + money(balance))}</p>${bookings}${wishList}<div class="form-actions">`
    + `<button type="button" class="btn" data-family="child-reset" data-member="${esc(member.id)}">Toegang opnieuw instellen</button>`
    + `<button type="button" class="btn danger" data-family="child-remove" data-member="${esc(member.id)}">Kinderaccount verwijderen</button>`
    + '<button type="button" class="btn primary" data-action="close">Sluiten</button></div>');
}

async function familyAccountAction(action, id, el) {
  const desktop = familyDesktop();
  const member = el && el.getAttribute ? el.getAttribute('data-member') || '' : '';
  if (!desktop) return;
  if (action === 'parent-create') {
    const body = '<p class="field-hint full">Twee eigen logins, één gedeeld versleuteld huishoudboekje op deze pc.</p>'
      + field('name', 'Naam van het ouderaccount', '', 'text', 'required maxlength="80"')
      + field('birthDate', 'Geboortedatum (alleen lokaal)', '', 'date', `required max="${esc(Finance.today())}"`)
      + familyChildCredentialFields();
    return familyForm('Tweede ouder · gezamenlijke administratie', 'parent-create', body, []);
  }
  if (action === 'parent-revoke') {
    if (!window.confirm(FAMILY_ACCOUNT_TEXT.confirmRevoke)) return;
    try {
      await desktop.householdParentRevoke(id);
      await familyRefreshChildAccounts();
    } catch (error) {
      toast(error && error.message ? error.message : String(error));
    }
    return;
  }
  if (action === 'age-update') {
    return familyForm('Je leeftijd · alleen lokaal', 'age-update',
      field('birthDate', 'Geboortedatum', '', 'date', `required max="${esc(Finance.today())}"`), []);
  }
  if (action === 'child-account') return familyChildAccountModal(member || id);
  if (action === 'child-reset') {
    const account = familyChildFor(member || id);
    if (!account) throw new Error(FAMILY_ACCOUNT_TEXT.accountGone);
    return familyForm('Kindertoegang opnieuw instellen', 'child-reset',
      '<p class="field-hint full">De nieuwe codes vervangen de vorige codes. De spaarwensen blijven behouden.</p>' + familyChildCredentialFields(),
      [['childId', account.accountId]]);
  }
  if (action === 'child-remove') {
    const account = familyChildFor(member || id);
    if (!account || !window.confirm(FAMILY_ACCOUNT_TEXT.confirmRemove)) return;
    try {
      await desktop.childAccountRemove(account.accountId);
      closeModal();
      await familyRefreshChildAccounts();
      toast(FAMILY_ACCOUNT_TEXT.childRemoved);
    } catch (error) {
      toast(error && error.message ? error.message : String(error));
    }
  }
}

// The form's buttons wait while the host works on its codes, so the same codes are not sent twice.
async function familyWhileHostAnswers(form, run) {
  const buttons = form && typeof form.querySelectorAll === 'function' ? [...form.querySelectorAll('button')] : [];
  for (const button of buttons) button.disabled = true;
  try {
    return await run();
  } finally {
    for (const button of buttons) button.disabled = false;
  }
}

async function familyAccountSubmit(kind, data, form) {
  const desktop = familyDesktop();
  if (!desktop) return;
  if (kind === 'age-update') {
    await desktop.updateAge(familyText(data, 'birthDate'));
    closeModal();
    await familyRefreshChildAccounts();
    return;
  }
  if (kind === 'parent-create') {
    const codes = familyChildCredentials(data);
    await familyFlush(desktop);
    await desktop.householdParentCreate({ name: familyText(data, 'name'), birthDate: familyText(data, 'birthDate'), password: codes.password, pin: codes.pin });
    closeModal();
    await familyRefreshChildAccounts();
    toast(FAMILY_ACCOUNT_TEXT.parentCreated);
    return;
  }
  if (kind !== 'child-create' && kind !== 'child-reset') return;
  const codes = familyChildCredentials(data);
  // The dialog stays open until the host has answered: a refusal shows in it and nothing is retyped.
  await familyWhileHostAnswers(form, async () => {
    if (kind === 'child-create') {
      const memberId = familyText(data, 'memberId');
      const member = TessarynFamily.read(state).members.find((m) => m.id === memberId);
      if (!member) throw new Error(FAMILY_ACCOUNT_TEXT.noMember);
      const birthDate = familyText(data, 'birthDate');
      if (birthDate !== (member.birthDate || '')) {
        familyCommit(TessarynFamily.upsertMember(state, { id: member.id, name: member.name, role: member.role, icon: member.icon, birthDate, permissions: member.permissions }),
          FAMILY_ACCOUNT_TEXT.birthSaved, { keepDialog: true });
      }
      await familyFlush(desktop);
      await desktop.childAccountCreate({ memberId, password: codes.password, pin: codes.pin });
    } else {
      await familyFlush(desktop);
      await desktop.childAccountReset({ childId: familyText(data, 'childId'), password: codes.password, pin: codes.pin });
    }
  });
  closeModal();
  await familyRefreshChildAccounts();
  toast(FAMILY_ACCOUNT_TEXT.accessSaved);
}

// Role and own-account box: the codes show, and are required, only for a child with the box set.
function familyAccountChange(form, name) {
  if (name !== 'role' && name !== 'ownAccount') return;
  const block = form.querySelector('[data-family-own]');
  if (!block) return;
  const role = form.querySelector('[name="role"]');
  const box = form.querySelector('[name="ownAccount"]');
  const child = !!(role && role.value === 'child');
  block.hidden = !child;
  if (!child && box) box.checked = false;
  const on = child && !!(box && box.checked);
  const codes = block.querySelector('[data-family-own-codes]');
  if (codes) codes.hidden = !on;
  for (const input of block.querySelectorAll('[data-family-own-codes] input')) input.required = on;
}

function familyOnInput(event) {
  const input = event.target;
  if (!input || !input.hasAttribute || !input.hasAttribute('data-family-strength')) return;
  const form = input.closest ? input.closest('form') : null;
  if (!form) return;
  const score = familyStrength(input.value);
  const meter = form.querySelector('[data-family-meter]');
  const note = form.querySelector('[data-family-meter-note]');
  if (meter) meter.value = score;
  if (note) note.textContent = FAMILY_STRENGTH[score];
}

function familyPreviewSection() {
  return '<section class="panel family-previews"><h2>Ontdek de Tessaryn-weergaven</h2>'
    + '<p>Probeer de echte interface met fictieve gegevens. Aanpassingen in deze voorbeelden veranderen geen accounts, saldi of administratie. Sluit het voorbeeld met Escape.</p>'
    + '<div class="family-preview-buttons">'
    + FAMILY_PREVIEWS.map(([band, label]) => `<button type="button" class="btn" data-family-preview="${band}">${esc(label)}</button>`).join('')
    + '</div></section>';
}

function familyOnPreview(event) {
  const el = event.target && event.target.closest ? event.target.closest('[data-family-preview]') : null;
  if (!el || !globalThis.TessarynChild) return;
  try {
    TessarynChild.preview(el.getAttribute('data-family-preview'));
  } catch (error) {
    toast(error && error.message ? error.message : String(error));
  }
}

// A lock ends what was fetched for the previous session.
function familyForget() {
  familyHousehold = null;
  familyChildAccounts = [];
  familyChildLoaded = false;
  familyChildLoading = false;
}

if (typeof document !== 'undefined' && document.addEventListener) {
  document.addEventListener('click', familyOnPreview);
  document.addEventListener('input', familyOnInput);
}
if (typeof window !== 'undefined' && window.addEventListener) window.addEventListener('tessaryn:session-change', familyForget);
