// The page's synchronous key-value facade over the host's encrypted record store. Reads come from
// the cache at once; every change goes to the host through one strict queue, each write carrying the
// value it replaces, so the host's compare-and-set holds for an unbroken run of writes.
(function () {
  'use strict';
  const core = window.__tessarynBridge;
  if (!core) return;
  const { bridge, invoke, unlocked, ALLOWED, MAIN } = core;

  const TEXT = Object.freeze({
    foreignKey: 'Deze opslagruimte hoort niet bij Tessaryn.',
    readOnly: 'Alleen lezen: deze wijziging is niet opgeslagen.',
    saveFailed: 'Opslaan is niet gelukt.',
    stateFailed: 'Niet opgeslagen — bewaar een herstelback-up',
    statePending: 'Wijzigingen worden lokaal opgeslagen…',
    stateLocked: 'Account vergrendeld',
    stateSaved: 'Lokaal en versleuteld bewaard',
    recoveryButton: 'Herstelback-up bewaren',
    backupButton: 'Back-up van deze administratie bewaren',
    recoveryName: 'Tessaryn-herstel.tessaryn',
    backupName: 'Tessaryn-back-up.tessaryn',
    recoverySaved: 'Je versleutelde herstelback-up is bewaard. Je kunt de app nu veilig afsluiten en deze back-up later terugzetten.',
    exportFailed: 'Back-up bewaren is niet gelukt: ',
    unavailable: 'Deze functie is in deze versie van Tessaryn nog niet beschikbaar.',
  });

  // An update installation counts as a close: nothing may be written while the program is replaced.
  const writable = () => bridge.native && unlocked() && bridge.storageHealthy
    && !bridge.closing && !bridge.locking && !bridge.credentialChange && !bridge.updateInstalling;

  function put(map, key, text) {
    if (text === null) map.delete(key);
    else map.set(key, text);
  }

  function saveStateText() {
    if (bridge.lastError) return TEXT.stateFailed;
    if (bridge.pending > 0) return TEXT.statePending;
    if (!unlocked()) return TEXT.stateLocked;
    return TEXT.stateSaved;
  }

  function repaintSaveState() {
    const el = typeof document !== 'undefined' && document.getElementById('save-state');
    if (!el) return;
    const text = saveStateText();
    // Only a real change is written, so the body observer's repaint does not feed itself.
    if (el.textContent !== text) el.textContent = text;
  }

  function repaint() {
    bridge.hooks.repaintSaveState();
    bridge.hooks.repaintAccountControls();
  }

  function firstFailure(error) {
    const text = error && error.message ? String(error.message) : '';
    bridge.lastError = text || TEXT.saveFailed;
    bridge.storageHealthy = false;
    repaint();
    bridge.hooks.showAccountOverview('overview', bridge.lastError);
  }

  function write(key, value) {
    const name = String(key);
    if (!ALLOWED.has(name)) throw new Error(TEXT.foreignKey);
    if (!writable()) throw new Error(TEXT.readOnly);
    const sessionToken = bridge.boot.sessionToken;
    const previous = bridge.cache.has(name) ? bridge.cache.get(name) : null;
    const text = value === null ? null : String(value);
    put(bridge.cache, name, text);
    if (name === MAIN && text !== null) {
      bridge.recoverySnapshot = text;
      bridge.recoveryExported = false;
    }
    bridge.pending += 1;
    repaint();

    // A step runs only after the one before it was stored; once a step has failed, every later step
    // fails with the same error without reaching the host.
    const step = bridge.queue
      .then(() => invoke('desktop_store', { payload: { key: name, value: text, expected: previous, sessionToken } }))
      .then(() => {
        put(bridge.committed, name, text);
        bridge.pending -= 1;
        if (bridge.pending === 0) bridge.recoverySnapshot = null;
        repaint();
      }, (error) => {
        bridge.pending -= 1;
        bridge.cache.clear();
        for (const [stored, storedText] of bridge.committed) bridge.cache.set(stored, storedText);
        if (bridge.storageHealthy) firstFailure(error);
        else repaint();
        throw error;
      });
    step.catch(() => {});
    bridge.queue = step;
  }

  // Settles when nothing is queued any more; a failed queue gives the first failure's sentence.
  async function waitForWrites() {
    for (;;) {
      const tail = bridge.queue;
      try {
        await tail;
      } catch (_) {
        throw new Error(bridge.lastError || TEXT.saveFailed);
      }
      if (tail === bridge.queue && bridge.pending === 0) return;
    }
  }

  const storage = Object.freeze({
    getItem(key) {
      if (!unlocked()) return null;
      const name = String(key);
      return bridge.cache.has(name) ? bridge.cache.get(name) : null;
    },
    setItem(key, value) { write(key, value); },
    removeItem(key) { write(key, null); },
  });

  // ---- the recovery export, offered on the account overview -----------------------------------
  const recoveryButtonText = () => (bridge.storageHealthy ? TEXT.backupButton : TEXT.recoveryButton);

  // Answers the text the overview shows afterwards ('' when there is nothing to tell).
  async function exportRecovery() {
    const failed = !bridge.storageHealthy;
    const contents = bridge.recoverySnapshot !== null ? bridge.recoverySnapshot
      : bridge.cache.has(MAIN) ? bridge.cache.get(MAIN) : '{}';
    try {
      const exportBackup = window.ZantDesktop.exportBackup;
      if (typeof exportBackup !== 'function') throw new Error(TEXT.unavailable);
      const saved = await exportBackup(contents, failed ? TEXT.recoveryName : TEXT.backupName);
      if (saved && failed) {
        bridge.recoveryExported = true;
        return TEXT.recoverySaved;
      }
      return '';
    } catch (error) {
      return TEXT.exportFailed + (error && error.message ? error.message : String(error));
    }
  }

  // After a saved recovery backup the program may end although the failed queue can never drain:
  // this quit asks the host directly and skips the wait for writes of the orderly close.
  async function quitAfterRecovery() {
    if (!bridge.native || bridge.storageHealthy || !bridge.recoveryExported || bridge.closing) return;
    bridge.closing = true;
    repaint();
    let ticket = null;
    try {
      ticket = await invoke('desktop_request_close', { action: 'quit' });
      if (!ticket || typeof ticket.requestId !== 'string') throw new Error('Het sluitverzoek is niet bevestigd. Tessaryn blijft open.');
      await invoke('desktop_finish_close', { requestId: ticket.requestId });
    } catch (error) {
      if (ticket && typeof ticket.requestId === 'string') {
        invoke('desktop_cancel_close', { requestId: ticket.requestId }).catch(() => {});
      }
      bridge.closing = false;
      repaint();
      throw error;
    }
  }

  bridge.hooks.repaintSaveState = repaintSaveState;
  // The account page reaches the facade's own parts through the shared state.
  bridge.storageFacade = Object.freeze({
    write, waitForWrites, saveStateText, recoveryButtonText, exportRecovery, quitAfterRecovery, TEXT,
  });
  core.publish({ storage, flush: waitForWrites });
  Object.defineProperty(window.ZantDesktop, 'pending', { get: () => bridge.pending, enumerable: true });
  repaintSaveState();
})();
