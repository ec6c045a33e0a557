// The household's application starts once an account is open.
(function () {
  'use strict';
  const desktop = window.ZantDesktop;
  if (!desktop) return;
  desktop.ready.then(() => {
    if (desktop.isChild) return;
    document.documentElement.dataset.ready = 'true';
  });
})();
