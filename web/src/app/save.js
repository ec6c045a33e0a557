'use strict';
// The main script's own save, the save state, and the backup export and restore of the page.

const SAVE_TEXT = Object.freeze({
  readOnly: 'Alleen lezen: deze wijziging is niet opgeslagen.',
  stale: 'Een ander venster heeft nieuwere gegevens. Herlaad eerst deze pagina.',
  saved: 'Automatisch lokaal bewaard',
  failed: 'Lokaal opslaan is niet gelukt. Download een back-up.',
  exported: 'Je versleutelde Tessaryn-back-up is opgeslagen.',
  importNative: 'Open de geïnstalleerde Tessaryn-app om een back-up terug te zetten.',
  importFailed: 'Terugzetten is niet gelukt.',
  restored: 'Back-up teruggezet.',
  actionFailed: 'Deze actie is niet gelukt.',
});
const WARNING_COLOUR = '#f1c598';

let pendingImport = null;

function bridgeCanWrite() {
  const desktop = window.ZantDesktop;
  if (!desktop) return true;
  const can = desktop.canWrite;
  return !!(typeof can === 'function' ? can.call(desktop) : can);
}

// A bank row stays linked only to a payment that still exists; an unlinked row is not linked again
// automatically.
function cleanupBankLinks(doc = state) {
  if (!doc || !Array.isArray(doc.bankTransactions)) return;
  const payments = new Set((doc.payments || []).map((p) => JSON.stringify([p.id, p.eventId])));
  for (const row of doc.bankTransactions) {
    const link = row.reconciliation;
    if (!link) continue;
    if (payments.has(JSON.stringify([link.paymentId, link.eventId]))) continue;
    delete row.reconciliation;
    row.autoLinkDisabled = true;
  }
}

// Funding rules only for bills, debts and incomes that still exist.
function pruneBillFundingRules(doc = state) {
  const settings = doc && doc.settings;
  if (!settings || !Array.isArray(settings.billFundingRules)) return;
  const kindOf = new Map((doc.recurring || []).map((item) => [item.id, item.kind]));
  const debts = new Set((doc.debts || []).map((debt) => debt.id));
  const isIncome = (id) => kindOf.get(id) === 'income';
  settings.billFundingRules = settings.billFundingRules.filter((rule) => {
    if (!rule || !(kindOf.get(rule.sourceId) === 'expense' || debts.has(rule.sourceId))) return false;
    const sources = Array.isArray(rule.incomeSourceIds) ? rule.incomeSourceIds : [rule.incomeSourceId];
    return sources.every(isIncome);
  });
}

// `options.onlyChanged`: nothing is written when the document is the one stored (see Store.save).
function save(confirmation, options) {
  if (!bridgeCanWrite()) {
    toast(SAVE_TEXT.readOnly);
    return false;
  }
  if (externalChange) {
    toast(SAVE_TEXT.stale);
    return false;
  }
  cleanupBankLinks(state);
  if (typeof capturePaymentFunding === 'function') capturePaymentFunding();
  pruneBillFundingRules(state);
  if (typeof preparePaymentPlanSave === 'function') {
    try {
      preparePaymentPlanSave();
    } catch (error) {
      toast(error && error.message ? error.message : SAVE_TEXT.actionFailed);
      return false;
    }
  }
  const ok = Store.save(state, options);
  if (ok && typeof paymentPlanSaveAcknowledged === 'function') paymentPlanSaveAcknowledged();
  updateSave();
  if (confirmation) toast(ok ? confirmation : SAVE_TEXT.failed);
  return ok;
}

function updateSave() {
  const el = $('save-state');
  if (!el) return;
  const warning = Store.warning;
  el.textContent = warning || SAVE_TEXT.saved;
  el.style.color = warning ? WARNING_COLOUR : '';
}

function failureText(error) {
  return error && error.message ? String(error.message) : SAVE_TEXT.actionFailed;
}

async function exportBackup() {
  const moment = new Date(Date.now()).toISOString();
  const copy = Finance.clone(state);
  copy.lastBackup = moment;
  const path = await Store.download(copy);
  if (!path) return;
  state.lastBackup = moment;
  save();
  toast(SAVE_TEXT.exported);
  if (view === 'instellingen') render();
}

async function importBackup() {
  const desktop = window.ZantDesktop;
  if (!desktop || !desktop.isNative || typeof desktop.importBackup !== 'function') throw new Error(SAVE_TEXT.importNative);
  const text = await desktop.importBackup();
  if (typeof text === 'string') showImportPreview(text);
}

// Control characters of a restored backup are not taken over; the preview says how many there were.
function removedControlsNote(removed) {
  if (!removed) return '';
  const text = removed === 1 ? 'Eén onzichtbaar stuurteken uit deze back-up wordt niet overgenomen.'
    : `${removed} onzichtbare stuurtekens uit deze back-up worden niet overgenomen.`;
  return `<p class="note">${esc(text)}</p>`;
}

function showImportPreview(text) {
  let clean;
  let removed;
  try {
    ({ document: clean, removed } = Store.validateIncoming(text));
  } catch (error) {
    toast(failureText(error));
    return;
  }
  pendingImport = clean;
  const count = (key) => (Array.isArray(clean[key]) ? clean[key].length : 0);
  modal('Back-up terugzetten?', `<p>${esc(`Deze back-up bevat ${countOf(count('recurring'), 'terugkerende post', 'terugkerende posten')}, ${countOf(count('debts'), 'schuld', 'schulden')}, `
    + `${countOf(count('invoices'), 'losse rekening', 'losse rekeningen')}, ${countOf(count('extraIncomes'), 'eenmalige inkomst', 'eenmalige inkomsten')} en ${countOf(count('payments'), 'registratie', 'registraties')}. `
    + 'Terugzetten vervangt de administratie van dit lokale account na jouw bevestiging.')}</p>`
    + removedControlsNote(removed)
    + '<p class="note">Maak zo nodig eerst een versleutelde back-up van je huidige administratie.</p>'
    + '<div class="form-actions"><button type="button" class="btn" data-action="export">Huidige back-up</button>'
    + '<button type="button" class="btn" data-action="close">Annuleren</button>'
    + '<button type="button" class="btn primary" data-action="confirm-import">Terugzetten</button></div>');
}

function confirmImport() {
  if (!pendingImport) throw new Error(SAVE_TEXT.importFailed);
  // The preview holds the validated document; the store validates it once more as it replaces.
  const restored = pendingImport;
  if (!Store.replace(restored)) throw new Error(Store.warning || SAVE_TEXT.importFailed);
  state = restored;
  if (typeof clearBankSelection === 'function') clearBankSelection();
  pendingImport = null;
  selectedMonth = startMonth();
  closeModal();
  render();
  if (Array.isArray(state.bankTransactions) && state.bankTransactions.length && typeof autoRecognizeBank === 'function') {
    try {
      autoRecognizeBank({ silent: true });
    } catch (_) {
      // Recognition is a convenience; the restore itself has succeeded.
    }
  }
  toast(SAVE_TEXT.restored);
}

defineAction('export', () => exportBackup());
defineAction('import', () => importBackup());
defineAction('confirm-import', () => confirmImport());
