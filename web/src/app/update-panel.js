'use strict';
// The settings page's panel "Tessaryn updates": the bridge's update status, a check, and the
// installation of an offered version.

const UPDATE_PANEL_VERSION = '0.7.15';
const UPDATE_PANEL_NOT_NATIVE = 'Open de Windows-app om Tessaryn bij te werken.';
const UPDATE_PANEL_TEXTS = Object.freeze({
  idle: ['Tessaryn actueel houden', 'Tessaryn controleert bij het starten op nieuwe versies. Je kunt ook zelf controleren.'],
  checking: ['Controleren op updates…', 'Even kijken of er een nieuwere versie beschikbaar is.'],
  available: ['Er staat een nieuwe versie klaar', 'Bekijk wat er is verbeterd. Na het bijwerken start Tessaryn opnieuw.'],
  upToDate: ['Je gebruikt de nieuwste versie', 'Je hoeft nu niets te doen. Nieuwe versies verschijnen hier zodra ze beschikbaar zijn.'],
  error: ['Updates controleren lukte nog niet', 'Je kunt later opnieuw controleren. Je administratie blijft gewoon op deze computer.'],
  downloading: ['De update wordt opgehaald…', 'Je werk wordt bewaard voordat Tessaryn de update installeert.'],
  installing: ['Tessaryn wordt bijgewerkt…', 'Wacht tot de installatie klaar is. Tessaryn start daarna opnieuw.'],
});
const UPDATE_NOTES_LIMIT = 20000;

let updatePanelStatus = null;
let updatePanelBusy = false;

function updatePanelBridge() {
  const desktop = typeof window !== 'undefined' ? window.ZantDesktop : null;
  return desktop && typeof desktop.checkUpdates === 'function' ? desktop : null;
}

const isPlainObject = (value) => !!value && typeof value === 'object' && !Array.isArray(value);

function currentUpdatePanelStatus() {
  if (updatePanelStatus) return updatePanelStatus;
  const desktop = typeof window !== 'undefined' ? window.ZantDesktop : null;
  const fromBridge = desktop && typeof desktop.getUpdateStatus === 'function' ? desktop.getUpdateStatus() : null;
  return isPlainObject(fromBridge) ? fromBridge : { state: 'idle', currentVersion: UPDATE_PANEL_VERSION };
}

function updatePanelPercent(status) {
  let value = null;
  if (typeof status.percent === 'number' && Number.isFinite(status.percent)) value = status.percent;
  else if (typeof status.total === 'number' && status.total > 0 && typeof status.downloaded === 'number') {
    value = (status.downloaded / status.total) * 100;
  }
  return value === null || !Number.isFinite(value) ? null : Math.min(100, Math.max(0, value));
}

function updateSettingsPanel() {
  // The settings page inserts the markup first; the bar is sized once it is in the document.
  Promise.resolve().then(() => sizeUpdatePanel($('desktop-update-panel')));
  const status = currentUpdatePanelStatus();
  const state = typeof status.state === 'string' ? status.state : 'idle';
  const busy = state === 'checking' || state === 'downloading' || state === 'installing' || updatePanelBusy;
  const [heading, description] = Object.prototype.hasOwnProperty.call(UPDATE_PANEL_TEXTS, state)
    ? UPDATE_PANEL_TEXTS[state] : UPDATE_PANEL_TEXTS.idle;
  const percent = updatePanelPercent(status);
  const symbol = state === 'upToDate' ? '✓' : state === 'available' ? '↑' : '↻';
  const version = typeof status.version === 'string' && status.version ? status.version : '';
  const message = typeof status.message === 'string' ? status.message : '';
  // This build cannot start the offered installer: the host names the download page and says why.
  const downloadPage = state === 'available' && typeof status.downloadPage === 'string' && status.downloadPage;

  const progress = state === 'downloading'
    ? '<div class="update-progress' + (percent === null ? ' indeterminate' : '') + '" role="progressbar" aria-label="Update downloaden"'
      + (percent === null ? '' : ` aria-valuemin="0" aria-valuemax="100" aria-valuenow="${Math.round(percent)}"`)
      + '><span class="update-progress-fill" data-update-width="' + (percent === null ? 35 : percent) + '"></span></div>'
      + `<p class="update-progress-text">${percent === null ? 'Download wordt voorbereid…' : `${Math.round(percent)}% gedownload`}</p>`
    : '';
  const notes = state === 'available' && typeof status.notes === 'string' && status.notes
    ? `<details class="update-notes" open><summary>Wat is er nieuw?</summary><p>${esc(status.notes.slice(0, UPDATE_NOTES_LIMIT))}</p></details>`
    : '';

  return '<section id="desktop-update-panel" class="panel update-settings-panel" aria-live="polite">'
    + panelHead('Tessaryn updates', 'Nieuwe functies en verbeteringen, rechtstreeks in je app.')
    + '<div class="update-summary">'
    + `<span class="update-icon${busy ? ' busy' : ''}" aria-hidden="true">${esc(symbol)}</span>`
    + '<div class="update-copy">'
    + `<p class="update-installed">GEÏNSTALLEERD · VERSIE ${esc(status.currentVersion || UPDATE_PANEL_VERSION)}</p>`
    + `<h3 class="update-title">${esc(heading)}</h3>`
    + `<p class="update-description">${esc(description)}</p>`
    + (version ? `<span class="update-pill">Nieuwe versie ${esc(version)}</span>` : '')
    + '</div></div>'
    + (state === 'error' && message ? `<p class="update-error" role="alert">${esc(message)}</p>` : '')
    + (downloadPage && message ? `<p class="update-download-note">${esc(message)}</p>` : '')
    + '<div class="update-actions">'
    + `<button type="button" class="btn" data-action="update-panel" data-id="check"${busy ? ' disabled' : ''}>`
    + `${state === 'checking' ? 'Bezig met controleren…' : 'Nu controleren'}</button>`
    + (state === 'available' && downloadPage
      ? `<button type="button" class="btn primary" data-action="update-panel" data-id="download-page"${busy ? ' disabled' : ''}>Downloadpagina openen</button>`
      : '')
    + (state === 'available' && !downloadPage
      ? `<button type="button" class="btn primary" data-action="update-panel" data-id="install"${busy ? ' disabled' : ''}>Bijwerken &amp; opnieuw starten</button>`
      : '')
    + '</div>'
    + progress + notes
    + '<p class="update-note">Je administratie blijft lokaal bewaard. Tessaryn controleert het updatepakket vóór installatie.</p>'
    + '</section>';
}

// The bar's width comes from the markup's data attribute: style attributes are refused by the page's policy.
function sizeUpdatePanel(panel) {
  const fill = panel && panel.querySelector ? panel.querySelector('.update-progress-fill') : null;
  if (fill) fill.style.width = `${Number(fill.getAttribute('data-update-width')) || 0}%`;
}

function paintUpdateSettings() {
  const panel = $('desktop-update-panel');
  if (!panel) return;
  panel.outerHTML = updateSettingsPanel();
}

defineAction('update-panel', async (action) => {
  if (updatePanelBusy || (action !== 'check' && action !== 'install' && action !== 'download-page')) return;
  const desktop = updatePanelBridge();
  if (!desktop) {
    updatePanelStatus = { state: 'error', currentVersion: UPDATE_PANEL_VERSION, message: UPDATE_PANEL_NOT_NATIVE };
    paintUpdateSettings();
    return;
  }
  updatePanelBusy = true;
  paintUpdateSettings();
  try {
    if (action === 'download-page') {
      await desktop.openDownloadPage();
    } else {
      const result = action === 'check' ? await desktop.checkUpdates() : await desktop.installUpdate();
      if (isPlainObject(result)) updatePanelStatus = result;
    }
  } catch (error) {
    updatePanelStatus = { ...currentUpdatePanelStatus(), state: 'error', message: messageOf(error, String(error)) };
  } finally {
    updatePanelBusy = false;
    paintUpdateSettings();
  }
});

if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
  window.addEventListener('tessaryn:update-status', (event) => {
    const detail = event && event.detail;
    const status = isPlainObject(detail) && isPlainObject(detail.status) ? detail.status : detail;
    if (!isPlainObject(status)) return;
    updatePanelStatus = status;
    paintUpdateSettings();
  });
}
