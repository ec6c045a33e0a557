'use strict';
// The household's application starts once an account is open: load the administration, install the
// handlers, draw the page of the address, and store a new account's starting document at once.

function isEmptyAdministration(doc) {
  return ['recurring', 'extraIncomes', 'debts', 'invoices', 'payments', 'bankTransactions']
    .every((key) => !Array.isArray(doc[key]) || doc[key].length === 0);
}

function startApplication() {
  state = Store.load(Finance.seed);
  view = 'overzicht';
  selectedMonth = startMonth();
  installHandlers();
  view = routeOf(window.location.hash);
  render();
  if (!Store.warning) {
    // A new account's starting document is stored at once; a stored one only when the start changed it.
    save(null, { onlyChanged: true });
    if (Array.isArray(state.bankTransactions) && state.bankTransactions.length && typeof autoRecognizeBank === 'function') {
      try {
        autoRecognizeBank({ silent: true });
      } catch (_) {
        // Recognition is a convenience at start; the page is usable without it.
      }
    }
  }
  const settings = state.settings || {};
  if (!settings.setupComplete && !settings.onboardingComplete && isEmptyAdministration(state)
      && bridgeCanWrite() && typeof openOnboarding === 'function') {
    openOnboarding();
  }
}

(function () {
  const desktop = window.ZantDesktop;
  if (!desktop) return;
  desktop.ready.then(() => {
    if (desktop.isChild) {
      // The child's own screen is mounted by the bridge; the household application stays unstarted.
      document.documentElement.dataset.ready = 'true';
      return;
    }
    try {
      startApplication();
    } finally {
      document.documentElement.dataset.ready = 'true';
    }
  });
})();
