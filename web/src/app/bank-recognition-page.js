'use strict';
// Payment recognition from the bank page ("Betalingen herkennen", after an import, after a load or a
// restore) and the dialog that fills the payment plan from the bank history.

const BANK_PLAN_TEXT = Object.freeze({
  missing: 'Voorstellen zijn nog niet beschikbaar. Open Tessaryn opnieuw.',
  intro: 'Tessaryn zoekt naar terugkerende betalingen op vergelijkbare momenten, ook als een bekend bedrijf wisselende bedragen incasseert. Controleer of ze blijven terugkomen en kies welke je vanaf de volgende datum wilt plannen. Je eerdere bankboekingen blijven onderdeel van de historie.',
  none: 'Er zijn nog geen duidelijke terugkerende posten gevonden die ontbreken in je betaalplan.',
  stale: 'Deze voorstellen zijn inmiddels verwerkt of gewijzigd. Open de lijst opnieuw.',
  addFailed: 'De posten konden niet worden toegevoegd.',
  buildFailed: 'De voorstellen konden niet worden gemaakt.',
  readOnly: 'Alleen lezen: deze wijziging is niet opgeslagen.',
});

// Whether the person is typing in a field of the page, which drawing the page again would empty
// (the bank search keeps its text by itself).
function bankTypingOnPage() {
  const active = typeof document !== 'undefined' ? document.activeElement : null;
  const page = $('page');
  if (!active || !page || typeof page.contains !== 'function' || !page.contains(active) || active === $('bank-search')) return false;
  return /^(INPUT|TEXTAREA|SELECT)$/.test(String(active.tagName || '')) || active.isContentEditable === true;
}

// Commits a recognition summary, or shows it when nothing changed. Answers the summary's message,
// or nothing when the commit failed. The register of the committed document is kept when the
// recognition made it. The silent run in steps draws nothing when nothing changed, and leaves a
// page alone while a field of it is being filled in: its own commit draws the page again.
function bankCommitSummary(summary, options = {}) {
  if (summary.changed) {
    const saved = bankCommit(summary.state, options.silent ? undefined : summary.message, {
      beforeSave: options.beforeSave,
      refresh: false,
    });
    if (!saved) return undefined;
    if (summary.register) bankKeepAnnotated(null, summary.register);
    if (!(options.background && bankTypingOnPage())) render();
    return summary.message;
  }
  if (summary.inputRegister && summary.input === state) bankKeepAnnotated(state, summary.inputRegister);
  if (!options.silent) toast(summary.message);
  if (!options.background) render();
  return summary.message;
}

// Recognition over `next`, committed with one summary. Answers the summary, or nothing when the
// commit failed.
function bankRecognizeAndCommit(next, options = {}) {
  bankStopBackground();
  const summary = BankRecognition.summarize(next, Finance, {
    asOf: Finance.today(), strong: options.strong === true, imported: options.imported,
    duplicates: options.duplicates, forceSave: options.forceSave === true,
    register: bankRegisterMemo.register,
  });
  return bankCommitSummary(Object.assign({ input: next }, summary), options);
}

function bankRecognizeAll(options = {}) {
  if (externalChange) return false;
  if (typeof BankRecognition === 'undefined' || !BankRecognition) return false;
  if (!bankRows().length) return false;
  const silent = options.silent === true;
  return bankRecognizeAndCommit(state, { strong: !silent, silent }) !== undefined;
}

// ---- silent recognition in steps --------------------------------------------------------------
// After a start or a restore the rows are recognised silently in steps between the page's other
// tasks, so the page can be used meanwhile: first the register of the document (which the bank page
// draws from), then the recognition itself. Only its outcome is committed, and only onto the
// document it started from: a change in between starts it again on the new document.

const BANK_STEP_MS = 20;
let bankBackground = null;

function bankRecognitionBusy() {
  return bankBackground !== null;
}

function bankStopBackground() {
  if (bankBackground && bankBackground.timer !== null) clearTimeout(bankBackground.timer);
  bankBackground = null;
}

function bankNextStep(run) {
  run.timer = setTimeout(() => bankBackgroundStep(run), 0);
}

const bankNow = () => (typeof performance !== 'undefined' && performance.now ? performance.now() : Date.now());

// Runs a BankInsights generator for one step; answers its result once it is done.
function bankRegisterStep(run) {
  const end = bankNow() + BANK_STEP_MS;
  let next;
  do next = run.registerSteps.next(); while (!next.done && bankNow() < end);
  return next;
}

// The register the silent steps are making for this document, finished now; null when they make none.
function bankFinishRegisterSteps(doc) {
  const run = bankBackground;
  if (!run || !run.registerSteps || run.doc !== doc) return null;
  let next;
  do next = run.registerSteps.next(); while (!next.done);
  run.registerSteps = null;
  if (run.afterCommit) bankStopBackground();
  else run.job = BankRecognition.summarizeSteps(run.doc, Finance, { asOf: Finance.today(), register: next.value });
  return next.value;
}

function bankBackgroundStep(run) {
  if (bankBackground !== run) return;
  run.timer = null;
  if (externalChange || !bankRows().length) return bankStopBackground();
  if (state !== run.doc) {
    bankStopBackground();
    bankRecognizeInBackground();
    return;
  }
  try {
    if (run.registerSteps) {
      const next = bankRegisterStep(run);
      if (!next.done) return bankNextStep(run);
      run.registerSteps = null;
      bankKeepAnnotated(run.doc, next.value);
      if (run.afterCommit) return bankStopBackground();
      run.job = BankRecognition.summarizeSteps(run.doc, Finance, { asOf: Finance.today(), register: next.value });
      return bankNextStep(run);
    }
    if (!run.job.run(BANK_STEP_MS)) return bankNextStep(run);
  } catch (_) {
    // Recognition is a convenience; the page is usable without it.
    return bankStopBackground();
  }
  const summary = Object.assign({ input: run.doc }, run.job.result);
  bankBackground = null;
  if (bankCommitSummary(summary, { silent: true, background: true }) === undefined || !summary.changed || state === run.doc) return undefined;
  if (bankKeptAnnotated()) return undefined;
  // The committed document's register, from the recognition's own, for the bank page.
  const after = { doc: state, timer: null, afterCommit: true, registerSteps: BankInsights.registerSteps(state, summary.register) };
  bankBackground = after;
  bankNextStep(after);
  return undefined;
}

// Starts the silent recognition of the rows in memory; answers whether it started.
function bankRecognizeInBackground() {
  bankStopBackground();
  if (externalChange || typeof BankRecognition === 'undefined' || !BankRecognition || typeof BankRecognition.summarizeSteps !== 'function') return false;
  if (!bankRows().length) return false;
  const run = { doc: state, timer: null, afterCommit: false, job: null, registerSteps: null };
  const kept = bankKeptAnnotated();
  if (kept) run.job = BankRecognition.summarizeSteps(state, Finance, { asOf: Finance.today(), register: kept });
  else run.registerSteps = BankInsights.registerSteps(state, bankRegisterMemo.register);
  bankBackground = run;
  bankNextStep(run);
  return true;
}

// The start of the application and the restore of a backup recognise under this name: silently in
// steps, otherwise at once.
function autoRecognizeBank(options = {}) {
  if (options.silent === true) return bankRecognizeInBackground();
  return bankRecognizeAll(options);
}

defineBankAction('recognize', () => bankRecognizeAll({}));

// ---- plan suggestions -------------------------------------------------------------------------

function bankProposalMarkup(p) {
  const amountText = (p.variableAmount ? 'Geschat ' : '') + money(p.amount) + (p.frequency === 'weekly' ? ' per week' : ' per maand');
  const evidence = (p.evidence || []).map((e) => `${bankShortDate(e.date)} · ${money(e.amount)}`).join(' / ');
  const range = p.variableAmount && p.amountRange
    ? `<small>${esc(`Bedragen liepen uiteen van ${money(p.amountRange.min)} tot ${money(p.amountRange.max)}.`)}</small>` : '';
  return `<label class="bank-proposal"><input type="checkbox" name="proposal" value="${esc(p.id)}" data-bank-plan-choice>`
    + `<span><strong>${esc(p.name)}</strong><small>${esc(`${p.kind === 'income' ? 'Inkomstenbron' : 'Vaste last'} · ${amountText} · eerste datum ${bankShortDate(p.firstDate)}`)}</small>`
    + `<small>${esc(`${countOf((p.evidence || []).length, 'eerdere boeking', 'eerdere boekingen')} · ${evidence}`)}</small>${range}</span></label>`;
}

function bankPlanButtonText(n) {
  if (!n) return 'Voeg geselecteerde posten toe';
  return n === 1 ? 'Voeg 1 post toe' : `Voeg ${n} posten toe`;
}

function bankPlanSuggestionsModal() {
  if (!bankMayChange()) return undefined;
  if (typeof BankPlanSuggestions === 'undefined' || !BankPlanSuggestions) return toast(BANK_PLAN_TEXT.missing);
  let proposals;
  try {
    proposals = BankPlanSuggestions.suggest(state, Finance.today());
  } catch (error) {
    return toast(messageOf(error, BANK_PLAN_TEXT.buildFailed));
  }
  const intro = `<p>${esc(BANK_PLAN_TEXT.intro)}</p>`;
  if (!proposals.length) {
    modal('Betaalplan vullen uit bankhistorie', `${intro}<p class="empty">${esc(BANK_PLAN_TEXT.none)}</p><div class="form-actions">`
      + '<button type="button" class="btn" data-bank-plan="add-income">Inkomstenbron toevoegen</button>'
      + '<button type="button" class="btn" data-bank-plan="add-expense">Vaste last toevoegen</button></div>');
    return undefined;
  }
  modal('Betaalplan vullen uit bankhistorie', `<form id="bank-plan-suggestions" data-bank-form="plan" novalidate>${intro}`
    + `<div class="bank-proposals">${proposals.map(bankProposalMarkup).join('')}</div>${bankErrorBox()}`
    + '<div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button>'
    + `<button type="submit" class="btn primary" data-bank-plan-submit disabled>${esc(bankPlanButtonText(0))}</button></div></form>`);
  return undefined;
}

function bankApplyPlanSuggestions(data) {
  if (!bridgeCanWrite()) throw new Error(BANK_PLAN_TEXT.readOnly);
  if (!bankMayChange()) return false;
  const ids = typeof data.getAll === 'function' ? data.getAll('proposal').map(String) : [];
  const today = Finance.today();
  let result;
  try {
    result = BankPlanSuggestions.apply(state, ids, today);
  } catch (error) {
    throw new Error(messageOf(error, BANK_PLAN_TEXT.addFailed));
  }
  if (!result.added) throw new Error(BANK_PLAN_TEXT.stale);
  const before = new Set((state.recurring || []).map((item) => item && item.id));
  const starts = (result.state.recurring || []).filter((item) => item && !before.has(item.id) && Finance.validDate(item.startDate))
    .map((item) => item.startDate).sort();
  const message = result.added === 1 ? '1 nieuwe post toegevoegd aan je betaalplan.'
    : `${result.added} nieuwe posten toegevoegd aan je betaalplan.`;
  if (!bankCommit(result.state, message, { refresh: false })) return false;
  if (starts.length) selectedMonth = starts[0].slice(0, 7);
  closeModal();
  go('betalingen');
  return true;
}

defineBankForm('plan', (data) => bankApplyPlanSuggestions(data));

function onBankPlanClick(event) {
  const target = event.target;
  const el = target && target.closest ? target.closest('[data-bank-plan]') : null;
  if (!el || event.defaultPrevented) return;
  const which = el.getAttribute('data-bank-plan');
  try {
    if (which === 'open') bankPlanSuggestionsModal();
    else if (which === 'add-income') editRecurring('', 'income');
    else if (which === 'add-expense') editRecurring('', 'expense');
  } catch (error) {
    toast(messageOf(error, BANK_PLAN_TEXT.buildFailed));
  }
}

function onBankPlanChoice(event) {
  const el = event.target;
  if (!el || !el.hasAttribute || !el.hasAttribute('data-bank-plan-choice') || !el.form) return;
  const n = el.form.querySelectorAll('input[data-bank-plan-choice]:checked').length;
  const button = el.form.querySelector('[data-bank-plan-submit]');
  if (!button) return;
  button.textContent = bankPlanButtonText(n);
  button.disabled = n === 0;
}

defineFieldHandler('change', onBankPlanChoice);
if (typeof document !== 'undefined' && document.addEventListener) document.addEventListener('click', onBankPlanClick);
