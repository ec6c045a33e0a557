'use strict';
// The devices page: enabling synchronisation, linking and unlinking devices, exchanging with the other
// devices, settling a conflict and restoring safety copies. Everything goes through the host command
// `device_sync`; review and request ids live only with the dialog that uses them.

(function () {
  const TEXT = {
    notNative: 'Open een lokaal account in de geïnstalleerde Tessaryn-app. De webdemo synchroniseert geen administraties.',
    changed: 'Het account is ondertussen vergrendeld of gewijzigd.',
    noValidate: 'De administratiecontrole ontbreekt. Werk Tessaryn bij.',
    conflictUnchecked: 'Bevestig eerst dat je beide versies hebt bekeken.',
    enableUnchecked: 'Bevestig eerst de optionele synchronisatie.',
    reviewFirst: 'Synchroniseer en beoordeel eerst eventuele verschillen voordat je een nieuw apparaat koppelt.',
    codeUnchecked: 'Controleer en bevestig eerst de code op beide schermen.',
    joinUnchecked: 'Bevestig eerst dat je deze administratie wilt koppelen.',
    busy: 'Rond eerst de synchronisatie of apparaatkoppeling af.',
    stopAsk: 'Synchronisatie stoppen? Als hoofdapparaat verwijder je ook de versleutelde serverkopie en ontkoppel je alle andere apparaten. Op een gekoppeld apparaat stop je alleen die verbinding. Alle lokale administraties blijven bewaard.',
  };
  const POLL_MS = 4000;
  const AUTO_MS = 60000;
  const QUIET_MS = 20000;

  let running = false;
  let poll = null;
  let lastInteraction = Date.now();
  let automatic = true;
  // What the open dialog is about (review id, request id, device list); replaced by every dialog.
  let context = {};

  const desktop = () => window.ZantDesktop;
  const accountId = () => {
    const d = desktop();
    const account = d && d.isNative ? d.account : null;
    return account && account.id ? account.id : null;
  };
  const messageOf = (error) => String(error && error.message !== undefined ? error.message : error).replace(/^\s*Error:\s*/, '');
  const fail = (text) => { throw new Error(text); };
  const checked = (id) => { const el = document.getElementById(id); return !!(el && el.checked); };
  const reload = () => window.location.reload();

  async function call(input) {
    const id = accountId();
    if (!id) fail(TEXT.notNative);
    const d = desktop();
    if (typeof d.flush === 'function') await d.flush();
    const answer = await d.premiumInvoke('device_sync', { input });
    if (accountId() !== id) fail(TEXT.changed);
    return answer;
  }

  // One step at a time; a click during a step is dropped.
  async function task(step, silent) {
    if (running) return;
    running = true;
    try {
      await step();
    } catch (error) {
      stopPoll();
      if (accountId() && !silent) {
        show('Synchronisatie niet afgerond',
          `<p class="device-sync-alert" role="alert">${esc(messageOf(error))}</p>`
          + '<p>Je lokale wijzigingen zijn behouden. Controleer de melding en probeer opnieuw.</p>',
          closeButton('Sluiten'));
      }
    } finally {
      running = false;
      setCloseEnabled();
    }
  }

  // ---- the dialog -------------------------------------------------------------------------------

  function dialogEl(create) {
    let dialog = document.getElementById('device-sync-dialog');
    if (!dialog && create) {
      dialog = document.createElement('dialog');
      dialog.id = 'device-sync-dialog';
      dialog.className = 'device-sync-dialog';
      dialog.setAttribute('aria-labelledby', 'device-sync-dialog-title');
      dialog.addEventListener('cancel', (event) => { if (running) event.preventDefault(); });
      dialog.addEventListener('close', () => stopPoll());
      document.body.appendChild(dialog);
    }
    return dialog;
  }

  function closeButton(label, primary) {
    return `<button type="button" class="btn${primary ? ' primary' : ''}" data-device-action="close">${esc(label)}</button>`;
  }

  function show(title, body, buttons, about, iconName) {
    const dialog = dialogEl(true);
    context = about || {};
    dialog.innerHTML = '<div class="device-sync-dialog-head">'
      + `<span class="device-sync-dialog-icon${iconName === 'sync' ? ' spinning' : ''}">${DEVICE_SYNC_ICONS[iconName || 'device']}</span>`
      + `<h2 id="device-sync-dialog-title">${esc(title)}</h2>`
      + `<button type="button" class="device-sync-close" data-device-action="close" aria-label="Sluiten"${running ? ' disabled' : ''}>×</button></div>`
      + `<div class="device-sync-dialog-body">${body}</div>`
      + `<div class="device-sync-dialog-foot">${buttons || ''}</div>`;
    if (!dialog.open) dialog.showModal();
  }

  function loading(text) {
    show('Veilig synchroniseren', `<h3>${esc(text)}</h3><p>Laat Tessaryn even open. Je bestaande lokale gegevens blijven bewaard.</p>`, '', {}, 'sync');
  }

  function setCloseEnabled() {
    const dialog = dialogEl(false);
    const button = dialog ? dialog.querySelector('.device-sync-close') : null;
    if (button) button.disabled = running;
  }

  function closeDialog() {
    stopPoll();
    const dialog = dialogEl(false);
    if (dialog && dialog.open) dialog.close();
  }

  const anyDialogOpen = () => Array.prototype.some.call(document.querySelectorAll('dialog'), (d) => d.open);
  const wizardShown = () => {
    const root = document.documentElement;
    return !!(root && root.classList && root.classList.contains('onboarding-open'));
  };

  function stopPoll() {
    if (poll !== null) clearInterval(poll);
    poll = null;
  }

  function startPoll(step) {
    stopPoll();
    poll = setInterval(() => task(step), POLL_MS);
  }

  // ---- status -----------------------------------------------------------------------------------

  const section = () => document.querySelector('[data-device-sync-page]');
  // `variant`: '' for an ordinary button, 'primary' or 'danger'.
  const actionButton = (action, label, variant = '') =>
    `<button type="button" class="btn${variant ? ` ${variant}` : ''}" data-device-action="${action}">${esc(label)}</button>`;

  async function status() {
    const root = section();
    if (!root) return;
    const id = accountId();
    const area = () => root.querySelector('[data-device-sync-status]');
    const buttons = () => root.querySelector('[data-device-sync-buttons]');
    let answer;
    try {
      answer = await call({ action: 'status' });
    } catch (error) {
      if (!root.isConnected || accountId() !== id) return;
      if (area()) area().innerHTML = `<p class="device-sync-alert">${esc(messageOf(error))}</p>`;
      if (buttons()) buttons().innerHTML = '';
      return;
    }
    if (!root.isConnected || accountId() !== id || !area() || !buttons()) return;
    const a = answer && typeof answer === 'object' ? answer : {};
    if (a.linked === true) {
      automatic = a.automatic !== false;
      area().innerHTML = a.pendingChanges
        ? '<span class="pill green">Lokale wijzigingen wachten op synchronisatie</span>'
        : '<span class="pill green">Gekoppelde administratie</span>';
      area().innerHTML += `<p>Laatste synchronisatie: ${esc(deviceSyncTime(a.lastSyncAt))}</p>`;
      buttons().innerHTML = actionButton('sync', 'Nu synchroniseren', 'primary')
        + (a.role === 'owner' ? actionButton('invite', 'Ander apparaat koppelen') : '')
        + actionButton('devices', 'Gekoppelde apparaten bekijken')
        + actionButton('recoveries', 'Veiligheidskopieën')
        + actionButton('stop', 'Synchronisatie stoppen', 'danger')
        + '<label class="device-sync-check device-sync-auto"><input type="checkbox" data-device-auto'
        + `${automatic ? ' checked' : ''}><span>Automatisch synchroniseren wanneer de app open en even niet in gebruik is</span></label>`;
    } else {
      area().innerHTML = '<span class="pill">Alleen op dit apparaat</span>'
        + '<p>Synchronisatie is optioneel. Je kunt Tessaryn ook volledig lokaal blijven gebruiken.</p>';
      buttons().innerHTML = actionButton('enable', 'Synchronisatie inschakelen', 'primary')
        + actionButton('join', 'Bestaande administratie koppelen')
        + (a.role !== undefined && a.role !== null ? actionButton('recoveries', 'Eerdere veiligheidskopieën') : '');
    }
  }

  // ---- exchange and review ----------------------------------------------------------------------

  async function exchange(silent) {
    if (!silent) loading('Wijzigingen bewaren en versleutelde versies vergelijken…');
    const answer = await call({ action: 'exchange' });
    const a = answer && typeof answer === 'object' ? answer : {};
    if (a.state === 'conflict' || a.state === 'incoming') {
      if (silent && (Date.now() - lastInteraction < QUIET_MS || anyDialogOpen() || wizardShown())) return;
      const store = globalThis.Store;
      if (!store || typeof store.validateIncoming !== 'function') fail(TEXT.noValidate);
      // The same check as the load after the apply: control characters do not make it unusable.
      store.validateIncoming(JSON.parse(a.remoteMain));
      if (a.state === 'incoming') {
        loading('Ontvangen administratie controleren en lokaal bewaren…');
        await call({ action: 'apply', reviewId: a.reviewId, choice: 'remote', confirmed: false });
        reload();
        return;
      }
      show('Beide apparaten zijn gewijzigd',
        '<p>Er wordt niets automatisch overschreven. De andere versie blijft als versleutelde veiligheidskopie beschikbaar.</p>'
        + '<div class="device-sync-compare">'
        + `<section><h3>Dit apparaat</h3>${deviceSyncStatsMarkup(a.local)}</section>`
        + `<section><h3>Andere apparaat</h3>${deviceSyncStatsMarkup(a.remote)}</section></div>`
        + deviceSyncDifferencesMarkup(a.differences)
        + deviceSyncCheckbox('device-conflict-confirm', 'Ik heb beide versies bekeken en begrijp dat de gekozen volledige stand op beide apparaten wordt gebruikt.'),
        '<button type="button" class="btn" data-device-resolve="local">Stand van dit apparaat behouden</button>'
        + '<button type="button" class="btn primary" data-device-resolve="remote">Andere stand overnemen</button>',
        { reviewId: a.reviewId });
      return a;
    }
    if (silent) {
      await status();
    } else {
      show('Alles bijgewerkt',
        '<h3>Je administratie is gesynchroniseerd</h3>'
        + '<p>Betalingen, saldi, het betaalplan en de modulegegevens gebruiken nu dezelfde bewaarde stand. Synchroniseer ook op het andere apparaat.</p>',
        closeButton('Gereed', true), {}, 'check');
      await status();
    }
    return a;
  }

  function resolve(choice) {
    const reviewId = context.reviewId;
    return task(async () => {
      if (!checked('device-conflict-confirm')) fail(TEXT.conflictUnchecked);
      loading('Je keuze bewaren en het betaalplan vernieuwen…');
      await call({ action: 'apply', reviewId, choice, confirmed: true });
      reload();
    });
  }

  // ---- enable and invite (main device) ------------------------------------------------------------

  function openEnable() {
    show('Synchronisatie inschakelen',
      '<p>Je administratie blijft op dit apparaat staan. Daarnaast worden versleutelde pakketten op de synchronisatiedienst bewaard; alleen je gekoppelde apparaten hebben de sleutel.</p>'
      + '<p>Inhoud en documenten worden op dit apparaat versleuteld voordat ze worden verstuurd. Technische verbindingsgegevens, versienummers en de grootte van de pakketten zijn nodig om te synchroniseren.</p>'
      + deviceSyncCheckbox('device-enable-consent', 'Ik wil deze administratie tussen mijn apparaten synchroniseren.'),
      closeButton('Annuleren') + actionButton('enable-confirm', 'Inschakelen', 'primary'));
  }

  async function enableStep() {
    if (!checked('device-enable-consent')) fail(TEXT.enableUnchecked);
    loading('Eerste versleutelde administratie bewaren…');
    await call({ action: 'enable', consent: true });
    await inviteStep();
  }

  async function inviteStep() {
    stopPoll();
    loading('Lokale apparaatbeveiliging voorbereiden…');
    const done = await call({ action: 'exchange' });
    if (!done || (done.state !== 'current' && done.state !== 'pushed')) fail(TEXT.reviewFirst);
    const answer = await call({ action: 'invite' });
    const code = answer && typeof answer === 'object' ? answer.code : '';
    running = false;
    show('Koppel je andere apparaat',
      '<p>Vul deze koppelcode in op je andere apparaat. De code is tien minuten geldig en werkt één keer.</p>'
      + `<p class="device-sync-code">${esc(deviceSyncGroupedCode(code))}</p>`
      + '<p class="device-sync-muted">Deel de code alleen met je eigen apparaat.</p>'
      + '<p class="device-sync-waiting">Wachten op het andere apparaat…</p>',
      closeButton('Annuleren'));
    startPoll(pendingStep);
  }

  async function pendingStep() {
    const answer = await call({ action: 'pending' });
    if (!answer || answer.state !== 'confirm') return;
    stopPoll();
    show('Vergelijk beide schermen',
      '<p>Op het andere apparaat moet exact dezelfde controlecode staan:</p>'
      + `<p class="device-sync-code">${esc(answer.checkCode)}</p>`
      + `<p>Apparaat: ${esc(answer.platform)}</p>`
      + deviceSyncCheckbox('device-check-code', 'De codes komen op beide schermen exact overeen. Ik herken dit apparaat.'),
      closeButton('Afbreken') + '<button type="button" class="btn primary" data-device-approve>Apparaat koppelen</button>',
      { requestId: answer.requestId });
  }

  function approve() {
    const requestId = context.requestId;
    return task(async () => {
      if (!checked('device-check-code')) fail(TEXT.codeUnchecked);
      loading('Bevestigd apparaat koppelen…');
      await call({ action: 'approve', requestId, confirmed: true });
      show('Apparaat bevestigd', '<p>De sleutel is versleuteld overgedragen. Rond de koppeling af op het andere apparaat.</p>',
        closeButton('Gereed', true), {}, 'check');
      await status();
    });
  }

  // ---- join (new device) ------------------------------------------------------------------------

  function startJoin() {
    stopPoll();
    show('Bestaande administratie koppelen',
      '<p>Maak op je hoofdapparaat bij Apparaten &amp; synchronisatie een koppelcode. Vul hieronder de zestien tekens in.</p>'
      + '<label class="device-sync-field"><span>Koppelcode</span>'
      + '<input type="text" id="device-join-code" autocapitalize="characters" autocomplete="off" spellcheck="false" maxlength="19" placeholder="ABCD-1234-EFGH-5678"></label>'
      + deviceSyncCheckbox('device-join-confirm', 'Dit lokale account gaat de bestaande administratie gebruiken. Een bestaande lokale stand wordt eerst als versleutelde veiligheidskopie bewaard voordat die wordt vervangen.'),
      closeButton('Annuleren') + actionButton('join-confirm', 'Veilig verbinden', 'primary'));
  }

  async function joinStep() {
    if (!checked('device-join-confirm')) fail(TEXT.joinUnchecked);
    const field = document.getElementById('device-join-code');
    const code = field ? String(field.value) : '';
    loading('Een beveiligde apparaatverbinding maken…');
    const answer = await call({ action: 'join', code, confirmed: true });
    running = false;
    show('Controleer de codes',
      '<p>Bevestig op het hoofdapparaat alleen als deze controlecode daar exact hetzelfde is:</p>'
      + `<p class="device-sync-code">${esc(answer && answer.checkCode)}</p>`
      + '<p class="device-sync-waiting">Wachten op bevestiging door het hoofdapparaat…</p>',
      closeButton('Annuleren') + actionButton('claim', 'Bevestiging controleren', 'primary'));
    startPoll(claimStep);
  }

  async function claimStep() {
    const answer = await call({ action: 'claim' });
    if (answer && answer.state === 'waiting') return;
    stopPoll();
    loading('Verbonden administratie ontvangen…');
    await exchange(false);
  }

  // ---- devices and safety copies ------------------------------------------------------------------

  async function devicesStep() {
    loading('Gekoppelde apparaten controleren…');
    const answer = await call({ action: 'devices' });
    const a = answer && typeof answer === 'object' ? answer : {};
    const devices = Array.isArray(a.devices) ? a.devices : [];
    const rows = devices.map((device, index) => {
      const d = device && typeof device === 'object' ? device : {};
      const revoked = typeof d.revoked === 'number' && d.revoked !== 0;
      const canRevoke = a.role === 'owner' && d.role === 'member' && !revoked;
      return `<li><div><strong>${esc(d.platform)}${d.role === 'owner' ? ' · hoofdapparaat' : ''}</strong>`
        + `<span>Laatste verbinding: ${esc(deviceSyncTime(d.lastSeen))}</span>`
        + `<span class="pill${revoked ? '' : ' green'}">${revoked ? 'Ontkoppeld' : 'Actief'}</span></div>`
        + (canRevoke ? `<button type="button" class="btn small danger" data-device-revoke="${index}">Ontkoppelen</button>` : '')
        + '</li>';
    }).join('');
    show('Gekoppelde apparaten',
      '<p>Ontkoppelen stopt toekomstige synchronisatie vanaf dat apparaat. Lokale kopieën op dat apparaat worden niet op afstand gewist.</p>'
      + `<ul class="device-sync-list">${rows}</ul>`,
      closeButton('Sluiten'), { devices });
  }

  function askRevoke(index) {
    const devices = context.devices || [];
    show('Dit apparaat ontkoppelen?',
      '<p>Het apparaat verliest toegang tot synchronisatie en beheer voor deze administratie. De gegevens die al op het apparaat staan blijven daar bewaard.</p>',
      closeButton('Annuleren') + `<button type="button" class="btn primary" data-device-revoke-confirm="${esc(index)}">Ja, ontkoppelen</button>`,
      { devices });
  }

  function revoke(index) {
    const device = (context.devices || [])[Number(index)] || {};
    return task(async () => {
      await call({ action: 'revoke', deviceGroup: device.deviceGroup, deviceAccount: device.deviceAccount, confirmed: true });
      await devicesStep();
    });
  }

  async function recoveriesStep() {
    const answer = await call({ action: 'recoveries' });
    const list = answer && Array.isArray(answer.recoveries) ? answer.recoveries : [];
    const rows = list.map((copy) => {
      const c = copy && typeof copy === 'object' ? copy : {};
      return `<li><span>${esc(deviceSyncTime(c.createdAt))}</span>`
        + `<button type="button" class="btn small" data-device-restore="${esc(c.id)}">Deze stand terugzetten</button></li>`;
    }).join('');
    show('Versleutelde veiligheidskopieën',
      '<p>Deze lokale kopieën worden gemaakt vóór het vervangen van een administratie of oplossen van een conflict. Terugzetten verandert alleen dit apparaat; de volgende synchronisatie controleert opnieuw op verschillen.</p>'
      + (rows ? `<ul class="device-sync-list">${rows}</ul>` : '<p class="device-sync-muted">Er zijn nog geen veiligheidskopieën voor deze verbinding.</p>'),
      closeButton('Sluiten'));
  }

  function askRestore(id) {
    show('Een eerdere stand terugzetten?',
      '<p>De gekozen kopie vervangt de lokale administratie en aanvullende modulegegevens. Je huidige stand krijgt eerst een eigen veiligheidskopie. Controleer na herstel je betalingen voordat je opnieuw synchroniseert.</p>',
      closeButton('Annuleren') + `<button type="button" class="btn primary" data-device-restore-confirm="${esc(id)}">Veilig terugzetten</button>`);
  }

  function restore(id) {
    return task(async () => {
      loading('Eerdere stand veilig terugzetten…');
      await call({ action: 'restore_recovery', id, confirmed: true });
      reload();
    });
  }

  function stop() {
    if (running || !window.confirm(TEXT.stopAsk)) return undefined;
    return task(async () => {
      loading('Koppeling veilig stoppen…');
      await call({ action: 'stop', confirmed: true });
      closeDialog();
      await status();
    });
  }

  // ---- clicks, automatic synchronisation, mounting and vetoes ------------------------------------

  const ACTIONS = {
    close: () => { if (!running) closeDialog(); },
    sync: () => task(() => exchange(false)),
    invite: () => task(inviteStep),
    devices: () => task(devicesStep),
    recoveries: () => task(recoveriesStep),
    enable: () => { if (!running) openEnable(); },
    'enable-confirm': () => task(enableStep),
    join: () => { if (!running) startJoin(); },
    'join-confirm': () => task(joinStep),
    claim: () => task(claimStep),
    stop,
  };

  // The nearest element from the target up that carries one of the module's hooks.
  function hooked(target) {
    const names = ['data-device-action', 'data-device-resolve', 'data-device-approve', 'data-device-revoke',
      'data-device-revoke-confirm', 'data-device-restore', 'data-device-restore-confirm'];
    for (let el = target; el && el.nodeType === 1; el = el.parentNode) {
      for (const name of names) if (el.hasAttribute(name)) return { el, name, value: el.getAttribute(name) };
    }
    return null;
  }

  function onClick(event) {
    const hit = hooked(event.target);
    if (!hit || hit.el.disabled) return;
    if (hit.name === 'data-device-action') {
      const run = ACTIONS[hit.value];
      if (run) run();
    } else if (hit.name === 'data-device-resolve') resolve(hit.value);
    else if (hit.name === 'data-device-approve') approve();
    else if (hit.name === 'data-device-revoke') askRevoke(hit.value);
    else if (hit.name === 'data-device-revoke-confirm') revoke(hit.value);
    else if (hit.name === 'data-device-restore') askRestore(hit.value);
    else if (hit.name === 'data-device-restore-confirm') restore(hit.value);
  }

  function onChange(event) {
    const box = event.target;
    if (!box || !box.hasAttribute || !box.hasAttribute('data-device-auto')) return;
    const wanted = !!box.checked;
    if (running) {
      box.checked = automatic;
      return;
    }
    task(async () => {
      try {
        const answer = await call({ action: 'preferences', automatic: wanted });
        automatic = !!(answer && answer.automatic);
      } finally {
        box.checked = automatic;
      }
    });
  }

  async function tick() {
    if (running || !accountId()) return;
    if (document.visibilityState === 'hidden' || document.hidden) return;
    if (Date.now() - lastInteraction < QUIET_MS || anyDialogOpen() || wizardShown()) return;
    let answer;
    try {
      answer = await call({ action: 'status' });
    } catch (_) {
      return; // offline changes simply stay local
    }
    if (!answer || answer.linked !== true) return;
    automatic = answer.automatic !== false;
    if (!automatic) return;
    await task(() => exchange(true), true);
  }

  function mount() {
    for (const el of document.querySelectorAll('[data-device-sync-page]')) {
      if (el.dataset.mounted === '1') continue;
      el.dataset.mounted = '1';
      status();
    }
  }

  function onBodyChange() {
    const body = document.body;
    if (body && body.classList.contains('tessaryn-locked')) {
      stopPoll();
      const dialog = dialogEl(false);
      if (dialog) {
        if (dialog.open) dialog.close();
        dialog.innerHTML = '';
      }
      context = {};
    }
    mount();
  }

  function veto(event) {
    const dialog = dialogEl(false);
    if (!running && !(dialog && dialog.open)) return;
    event.preventDefault();
    if (event.detail && typeof event.detail === 'object') event.detail.reason = TEXT.busy;
  }

  function start() {
    const touched = () => { lastInteraction = Date.now(); };
    for (const type of ['pointerdown', 'keydown', 'input']) document.addEventListener(type, touched, true);
    document.addEventListener('click', onClick);
    document.addEventListener('change', onChange);
    if (typeof MutationObserver === 'function') {
      new MutationObserver(onBodyChange).observe(document.body, {
        childList: true, subtree: true, attributes: true, attributeFilter: ['class'],
      });
    }
    setInterval(tick, AUTO_MS);
    mount();
  }

  if (typeof window !== 'undefined' && window && typeof window.addEventListener === 'function') {
    window.addEventListener('tessaryn:before-close', veto);
    window.addEventListener('tessaryn:before-update', veto);
    window.addEventListener('tessaryn:local-lock', () => {
      stopPoll();
      const dialog = dialogEl(false);
      if (dialog && dialog.open) dialog.close();
    });
  }
  if (typeof document !== 'undefined' && document && typeof document.addEventListener === 'function') {
    if (document.body) start();
    else document.addEventListener('DOMContentLoaded', start, { once: true });
  }

  window.TessarynDevices = Object.freeze({ page: deviceSyncPageMarkup, startJoin });
}());

definePage('apparaten', () => window.TessarynDevices.page());
