// The account page (route #account): the overview with the birth date and the backup of the
// administration, the picture editor and the security section for a new password and PIN.
(function () {
  'use strict';
  const core = window.__tessarynBridge;
  if (!core) return;
  const { bridge, accountInvoke, applyBootstrap, closeOverlay, esc, avatarMarkup, unlocked, MAIN, HOUSEHOLD_PREFIX } = core;

  const TEXT = Object.freeze({
    openFailed: 'De accountpagina kon niet worden geopend.',
    ageSaved: 'Je geboortedatum is alleen op deze pc bijgewerkt.',
    avatarSaved: 'Je avatar is lokaal bijgewerkt.',
    credentialsSaved: 'Je wachtwoord en pincode zijn lokaal gewijzigd.',
    passwordsDiffer: 'De twee nieuwe wachtwoorden zijn niet gelijk.',
    pinsDiffer: 'De twee nieuwe pincodes zijn niet gelijk.',
    passwordInvalid: 'Gebruik minimaal 12 tekens en maximaal 128 UTF-8-bytes.',
    needsAge: 'Je bestaande account blijft gewoon toegankelijk. Vul je geboortedatum aan voor passende uitleg.',
    knownAge: 'Je geboortedatum staat versleuteld op deze pc. Pas hem hier aan als hij niet klopt.',
  });
  const SECTIONS = [['overview', 'Mijn account'], ['avatar', 'Profiel & avatar'], ['security', 'Beveiliging']];
  const HOME = '#overzicht';

  const state = {
    accountSection: 'overview',
    accountPageRendered: false,
    accountPageMessage: '',
    accountPreviousHash: HOME,
  };

  const messageOf = (error) => (error && error.message ? String(error.message) : String(error));
  const shown = (message) => (message ? String(message).replace(HOUSEHOLD_PREFIX, '') : '');
  const flush = () => (typeof window.ZantDesktop.flush === 'function' ? window.ZantDesktop.flush() : Promise.resolve());

  function localToday() {
    const d = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  }

  function closeAccountMenu() {
    const menu = document.getElementById('desktop-account-menu');
    const button = document.getElementById('desktop-account-button');
    if (menu && !menu.hidden) menu.hidden = true;
    if (button && button.getAttribute('aria-expanded') === 'true') button.setAttribute('aria-expanded', 'false');
  }

  // Whether a section that was busy is still the one on screen when its answer arrives.
  const stillOn = (section) => state.accountPageRendered && state.accountSection === section;

  // ---- the frame ----------------------------------------------------------------------------
  function accountSurface(section, message) {
    const modal = document.getElementById('modal');
    if (modal && modal.open) modal.close();
    closeOverlay();
    closeAccountMenu();
    state.accountSection = SECTIONS.some(([id]) => id === section) ? section : 'overview';
    state.accountPageMessage = message === null || message === undefined ? '' : String(message);
    if (!unlocked()) {
      state.accountPageRendered = false;
      bridge.hooks.showAccounts(state.accountPageMessage);
      return;
    }
    const hash = window.location.hash;
    if (hash !== '#account') {
      state.accountPreviousHash = typeof hash === 'string' && hash.startsWith('#') ? hash : HOME;
      window.location.hash = '#account';
    }
    const page = document.getElementById('page');
    if (!page) throw new Error(TEXT.openFailed);
    const account = bridge.boot.activeAccount || {};
    const tabs = SECTIONS.map(([id, label]) => {
      const current = id === state.accountSection;
      return `<button type="button" class="desktop-account-tab${current ? ' active' : ''}" data-account-section="${id}"`
        + `${current ? ' aria-current="page"' : ''}>${esc(label)}</button>`;
    }).join('');
    page.innerHTML = '<section class="desktop-account-page" id="desktop-account-page">'
      + '<div class="desktop-account-topline">'
      + '<button type="button" class="btn ghost" data-account-action="leave">Terug naar mijn administratie</button>'
      + '<span class="desktop-account-chip">Alleen op deze computer</span></div>'
      + '<header class="desktop-profile-header">'
      + avatarMarkup(account, 'desktop-avatar-large')
      + '<div><p class="desktop-account-eyebrow">JOUW PERSOONLIJKE RUIMTE</p>'
      + `<h1>${esc(account.name)}</h1></div></header>`
      + `<nav class="desktop-account-tabs" aria-label="Accountonderdelen">${tabs}</nav>`
      + '<div class="desktop-account-content" data-account-content></div></section>';
    const root = page.querySelector('#desktop-account-page');
    for (const el of root.querySelectorAll('[data-account-section]')) {
      el.addEventListener('click', () => accountSurface(el.getAttribute('data-account-section'), ''));
    }
    root.querySelector('[data-account-action="leave"]').addEventListener('click', leave);
    const content = root.querySelector('[data-account-content]');
    if (state.accountSection === 'avatar') drawAvatar(content, account);
    else if (state.accountSection === 'security') drawSecurity(content);
    else drawOverview(content, account);
    state.accountPageRendered = true;
  }

  function leave() {
    closeOverlay();
    closeAccountMenu();
    state.accountPageRendered = false;
    const target = state.accountPreviousHash && state.accountPreviousHash !== '#account' ? state.accountPreviousHash : HOME;
    window.location.hash = target;
  }

  const on = (root, action, fn) => {
    const el = root.querySelector(`[data-account-action="${action}"]`);
    if (el) el.addEventListener('click', fn);
    return el;
  };
  const errorLine = () => '<p class="desktop-account-error" role="alert" data-account-error hidden></p>';
  function showError(root, message) {
    const el = root.querySelector('[data-account-error]');
    if (!el) return;
    el.textContent = message ? String(message) : '';
    el.hidden = !message;
  }

  // ---- overview -----------------------------------------------------------------------------
  function drawOverview(content, account) {
    const facade = bridge.storageFacade;
    const age = bridge.boot.ageProfile || null;
    const message = shown(state.accountPageMessage);
    // Also after a failed first write, when nothing of the ledger was ever stored: the unsaved text is held.
    const ledgerHeld = !!facade && (bridge.cache.has(MAIN) || bridge.recoverySnapshot !== null);
    const canQuit = !!facade && !bridge.storageHealthy && bridge.recoveryExported;
    const birthDate = age && typeof age.birthDate === 'string' ? age.birthDate : '';
    content.innerHTML = '<div class="desktop-account-toolbar"><span class="desktop-account-mark">Jouw persoonlijke Tessaryn</span>'
      + '<button type="button" class="btn small" data-account-action="leave">Administratie</button></div>'
      + `<p class="desktop-account-eyebrow">LOKAAL ACCOUNT · ${esc(account.name)}</p>`
      + '<h2>Jouw account. Jouw vrijheid.</h2>'
      + '<p class="desktop-account-lead">Je administratie en toegang zijn gekoppeld aan dit lokale account.</p>'
      + '<dl class="desktop-account-facts">'
      + `<div><dt>Accountnaam</dt><dd>${esc(account.name)}</dd></div>`
      + '<div><dt>Veilige toegang</dt><dd>Wachtwoord &amp; pincode</dd></div>'
      + '<div><dt>Bewaarplek</dt><dd>Versleuteld op je pc</dd></div></dl>'
      + `<p class="desktop-account-status" role="status" aria-live="polite" data-account-status${message ? '' : ' hidden'}>${esc(message)}</p>`
      + '<section class="desktop-account-age" aria-labelledby="desktop-age-title">'
      + '<h3 id="desktop-age-title">Je leeftijd, alleen op deze pc</h3>'
      + `<p>${esc(age && age.needsAge ? TEXT.needsAge : TEXT.knownAge)}</p>`
      + '<form class="desktop-account-form" data-account-form="age">'
      + '<label for="desktop-age-birth">Jouw geboortedatum</label>'
      + `<input id="desktop-age-birth" name="birthDate" type="date" required max="${esc(localToday())}" value="${esc(birthDate)}">`
      + errorLine()
      + '<div class="desktop-account-actions"><button type="submit" class="btn">Lokaal bewaren</button></div></form></section>'
      + '<div class="desktop-account-actions desktop-account-main-actions">'
      + '<button type="button" class="btn primary" data-account-action="leave">Terug naar mijn administratie →</button>'
      + '<button type="button" class="btn" data-account-action="lock">Vergrendelen / ander account</button>'
      + (ledgerHeld ? `<button type="button" class="btn" data-account-action="backup">${esc(facade.recoveryButtonText())}</button>` : '')
      + '<button type="button" class="btn" data-account-action="help">Help &amp; Ondersteuning</button>'
      + '<button type="button" class="btn" data-account-action="security">Wachtwoord &amp; pincode</button>'
      + '<button type="button" class="btn" data-account-action="avatar">Avatar instellen</button></div>'
      + '<details class="desktop-account-privacy"><summary>Privacy en lokale opslag</summary>'
      + `<p class="desktop-account-path">${esc(bridge.boot.dataDirectory || 'Op deze computer')}</p>`
      + '<p>Nieuwe .tessaryn-back-ups zijn versleuteld met een apart wachtwoord. Bewaar dat wachtwoord veilig; oude JSON-back-ups waren onversleuteld.</p></details>'
      + (canQuit ? '<div class="desktop-account-actions"><button type="button" class="btn danger" data-account-action="quit">Afsluiten na bewaarde herstelback-up</button></div>' : '');

    for (const el of content.querySelectorAll('[data-account-action="leave"]')) el.addEventListener('click', leave);
    on(content, 'lock', () => { if (typeof window.ZantDesktop.lockAccount === 'function') window.ZantDesktop.lockAccount(); });
    on(content, 'help', () => { if (typeof window.ZantDesktop.showHelp === 'function') window.ZantDesktop.showHelp(); });
    on(content, 'security', () => accountSurface('security', ''));
    on(content, 'avatar', () => accountSurface('avatar', ''));
    on(content, 'backup', async () => {
      const text = await facade.exportRecovery();
      if (text && stillOn('overview')) accountSurface('overview', text);
      else if (text) state.accountPageMessage = text;
    });
    on(content, 'quit', () => {
      facade.quitAfterRecovery().catch((error) => { if (stillOn('overview')) accountSurface('overview', messageOf(error)); });
    });

    const form = content.querySelector('form[data-account-form="age"]');
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      if (bridge.busy) return;
      bridge.busy = true;
      showError(form, '');
      try {
        await flush();
        const birthDate = String(form.elements.namedItem('birthDate').value);
        applyBootstrap(await accountInvoke('local_age_update', { birthDate }));
        if (stillOn('overview')) accountSurface('overview', TEXT.ageSaved);
      } catch (error) {
        if (form.isConnected) showError(form, messageOf(error));
      } finally {
        bridge.busy = false;
      }
    });
  }

  // ---- picture editor -----------------------------------------------------------------------
  function drawAvatar(content, account) {
    const message = shown(state.accountPageMessage);
    content.innerHTML = '<p class="desktop-account-eyebrow">LOKAAL ACCOUNT</p>'
      + '<h2>Een gezicht bij je overzicht.</h2>'
      + '<p class="desktop-account-lead">Je avatar blijft op deze computer en gaat nergens anders heen.</p>'
      + '<div class="desktop-avatar-preview">' + avatarMarkup(account, 'desktop-avatar-large')
      + `<strong>${esc(account.name)}</strong></div>`
      + `<p class="desktop-account-status" role="status" aria-live="polite" data-account-status${message ? '' : ' hidden'}>${esc(message)}</p>`
      + errorLine()
      + '<p class="desktop-account-hint">Kies een PNG, JPEG of WebP. Tessaryn maakt een kleine afbeelding en verwijdert de oorspronkelijke fotometadata.</p>'
      + '<div class="desktop-account-actions">'
      + '<button type="button" class="btn" data-account-action="overview">Mijn account</button>'
      + '<button type="button" class="btn primary" data-account-action="avatar-select">Afbeelding kiezen</button>'
      + `<button type="button" class="btn" data-account-action="avatar-remove"${account.avatar ? '' : ' disabled'}>Avatar verwijderen</button></div>`;
    on(content, 'overview', () => accountSurface('overview', ''));
    const run = (command) => async () => {
      if (bridge.busy) return;
      const token = bridge.boot.sessionToken;
      bridge.busy = true;
      showError(content, '');
      try {
        await flush();
        applyBootstrap(await accountInvoke(command));
        if (stillOn('avatar')) accountSurface('avatar', TEXT.avatarSaved);
      } catch (error) {
        // After a lock or another session the sentence belongs to nobody on screen.
        if (bridge.boot.sessionToken === token && unlocked() && content.isConnected) showError(content, messageOf(error));
      } finally {
        bridge.busy = false;
      }
    };
    on(content, 'avatar-select', run('local_account_avatar_select'));
    on(content, 'avatar-remove', run('local_account_avatar_remove'));
  }

  // ---- security -----------------------------------------------------------------------------
  function drawSecurity(content) {
    const g = bridge.gate;
    const message = shown(state.accountPageMessage);
    content.innerHTML = '<p class="desktop-account-eyebrow">TOEGANG TOT DIT ACCOUNT</p>'
      + '<h2>Veilig. Op jouw voorwaarden.</h2>'
      + '<p class="desktop-account-lead">Kies een uniek wachtwoord en een pincode die je goed kunt onthouden.</p>'
      + '<p class="desktop-account-note">Je toegang wordt lokaal beveiligd. Je wachtwoord en pincode worden nooit naar een server gestuurd.</p>'
      + `<p class="desktop-account-status" role="status" aria-live="polite" data-account-status${message ? '' : ' hidden'}>${esc(message)}</p>`
      + '<form class="desktop-account-form" data-account-form="security" autocomplete="off">'
      + '<label for="desktop-security-method">Bevestig met</label>'
      + '<select id="desktop-security-method" name="method">'
      + '<option value="password">Mijn huidige wachtwoord</option><option value="pin">Mijn huidige pincode</option></select>'
      + '<label for="desktop-security-current">Huidig wachtwoord of pincode</label>'
      + '<input id="desktop-security-current" name="current" type="password" required maxlength="128" autocomplete="current-password" spellcheck="false">'
      + '<label for="desktop-security-password">Nieuw wachtwoord</label>'
      + '<input id="desktop-security-password" name="password" type="password" required autocomplete="new-password" spellcheck="false">'
      + g.meterMarkup()
      + '<label for="desktop-security-password-repeat">Herhaal nieuw wachtwoord</label>'
      + '<input id="desktop-security-password-repeat" name="passwordRepeat" type="password" required autocomplete="new-password" spellcheck="false">'
      + '<div class="desktop-account-pair"><div><label for="desktop-security-pin">Nieuwe pincode</label>'
      + '<input id="desktop-security-pin" name="pin" type="password" required inputmode="numeric" autocomplete="new-password"></div>'
      + '<div><label for="desktop-security-pin-repeat">Herhaal nieuwe pincode</label>'
      + '<input id="desktop-security-pin-repeat" name="pinRepeat" type="password" required inputmode="numeric" autocomplete="new-password"></div></div>'
      + g.pinFeedbackMarkup()
      + errorLine()
      + '<div class="desktop-account-actions"><button type="button" class="btn" data-account-action="overview">Mijn account</button>'
      + '<button type="submit" class="btn primary">Nieuwe toegang bewaren</button></div></form>';
    on(content, 'overview', () => accountSurface('overview', ''));
    const form = content.querySelector('form[data-account-form="security"]');
    const refresh = g.bindCredentialFeedback(form, { requireCurrent: true });
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const submit = form.querySelector('button[type="submit"]');
      if (bridge.busy || submit.disabled || !form.checkValidity()) return;
      const v = (name) => String(form.elements.namedItem(name).value);
      if (v('password') !== v('passwordRepeat')) return showError(form, TEXT.passwordsDiffer);
      if (v('pin') !== v('pinRepeat')) return showError(form, TEXT.pinsDiffer);
      if (!g.passwordQuality(v('password')).valid) return showError(form, TEXT.passwordInvalid);
      showError(form, '');
      bridge.busy = true;
      refresh();
      try {
        await window.ZantDesktop.changeCredentials({
          currentCredential: v('current'), method: v('method') === 'pin' ? 'pin' : 'password',
          newPassword: v('password'), newPin: v('pin'),
        });
        if (stillOn('security')) accountSurface('overview', TEXT.credentialsSaved);
      } catch (error) {
        if (stillOn('security') && form.isConnected) showError(form, messageOf(error));
      } finally {
        bridge.busy = false;
        if (form.isConnected) refresh();
      }
    });
  }

  // ---- members ------------------------------------------------------------------------------
  function renderAccountPage() {
    if (!unlocked()) {
      state.accountPageRendered = false;
      bridge.hooks.showAccounts(state.accountPageMessage);
      return false;
    }
    if (state.accountPageRendered && window.location.hash === '#account') return true;
    accountSurface(state.accountSection, state.accountPageMessage);
    return true;
  }

  function onViewChange(view) {
    closeAccountMenu();
    if (view !== 'account') state.accountPageRendered = false;
  }

  bridge.hooks.showAccountOverview = (section, message) => accountSurface(section || 'overview', message);
  bridge.hooks.onAccountView = onViewChange;
  bridge.accountPage = Object.freeze({ state, accountSurface, leave, TEXT });
  core.publish({
    renderAccountPage,
    onViewChange,
    manageAccount: (message) => accountSurface('overview', message),
    manageAvatar: (message) => accountSurface('avatar', message),
  });
})();
