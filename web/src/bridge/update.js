// The page's one update status: filled by the host's check and by the progress of an installation, shown
// by the update button at the window's edge, the update dialog and the settings page's panel.
(function () {
  'use strict';
  const core = window.__tessarynBridge;
  if (!core) return;
  const { bridge, invoke, esc } = core;
  const VERSION = '0.7.15';
  const TEXT = Object.freeze({
    notNative: 'Open de Windows-app om op updates te controleren.',
    checking: 'Controleren op updates…',
    running: 'Er wordt al een update uitgevoerd.',
    busy: 'Rond eerst de huidige account- of back-uphandeling af.',
    checkFirst: 'Controleer eerst of er een nieuwe versie beschikbaar is.',
    objected: 'Rond eerst je huidige handeling af.',
    verifying: 'De update wordt gecontroleerd. Je wijzigingen zijn veilig bewaard.',
    installingButton: 'Update wordt uitgevoerd…',
    downloadPage: 'Downloadpagina openen',
  });

  let updateStatus = { state: 'idle', currentVersion: VERSION };
  bridge.updateChecking = null;
  bridge.updateInstalling = false;

  const copy = () => ({ ...updateStatus });
  const errorText = (error) => (error && error.message ? error.message : String(error));

  function paintButton() {
    const button = document.getElementById('desktop-update-button');
    if (!button) return;
    const state = updateStatus.state;
    button.hidden = !(state === 'available' || state === 'downloading' || state === 'installing');
    button.textContent = bridge.updateInstalling ? TEXT.installingButton : `Update ${updateStatus.version || ''} beschikbaar`;
  }

  function updateStatusChanged(value) {
    updateStatus = { ...updateStatus, ...(value && typeof value === 'object' ? value : {}) };
    window.dispatchEvent(new CustomEvent('tessaryn:update-status', { detail: copy() }));
    paintButton();
    if (document.getElementById('desktop-update-overlay')) renderUpdateDialog();
    return copy();
  }

  // ---- the dialog ---------------------------------------------------------------------------------
  const isBusy = () => updateStatus.state === 'downloading' || updateStatus.state === 'installing' || bridge.updateInstalling;
  // A build that cannot start the offered installer names the maker's download page instead.
  const downloadPageOf = (status) => (status.state === 'available' && typeof status.downloadPage === 'string'
    && status.downloadPage ? status.downloadPage : null);
  function knownPercent(status) {
    const p = status.percent;
    return typeof p === 'number' && Number.isFinite(p) ? Math.min(100, Math.max(0, p)) : null;
  }

  function renderUpdateDialog() {
    let overlay = document.getElementById('desktop-update-overlay');
    if (!overlay) {
      overlay = document.createElement('div');
      overlay.id = 'desktop-update-overlay';
      overlay.className = 'desktop-update-overlay';
      document.body.appendChild(overlay);
    }
    const s = updateStatus;
    const busy = isBusy();
    const percent = knownPercent(s);
    const message = s.message || (busy ? 'Downloaden en controleren…' : 'Controleer de update en installeer wanneer het jou uitkomt.');
    const notes = typeof s.notes === 'string' && s.notes
      ? `<div class="desktop-release-notes">${esc(s.notes).replace(/\r\n|\r|\n/g, '<br>')}</div>` : '';
    const progress = busy
      ? '<div class="desktop-update-progress" role="progressbar" aria-label="Updatevoortgang" aria-valuemin="0" aria-valuemax="100"'
        + (percent === null ? '' : ` aria-valuenow="${Math.round(percent)}"`) + '><span class="desktop-update-progress-fill"></span></div>'
      : '';
    const downloadPage = downloadPageOf(s);
    const primary = downloadPage
      ? `<button type="button" class="btn primary" data-update-dialog="download-page">${TEXT.downloadPage}</button>`
      : `<button type="button" class="btn primary" data-update-dialog="install"${s.state === 'available' ? '' : ' disabled'}>Downloaden en installeren</button>`;
    const hint = downloadPage ? '' : '<p class="desktop-update-hint">Je wijzigingen worden eerst lokaal bewaard. Daarna controleert Tessaryn de ondertekening van de update en opent de Windows-installatie. Je accounts en administratie blijven behouden.</p>';
    const actions = busy ? '' : hint
      + '<div class="desktop-update-actions">'
      + '<button type="button" class="btn" data-update-dialog="check">Opnieuw controleren</button>'
      + primary
      + '</div>';
    overlay.innerHTML = '<section class="desktop-update-dialog" role="dialog" aria-modal="true" aria-labelledby="desktop-update-title">'
      + '<div class="desktop-update-top"><span class="tessaryn-word-mark">Tessaryn</span>'
      + (busy ? '' : '<button type="button" class="desktop-update-close" data-update-dialog="close" aria-label="Updatevenster sluiten">×</button>')
      + '</div>'
      + '<p class="desktop-update-eyebrow">TESSARYN BIJWERKEN</p>'
      + `<h2 id="desktop-update-title">${busy ? 'Je update wordt klaargezet.' : 'Een frisse versie van Tessaryn.'}</h2>`
      + `<p class="desktop-update-versions">Geïnstalleerd: ${esc(s.currentVersion || VERSION)}`
      + (s.version ? ` · Beschikbaar: ${esc(s.version)}` : '') + '</p>'
      + `<p class="desktop-update-status" role="status" aria-live="polite">${esc(message)}</p>`
      + notes + progress + actions + '</section>';
    const fill = overlay.querySelector('.desktop-update-progress-fill');
    if (fill) fill.style.width = `${percent === null ? 12 : percent}%`;
    for (const button of overlay.querySelectorAll('[data-update-dialog]')) {
      button.addEventListener('click', () => {
        const action = button.getAttribute('data-update-dialog');
        if (action === 'close') overlay.remove();
        else if (action === 'check') checkUpdates().catch(() => {});
        else if (action === 'install') installUpdate().catch(() => {});
        else if (action === 'download-page') openDownloadPage().catch(() => {});
      });
    }
    return overlay;
  }

  // ---- checking and installing --------------------------------------------------------------------
  function checkUpdates() {
    if (!bridge.native) return Promise.resolve(updateStatusChanged({ state: 'error', message: TEXT.notNative }));
    if (bridge.updateInstalling) return Promise.resolve(copy());
    if (bridge.updateChecking) return bridge.updateChecking;
    updateStatusChanged({
      state: 'checking', message: TEXT.checking, version: null, notes: null, date: null, percent: null, downloaded: 0, total: null,
    });
    const running = (async () => {
      try {
        const answer = await invoke('desktop_update_check', {});
        return updateStatusChanged({ message: '', ...(answer && typeof answer === 'object' ? answer : {}) });
      } catch (error) {
        return updateStatusChanged({ state: 'error', message: errorText(error) });
      } finally {
        bridge.updateChecking = null;
      }
    })();
    bridge.updateChecking = running;
    return running;
  }

  function repaintIndicators() {
    bridge.hooks.repaintSaveState();
    bridge.hooks.repaintAccountControls();
  }

  async function installUpdate() {
    if (bridge.updateInstalling) throw new Error(TEXT.running);
    if (bridge.locking || bridge.credentialChange || bridge.busy || bridge.closing || bridge.backupFlow) throw new Error(TEXT.busy);
    if (updateStatus.state !== 'available' || !updateStatus.version) throw new Error(TEXT.checkFirst);
    const expectedVersion = String(updateStatus.version);
    bridge.updateInstalling = true;
    try {
      const before = new CustomEvent('tessaryn:before-update', { cancelable: true, detail: { reason: '' } });
      if (!window.dispatchEvent(before)) throw new Error((before.detail && before.detail.reason) || TEXT.objected);
      bridge.closing = true;
      repaintIndicators();
      if (typeof window.ZantDesktop.flush === 'function') await window.ZantDesktop.flush();
      updateStatusChanged({ state: 'checking', message: TEXT.verifying });
      renderUpdateDialog();
      return await invoke('desktop_update_install', { expectedVersion });
    } catch (error) {
      bridge.closing = false;
      bridge.updateInstalling = false;
      updateStatusChanged({ state: 'error', message: errorText(error) });
      repaintIndicators();
      throw error;
    }
  }

  // The offered version's download page in the user's browser; a refusal is shown as the status message.
  async function openDownloadPage() {
    const page = downloadPageOf(updateStatus);
    if (!page) throw new Error(TEXT.checkFirst);
    try {
      return await window.ZantDesktop.openSupportLink(page);
    } catch (error) {
      updateStatusChanged({ message: errorText(error) });
      throw error;
    }
  }

  // ---- start-up -----------------------------------------------------------------------------------
  if (bridge.native) {
    core.onHostEvent('tessaryn:update-progress', (payload) => {
      if (payload && typeof payload === 'object') updateStatusChanged({ ...payload, state: payload.stage });
    });
  }
  bridge.hooks.openUpdateDialog = renderUpdateDialog;
  core.publish({ getUpdateStatus: copy, checkUpdates, installUpdate, openDownloadPage });
})();
