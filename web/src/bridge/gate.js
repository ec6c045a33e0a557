// The account gate: the list of local accounts, creating and opening one, the password and PIN rules
// shown while typing, and the flows that change the session (create, unlock, lock, new credentials).
(function () {
  'use strict';
  const core = window.__tessarynBridge;
  if (!core) return;
  const {
    bridge, invoke, accountInvoke, applyBootstrap, launch, protectScreen, overlay, closeOverlay, esc, avatarMarkup,
    unlocked, SENTENCES, HOUSEHOLD_PREFIX,
  } = core;

  const CONTACT_URL = 'https://www.tessaryn.nl/contact';
  const COMMON_WORDS = ['wachtwoord', 'password', 'qwerty', '123456', 'abcdef'];
  const TEXT = Object.freeze({
    lockFirst: 'Vergrendel eerst je huidige account.',
    notOpen: SENTENCES.notOpen,
    passwordEmpty: 'Kies je wachtwoord',
    passwordTooLong: 'Te lang',
    strength: ['', 'Zwak', 'Redelijk', 'Sterk', 'Zeer sterk'],
    hintTooLong: 'Gebruik maximaal 128 UTF-8-bytes.',
    hintShort: 'Minimaal 12 tekens. Een langere, unieke wachtzin is makkelijker te onthouden.',
    hintFair: 'Je kunt dit gebruiken. Meer losse woorden of minder herhaling maken het sterker.',
    hintGood: 'Een goede lengte en variatie. Gebruik dit wachtwoord alleen voor dit account.',
    pinDigitsOnly: 'Gebruik alleen cijfers voor je pincode.',
    pinEmpty: 'Kies 6 tot 12 cijfers.',
    pinTooLong: 'Gebruik maximaal 12 cijfers.',
    pinRepeatDiffers: 'De pincode is lang genoeg. Herhaal dezelfde cijfers.',
    passwordsDiffer: 'De twee wachtwoorden zijn niet gelijk.',
    pinsDiffer: 'De twee pincodes zijn niet gelijk.',
    passwordInvalid: 'Gebruik minimaal 12 tekens en maximaal 128 UTF-8-bytes voor je wachtwoord.',
    accountGone: 'Dit lokale account bestaat niet meer.',
    lockFailed: 'Je account is nog open. Sluiten is niet gelukt: ',
  });

  // ---- password and PIN rules -------------------------------------------------------------------
  function utf8Bytes(text) {
    let bytes = 0;
    for (const ch of text) {
      const cp = ch.codePointAt(0);
      bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    }
    return bytes;
  }

  function passwordQuality(value) {
    const text = value === null || value === undefined ? '' : String(value);
    const chars = [...text];
    const length = chars.length;
    const bytes = utf8Bytes(text);
    const valid = length >= 12 && bytes <= 128 && !text.includes('\u0000');
    let score = length === 0 ? 0 : length < 12 ? 1 : length < 16 ? 2 : length < 22 ? 3 : 4;
    const categories = [/[a-zà-öø-ÿ]/, /[A-ZÀ-ÖØ-Þ]/, /[0-9]/, /[^\p{L}\p{Nd}\s]/u].filter((re) => re.test(text)).length;
    if (valid && categories >= 3) score = Math.min(4, score + 1);
    const distinct = new Set([...text.toLowerCase()]).size;
    if (distinct < Math.min(6, length / 2)) score = Math.min(score, 1);
    const lower = text.toLowerCase();
    if (COMMON_WORDS.some((word) => lower.includes(word))) score = Math.min(score, 2);

    let label;
    if (length === 0) label = TEXT.passwordEmpty;
    else if (bytes > 128) label = TEXT.passwordTooLong;
    else if (length < 12) label = `Nog ${12 - length} tekens nodig`;
    else label = TEXT.strength[score];
    let hint;
    if (bytes > 128) hint = TEXT.hintTooLong;
    else if (!valid) hint = TEXT.hintShort;
    else if (score < 3) hint = TEXT.hintFair;
    else hint = TEXT.hintGood;
    return { length, bytes, valid, score, label, hint };
  }

  // `repeat` is undefined where the form has no repeat field.
  function pinFeedback(pin, repeat) {
    const text = pin === null || pin === undefined ? '' : String(pin);
    const n = text.length;
    const valid = /^[0-9]{6,12}$/.test(text);
    const state = valid ? 'ready' : n ? 'pending' : 'empty';
    let message;
    if (/[^0-9]/.test(text)) message = TEXT.pinDigitsOnly;
    else if (n === 0) message = TEXT.pinEmpty;
    else if (n < 6) message = `Nog ${6 - n} cijfer${6 - n === 1 ? '' : 's'} nodig.`;
    else if (n > 12) message = TEXT.pinTooLong;
    else if (repeat !== undefined && repeat !== null && String(repeat) !== '') {
      message = String(repeat) === text ? `${n} cijfers · de pincodes komen overeen.` : TEXT.pinRepeatDiffers;
    } else message = `${n} cijfers · je kunt de pincode bevestigen. Je mag ook meer cijfers gebruiken.`;
    return { valid, state, text: message };
  }

  function updatePinFeedback(el, pin, repeat) {
    const feedback = pinFeedback(pin, repeat);
    if (el) {
      if (el.textContent !== feedback.text) el.textContent = feedback.text;
      el.setAttribute('data-state', feedback.state);
    }
    return feedback;
  }

  // The meter, its label and hint; shared by the gate, the security section and the backup prompt.
  function meterMarkup() {
    return '<div class="desktop-password-strength">'
      + `<div class="desktop-password-meter" role="meter" aria-label="Geschatte wachtwoordsterkte" aria-valuemin="0" aria-valuemax="4" aria-valuenow="0" aria-valuetext="${esc(TEXT.passwordEmpty)}" data-meter data-score="0">`
      + '<span></span><span></span><span></span><span></span></div>'
      + `<div class="desktop-password-meta"><strong data-meter-label>${esc(TEXT.passwordEmpty)}</strong><small>Lokale controle</small></div>`
      + `<p class="desktop-gate-hint" data-meter-hint>${esc(TEXT.hintShort)}</p></div>`;
  }

  function updateMeter(root, quality) {
    const meter = root.querySelector('[data-meter]');
    if (meter) {
      meter.setAttribute('data-score', String(quality.score));
      meter.setAttribute('aria-valuenow', String(quality.score));
      meter.setAttribute('aria-valuetext', quality.label);
    }
    const label = root.querySelector('[data-meter-label]');
    if (label) label.textContent = quality.label;
    const hint = root.querySelector('[data-meter-hint]');
    if (hint) hint.textContent = quality.hint;
  }

  const pinFeedbackMarkup = () => `<p class="desktop-pin-feedback" data-pin-feedback data-state="empty" aria-live="polite">${esc(TEXT.pinEmpty)}</p>`;

  // Fields by name: name (create), current (security), password, passwordRepeat, pin, pinRepeat.
  // Answers the refresh function; it also tells whether the form may be sent.
  function bindCredentialFeedback(form, options = {}) {
    const value = (name) => {
      const el = form.elements.namedItem(name);
      return el ? String(el.value) : '';
    };
    const refresh = () => {
      const password = value('password');
      const quality = passwordQuality(password);
      updateMeter(form, quality);
      const pin = value('pin');
      const repeatField = form.elements.namedItem('pinRepeat');
      const pinState = updatePinFeedback(form.querySelector('[data-pin-feedback]'), pin, repeatField ? value('pinRepeat') : undefined);
      const ready = !bridge.busy
        && (!options.requireName || value('name').trim() !== '')
        && (!options.requireCurrent || value('current') !== '')
        && quality.valid && password === value('passwordRepeat')
        && pinState.valid && pin === value('pinRepeat');
      const submit = form.querySelector('button[type="submit"]');
      if (submit) submit.disabled = !ready;
      return ready;
    };
    form.addEventListener('input', refresh);
    form.addEventListener('change', refresh);
    refresh();
    return refresh;
  }

  // ---- markup helpers -----------------------------------------------------------------------------
  function localToday() {
    const d = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  }

  const shownMessage = (message) => (message ? String(message).replace(HOUSEHOLD_PREFIX, '') : '');
  const errorLine = () => '<p class="desktop-gate-error" role="alert" data-form-error hidden></p>';
  function showError(root, message) {
    const el = root.querySelector('[data-form-error]');
    if (!el) return;
    el.textContent = String(message || '');
    el.hidden = !message;
  }
  const messageOf = (error) => (error && error.message ? String(error.message) : String(error));

  function repaint() {
    bridge.hooks.repaintSaveState();
    bridge.hooks.repaintAccountControls();
  }

  // ---- the gate frame ---------------------------------------------------------------------------
  function gateShell(title, body, message) {
    if (document.body) document.body.classList.add('tessaryn-locked');
    const gate = overlay();
    if (!gate) return null;
    const shown = shownMessage(message);
    gate.innerHTML = '<section class="desktop-gate-intro">'
      + '<span class="tessaryn-word-mark">Tessaryn</span>'
      + '<p class="desktop-gate-eyebrow">JOUW LEVEN. JOUW OVERZICHT.</p>'
      + '<h1>Ruimte om<br>vooruit te kijken.</h1>'
      + '<p>Je financiën, veilig op je eigen computer.<br>Met de rust van een helder overzicht.</p>'
      + '<p class="desktop-gate-note">Lokale accounts · versleutelde administratie</p></section>'
      + '<section class="desktop-gate-card" aria-labelledby="desktop-gate-title">'
      + '<p class="desktop-gate-eyebrow">TESSARYN VOOR WINDOWS</p>'
      + `<h2 id="desktop-gate-title">${esc(title)}</h2>`
      + (shown ? `<p class="desktop-gate-message" role="alert">${esc(shown)}</p>` : '')
      + body
      + '<div class="desktop-gate-links">'
      + '<button type="button" data-gate-link="help">Help &amp; Ondersteuning</button>'
      + '<button type="button" data-gate-link="contact">Contact opnemen</button></div>'
      + '<p class="desktop-gate-error" role="alert" data-link-error hidden></p></section>';
    gate.setAttribute('aria-labelledby', 'desktop-gate-title');
    const linkError = gate.querySelector('[data-link-error]');
    gate.querySelector('[data-gate-link="help"]').addEventListener('click', async () => {
      const help = window.ZantDesktop.showHelp;
      if (typeof help === 'function') await help();
      // Help closes the gate; while locked the gate comes back, so the window never stays empty.
      if (!unlocked() && !document.getElementById('desktop-gate')) showAccounts('');
    });
    gate.querySelector('[data-gate-link="contact"]').addEventListener('click', async () => {
      linkError.hidden = true;
      try {
        await window.ZantDesktop.openSupportLink(CONTACT_URL);
      } catch (error) {
        linkError.textContent = messageOf(error);
        linkError.hidden = false;
      }
    });
    return gate;
  }

  function focusFirst(root, selector) {
    const el = root && root.querySelector(selector);
    if (el && typeof el.focus === 'function') el.focus();
  }

  // ---- account list -------------------------------------------------------------------------------
  function showAccounts(message) {
    const accounts = Array.isArray(bridge.boot.accounts) ? bridge.boot.accounts : [];
    let body;
    if (accounts.length) {
      body = '<p>Kies het account dat je wilt openen.</p><div class="gate-accounts">'
        + accounts.map((a) => `<button type="button" class="gate-account desktop-gate-account" data-account-id="${esc(a.id)}">`
          + `${avatarMarkup(a, 'desktop-account-avatar')}<span class="desktop-gate-account-text"><strong>${esc(a.name)}</strong>`
          + `<small>${a.kind === 'child' ? 'Tessaryn Junior · lokaal kinderaccount' : 'Lokale administratie'}</small></span></button>`).join('')
        + '</div><div class="desktop-gate-actions"><button type="button" class="desktop-gate-link" data-gate-action="create">+ Nieuw lokaal account</button></div>';
    } else {
      body = '<p>Begin met een eigen, beveiligd account.</p>'
        + '<div class="desktop-gate-actions"><button type="button" class="primary" data-gate-action="create">Mijn lokale account maken →</button></div>';
    }
    const gate = gateShell(accounts.length ? 'Welkom terug.' : 'Welkom bij Tessaryn.', body, message);
    if (!gate) return;
    for (const el of gate.querySelectorAll('[data-account-id]')) {
      el.addEventListener('click', () => showUnlock(el.getAttribute('data-account-id'), 'password', ''));
    }
    gate.querySelector('[data-gate-action="create"]').addEventListener('click', () => showCreate(''));
    focusFirst(gate, '[data-account-id], [data-gate-action="create"]');
  }

  // ---- create -------------------------------------------------------------------------------------
  function showCreate(message) {
    const body = '<p>Maak een lokaal account voor jouw administratie. Je kunt later meer accounts toevoegen.</p>'
      + '<form class="desktop-gate-form" data-gate-form="create" autocomplete="off">'
      + '<label for="desktop-create-name">Accountnaam</label>'
      + '<input id="desktop-create-name" name="name" type="text" required maxlength="80" placeholder="Bijvoorbeeld Mijn administratie" spellcheck="false">'
      + '<label for="desktop-create-birth">Jouw geboortedatum</label>'
      + `<input id="desktop-create-birth" name="birthDate" type="date" required max="${esc(localToday())}">`
      + '<p class="desktop-gate-hint">Je geboortedatum blijft versleuteld op deze pc. Vanaf 18 jaar kun je een eigen administratie maken. Kinderen krijgen een eigen omgeving via het ouderaccount.</p>'
      + '<label for="desktop-create-password">Wachtwoord</label>'
      + '<input id="desktop-create-password" name="password" type="password" required autocomplete="new-password" spellcheck="false">'
      + meterMarkup()
      + '<label for="desktop-create-password-repeat">Herhaal je wachtwoord</label>'
      + '<input id="desktop-create-password-repeat" name="passwordRepeat" type="password" required autocomplete="new-password" spellcheck="false">'
      + '<div class="desktop-gate-pair"><div><label for="desktop-create-pin">Pincode</label>'
      + '<input id="desktop-create-pin" name="pin" type="password" required inputmode="numeric" autocomplete="new-password"></div>'
      + '<div><label for="desktop-create-pin-repeat">Herhaal pincode</label>'
      + '<input id="desktop-create-pin-repeat" name="pinRepeat" type="password" required inputmode="numeric" autocomplete="new-password"></div></div>'
      + pinFeedbackMarkup()
      + '<p class="desktop-gate-hint">Je opent je account straks met je wachtwoord óf pincode. Bewaar je wachtwoord veilig; er is geen online wachtwoordherstel.</p>'
      + errorLine()
      + '<div class="desktop-gate-actions"><button type="button" data-gate-action="back">Terug</button>'
      + '<button type="submit" class="primary">Account maken</button></div></form>';
    const gate = gateShell('Je eigen veilige plek.', body, message);
    if (!gate) return;
    const form = gate.querySelector('form');
    const refresh = bindCredentialFeedback(form, { requireName: true });
    gate.querySelector('[data-gate-action="back"]').addEventListener('click', () => showAccounts(''));
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const submit = form.querySelector('button[type="submit"]');
      if (bridge.busy || submit.disabled || !form.checkValidity()) return;
      const v = (name) => String(form.elements.namedItem(name).value);
      if (v('password') !== v('passwordRepeat')) return showError(form, TEXT.passwordsDiffer);
      if (v('pin') !== v('pinRepeat')) return showError(form, TEXT.pinsDiffer);
      if (!passwordQuality(v('password')).valid) return showError(form, TEXT.passwordInvalid);
      showError(form, '');
      bridge.busy = true;
      refresh();
      try {
        await createAccount({ name: v('name').trim(), password: v('password'), pin: v('pin'), birthDate: v('birthDate') });
      } catch (error) {
        showError(form, messageOf(error));
      } finally {
        bridge.busy = false;
        if (form.isConnected) refresh();
      }
    });
    focusFirst(gate, '#desktop-create-name');
  }

  // ---- unlock -------------------------------------------------------------------------------------
  function showUnlock(accountId, method, message) {
    const accounts = Array.isArray(bridge.boot.accounts) ? bridge.boot.accounts : [];
    const account = accounts.find((a) => a && a.id === accountId);
    if (!account) return showAccounts(TEXT.accountGone);
    const pin = method === 'pin';
    const toggle = (value, label) => `<button type="button" class="desktop-gate-toggle${(value === 'pin') === pin ? ' active' : ''}" `
      + `data-gate-method="${value}" aria-pressed="${(value === 'pin') === pin ? 'true' : 'false'}">${label}</button>`;
    const field = pin
      ? '<label for="desktop-unlock-credential">Pincode</label>'
        + '<input id="desktop-unlock-credential" name="credential" type="password" required inputmode="numeric" minlength="6" maxlength="12" pattern="[0-9]{6,12}" autocomplete="off">'
        + '<p class="desktop-gate-hint" data-unlock-hint>Vul je pincode van 6 tot 12 cijfers in.</p>'
      : '<label for="desktop-unlock-credential">Wachtwoord</label>'
        + '<input id="desktop-unlock-credential" name="credential" type="password" required maxlength="128" autocomplete="current-password" spellcheck="false">';
    const body = '<p>Open je lokale administratie. Je gegevens worden op deze computer ontsleuteld.</p>'
      + `<div class="desktop-gate-toggles" role="group">${toggle('password', 'Wachtwoord')}${toggle('pin', 'Pincode')}</div>`
      + `<form class="desktop-gate-form" data-gate-form="unlock" autocomplete="off">${field}${errorLine()}`
      + '<div class="desktop-gate-actions"><button type="button" data-gate-action="accounts">Ander account</button>'
      + `<button type="submit" class="primary">${pin ? 'Pincode controleren' : 'Mijn administratie openen'}</button></div>`
      + '<p class="desktop-gate-note">Je account is helemaal lokaal. Er wordt geen wachtwoord of pincode naar een server gestuurd.</p></form>';
    const gate = gateShell(`Welkom, ${account.name}.`, body, message);
    if (!gate) return;
    const form = gate.querySelector('form');
    const input = form.elements.namedItem('credential');
    const submit = form.querySelector('button[type="submit"]');
    const refresh = () => {
      const value = String(input.value);
      const validPin = /^[0-9]{6,12}$/.test(value);
      if (pin) {
        const hint = form.querySelector('[data-unlock-hint]');
        const text = validPin ? `${value.length} cijfers · je kunt nu controleren of deze pincode klopt.` : 'Vul je pincode van 6 tot 12 cijfers in.';
        if (hint.textContent !== text) hint.textContent = text;
      }
      submit.disabled = bridge.busy || !(pin ? validPin : value.length > 0);
    };
    form.addEventListener('input', refresh);
    form.addEventListener('change', refresh);
    refresh();
    for (const el of gate.querySelectorAll('[data-gate-method]')) {
      el.addEventListener('click', () => showUnlock(account.id, el.getAttribute('data-gate-method'), ''));
    }
    gate.querySelector('[data-gate-action="accounts"]').addEventListener('click', () => showAccounts(''));
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      if (bridge.busy || submit.disabled) return;
      showError(form, '');
      bridge.busy = true;
      refresh();
      try {
        await unlockAccount({ accountId: account.id, credential: String(input.value), method: pin ? 'pin' : 'password' });
      } catch (error) {
        showError(form, messageOf(error));
        input.value = '';
        if (form.isConnected) input.focus();
      } finally {
        bridge.busy = false;
        if (form.isConnected) refresh();
      }
    });
    input.focus();
  }

  function showLocking() {
    const gate = overlay();
    if (!gate) return;
    gate.innerHTML = '<section class="desktop-gate-card desktop-gate-locking" aria-live="polite">'
      + '<p class="desktop-gate-eyebrow">TESSARYN</p><h2>Je account veilig sluiten.</h2>'
      + '<p>We bewaren eerst je laatste wijzigingen op deze computer.</p></section>';
  }

  // ---- session flows ------------------------------------------------------------------------------
  async function openWith(command, args) {
    if (unlocked() || bridge.locking || bridge.closing) throw new Error(TEXT.lockFirst);
    const snapshot = await invoke(command, args);
    applyBootstrap(snapshot);
    launch();
    return snapshot;
  }

  const textOf = (value) => (value === null || value === undefined ? '' : String(value));

  function createAccount(values) {
    const v = values || {};
    return openWith('local_account_create', {
      name: textOf(v.name), password: textOf(v.password), pin: textOf(v.pin), birthDate: textOf(v.birthDate),
    });
  }

  function unlockAccount(values) {
    const v = values || {};
    return openWith('local_account_unlock', {
      accountId: textOf(v.accountId), credential: textOf(v.credential), method: textOf(v.method),
    });
  }

  async function changeCredentials(values) {
    if (bridge.credentialChange || bridge.locking || bridge.closing || !unlocked()) throw new Error(TEXT.notOpen);
    const v = values || {};
    bridge.credentialChange = true;
    repaint();
    try {
      await window.ZantDesktop.flush();
      const snapshot = await accountInvoke('local_account_change_credentials', {
        currentCredential: textOf(v.currentCredential), method: textOf(v.method),
        newPassword: textOf(v.newPassword), newPin: textOf(v.newPin),
      });
      return applyBootstrap(snapshot);
    } finally {
      bridge.credentialChange = false;
      repaint();
    }
  }

  async function lockAccount() {
    if (!bridge.native || !unlocked() || bridge.locking || bridge.credentialChange || bridge.closing
      || bridge.updateInstalling) return;
    if (bridge.backupDialogAbort) {
      try { bridge.backupDialogAbort(); } catch (_) { /* the prompt is gone either way */ }
    }
    bridge.locking = true;
    repaint();
    showLocking();
    try {
      // A failed queue refuses the lock: the text the host never stored lives only in this page, and the
      // account overview keeps its recovery export and the quit after it open.
      await window.ZantDesktop.flush();
      const snapshot = await invoke('local_account_lock', { sessionToken: bridge.boot.sessionToken });
      protectScreen();
      bridge.cache.clear();
      bridge.committed.clear();
      bridge.recoverySnapshot = null;
      applyBootstrap(snapshot);
    } catch (error) {
      bridge.locking = false;
      repaint();
      closeOverlay();
      bridge.hooks.showAccountOverview('overview', TEXT.lockFailed + messageOf(error));
      return;
    }
    // Nothing of the closed account may stay in this page's memory: start afresh.
    try {
      window.location.reload();
    } catch (_) {
      bridge.locking = false;
      showAccounts('');
    }
  }

  // ---- wiring -------------------------------------------------------------------------------------
  bridge.hooks.showAccounts = showAccounts;
  bridge.gate = Object.freeze({
    gateShell, showAccounts, showCreate, showUnlock, passwordQuality, pinFeedback, updatePinFeedback,
    bindCredentialFeedback, meterMarkup, pinFeedbackMarkup, updateMeter, avatarMarkup, TEXT,
  });
  core.publish({ createAccount, unlockAccount, lockAccount, changeCredentials });
})();
