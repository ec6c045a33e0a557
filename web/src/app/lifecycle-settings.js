'use strict';
// The panel "Opstarten & sluiten" of the settings page: start at login and what the window's close
// button does. Both belong to this computer, not to an account; the host keeps them.

const TessarynLifecycle = (() => {
  const TEXT = Object.freeze({
    loading: 'Voorkeuren worden opgehaald…',
    ready: 'Deze voorkeuren gelden voor deze Windows-installatie, voor al je lokale accounts.',
    saving: 'Je voorkeuren worden lokaal bewaard…',
    saved: 'Je voorkeuren zijn bewaard.',
    failed: 'Je voorkeuren konden niet worden opgehaald.',
  });
  const CHOICES = [
    ['quit', 'Tessaryn afsluiten', 'Alle wijzigingen bewaren en de app volledig sluiten. Standaardinstelling.'],
    ['minimize', 'Minimaliseren naar de taakbalk', 'Je venster en huidige account blijven open. Klik op Tessaryn in de taakbalk om verder te gaan.'],
    ['tray', 'Verbergen in het systeemvak', 'Je account wordt vergrendeld. Open Tessaryn via het gouden icoon bij de Windows-klok; het kan onder het pijltje met verborgen iconen staan.'],
  ];
  const MONITOR = '<svg class="icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"'
    + ' stroke-linejoin="round" aria-hidden="true" focusable="false"><rect x="3" y="4" width="18" height="12" rx="2"/>'
    + '<path d="M8 20h8M12 16v4"/></svg>';

  function settingsMarkup() {
    const choices = CHOICES.map(([value, label, text]) => '<label class="tessaryn-lifecycle-choice">'
      + `<input type="radio" name="closeBehavior" value="${esc(value)}">`
      + `<span><strong>${esc(label)}</strong><small>${esc(text)}</small></span></label>`).join('');
    return '<section class="panel tessaryn-lifecycle-settings" data-lifecycle-settings>'
      + `<div class="tessaryn-lifecycle-heading"><span class="tessaryn-lifecycle-icon">${MONITOR}</span><div>`
      + '<p class="tessaryn-lifecycle-eyebrow">OP DEZE COMPUTER</p><h2>Opstarten &amp; sluiten</h2>'
      + '<p>Bepaal hoe Tessaryn zich op jouw Windows-pc gedraagt.</p></div></div>'
      + '<form data-lifecycle-form novalidate>'
      + '<label class="tessaryn-lifecycle-start"><input type="checkbox" name="startWithWindows" disabled>'
      + '<span><strong>Tessaryn starten met Windows</strong>'
      + '<small>Start bij het aanmelden bij je eigen Windows-account. Je lokale account blijft vergrendeld.</small></span></label>'
      + `<fieldset class="tessaryn-lifecycle-choices" disabled><legend>Wat doet het kruisje rechtsboven?</legend>${choices}</fieldset>`
      + '<p class="tessaryn-lifecycle-note">Tessaryn bewaart je wijzigingen voordat het venster wordt gesloten of verborgen. '
      + 'Via het systeemvak kun je altijd openen, vergrendelen of volledig afsluiten.</p>'
      + '<div class="tessaryn-lifecycle-footer">'
      + `<p class="tessaryn-lifecycle-status" data-lifecycle-status role="status" aria-live="polite" data-state="loading">${esc(TEXT.loading)}</p>`
      + '<button type="submit" class="btn primary" disabled>Voorkeuren bewaren</button></div>'
      + '</form></section>';
  }

  function mountSettings(container) {
    const panel = container && typeof container.querySelector === 'function'
      ? container.querySelector('[data-lifecycle-settings]') : null;
    if (!panel || panel.dataset.lifecycleMounted) return;
    panel.dataset.lifecycleMounted = 'true';
    const desktop = window.ZantDesktop;
    const native = !!(desktop && desktop.isNative);
    const form = panel.querySelector('[data-lifecycle-form]');
    const start = panel.querySelector('input[name="startWithWindows"]');
    const fieldset = panel.querySelector('fieldset');
    const radios = Array.from(panel.querySelectorAll('input[name="closeBehavior"]'));
    const button = panel.querySelector('button[type="submit"]');
    const status = panel.querySelector('[data-lifecycle-status]');
    if (!form || !start || !fieldset || !button || !status) return;
    let loaded = null;
    let saving = false;
    // The page may have been drawn anew meanwhile; a panel that left the document is not touched.
    const present = () => panel.isConnected !== false;

    const show = (text, state) => {
      status.textContent = String(text);
      status.dataset.state = state;
    };
    const showSettings = (settings, readyText) => {
      if (settings.warning) show(settings.warning, 'warning');
      else show(readyText, 'ready');
    };
    const apply = (settings) => {
      start.checked = settings.startWithWindows === true;
      start.disabled = settings.startupAvailable !== true;
      fieldset.disabled = false;
      for (const radio of radios) {
        radio.checked = radio.value === settings.closeBehavior;
        radio.disabled = radio.value === 'tray' && settings.trayAvailable !== true;
      }
      button.disabled = !native;
    };

    const load = desktop && typeof desktop.lifecycleSettings === 'function'
      ? Promise.resolve().then(() => desktop.lifecycleSettings())
      : Promise.reject(new Error(TEXT.failed));
    load.then((settings) => {
      if (!present()) return;
      if (!settings || typeof settings !== 'object') throw new Error(TEXT.failed);
      loaded = settings;
      apply(settings);
      showSettings(settings, TEXT.ready);
    }).catch((error) => {
      if (present()) show(messageOf(error, TEXT.failed), 'error');
    });

    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      if (saving || !loaded || !native) return;
      const chosen = radios.find((radio) => radio.checked);
      if (!chosen) return;
      saving = true;
      start.disabled = true;
      fieldset.disabled = true;
      button.disabled = true;
      show(TEXT.saving, 'saving');
      try {
        const answer = await desktop.updateLifecycleSettings({ startWithWindows: start.checked === true, closeBehavior: chosen.value });
        if (present()) {
          loaded = answer;
          apply(answer);
          showSettings(answer, TEXT.saved);
        }
      } catch (error) {
        if (present()) {
          apply(loaded);
          show(messageOf(error, TEXT.failed), 'error');
        }
      } finally {
        saving = false;
        if (present()) button.disabled = !native;
      }
    });
  }

  return Object.freeze({ settingsMarkup, mountSettings });
})();

// Called by the settings page while it builds its markup; the panel is mounted once the page holds it.
function lifecycleSettingsPanel() {
  Promise.resolve().then(() => TessarynLifecycle.mountSettings($('page')));
  return TessarynLifecycle.settingsMarkup();
}
