// Starts the page: asks the host for the bootstrap snapshot and draws what the page has so far.
(function () {
  'use strict';
  const page = document.getElementById('page');

  function render(text) {
    const card = document.createElement('section');
    card.className = 'gate-card';
    const heading = document.createElement('h1');
    heading.textContent = 'Welkom bij Tessaryn';
    const line = document.createElement('p');
    line.textContent = text;
    card.append(heading, line);
    page.replaceChildren(card);
  }

  window.addEventListener('DOMContentLoaded', () => {
    render('Tessaryn wordt gestart…');
    window.ZantDesktop.invoke('desktop_bootstrap', {}).then(
      (snapshot) => {
        const count = Array.isArray(snapshot && snapshot.accounts) ? snapshot.accounts.length : 0;
        render(count ? 'Kies je lokale account om verder te gaan.' : 'Je administratie blijft versleuteld op deze computer.');
        document.documentElement.dataset.ready = 'true';
      },
      (error) => render(error.message),
    );
  });
})();
