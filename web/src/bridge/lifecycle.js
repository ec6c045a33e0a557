// The page's side of the close handshake: finish pending saves, then let the host act on the ticket.
(function () {
  'use strict';
  const core = window.__tessarynBridge;
  if (!core) return;
  const { bridge, invoke } = core;
  const ACTIONS = new Set(['quit', 'minimize', 'tray', 'lock']);
  const BUSY_NOTICE = 'Rond eerst het geopende venster of de huidige account-, back-up- of updatehandeling af. Tessaryn blijft open.';
  const UNSAVED_NOTICE = 'Je laatste wijzigingen zijn nog niet veilig opgeslagen. Bewaar eerst een herstelback-up voordat je de app afsluit.';


  // An open dialog sits in the top layer above everything else on the page, so the sentence goes
  // into the dialog itself, right under its head.
  function noticeInDialog(message) {
    const dialog = document.getElementById('modal');
    const body = document.getElementById('modal-body');
    if (!dialog || !dialog.open || !body) return false;
    let line = body.querySelector('.desktop-lifecycle-inline');
    if (!line) {
      line = document.createElement('p');
      line.className = 'notice warning desktop-lifecycle-inline';
      line.setAttribute('role', 'alert');
      const head = body.querySelector('.modal-head');
      body.insertBefore(line, head ? head.nextSibling : body.firstChild);
    }
    line.textContent = message;
    if (typeof line.scrollIntoView === 'function') line.scrollIntoView({ block: 'nearest' });
    return true;
  }

  // The notice is a toast at the foot of the window, above the page and its overlays, where the
  // user sees it; it stays until the next notice replaces its text. With a dialog open the sentence
  // also stands in the dialog itself.
  function lifecycleNotice(message) {
    let el = document.getElementById('desktop-lifecycle-notice');
    if (!el) {
      el = document.createElement('div');
      el.id = 'desktop-lifecycle-notice';
      el.className = 'desktop-lifecycle-notice toast';
      el.setAttribute('role', 'status');
      el.setAttribute('aria-live', 'polite');
      document.body.appendChild(el);
    }
    const text = String(message);
    el.textContent = text;
    el.hidden = false;
    noticeInDialog(text);
    el.classList.add('show');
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
