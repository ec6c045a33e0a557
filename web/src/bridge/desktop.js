// The page's only way to the host, the page's copy of the session, and the start-up sequence.
// Other parts of this script (storage facade, gate, account page, close handshake, backups, updates)
// share the state object `bridge` and add their members to `window.ZantDesktop` through `publish`.
(function () {
  'use strict';

  const MAIN = 'zantorilek.public.proef.v1';
  const DRAFT = 'tessaryn.onboarding.draft.v1';
  const ALLOWED = new Set([
    MAIN, `${MAIN}.backup`, DRAFT, 'zantorilek.public.proef.appearance.v1',
    'zantorilek.public.proef.dashboard-layout.v1', 'zantorilek.public.proef.experience.v1',
  ]);
  const HOUSEHOLD_PREFIX = 'TESSARYN_HOUSEHOLD_ACCESS_CHANGED: ';
  const SENTENCES = Object.freeze({
    notOpen: 'Open eerst je lokale account.',
    lockedMeanwhile: 'Het account is ondertussen vergrendeld. Open het opnieuw.',
    badSnapshot: 'Het lokale account kon niet worden geopend.',
    bootFailed: 'De lokale gegevens konden niet worden geopend: ',
    previewTitle: 'Tessaryn voor Windows.',
    previewText: 'Deze weergave is een voorbeeld. Open de geïnstalleerde Windows-app om een lokaal account te maken en je administratie te bewaren.',
  });

  // ---- the channel to the host ----------------------------------------------------------------
  const channel = { host: null, nextId: 1, waiting: new Map(), queued: [] };
  const native = typeof QWebChannel === 'function' && !!(window.qt && window.qt.webChannelTransport);

  function send(id, name, args) {
    channel.host.invoke(id, String(name), JSON.stringify(args === undefined ? {} : args));
  }

  function settle(id, ok, payload) {
    const call = channel.waiting.get(id);
    if (!call) return;
    channel.waiting.delete(id);
    let value;
    try { value = JSON.parse(payload); } catch (_) { value = ok ? null : String(payload); }
    if (ok) call.resolve(value);
    else call.reject(new Error(typeof value === 'string' ? value : String(payload)));
  }

  const hostListeners = new Map();
  function onHostEvent(name, fn) {
    if (!hostListeners.has(name)) hostListeners.set(name, []);
    hostListeners.get(name).push(fn);
  }

  if (native) {
    // eslint-disable-next-line no-new
    new QWebChannel(window.qt.webChannelTransport, (ch) => {
      channel.host = ch.objects.tessaryn;
      channel.host.answered.connect(settle);
      channel.host.hostEvent.connect((name, payload) => {
        let detail = null;
        try { detail = JSON.parse(payload); } catch (_) { detail = payload; }
        for (const fn of hostListeners.get(name) || []) {
          try { fn(detail); } catch (_) { /* a listener's fault stays its own */ }
        }
      });
      for (const [id, name, args] of channel.queued.splice(0)) send(id, name, args);
    });
  }

  function invoke(name, args) {
    if (!native) return Promise.reject(new Error(SENTENCES.previewText));
    return new Promise((resolve, reject) => {
      const id = channel.nextId++;
      channel.waiting.set(id, { resolve, reject });
      if (channel.host) send(id, name, args);
      else channel.queued.push([id, name, args]);
    });
  }

  // ---- shared page state ----------------------------------------------------------------------
  let resolveReady;
  const ready = new Promise((resolve) => { resolveReady = resolve; });
  const bridge = {
    native,
    boot: { accounts: [], activeAccount: null, entries: {}, sessionToken: null, dataDirectory: '' },
    storageHealthy: true, pending: 0, lastError: '', queue: Promise.resolve(),
    launched: false, closing: false, locking: false, credentialChange: false, busy: false,
    recoverySnapshot: null, recoveryExported: false, backupFlow: false, backupDialogAbort: null,
    cache: new Map(), committed: new Map(),
    resolveReady,
    // Hooks that later parts of the script fill in; each has a plain fallback.
    hooks: {
      repaintSaveState() {},
      repaintAccountControls,
      showAccounts: fallbackAccountList,
      onAccountView() {},
      showAccountOverview() {},
      // The child's own screen lives in the application script; it is loaded by the time an account opens.
      mountChild(desktop, child) { if (window.TessarynChild) window.TessarynChild.mount(desktop, child); },
    },
  };

  const unlocked = () => !!(bridge.boot.activeAccount && bridge.boot.sessionToken);
  const canWrite = () => bridge.native && unlocked() && bridge.storageHealthy
    && !bridge.closing && !bridge.locking && !bridge.credentialChange;

  // ---- text helpers ---------------------------------------------------------------------------
  const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  function esc(value) {
    if (value === null || value === undefined) return '';
    return String(value).replace(/[&<>"']/g, (c) => ESCAPES[c]);
  }
  const euro = new Intl.NumberFormat('nl-NL', { style: 'currency', currency: 'EUR' });
  function money(cents) {
    const n = Number(cents);
    return euro.format((Number.isFinite(n) ? n : 0) / 100);
  }
  // An account's picture when it is a small PNG data address, else the initial of its name.
  const AVATAR_PATTERN = /^data:image\/png;base64,[A-Za-z0-9+/=]+$/;
  function avatarMarkup(account, cls) {
    const avatar = account && account.avatar;
    if (typeof avatar === 'string' && avatar.length <= 600000 && AVATAR_PATTERN.test(avatar)) {
      return `<span class="${esc(cls)}"><img src="${esc(avatar)}" alt=""></span>`;
    }
    const name = account && typeof account.name === 'string' ? account.name : '';
    const initial = name ? [...name][0].toLocaleUpperCase('nl-NL') : 'T';
    return `<span class="${esc(cls)}" aria-hidden="true">${esc(initial)}</span>`;
  }

  function domReady() {
    if (document.body) return Promise.resolve();
    return new Promise((resolve) => document.addEventListener('DOMContentLoaded', () => resolve(), { once: true }));
  }

  // ---- session-checked calls --------------------------------------------------------------------
  async function accountInvoke(name, extra = {}) {
    const token = bridge.boot.sessionToken;
    if (!unlocked() || bridge.locking) throw new Error(SENTENCES.notOpen);
    try {
      const answer = await invoke(name, { ...extra, sessionToken: token });
      if (bridge.boot.sessionToken !== token) throw new Error(SENTENCES.lockedMeanwhile);
      return answer;
    } catch (error) {
      const text = String(error && error.message);
      // Only a sentence that begins with the marker is the host's own household refusal; a service text
      // relayed inside another sentence must not be able to lock the session.
      if (text.startsWith(HOUSEHOLD_PREFIX) && bridge.boot.sessionToken === token) {
        await householdLock(token, text.slice(HOUSEHOLD_PREFIX.length));
      }
      throw error;
    }
  }

  async function householdLock(token, message) {
    protectScreen();
    bridge.cache.clear();
    bridge.committed.clear();
    bridge.recoverySnapshot = null;
    try { await invoke('local_account_lock', { sessionToken: token }); } catch (_) { /* already gone */ }
    try {
      applyBootstrap(await invoke('desktop_bootstrap', {}));
    } catch (_) {
      bridge.boot = { ...bridge.boot, activeAccount: null, sessionToken: null, entries: {}, household: null };
    }
    bridge.hooks.showAccounts(message);
  }

  // ---- snapshots ------------------------------------------------------------------------------
  function applyBootstrap(value) {
    if (!value || !Array.isArray(value.accounts)) throw new Error(SENTENCES.badSnapshot);
    const before = bridge.boot;
    const beforeId = before.activeAccount ? before.activeAccount.id : null;
    const afterId = value.activeAccount ? value.activeAccount.id : null;
    if (before.sessionToken && value.sessionToken !== before.sessionToken && bridge.backupDialogAbort) {
      try { bridge.backupDialogAbort(); } catch (_) { /* the prompt is gone either way */ }
    }
    if (value.sessionToken !== before.sessionToken || afterId !== beforeId) {
      window.dispatchEvent(new CustomEvent('tessaryn:session-change'));
    }
    bridge.boot = value;
    bridge.cache.clear();
    bridge.committed.clear();
    if (unlocked() && value.entries && typeof value.entries === 'object') {
      for (const key of Object.keys(value.entries)) {
        if (ALLOWED.has(key) && typeof value.entries[key] === 'string') {
          bridge.cache.set(key, value.entries[key]);
          bridge.committed.set(key, value.entries[key]);
        }
      }
    }
    repaint();
    return value;
  }

  function repaint() {
    bridge.hooks.repaintSaveState();
    bridge.hooks.repaintAccountControls();
  }

  function launch() {
    closeOverlay();
    if (document.body) document.body.classList.remove('tessaryn-locked');
    const active = bridge.boot.activeAccount;
    if (active && active.kind === 'child') {
      bridge.hooks.mountChild(window.ZantDesktop, bridge.boot.child);
    } else {
      repaint();
    }
    if (!bridge.launched) {
      bridge.launched = true;
      bridge.resolveReady();
    }
  }

  function protectScreen() {
    window.dispatchEvent(new CustomEvent('tessaryn:local-lock'));
    bridge.hooks.onAccountView('locked');
    if (document.body) document.body.classList.add('tessaryn-locked');
    const page = document.getElementById('page');
    if (page) page.replaceChildren();
  }

  function overlay() {
    if (!document.body) return null;
    const modal = document.getElementById('modal');
    if (modal && modal.open) modal.close();
    let el = document.getElementById('desktop-gate');
    if (!el) {
      el = document.createElement('div');
      el.id = 'desktop-gate';
      el.className = 'desktop-gate';
      el.setAttribute('role', 'dialog');
      el.setAttribute('aria-modal', 'true');
      document.body.appendChild(el);
    }
    return el;
  }

  function closeOverlay() {
    const el = document.getElementById('desktop-gate');
    if (el) el.remove();
  }

  // Until the account gate is drawn by its own part, the list is a plain card.
  function fallbackAccountList(message) {
    const gate = overlay();
    if (!gate) return;
    const accounts = bridge.boot.accounts || [];
    const title = accounts.length ? 'Welkom terug.' : 'Welkom bij Tessaryn.';
    const text = accounts.length ? 'Kies het account dat je wilt openen.' : 'Begin met een eigen, beveiligd account.';
    const shown = message ? String(message).replace(HOUSEHOLD_PREFIX, '') : '';
    gate.innerHTML = `<section class="gate-card"><p class="eyebrow">TESSARYN VOOR WINDOWS</p><h1>${esc(title)}</h1>`
      + `<p>${esc(text)}</p>${shown ? `<p class="gate-message" role="alert">${esc(shown)}</p>` : ''}`
      + `<div class="gate-accounts">${accounts.map((a) => `<button type="button" class="gate-account" data-account-id="${esc(a.id)}">`
        + `<strong>${esc(a.name)}</strong><small>${a.kind === 'child' ? 'Tessaryn Junior · lokaal kinderaccount' : 'Lokale administratie'}</small></button>`).join('')}</div></section>`;
  }

  // ---- header account controls ----------------------------------------------------------------
  let drawnAccount = null;
  function repaintAccountControls() {
    const control = document.getElementById('desktop-account-control');
    const switcher = document.getElementById('desktop-account-switcher');
    const button = document.getElementById('desktop-account-button');
    const open = unlocked();
    if (control && control.hidden === open) control.hidden = !open;
    if (switcher && switcher.hidden === open) switcher.hidden = !open;
    if (!button) return;
    const active = bridge.boot.activeAccount;
    const name = (active && active.name) || 'Lokaal account';
    const key = `${name}\u0000${(active && active.avatar) || ''}`;
    if (key === drawnAccount) return;
    drawnAccount = key;
    button.title = name;
    button.innerHTML = avatarMarkup(active || { name }, 'desktop-header-avatar')
      + `<span class="desktop-account-name">${esc(name)}</span><span aria-hidden="true">${SYMBOLS.chevron}</span>`;
  }

  const SYMBOLS = {
    user: '<svg viewBox="0 0 24 24" aria-hidden="true"><circle cx="12" cy="8" r="4" fill="none" stroke="currentColor" stroke-width="2"/><path d="M4 21c1-4 4-6 8-6s7 2 8 6" fill="none" stroke="currentColor" stroke-width="2"/></svg>',
    image: '<svg viewBox="0 0 24 24" aria-hidden="true"><rect x="3" y="4" width="18" height="16" rx="3" fill="none" stroke="currentColor" stroke-width="2"/><path d="M6 17l4-5 3 3 2-2 3 4" fill="none" stroke="currentColor" stroke-width="2"/></svg>',
    shield: '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z" fill="none" stroke="currentColor" stroke-width="2"/></svg>',
    lock: '<svg viewBox="0 0 24 24" aria-hidden="true"><rect x="5" y="10" width="14" height="10" rx="2" fill="none" stroke="currentColor" stroke-width="2"/><path d="M8 10V7a4 4 0 018 0v3" fill="none" stroke="currentColor" stroke-width="2"/></svg>',
    switch: '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 8h13l-3-3M20 16H7l3 3" fill="none" stroke="currentColor" stroke-width="2"/></svg>',
    exit: '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M14 4h5v16h-5M10 8l-4 4 4 4M6 12h10" fill="none" stroke="currentColor" stroke-width="2"/></svg>',
    chevron: '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M7 10l5 5 5-5" fill="none" stroke="currentColor" stroke-width="2"/></svg>',
  };

  const MENU_ENTRIES = [
    ['profile', 'user', 'Mijn account', () => bridge.hooks.showAccountOverview('overview')],
    ['avatar', 'image', 'Profiel & avatar', () => bridge.hooks.showAccountOverview('avatar')],
    ['security', 'shield', 'Beveiliging', () => bridge.hooks.showAccountOverview('security')],
    ['lock', 'lock', 'Vergrendelen', () => lockFromMenu()],
    ['switch', 'switch', 'Ander account', () => lockFromMenu()],
    ['logout', 'exit', 'Uitloggen', () => lockFromMenu()],
  ];

  function lockFromMenu() {
    const lock = window.ZantDesktop.lockAccount;
    if (typeof lock === 'function') lock();
  }

  function wireMenus() {
    const control = document.getElementById('desktop-account-control');
    const button = document.getElementById('desktop-account-button');
    const menu = document.getElementById('desktop-account-menu');
    if (button && menu && control) {
      const items = [];
      for (const [id, symbol, label, act] of MENU_ENTRIES) {
        const el = document.getElementById(`desktop-menu-${id}`);
        if (!el) continue;
        el.innerHTML = `${SYMBOLS[symbol]}<span>${esc(label)}</span>`;
        el.addEventListener('click', () => { setMenu(false); act(); });
        items.push(el);
      }
      const setMenu = (open, focus) => {
        menu.hidden = !open;
        button.setAttribute('aria-expanded', open ? 'true' : 'false');
        if (open && focus === 'first' && items[0]) items[0].focus();
        if (open && focus === 'last' && items.length) items[items.length - 1].focus();
      };
      button.setAttribute('aria-expanded', 'false');
      button.addEventListener('click', () => { if (unlocked()) setMenu(menu.hidden); });
      button.addEventListener('keydown', (e) => {
        if (!unlocked()) return;
        if (e.key === 'ArrowDown') { e.preventDefault(); setMenu(true, 'first'); }
        if (e.key === 'ArrowUp') { e.preventDefault(); setMenu(true, 'last'); }
      });
      menu.addEventListener('keydown', (e) => {
        const at = items.indexOf(document.activeElement);
        const move = (i) => { e.preventDefault(); items[(i + items.length) % items.length].focus(); };
        if (e.key === 'Escape') { e.preventDefault(); setMenu(false); button.focus(); }
        else if (e.key === 'ArrowDown') move(at + 1);
        else if (e.key === 'ArrowUp') move(at - 1);
        else if (e.key === 'Home') move(0);
        else if (e.key === 'End') move(items.length - 1);
      });
      document.addEventListener('click', (e) => { if (!control.contains(e.target)) setMenu(false); });
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && !menu.hidden) setMenu(false); });
    }

    const switcher = document.getElementById('desktop-account-switcher');
    const lockButton = document.getElementById('desktop-lock-button');
    const lockMenu = document.getElementById('desktop-lock-menu');
    if (switcher && lockButton && lockMenu) {
      lockButton.innerHTML = SYMBOLS.exit;
      for (const el of lockMenu.querySelectorAll('[data-desktop-lock]')) {
        const value = el.getAttribute('data-desktop-lock');
        const symbol = value === 'lock' ? 'lock' : value === 'switch' ? 'switch' : 'exit';
        const label = { lock: 'Vergrendelen', logout: 'Uitloggen', switch: 'Ander account' }[value] || 'Veilig sluiten';
        el.innerHTML = `${SYMBOLS[symbol]}<span>${esc(label)}</span>`;
        el.addEventListener('click', () => { lockMenu.hidden = true; lockFromMenu(); });
      }
      lockButton.addEventListener('click', () => { lockMenu.hidden = !lockMenu.hidden; });
      document.addEventListener('click', (e) => { if (!switcher.contains(e.target)) lockMenu.hidden = true; });
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') lockMenu.hidden = true; });
    }
  }

  // ---- guards -----------------------------------------------------------------------------------
  const BLOCKED_ACTIONS = new Set(['add', 'add-invoice', 'add-income', 'add-expense', 'add-debt', 'edit-recurring',
    'edit-debt', 'edit-invoice', 'rent-reserve', 'cash-snapshot', 'bill-amount', 'bill-occurrence', 'bill-reset',
    'payment-date', 'payment-date-reset', 'plan-payment', 'debt-payment', 'undo', 'confirm-delete', 'confirm-import']);
  const BLOCKED_BANK_ACTIONS = new Set(['choose', 'preview', 'import', 'recognize', 'link', 'unlink', 'standalone',
    'classification-save', 'bulk-save', 'accounts-save', 'pot-add', 'pot-rename-save']);

  function isBlockedTarget(target) {
    for (let el = target; el && el.nodeType === 1; el = el.parentElement) {
      if (BLOCKED_ACTIONS.has(el.getAttribute('data-action'))) return true;
      if (BLOCKED_BANK_ACTIONS.has(el.getAttribute('data-bank-action'))) return true;
      if (el.hasAttribute('data-setup-action')) return true;
    }
    return false;
  }

  function focusStops(root) {
    return [...root.querySelectorAll('button, input, select, summary, [tabindex="0"]')]
      .filter((el) => !el.disabled && !el.hidden && el.getAttribute('type') !== 'hidden' && el.getClientRects().length > 0);
  }

  function installGuards() {
    document.addEventListener('keydown', (e) => {
      const backup = document.getElementById('desktop-backup-dialog');
      if (backup && backup.open) return;
      const gate = document.getElementById('desktop-gate');
      if (!gate) return;
      if (e.key === 'Escape') {
        if (bridge.launched && !bridge.busy && !bridge.locking) {
          e.preventDefault();
          e.stopPropagation();
          closeOverlay();
        }
        return;
      }
      if (e.key !== 'Tab') return;
      const stops = focusStops(gate);
      if (!stops.length) return;
      const first = stops[0];
      const last = stops[stops.length - 1];
      if (!gate.contains(document.activeElement)) { e.preventDefault(); first.focus(); }
      else if (e.shiftKey && document.activeElement === first) { e.preventDefault(); last.focus(); }
      else if (!e.shiftKey && document.activeElement === last) { e.preventDefault(); first.focus(); }
    }, true);

    document.addEventListener('click', (e) => {
      if (canWrite()) return;
      const gate = document.getElementById('desktop-gate');
      if (gate && gate.contains(e.target)) return;
      if (!isBlockedTarget(e.target)) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      bridge.hooks.showAccountOverview('overview');
    }, true);

    document.addEventListener('submit', (e) => {
      if (canWrite()) return;
      const form = e.target;
      const inside = (id) => { const el = document.getElementById(id); return el && el.contains(form); };
      if (inside('desktop-gate') || inside('desktop-account-page') || inside('desktop-backup-dialog')) return;
      if (form && form.hasAttribute && form.hasAttribute('data-feedback-form')) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      bridge.hooks.showAccountOverview('overview');
    }, true);
  }

  // ---- support and help -------------------------------------------------------------------------
  function openSupportLink(url) {
    if (native) return invoke('support_open_link', { url });
    window.open(url, '_blank', 'noopener,noreferrer');
    return Promise.resolve(null);
  }

  async function showHelp() {
    closeOverlay();
    if (unlocked()) {
      window.location.hash = '#ondersteuning';
      return;
    }
    try {
      await openSupportLink(window.ZantDesktop.manualUrl || 'https://www.tessaryn.nl/handleiding');
    } catch (error) {
      bridge.hooks.showAccounts(error.message);
    }
  }

  // ---- the published object -----------------------------------------------------------------------
  const ZantDesktop = {
    ready,
    get canWrite() { return canWrite(); },
    get isNative() { return bridge.native; },
    get isChild() { return !!(bridge.boot.activeAccount && bridge.boot.activeAccount.kind === 'child'); },
    get account() { return bridge.boot.activeAccount ? { ...bridge.boot.activeAccount } : null; },
    get household() { return bridge.boot.household || null; },
    get ageProfile() { return bridge.boot.ageProfile || null; },
    invoke,
    premiumInvoke: (command, args) => accountInvoke(command, args),
    openSupportLink,
    showHelp,
    async updateAge(birthDate) {
      // The answered snapshot replaces the storage cache: whatever is still queued is stored first, and a
      // failed queue refuses.
      if (typeof ZantDesktop.flush === 'function') await ZantDesktop.flush();
      return applyBootstrap(await accountInvoke('local_age_update', { birthDate }));
    },
    householdInfo: () => accountInvoke('household_info'),
    householdParentCreate: (values) => accountInvoke('household_parent_create', values),
    householdParentRevoke: (accountId) => accountInvoke('household_parent_revoke', { accountId }),
    childAccountsList: () => accountInvoke('child_accounts_list'),
    childAccountCreate: (values) => accountInvoke('child_account_create', values),
    childAccountRemove: (childId) => accountInvoke('child_account_remove', { childId }),
    childAccountReset: (values) => accountInvoke('child_account_reset', values),
    childProfile: () => accountInvoke('child_profile'),
    childJournalUpdate: (journal) => accountInvoke('child_journal_update', { journal }),
    feedbackPickAttachments: () => accountInvoke('feedback_pick_attachments'),
    feedbackRemoveAttachment: (id) => accountInvoke('feedback_remove_attachment', { id }),
    aisLive: (request) => accountInvoke('ais_live', { request }),
    aisSandboxBegin: (applicationId) => accountInvoke('ais_sandbox_begin', { applicationId }),
    aisSandboxStatus: () => accountInvoke('ais_sandbox_status'),
    aisSandboxReset: () => accountInvoke('ais_sandbox_reset'),
  };
  Object.defineProperty(window, 'ZantDesktop', { value: ZantDesktop, writable: false, configurable: false });

  // The rest of this script reaches the core through one internal handle.
  Object.defineProperty(window, '__tessarynBridge', {
    value: Object.freeze({
      bridge, invoke, accountInvoke, applyBootstrap, launch, protectScreen, overlay, closeOverlay,
      esc, money, avatarMarkup, domReady, onHostEvent, unlocked, canWrite,
      ALLOWED, MAIN, DRAFT, SENTENCES, HOUSEHOLD_PREFIX,
      publish(members) { Object.assign(ZantDesktop, members); },
    }),
    writable: false, configurable: false, enumerable: false,
  });

  // ---- start-up ---------------------------------------------------------------------------------
  installGuards();
  domReady().then(async () => {
    document.body.classList.add('tessaryn-locked');
    wireMenus();
    if (!document.getElementById('desktop-update-button')) {
      const update = document.createElement('button');
      update.type = 'button';
      update.id = 'desktop-update-button';
      update.className = 'desktop-update-indicator';
      update.hidden = true;
      update.addEventListener('click', () => {
        if (typeof bridge.hooks.openUpdateDialog === 'function') bridge.hooks.openUpdateDialog();
      });
      const actions = document.querySelector('.topbar-actions');
      (actions || document.body).appendChild(update);
    }
    new MutationObserver(() => repaint()).observe(document.body, { childList: true, subtree: true });
    if (!native) {
      const gate = overlay();
      gate.innerHTML = `<section class="gate-card"><h1>${esc(SENTENCES.previewTitle)}</h1><p>${esc(SENTENCES.previewText)}</p></section>`;
      repaint();
      return;
    }
    if (typeof ZantDesktop.checkUpdates === 'function') ZantDesktop.checkUpdates().catch(() => {});
    try {
      applyBootstrap(await invoke('desktop_bootstrap', {}));
      if (unlocked()) launch();
      else bridge.hooks.showAccounts('');
    } catch (error) {
      bridge.hooks.showAccounts(SENTENCES.bootFailed + (error && error.message));
    }
    repaint();
    document.documentElement.dataset.bridge = 'ready';
  });
})();
