// The page's side of the close handshake: finish pending saves, then let the host act on the ticket.
(function () {
  'use strict';
  const core = window.__tessarynBridge;
  if (!core) return;
  const { bridge, invoke } = core;
  const ACTIONS = new Set(['quit', 'minimize', 'tray', 'lock']);
  const BUSY_NOTICE = 'Rond eerst het geopende venster of de huidige account-, back-up- of updatehandeling af. Tessaryn blijft open.';
  const UNSAVED_NOTICE = 'Je laatste wijzigingen zijn nog niet veilig opgeslagen. Bewaar eerst een herstelback-up voordat je de app afsluit.';

  function lifecycleNotice(message) {
    let el = document.getElementById('desktop-lifecycle-notice');
    if (!el) {
      el = document.createElement('div');
      el.id = 'desktop-lifecycle-notice';
      el.className = 'desktop-lifecycle-notice';
      el.setAttribute('role', 'status');
      el.setAttribute('aria-live', 'polite');
      document.body.appendChild(el);
    }
    el.textContent = String(message);
    el.hidden = false;
  }

  function repaint() {
    bridge.hooks.repaintSaveState();
    bridge.hooks.repaintAccountControls();
  }

  async function requestClose(options) {
    if (!bridge.native) return;
    const opts = options && typeof options === 'object' ? options : {};
    let ticket = typeof opts.requestId === 'string' ? opts : null;
    const cancel = () => {
      if (ticket && typeof ticket.requestId === 'string') {
        invoke('desktop_cancel_close', { requestId: ticket.requestId }).catch(() => {});
      }
    };
    if (bridge.closing) { cancel(); return; }
    const modal = document.getElementById('modal');
    if (bridge.locking || bridge.credentialChange || bridge.busy || bridge.backupFlow || bridge.updateInstalling
      || (modal && modal.open)) {
      cancel();
      lifecycleNotice(BUSY_NOTICE);
      return;
    }
    bridge.closing = true;
    repaint();
    try {
      const action = ticket ? ticket.action : (opts.action || 'close');
      const before = new CustomEvent('tessaryn:before-close', { cancelable: true, detail: { reason: '', action } });
      if (!window.dispatchEvent(before)) throw new Error(before.detail.reason || 'Rond eerst je huidige handeling af.');
      if (!ticket) {
        const wanted = opts.action === 'quit' ? 'quit' : opts.action === 'lock' ? 'lock' : 'close';
        ticket = await invoke('desktop_request_close', { action: wanted });
      }
      if (!ticket || typeof ticket.requestId !== 'string' || !ACTIONS.has(ticket.action)) {
        throw new Error('Het sluitverzoek is niet bevestigd. Tessaryn blijft open.');
      }
      if (typeof window.ZantDesktop.flush === 'function') await window.ZantDesktop.flush();
      const answer = await invoke('desktop_finish_close', { requestId: ticket.requestId });
      if (answer && answer.bootstrap) {
        core.protectScreen();
        bridge.cache.clear();
        bridge.committed.clear();
        bridge.recoverySnapshot = null;
        core.applyBootstrap(answer.bootstrap);
        bridge.closing = false;
        // Nothing of the previous account may stay in this page's memory: start afresh.
        if (ticket.action !== 'quit') window.location.reload();
        return;
      }
      if (ticket.action !== 'quit') bridge.closing = false;
      repaint();
    } catch (error) {
      cancel();
      bridge.closing = false;
      repaint();
      if (!bridge.storageHealthy) {
        if (typeof window.ZantDesktop.manageAccount === 'function') window.ZantDesktop.manageAccount(UNSAVED_NOTICE);
        else lifecycleNotice(UNSAVED_NOTICE);
      } else {
        lifecycleNotice(error && error.message ? error.message : String(error));
      }
    }
  }

  core.onHostEvent('tessaryn:lifecycle-error', (detail) => lifecycleNotice(typeof detail === 'string' ? detail : ''));
  core.publish({ requestClose });
})();
