'use strict';
// The dialogs the bank page opens for its rows: classifying many rows or one, the expense pots, the
// own accounts, reviewing a row to link or unlink it, processing it separately and turning it into a
// recurring item. Every change goes through bankCommit; every refusal lands in the dialog's error box.

const BANK_DIALOG_TEXT = Object.freeze({
  noSelection: 'Selecteer eerst één of meer bankregels.',
  bulkEmpty: 'Kies een nieuwe categorie of een nieuw uitgavenpotje.',
  classified: 'Categorie en uitgavenpotje bewaard.',
  potAdded: 'Uitgavenpotje toegevoegd.',
  potRenamed: 'Naam van uitgavenpotje bewaard.',
  potMissing: 'Dit eigen potje is niet gevonden.',
  noOwnPots: 'Voeg hieronder je eerste eigen potje toe, bijvoorbeeld Vakantie of Hobby.',
  noAccounts: 'Laad een bankbestand in of synchroniseer een gekoppelde rekening om deze hier te bewerken.',
  accountsSaved: 'Je rekeningnamen, rekeningtypen en iconen zijn bewaard.',
  rowMissing: 'Deze bankregel is niet gevonden.',
  unlinked: 'Bankkoppeling losgemaakt. De betaling blijft geregistreerd.',
  unlinkNote: 'Koppeling losmaken bewaart de betaling. Een foutieve betalingsregistratie kun je bij ‘Betaling bekijken’ ongedaan maken.',
  beforeBaseline: 'Deze bankregel valt vóór de peildatum van je overzicht. Je kunt hem als bankhistorie bewaren.',
  future: 'Deze boekdatum ligt in de toekomst. Verwerk de regel nadat de betaling werkelijk is uitgevoerd.',
  autoOff: 'Je hebt deze koppeling eerder aangepast of ongedaan gemaakt. Automatisch koppelen staat voor deze bankregel uit. Je kunt hieronder zelf opnieuw een betaling kiezen.',
  noCandidates: 'Geen passende betaling gevonden. Je kunt deze regel voorlopig bewaren en later verwerken.',
  confirmDifference: 'Bij een afwijkend bedrag bevestig ik dat dit de volledige ontvangst voor de gekozen post is.',
  confirmPartial: 'Bij een deelbetaling bevestig ik dat het getoonde restant nog betaald moet worden.',
  partialAdvice: 'Is het lagere bedrag de volledige rekening? Pas dan eerst het bedrag van de rekening aan, zodat er geen restant open blijft staan.',
  chooseFirst: 'Kies eerst een betaling uit de lijst.',
  choiceGone: 'Deze keuze is niet meer beschikbaar. Open de bankregel opnieuw.',
  partialUnconfirmed: 'Bevestig eerst dat dit een deelbetaling is en het getoonde restant open moet blijven.',
  differenceUnconfirmed: 'Bevestig eerst dat dit de volledige ontvangst voor de gekozen inkomstenpost is.',
  linkedExisting: 'Bankregel gekoppeld aan de bestaande betaling.',
  linkedPartial: 'Deelbetaling geregistreerd. Het restant blijft open; beoordeel het nieuwe betaalvoorstel.',
  linked: 'Bankregel gekoppeld. Je betaling en planning zijn bijgewerkt.',
  standaloneGone: 'Deze bankregel is niet meer beschikbaar om te verwerken.',
  standaloneIntro: 'Hoort dit bij een bestaande rekening, ontvangst of leefgeldbetaling? Koppel de bankregel dan daaraan. Bij een deelbetaling koppel je de regel aan de bestaande rekening, zodat het restant open blijft. Onderstaande keuze voegt een nieuwe registratie toe.',
  debtHint: 'Voor een afgesproken termijn gebruik je de bestaande betaling. Dit registreert een extra aflossing.',
  expenseConfirm: 'Deze uitgave komt boven op mijn geplande leefgeld en rekeningen.',
  expenseHint: 'Een aankoop die al binnen je boodschappen-, vervoer- of vrije tijdbudget valt hier nogmaals boeken, zou het budget dubbel laten meetellen.',
  incomeHint: 'Dit is een eenmalige extra ontvangst. Je bestaande inkomstenbronnen blijven apart gepland. Koppel deze bankregel aan de bestaande ontvangst als het daarbij hoort.',
  recorded: 'Bankbetaling verwerkt. Je overzicht en betaalplan zijn bijgewerkt.',
  recordFailed: 'Deze bankbetaling kon niet worden verwerkt.',
});
const BANK_MAX_OWN_POTS = 100;
const BANK_MAX_CANDIDATES = 100;

// save.js clears the selection under this name after a restore.
function clearBankSelection() { bankClearSelection(); }

// Dialog forms by their data-bank-form name: (data, id, form), where data answers get/getAll like
// FormData. A thrown sentence lands in the dialog's error box.
var bankFormRegistry;
function bankForms() {
  if (!bankFormRegistry) bankFormRegistry = new Map();
  return bankFormRegistry;
}
function defineBankForm(name, run) { bankForms().set(name, run); }

function bankErrorBox() {
  return '<p class="bank-modal-error" role="alert" hidden></p>';
}

function bankFindRow(id) {
  return bankRows().find((row) => row && row.id === id) || null;
}

// The row with its current classification, as the page shows it.
function bankAnnotatedRow(id) {
  return bankAnnotated().row(id);
}

function bankRowSummary(row) {
  const name = String(row.counterparty || '').trim() || String(row.description || '').trim() || 'Banktransactie';
  const description = String(row.description || '').trim();
  return `<div class="bank-dialog-row"><span>${esc(bankShortDate(row.date))}</span><strong>${esc(name)}</strong>`
    + `<span class="bank-amount ${row.amount < 0 ? 'negative' : 'positive'}">${esc(bankSigned(row.amount))}</span>`
    + (description && description !== name ? `<small>${esc(description)}</small>` : '') + '</div>';
}

function bankCategoryList(id) {
  const names = new Set(BankInsights.categories());
  for (const row of bankAnnotated().rows()) {
    if (row && row.classification && row.classification.category) names.add(row.classification.category);
  }
  return `<datalist id="${esc(id)}">${Array.from(names).map((n) => `<option value="${esc(n)}"></option>`).join('')}</datalist>`;
}

function bankPotOptions(first) {
  const options = new Map(first ? [first] : []);
  for (const pot of BankPots.list(state)) options.set(pot.id, pot.label);
  return options;
}

function bankCheckbox(name, label, extra = '') {
  return `<div class="field full check-field"><label><input type="checkbox" name="${esc(name)}" value="1"${extra}> ${esc(label)}</label></div>`;
}

function bankText(data, name) {
  const value = data.get(name);
  return value === null || value === undefined ? '' : String(value);
}

function bankChecked(data, name) {
  return data.get(name) !== null && data.get(name) !== undefined;
}

// ---- bulk classification --------------------------------------------------------------------

function bankBulkClassificationModal() {
  const ids = Array.from(bankPage.selected);
  if (!ids.length) return toast(BANK_DIALOG_TEXT.noSelection);
  bankPage.bulkIds = ids;
  const chosen = new Set(ids);
  const transfers = bankAnnotated().rows()
    .filter((row) => chosen.has(row.id) && row.classification && row.classification.expensePot === 'transfer').length;
  const n = bankCount(ids.length);
  const rowsWord = ids.length === 1 ? 'bankregel' : 'bankregels';
  const warning = transfers
    ? `<p class="hint">${esc(`Je selectie bevat ${bankCount(transfers)} eigen overboekingen. Hun potje moet Eigen overboekingen blijven. Wil je andere potjes kiezen, haal deze overboekingen dan uit je selectie.`)}</p>`
    : '';
  modal('Meerdere bankregels indelen', '<form data-bank-form="bulk" novalidate>'
    + `<p>${esc(`${n} ${rowsWord} geselecteerd. Alleen de velden die je invult veranderen; geregistreerde betalingen blijven staan.`)}</p>${warning}`
    + '<div class="form-grid">'
    + field('category', 'Nieuwe categorie', '', 'text', 'maxlength="100" list="bank-bulk-categories" placeholder="Huidige categorieën behouden"')
    + bankCategoryList('bank-bulk-categories')
    + select('expensePot', 'Nieuw uitgavenpotje', '', bankPotOptions(['', 'Huidige potjes behouden']))
    + `</div>${bankErrorBox()}<div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button>`
    + `<button type="submit" class="btn primary">${esc(`Toepassen op ${n} ${rowsWord}`)}</button></div></form>`);
  return undefined;
}

function bankSaveBulkClassification(data) {
  const category = bankText(data, 'category').trim();
  const pot = bankText(data, 'expensePot');
  if (!category && !pot) throw new Error(BANK_DIALOG_TEXT.bulkEmpty);
  const patch = {};
  if (category) patch.category = category;
  if (pot) patch.expensePot = pot;
  const ids = bankPage.bulkIds.slice();
  const result = BankInsights.bulkClassify(state, ids, patch);
  const kept = Array.from(bankPage.selected);
  bankClearSelection();
  if (!bankCommit(result.state, `${bankCount(result.changed)} ${result.changed === 1 ? 'bankregel' : 'bankregels'} opnieuw ingedeeld.`)) {
    for (const id of kept) bankPage.selected.add(id);
    return false;
  }
  bankPage.bulkIds = [];
  closeModal();
  return true;
}

// ---- one row ----------------------------------------------------------------------------------

function bankClassificationModal(id) {
  const row = bankAnnotatedRow(id);
  if (!row) return toast(BANK_DIALOG_TEXT.rowMissing);
  const c = row.classification || {};
  const items = new Map([['', 'Algemeen potje']]);
  for (const item of state.recurring || []) if (item && item.id) items.set(item.id, item.name);
  for (const debt of state.debts || []) if (debt && debt.id && !items.has(debt.id)) items.set(debt.id, debt.name);
  const current = c.sourceId && items.has(c.sourceId) ? c.sourceId : '';
  const remember = String(row.counterparty || '').trim() || String(row.contraAccount || '').trim()
    ? bankCheckbox('remember', 'Onthoud deze keuze voor vergelijkbare betalingen')
      + '<p class="note full">De herkenning gebruikt dezelfde naam en beschikbare tegenrekening. Bij een specifieke post moet ook het bedrag gelijk zijn.</p>'
    : '';
  modal('Categorie en uitgavenpotje', `<form data-bank-form="classification" data-id="${esc(row.id)}" novalidate>`
    + bankRowSummary(row) + '<div class="form-grid">'
    + field('category', 'Categorie', c.category || '', 'text', 'maxlength="100" list="bank-row-categories"')
    + bankCategoryList('bank-row-categories')
    + select('expensePot', 'Uitgavenpotje', c.expensePot || 'other', bankPotOptions(null), 'data-bank-pot-choice')
    + select('sourceId', 'Specifieke post (optioneel)', current, items)
    + `${remember}</div>${bankErrorBox()}<div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button>`
    + '<button type="submit" class="btn primary">Indeling bewaren</button></div></form>');
  return undefined;
}

function bankSaveClassification(id, data) {
  const choice = { category: bankText(data, 'category'), expensePot: bankText(data, 'expensePot') || 'other' };
  const source = bankText(data, 'sourceId');
  if (source) choice.sourceId = source;
  const result = BankInsights.manualClassify(state, id, choice, { remember: bankChecked(data, 'remember') });
  if (!bankCommit(result.state, BANK_DIALOG_TEXT.classified)) return false;
  closeModal();
  return true;
}

// ---- expense pots -----------------------------------------------------------------------------

function bankOwnPots() {
  const settings = (state && state.settings) || {};
  return BankPots.validateCustom(settings.bankExpensePots);
}

function bankManagePots() {
  const own = bankOwnPots();
  const ownIds = new Set(own.map((pot) => pot.id));
  const standard = BankPots.list(state).filter((pot) => !ownIds.has(pot.id));
  const standardList = standard.map((pot) => `<li>${esc(pot.label)}</li>`).join('');
  const ownList = own.length
    ? '<ul class="bank-pot-list">' + own.map((pot) => `<li><span>${esc(pot.label)}</span>`
      + `<button type="button" class="btn small" data-bank-action="pot-rename" data-id="${esc(pot.id)}">Naam wijzigen</button></li>`).join('') + '</ul>'
    : `<p class="note">${esc(BANK_DIALOG_TEXT.noOwnPots)}</p>`;
  const full = own.length >= BANK_MAX_OWN_POTS ? ' disabled' : '';
  modal('Uitgavenpotjes beheren', '<form data-bank-form="pot-add" novalidate>'
    + `<details class="bank-pot-group" open><summary>${esc(`Standaardpotjes (${standard.length})`)}</summary><ul class="bank-pot-list">${standardList}</ul></details>`
    + `<h3>${esc(`Je eigen potjes (${own.length})`)}</h3>${ownList}<div class="form-grid">`
    + field('potName', 'Nieuw potje', '', 'text', 'maxlength="80" placeholder="Bijvoorbeeld Vakantie"')
    + `</div>${bankErrorBox()}<div class="form-actions"><button type="button" class="btn" data-action="close">Sluiten</button>`
    + `<button type="submit" class="btn primary"${full}>Potje toevoegen</button></div></form>`);
}

function bankAddPot(data) {
  const result = BankPots.add(state, bankText(data, 'potName'));
  if (!bankCommit(result.state, BANK_DIALOG_TEXT.potAdded)) return false;
  bankManagePots();
  return true;
}

function bankRenamePotModal(id) {
  const pot = bankOwnPots().find((p) => p.id === id);
  if (!pot) return toast(BANK_DIALOG_TEXT.potMissing);
  modal('Naam van potje wijzigen', `<form data-bank-form="pot-rename" data-id="${esc(pot.id)}" novalidate><div class="form-grid">`
    + field('potName', 'Naam', pot.label, 'text', 'maxlength="80" placeholder="Bijvoorbeeld Vakantie"')
    + `</div>${bankErrorBox()}<div class="form-actions"><button type="button" class="btn" data-bank-action="pot-settings">Terug</button>`
    + '<button type="submit" class="btn primary">Naam bewaren</button></div></form>');
  return undefined;
}

function bankRenamePot(id, data) {
  const result = BankPots.rename(state, id, bankText(data, 'potName'));
  if (!bankCommit(result.state, BANK_DIALOG_TEXT.potRenamed)) return false;
  bankManagePots();
  return true;
}

// ---- accounts -----------------------------------------------------------------------------------

const BANK_TYPE_OPTIONS = new Map([['bank', 'Bankgegeven gebruiken'], ['personal', 'Particulier'], ['business', 'Zakelijk'],
  ['unknown', 'Nog niet ingesteld']]);

function bankEditAccountNames() {
  const accounts = bankAnnotated().accounts().filter((a) => a.account && a.account !== BANK_UNKNOWN && a.account !== '__UNKNOWN__');
  bankPage.accountEditor = accounts.map((a) => a.account);
  const rows = accounts.map((a, i) => {
    const info = BankBalance.typeInfo(state, { account: a.account });
    const type = info.source === 'manual' ? info.type : 'bank';
    return `<fieldset class="bank-account-edit"><legend>${esc(a.account)}</legend><div class="form-grid">`
      + field(`name-${i}`, 'Naam', a.label || '', 'text', 'maxlength="100" placeholder="Bijvoorbeeld Vaste lasten"')
      + select(`type-${i}`, 'Rekeningtype', type, BANK_TYPE_OPTIONS)
      + `</div>${BankAccountIcons.picker(`icon-${i}`, BankAccountIcons.get(state, { account: a.account }))}</fieldset>`;
  }).join('');
  const none = accounts.length ? '' : `<p class="empty">${esc(BANK_DIALOG_TEXT.noAccounts)}</p>`;
  modal('Je rekeningen aanpassen', `<form data-bank-form="accounts" novalidate>${rows}${none}${bankErrorBox()}`
    + '<div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button>'
    + `<button type="submit" class="btn primary"${accounts.length ? '' : ' disabled'}>Bewaren</button></div></form>`);
}

function bankSaveAccountNames(data) {
  let next = state;
  bankPage.accountEditor.forEach((account, i) => {
    next = BankInsights.editAccount(next, account, bankText(data, `name-${i}`)).state;
    next = BankBalance.setAccountType(next, { account }, bankText(data, `type-${i}`) || 'bank');
    const icon = bankText(data, `icon-${i}`);
    if (icon) next = BankAccountIcons.set(next, { account }, icon);
  });
  if (!bankCommit(next, BANK_DIALOG_TEXT.accountsSaved)) return false;
  closeModal();
  return true;
}

// ---- review, link and unlink ------------------------------------------------------------------

function bankLinkedPayment(row) {
  const link = row.reconciliation;
  if (!link || typeof link.paymentId !== 'string') return null;
  return (state.payments || []).find((p) => p && p.id === link.paymentId) || null;
}

function bankCandidateDetail(candidate, row) {
  const expected = candidate.expectedAmount;
  const size = Math.abs(row.amount);
  if (candidate.partial) {
    return `Openstaand: ${money(expected)} · Werkelijk betaald: ${money(size)} · Restant: ${money(expected - size)}`;
  }
  if (candidate.amountDifference) {
    return `Begroot: ${money(expected)} · ${row.amount > 0 ? 'Werkelijk ontvangen' : 'Werkelijk betaald'}: ${money(size)}`;
  }
  return '';
}

function bankCandidates(id) {
  return BankImport.suggestMatches(state, id, Finance).slice(0, BANK_MAX_CANDIDATES);
}

function bankProcessable(row) {
  const baseline = typeof state.baselineDate === 'string' ? state.baselineDate : '';
  return row.date >= baseline && row.date <= Finance.today();
}

function bankReviewTransaction(id) {
  const row = bankAnnotatedRow(id);
  if (!row) return toast(BANK_DIALOG_TEXT.rowMissing);
  const payment = bankLinked(row, bankPaymentIds()) ? bankLinkedPayment(row) : null;
  if (payment) {
    const name = payment.eventName || payment.name || 'je geregistreerde betaling';
    modal('Gekoppelde bankregel', bankRowSummary(row)
      + `<p>${esc(`Deze bankregel hoort bij ${name}. Het bedrag is één keer in je administratie verwerkt.`)}</p>`
      + `<p class="note">${esc(BANK_DIALOG_TEXT.unlinkNote)}</p>${bankErrorBox()}<div class="form-actions">`
      + `<button type="button" class="btn" data-bank-action="view-payment" data-id="${esc(row.id)}">Betaling bekijken</button>`
      + `<button type="button" class="btn danger" data-bank-action="unlink" data-id="${esc(row.id)}">Koppeling losmaken</button></div>`);
    return undefined;
  }
  const candidates = bankCandidates(row.id);
  const processable = bankProcessable(row);
  const transfer = !!(row.classification && row.classification.expensePot === 'transfer');
  const hints = [];
  if (!processable) hints.push(row.date > Finance.today() ? BANK_DIALOG_TEXT.future : BANK_DIALOG_TEXT.beforeBaseline);
  if (row.autoLinkDisabled === true) hints.push(BANK_DIALOG_TEXT.autoOff);
  const list = candidates.length
    ? '<div class="bank-candidates" role="radiogroup">' + candidates.map((c) => {
      const detail = bankCandidateDetail(c, row);
      return `<label class="bank-candidate"><input type="radio" name="eventId" value="${esc(c.eventId)}">`
        + `<span><strong>${esc(`${c.name || 'Betaling'} · ${bankShortDate(c.date)} · ${money(c.expectedAmount)}${c.paymentId ? ' · al geregistreerd' : ''}`)}</strong>`
        + (detail ? `<small>${esc(detail)}</small>` : '') + (c.reason ? `<small>${esc(c.reason)}</small>` : '') + '</span></label>';
    }).join('') + '</div>'
    : `<p class="empty">${esc(BANK_DIALOG_TEXT.noCandidates)}</p>`;
  let confirms = '';
  if (processable && row.amount > 0 && candidates.some((c) => c.amountDifference && !c.partial)) {
    confirms += bankCheckbox('confirmDifference', BANK_DIALOG_TEXT.confirmDifference);
  }
  if (processable && row.amount < 0 && candidates.some((c) => c.partial)) {
    confirms += bankCheckbox('confirmPartial', BANK_DIALOG_TEXT.confirmPartial)
      + `<p class="note full">${esc(BANK_DIALOG_TEXT.partialAdvice)}</p>`;
  }
  const off = !processable || !candidates.length ? ' disabled' : '';
  modal('Bankregel aan een betaling koppelen', `<form data-bank-form="link" data-id="${esc(row.id)}" novalidate>`
    + bankRowSummary(row) + hints.map((h) => `<p class="hint">${esc(h)}</p>`).join('') + list
    + (confirms ? `<div class="form-grid">${confirms}</div>` : '') + bankErrorBox()
    + '<div class="form-actions"><button type="button" class="btn" data-action="close">Sluiten</button>'
    + (processable ? `<button type="button" class="btn" data-bank-action="standalone" data-id="${esc(row.id)}">Losse betaling verwerken</button>` : '')
    + (transfer ? '' : `<button type="button" class="btn" data-bank-action="recurring-from-row" data-id="${esc(row.id)}">Als terugkerende post gebruiken</button>`)
    + `<button type="submit" class="btn primary"${off}>Gekozen betaling koppelen</button></div></form>`);
  return undefined;
}

function bankLinkConfirmed(id, data) {
  const eventId = bankText(data, 'eventId');
  if (!eventId) throw new Error(BANK_DIALOG_TEXT.chooseFirst);
  const candidate = bankCandidates(id).find((c) => c.eventId === eventId);
  if (!candidate) throw new Error(BANK_DIALOG_TEXT.choiceGone);
  const confirmed = bankChecked(data, 'confirmDifference');
  if (candidate.partial && !bankChecked(data, 'confirmPartial')) throw new Error(BANK_DIALOG_TEXT.partialUnconfirmed);
  if (!candidate.partial && candidate.amountDifference && !confirmed) throw new Error(BANK_DIALOG_TEXT.differenceUnconfirmed);
  const result = BankImport.linkTransaction(state, id, eventId, Finance, { asOf: Finance.today(), allowAmountDifference: confirmed });
  const message = result.alreadyPaid ? BANK_DIALOG_TEXT.linkedExisting
    : result.partial ? BANK_DIALOG_TEXT.linkedPartial : BANK_DIALOG_TEXT.linked;
  if (!bankCommit(result.state, message)) return false;
  closeModal();
  return true;
}

function bankUnlink(id) {
  const result = BankImport.unlinkTransaction(state, id);
  if (!bankCommit(result.state, BANK_DIALOG_TEXT.unlinked)) return false;
  closeModal();
  return true;
}

function bankViewPayment(id) {
  const row = bankFindRow(id);
  const payment = row ? bankLinkedPayment(row) : null;
  if (!payment) return toast(BANK_DIALOG_TEXT.rowMissing);
  return paymentModal(payment.eventId);
}

// The recurring-item editor, filled in from the row.
function bankRecurringDraft(row) {
  const name = (String(row.counterparty || '').trim() || String(row.description || '').trim()).slice(0, 300).trim();
  const day = Number(String(row.date).slice(8, 10));
  const c = row.classification || {};
  return {
    name, amount: Math.abs(row.amount), kind: row.amount > 0 ? 'income' : 'expense', frequency: 'monthly', day,
    timing: 'exact', rangeEnd: day, weekday: 1, category: c.category || '', startDate: Finance.today(), notes: '',
  };
}

function bankRecurringFromRow(id) {
  const row = bankAnnotatedRow(id);
  if (!row) return toast(BANK_DIALOG_TEXT.rowMissing);
  const draft = bankRecurringDraft(row);
  return editRecurring('', draft.kind, draft);
}

// ---- a separate payment -----------------------------------------------------------------------

function bankStandaloneModal(id) {
  const row = bankFindRow(id);
  if (!row || (row.reconciliation !== undefined && row.reconciliation !== null)) return toast(BANK_DIALOG_TEXT.standaloneGone);
  const received = row.amount > 0;
  const kinds = received ? new Map([['income', 'Eenmalige extra ontvangst']])
    : new Map([['expense', 'Extra uitgave buiten het geplande budget'], ['debt', 'Extra aflossing op een schuld']]);
  const name = String(row.counterparty || '').trim() || String(row.description || '').trim() || 'Banktransactie';
  let extra = '';
  if (received) {
    extra = `<p class="hint full">${esc(BANK_DIALOG_TEXT.incomeHint)}</p>`;
  } else {
    const debts = new Map([['', 'Kies een schuld']]);
    for (const debt of state.debts || []) {
      const open = Finance.balance(state, debt.id);
      if (open > 0) debts.set(debt.id, `${debt.name} · ${money(open)} open`);
    }
    extra = '<div class="full bank-kind-part" data-bank-kind-part="debt" hidden>'
      + select('debtId', 'Welke schuld?', '', debts) + `<p class="note">${esc(BANK_DIALOG_TEXT.debtHint)}</p></div>`
      + '<div class="full bank-kind-part" data-bank-kind-part="expense">'
      + bankCheckbox('acknowledge', BANK_DIALOG_TEXT.expenseConfirm) + `<p class="note">${esc(BANK_DIALOG_TEXT.expenseHint)}</p></div>`;
  }
  modal('Losse bankbetaling verwerken', `<form data-bank-form="standalone" data-id="${esc(row.id)}" novalidate>`
    + bankRowSummary(row) + `<p>${esc(BANK_DIALOG_TEXT.standaloneIntro)}</p><div class="form-grid">`
    + select('kind', 'Verwerken als', received ? 'income' : 'expense', kinds, 'data-bank-standalone-kind')
    + field('name', 'Omschrijving', name, 'text', 'maxlength="300"')
    + `${extra}</div>${bankErrorBox()}<div class="form-actions">`
    + `<button type="button" class="btn" data-bank-action="review" data-id="${esc(row.id)}">Terug naar koppelen</button>`
    + '<button type="submit" class="btn primary">Betaling registreren</button></div></form>');
  return undefined;
}

function bankRecordStandalone(id, data) {
  let result;
  try {
    result = BankProcessing.record(state, id, {
      kind: bankText(data, 'kind'), name: bankText(data, 'name'), debtId: bankText(data, 'debtId'),
      acknowledgeAdditionalExpense: bankChecked(data, 'acknowledge'),
    }, Finance, { asOf: Finance.today() });
  } catch (error) {
    throw new Error(messageOf(error, BANK_DIALOG_TEXT.recordFailed));
  }
  if (!bankCommit(result.state, BANK_DIALOG_TEXT.recorded)) return false;
  closeModal();
  return true;
}

// ---- wiring -----------------------------------------------------------------------------------

const BANK_DIALOG_ACTIONS = {
  'bulk-classify': () => bankBulkClassificationModal(),
  classify: (el) => bankClassificationModal(el.getAttribute('data-id')),
  'pot-settings': () => bankManagePots(),
  'pot-rename': (el) => bankRenamePotModal(el.getAttribute('data-id')),
  'account-settings': () => bankEditAccountNames(),
  review: (el) => bankReviewTransaction(el.getAttribute('data-id')),
  unlink: (el) => bankUnlink(el.getAttribute('data-id')),
  'view-payment': (el) => bankViewPayment(el.getAttribute('data-id')),
  'recurring-from-row': (el) => bankRecurringFromRow(el.getAttribute('data-id')),
  standalone: (el) => bankStandaloneModal(el.getAttribute('data-id')),
};
for (const [name, run] of Object.entries(BANK_DIALOG_ACTIONS)) defineBankAction(name, run);

const BANK_DIALOG_FORMS = {
  bulk: (data) => bankSaveBulkClassification(data),
  classification: (data, id) => bankSaveClassification(id, data),
  'pot-add': (data) => bankAddPot(data),
  'pot-rename': (data, id) => bankRenamePot(id, data),
  accounts: (data) => bankSaveAccountNames(data),
  link: (data, id) => bankLinkConfirmed(id, data),
  standalone: (data, id) => bankRecordStandalone(id, data),
};
for (const [name, run] of Object.entries(BANK_DIALOG_FORMS)) defineBankForm(name, run);

// Runs a dialog form; answers whether its change was kept. The error box is emptied first.
function bankSubmitForm(form, data) {
  const run = bankForms().get(form.getAttribute('data-bank-form'));
  if (!run) return false;
  const box = form.querySelector ? form.querySelector('.bank-modal-error') : null;
  if (box) {
    box.textContent = '';
    box.hidden = true;
  }
  try {
    return run(data, form.getAttribute('data-id') || '', form) === true;
  } catch (error) {
    bankError(messageOf(error, BANK_TEXT.changeFailed));
    return false;
  }
}

function onBankSubmit(event) {
  const form = event.target;
  if (!form || !form.hasAttribute || !form.hasAttribute('data-bank-form') || event.defaultPrevented) return;
  event.preventDefault();
  bankSubmitForm(form, new FormData(form));
}

function onBankDialogField(event) {
  const el = event.target;
  if (!el || !el.hasAttribute) return;
  if (el.hasAttribute('data-bank-pot-choice') && el.form) {
    // Another pot: the item chosen for the old pot no longer applies.
    const item = el.form.querySelector('[name="sourceId"]');
    if (item) item.value = '';
  } else if (el.hasAttribute('data-bank-standalone-kind') && el.form) {
    for (const part of el.form.querySelectorAll('[data-bank-kind-part]')) {
      part.hidden = part.getAttribute('data-bank-kind-part') !== el.value;
    }
  } else if (el.hasAttribute('data-bank-account-icon-choice')) {
    BankAccountIcons.updatePicker(el);
  }
}

defineFieldHandler('change', onBankDialogField);
if (typeof document !== 'undefined' && document.addEventListener) document.addEventListener('submit', onBankSubmit);
