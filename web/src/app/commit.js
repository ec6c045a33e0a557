'use strict';
// The commit cycle through which every form changes the administration, and the document-wide
// click handler. A change runs on `state` with a deep copy kept aside; any refusal puts the copy
// back and shows the sentence.

const COMMIT_TEXT = Object.freeze({
  stale: 'Een ander venster heeft nieuwere gegevens. Herlaad eerst deze pagina.',
  future: 'Een geregistreerde betaling mag niet in de toekomst liggen.',
  unknownForm: 'Dit formulier kan niet worden bewaard.',
  savedBudget: 'Budget bewaard. Je aflossingsplan is opnieuw berekend.',
  saved: 'Bewaard. Je overzicht is bijgewerkt.',
  actionFailed: 'Deze actie is niet gelukt.',
  drawFailedSaved: 'Je wijziging is bewaard, maar het scherm kon niet worden bijgewerkt: ',
  drawFailed: 'Het scherm kon niet worden bijgewerkt: ',
  staleTitle: 'Nieuwere gegevens in een ander venster',
  staleBody: 'Je overzicht is in een ander venster gewijzigd. Herlaad deze pagina voordat je wijzigingen bewaart, zodat gegevens niet worden overschreven.',
  staleButton: 'Opnieuw laden',
  changedElsewhere: 'Gegevens zijn in een ander venster gewijzigd. Herlaad deze pagina voordat je verder werkt.',
});

const PAYMENT_FORMS = new Set(['payment', 'debt-payment', 'plan-payment']);
const STALE_BLOCKED = new Set(['undo', 'confirm-delete', 'confirm-import', 'add', 'add-invoice', 'add-income',
  'add-extra-income', 'edit-extra-income', 'add-expense', 'add-debt', 'edit-recurring', 'edit-debt', 'edit-invoice',
  'cash-snapshot', 'bill-amount', 'bill-occurrence', 'bill-reset', 'payment-date', 'payment-date-reset',
  'plan-payment', 'payment', 'debt-payment']);

function messageOf(error, fallback) {
  return error && error.message ? String(error.message) : fallback;
}

// One form's change, checked and saved. `data` answers `get(name)` like FormData. Answers the
// sentence shown in the form, or '' when the change was kept (also when only saving failed).
function commit(type, id, data, form) {
  if (externalChange) return COMMIT_TEXT.stale;
  const before = Finance.clone(state);
  let saved = false;
  try {
    if (PAYMENT_FORMS.has(type)) {
      const date = data.get('date');
      if (typeof date === 'string' && date > Finance.today()) throw new Error(COMMIT_TEXT.future);
    }
    const apply = shellParts().forms.get(type);
    if (!apply) throw new Error(COMMIT_TEXT.unknownForm);
    apply(data, id, form);
    const check = Finance.validateState(state);
    if (!check.valid) throw new Error(check.errors[0]);
    pruneBillFundingRules(state);
    state = Store.validate(state);
    saved = save(type === 'budget' ? COMMIT_TEXT.savedBudget : COMMIT_TEXT.saved);
  } catch (error) {
    state = before;
    return messageOf(error, COMMIT_TEXT.actionFailed);
  }
  // From here the changed document is the page's own: it was handed to storage, or only saving
  // failed and the save state says so. Nothing drawn afterwards may bring the old one back.
  closeModal();
  redrawAfterChange(saved);
  if (saved && typeof celebrateNewPayment === 'function') runHook(() => celebrateNewPayment(before, type));
  return '';
}

// A page that cannot be drawn after a change is reported and drawn once more; the document stays.
function redrawAfterChange(saved) {
  try {
    render();
    return;
  } catch (error) {
    if (typeof console !== 'undefined') console.error(error);
    toast((saved ? COMMIT_TEXT.drawFailedSaved : COMMIT_TEXT.drawFailed) + messageOf(error, COMMIT_TEXT.actionFailed));
  }
  runHook(render);
}

function onSubmit(event) {
  if (event.defaultPrevented) return;
  const form = event.target;
  if (!form || !form.hasAttribute || !form.hasAttribute('data-form')) return;
  event.preventDefault();
  const line = form.querySelector('.form-error');
  if (line) line.textContent = '';
  const problem = commit(form.getAttribute('data-form'), form.getAttribute('data-id') || '', new FormData(form), form);
  if (problem) errorForm(form, problem);
}

function staleDialog() {
  modal(COMMIT_TEXT.staleTitle, `<p>${esc(COMMIT_TEXT.staleBody)}</p><div class="form-actions">`
    + `<button type="button" class="btn primary" data-action="reload">${esc(COMMIT_TEXT.staleButton)}</button></div>`);
}

function shiftSelectedMonth(offset) {
  selectedMonth = Finance.shiftMonth(selectedMonth, offset);
  render();
}

function toggleSidebar() {
  const sidebar = document.querySelector('.sidebar');
  if (sidebar) sidebar.classList.toggle('open');
}

// Actions of the shell itself; the page areas add theirs with defineAction.
function shellAction(action, id, el, event) {
  if (action.startsWith('go-')) return go(action.slice(3));
  switch (action) {
    case 'prev': return shiftSelectedMonth(-1);
    case 'next': return shiftSelectedMonth(1);
    case 'close': return closeModal();
    case 'menu': return toggleSidebar();
    case 'settings': return goSettings(false);
    case 'appearance-settings': return goSettings(true);
    case 'print': return window.print();
    case 'reload': return window.location.reload();
    default: {
      const run = shellParts().actions.get(action);
      return run ? run(id, el, event) : undefined;
    }
  }
}

function onClick(event) {
  const target = event.target;
  const el = target && target.closest ? target.closest('[data-action]') : null;
  if (!el || event.defaultPrevented) return;
  const action = el.getAttribute('data-action');
  if (!action) return;
  if (el.tagName === 'A') event.preventDefault();
  if (externalChange && STALE_BLOCKED.has(action)) {
    staleDialog();
    return;
  }
  const fail = (error) => toast(messageOf(error, COMMIT_TEXT.actionFailed));
  try {
    const result = shellAction(action, el.getAttribute('data-id') || '', el, event);
    if (result && typeof result.then === 'function') result.catch(fail);
  } catch (error) {
    fail(error);
  }
}

// A click on the dialog's backdrop (outside its box) closes it.
function onDialogClick(event) {
  const dialog = $('modal');
  if (!dialog || event.target !== dialog) return;
  const box = dialog.getBoundingClientRect();
  const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
  if (!inside) dialog.close();
}

function onStorage(event) {
  if (!event || event.key !== Store.key || externalChange) return;
  externalChange = true;
  toast(COMMIT_TEXT.changedElsewhere);
}

function installHandlers() {
  window.addEventListener('hashchange', onHashChange);
  window.addEventListener('storage', onStorage);
  window.addEventListener('zantorilek:show-setup', () => {
    if (typeof openOnboarding === 'function') openOnboarding();
  });
  document.addEventListener('click', onClick);
  document.addEventListener('submit', onSubmit);
  for (const type of ['input', 'change']) {
    document.addEventListener(type, (event) => {
      for (const handle of shellParts().fieldHandlers[type]) {
        try {
          handle(event);
        } catch (error) {
          errorForm(event.target && event.target.form, messageOf(error, COMMIT_TEXT.actionFailed));
        }
      }
    });
  }
  const dialog = $('modal');
  if (dialog) dialog.addEventListener('click', onDialogClick);
}
