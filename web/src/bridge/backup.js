// Encrypted backups, the page's side: one modal prompt (export, unlocking an encrypted backup, taking
// over an old JSON backup) and the two flows that hand the password to the host, whose own dialogs
// choose where to save and what to open. Importing only answers the ledger text; the caller checks it.
(function () {
  'use strict';
  const core = window.__tessarynBridge;
  if (!core) return;
  const { bridge, accountInvoke, esc, unlocked } = core;

  const TEXT = Object.freeze({
    openFailed: 'Het beveiligde back-upvenster kon niet worden geopend.',
    exportRefused: 'Rond eerst de huidige handeling af en open je lokale Windows-account om een versleutelde back-up te bewaren.',
    importRefused: 'Rond eerst de huidige handeling af en open je lokale Windows-account om een back-up terug te zetten.',
    importReadOnly: 'Je administratie kan nu niet worden gewijzigd. Open Tessaryn opnieuw voordat je een back-up terugzet.',
    flowOpen: 'Rond eerst het geopende back-upvenster af.',
    badSelection: 'De back-upselectie is ongeldig. Kies het bestand opnieuw.',
    retry: 'Er is niets vervangen. Controleer het wachtwoord of kies het bestand opnieuw.',
    hintTooLong: 'Gebruik maximaal 128 UTF-8-bytes.',
    hintExport: 'Minimaal 12 tekens. Kies een lange, unieke wachtzin voor deze back-up.',
    cancel: 'Annuleren',
    defaultName: 'Tessaryn-back-up.tessaryn',
  });

  const EYEBROW = 'VERSLEUTELDE TESSARYN-BACK-UP';
  const MODES = Object.freeze({
    export: {
      title: 'Een veilige kopie. Voor jou.',
      description: 'Kies een apart wachtwoord voor dit back-upbestand. Je kunt de kopie daarmee in Tessaryn op een andere computer terugzetten.',
      eyebrow: EYEBROW,
      rest: 'AES-256-GCM · alles blijft op deze computer.',
      working: 'Versleutelen en een bewaarplek kiezen…',
      submit: 'Versleuteld bewaren',
    },
    import: {
      title: 'Je back-up ontgrendelen.',
      description: 'Vul het aparte wachtwoord van dit .tessaryn-bestand in. Daarna controleer je de administratie voordat je iets vervangt.',
      eyebrow: EYEBROW,
      rest: 'De inhoud wordt uitsluitend lokaal ontsleuteld.',
      working: 'Wachtwoord controleren en lokaal ontsleutelen…',
      submit: 'Lokaal ontgrendelen',
    },
    legacy: {
      title: 'Oude back-up overzetten.',
      description: 'Dit is een oude JSON-back-up zonder versleuteling. Alleen na jouw bevestiging lezen we die lokaal in. Nieuwe back-ups bewaren we uitsluitend versleuteld.',
      eyebrow: 'EENMALIGE MIGRATIE',
      rest: 'Het bestaande JSON-bestand wordt niet gewijzigd.',
      working: 'Oude back-up lokaal controleren…',
      submit: 'Oude back-up inladen',
    },
  });

  const gate = () => bridge.gate;
  const messageOf = (error) => (error && error.message ? String(error.message) : String(error));

  function fieldsMarkup(mode) {
    if (mode === 'export') {
      return '<label for="desktop-backup-password">Apart back-upwachtwoord</label>'
        + '<input id="desktop-backup-password" name="password" type="password" required minlength="12" maxlength="128" autocomplete="new-password" spellcheck="false">'
        + gate().meterMarkup()
        + '<label for="desktop-backup-password-repeat">Herhaal het back-upwachtwoord</label>'
        + '<input id="desktop-backup-password-repeat" name="passwordRepeat" type="password" required minlength="12" maxlength="128" autocomplete="new-password" spellcheck="false">'
        + '<label class="desktop-backup-check"><input name="keepSafe" type="checkbox" required>'
        + '<span>Ik bewaar dit aparte wachtwoord veilig. Tessaryn slaat het niet op en kan het niet herstellen.</span></label>';
    }
    if (mode === 'import') {
      return '<label for="desktop-backup-password">Wachtwoord van deze back-up</label>'
        + '<input id="desktop-backup-password" name="password" type="password" required minlength="12" maxlength="128" autocomplete="off" spellcheck="false">'
        + '<p class="desktop-backup-hint">Dit is het wachtwoord dat je bij deze back-up koos, niet automatisch je accountwachtwoord of pincode.</p>';
    }
    return '<label class="desktop-backup-check"><input name="confirmLegacy" type="checkbox" required>'
      + '<span>Ik begrijp dat dit oude JSON-bestand leesbare financiële gegevens bevat en wil het bewust lokaal inladen.</span></label>';
  }

  function dialogMarkup(mode, selection) {
    const t = MODES[mode];
    const fileName = selection && typeof selection.fileName === 'string' && selection.fileName ? selection.fileName : '';
    return '<form class="desktop-backup-form" novalidate autocomplete="off">'
      + `<button type="button" class="desktop-backup-close" data-backup-cancel aria-label="${esc(TEXT.cancel)}">×</button>`
      + `<p class="desktop-backup-eyebrow">${esc(t.eyebrow)}</p>`
      + `<h2 id="desktop-backup-title">${esc(t.title)}</h2>`
      + `<p class="desktop-backup-description">${esc(t.description)}</p>`
      + (fileName ? `<p class="desktop-backup-file" data-backup-file>${esc(fileName)}</p>` : '')
      + fieldsMarkup(mode)
      + '<p class="desktop-backup-error" role="alert" data-backup-error hidden></p>'
      + `<p class="desktop-backup-status" role="status" aria-live="polite" data-backup-status>${esc(t.rest)}</p>`
      + '<div class="desktop-backup-actions">'
      + `<button type="button" class="btn" data-backup-cancel>${esc(TEXT.cancel)}</button>`
      + `<button type="submit" class="btn primary" disabled>${esc(t.submit)}</button></div></form>`;
  }

  // When the prompt may be sent, from what is typed; the export also refreshes its meter and hint.
  function promptReady(mode, form, working) {
    const field = (name) => form.elements.namedItem(name);
    if (mode === 'legacy') return !working && !!field('confirmLegacy').checked;
    const password = String(field('password').value);
    const quality = gate().passwordQuality(password);
    if (mode === 'export') {
      gate().updateMeter(form, quality);
      const hint = form.querySelector('[data-meter-hint]');
      const text = quality.bytes > 128 ? TEXT.hintTooLong : TEXT.hintExport;
      if (hint && hint.textContent !== text) hint.textContent = text;
    }
    if (working || !quality.valid) return false;
    if (mode === 'export') return password === String(field('passwordRepeat').value) && !!field('keepSafe').checked;
    return true;
  }

  // Resolves with what `submit` answers, null when cancelled; rejects when it cannot be shown and,
  // for an export, with the failure of `submit`. Unlock failures stay in the prompt for another try.
  function backupPrompt(mode, selection, submit) {
    return new Promise((resolve, reject) => {
      if (!MODES[mode]) { reject(new Error(TEXT.openFailed)); return; }
      const returnFocus = document.activeElement;
      let dialog;
      let form;
      try {
        const stale = document.getElementById('desktop-backup-dialog');
        if (stale) stale.remove();
        dialog = document.createElement('dialog');
        dialog.id = 'desktop-backup-dialog';
        dialog.className = 'desktop-backup-dialog';
        dialog.setAttribute('aria-labelledby', 'desktop-backup-title');
        dialog.innerHTML = dialogMarkup(mode, selection);
        document.body.appendChild(dialog);
        dialog.showModal();
        form = dialog.querySelector('form');
      } catch (_) {
        if (dialog) dialog.remove();
        reject(new Error(TEXT.openFailed));
        return;
      }
      const t = MODES[mode];
      const submitButton = form.querySelector('button[type="submit"]');
      const status = form.querySelector('[data-backup-status]');
      const errorLine = form.querySelector('[data-backup-error]');
      const passwords = () => ['password', 'passwordRepeat'].map((n) => form.elements.namedItem(n)).filter(Boolean);
      const controls = () => [...form.querySelectorAll('input, button')];
      let working = false;
      let ended = false;

      const refresh = () => {
        const ready = promptReady(mode, form, working);
        submitButton.disabled = !ready;
        return ready;
      };
      const focusField = () => {
        const el = form.elements.namedItem(mode === 'legacy' ? 'confirmLegacy' : 'password');
        if (el && typeof el.focus === 'function') el.focus();
      };
      const finish = (outcome) => {
        if (ended) return;
        ended = true;
        for (const el of passwords()) el.value = '';
        if (bridge.backupDialogAbort === abort) bridge.backupDialogAbort = null;
        try { if (dialog.open) dialog.close(); } catch (_) { /* closing is best effort */ }
        dialog.remove();
        if (returnFocus && typeof returnFocus.focus === 'function' && returnFocus.isConnected !== false) {
          try { returnFocus.focus(); } catch (_) { /* the element may be gone */ }
        }
        if (outcome.error) reject(outcome.error);
        else resolve(outcome.value);
      };
      const cancel = () => { if (!working) finish({ value: null }); };
      function abort() { finish({ value: null }); }
      bridge.backupDialogAbort = abort;

      form.addEventListener('input', refresh);
      form.addEventListener('change', refresh);
      for (const el of form.querySelectorAll('[data-backup-cancel]')) el.addEventListener('click', cancel);
      // Escape: the prompt decides itself, so a running submission cannot be closed by it.
      dialog.addEventListener('cancel', (event) => { event.preventDefault(); cancel(); });
      dialog.addEventListener('close', () => { if (!working) finish({ value: null }); });

      form.addEventListener('submit', async (event) => {
        event.preventDefault();
        if (ended || working) return;
        if (!refresh() || !form.checkValidity()) return;
        working = true;
        const passwordField = form.elements.namedItem('password');
        const password = passwordField ? String(passwordField.value) : '';
        for (const el of passwords()) el.value = '';
        errorLine.hidden = true;
        errorLine.textContent = '';
        status.textContent = t.working;
        for (const el of controls()) el.disabled = true;
        let value;
        try {
          value = await submit(password);
        } catch (error) {
          working = false;
          if (ended) return;
          if (mode === 'export') { finish({ error }); return; }
          errorLine.textContent = messageOf(error);
          errorLine.hidden = false;
          status.textContent = TEXT.retry;
          for (const el of controls()) el.disabled = false;
          refresh();
          focusField();
          return;
        }
        working = false;
        finish({ value });
      });

      refresh();
      focusField();
    });
  }

  // Outside the host, with nothing open, or while the session or program is changing hands.
  const flowBlocked = () => !bridge.native || !unlocked() || bridge.locking || bridge.closing
    || bridge.credentialChange || bridge.updateInstalling;

  async function exportBackup(contents, suggestedName) {
    if (flowBlocked()) throw new Error(TEXT.exportRefused);
    if (bridge.backupFlow) throw new Error(TEXT.flowOpen);
    bridge.backupFlow = true;
    let text = contents === null || contents === undefined ? '' : String(contents);
    const name = typeof suggestedName === 'string' && suggestedName ? suggestedName : TEXT.defaultName;
    try {
      const saved = await backupPrompt('export', null,
        (backupPassword) => accountInvoke('desktop_export', { contents: text, suggestedName: name, backupPassword }));
      if (typeof saved === 'string' && saved) {
        window.dispatchEvent(new CustomEvent('zantorilek:desktop-backup', { detail: { saved: true, encrypted: true } }));
        return saved;
      }
      return null;
    } finally {
      text = null;
      bridge.backupFlow = false;
    }
  }

  async function importBackup() {
    if (flowBlocked()) throw new Error(TEXT.importRefused);
    if (!core.canWrite()) throw new Error(TEXT.importReadOnly);
    if (bridge.backupFlow) throw new Error(TEXT.flowOpen);
    bridge.backupFlow = true;
    try {
      const selection = await accountInvoke('desktop_backup_pick');
      if (selection === null || selection === undefined) return null;
      if (typeof selection !== 'object' || typeof selection.token !== 'string'
        || (selection.kind !== 'encrypted' && selection.kind !== 'legacy')) {
        throw new Error(TEXT.badSelection);
      }
      const { token } = selection;
      const legacy = selection.kind === 'legacy';
      const text = await backupPrompt(legacy ? 'legacy' : 'import', selection, (backupPassword) => (legacy
        ? accountInvoke('desktop_backup_legacy', { token, confirmLegacy: true })
        : accountInvoke('desktop_backup_decrypt', { token, backupPassword })));
      return typeof text === 'string' ? text : null;
    } finally {
      // No selection may stay behind in the host, whatever happened above.
      if (unlocked() && !bridge.locking) {
        try { await accountInvoke('desktop_backup_cancel'); } catch (_) { /* nothing left to clear */ }
      }
      bridge.backupFlow = false;
    }
  }

  bridge.backupScreens = Object.freeze({ backupPrompt, TEXT, MODES });
  core.publish({ exportBackup, importBackup });
})();
