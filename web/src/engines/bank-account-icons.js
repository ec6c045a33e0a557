(function () {
  'use strict';

  // One icon per own bank account, stored in settings.bankAccountIcons under "account:<number>" or
  // "ais:<uid>". Paths of the living-pot icons come from LivingPotIcons, read at call time (it loads later).

  const BANK_PATH = 'M3 10 12 4l9 6M4 10h16M5 10v9m5-9v9m4-9v9m5-9v9M3 20h18';
  const CATALOGUE = [['bank', 'Bankrekening'], ['wallet', 'Algemeen'], ['coins', 'Reservering'], ['home', 'Wonen'],
    ['basket', 'Boodschappen'], ['car', 'Auto'], ['child', 'Kinderen'], ['plane', 'Vakantie'], ['shield', 'Buffer'],
    ['heart', 'Gezondheid'], ['gift', 'Cadeaus'], ['book', 'Studie'], ['tools', 'Onderhoud']];
  const KEYS = new Set(CATALOGUE.map((entry) => entry[0]));
  const MAX_ENTRIES = 2000;
  const ACCOUNT = /^[A-Z0-9._-]{1,100}$/;
  const UID = /^[A-Za-z0-9_-]{1,100}$/;
  const MSG = Object.freeze({
    target: 'Kies een geldige bankrekening om een symbool in te stellen.',
    icon: 'Kies een geldig symbool voor je rekening.',
    full: 'Er zijn te veel rekeningsymbolen opgeslagen.'
  });
  const fail = (message) => { throw new Error(message); };
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const esc = (v) => String(v).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

  let cached = null;
  function definitions() {
    if (cached) return cached;
    const pots = globalThis.LivingPotIcons && Array.isArray(globalThis.LivingPotIcons.definitions) ? globalThis.LivingPotIcons.definitions : null;
    const built = CATALOGUE.map(([key, label]) => {
      const pot = key === 'bank' || !pots ? null : pots.find((p) => p && p.key === key);
      return Object.freeze({ key, label, path: key === 'bank' ? BANK_PATH : (pot ? pot.path : BANK_PATH) });
    });
    const frozen = Object.freeze(built);
    if (pots) cached = frozen;
    return frozen;
  }
  const isKey = (value) => typeof value === 'string' && KEYS.has(value);
  const normalize = (value) => (isKey(value) ? value : 'bank');
  const find = (key) => definitions().find((d) => d.key === normalize(key));

  function validStorageKey(value) {
    if (typeof value !== 'string') return false;
    if (value.startsWith('account:')) {
      const account = value.slice(8);
      return ACCOUNT.test(account) && account !== '__UNKNOWN__';
    }
    return value.startsWith('ais:') && UID.test(value.slice(4));
  }
  function accountOf(value) {
    if (typeof value !== 'string') return null;
    const account = value.replace(/\s+/g, '').toUpperCase();
    return ACCOUNT.test(account) && account !== '__UNKNOWN__' ? account : null;
  }
  function keysOf(target) {
    const t = isObject(target) ? target : {};
    const account = accountOf(t.account);
    const uid = typeof t.uid === 'string' && UID.test(t.uid) ? t.uid : null;
    return { account, accountKey: account ? 'account:' + account : null, uidKey: uid ? 'ais:' + uid : null };
  }
  const entriesOf = (doc) => (isObject(doc) && isObject(doc.settings) && Array.isArray(doc.settings.bankAccountIcons)
    ? doc.settings.bankAccountIcons.filter(isObject) : []);

  function get(doc, target) {
    const keys = keysOf(target);
    const entries = entriesOf(doc);
    for (const key of [keys.accountKey, keys.uidKey]) {
      const entry = key && entries.find((e) => e.key === key && isKey(e.icon));
      if (entry) return entry.icon;
    }
    return 'bank';
  }

  function set(doc, target, icon) {
    const keys = keysOf(target);
    if (!keys.accountKey && !keys.uidKey) fail(MSG.target);
    if (!isKey(icon)) fail(MSG.icon);
    const state = JSON.parse(JSON.stringify(doc));
    if (!isObject(state.settings)) state.settings = {};
    const entries = Array.isArray(state.settings.bankAccountIcons) ? state.settings.bankAccountIcons : [];
    let account = keys.account;
    if (!account && keys.uidKey) {
      const stored = entries.find((e) => isObject(e) && e.key === keys.uidKey);
      if (stored) account = accountOf(stored.account);
    }
    const include = [];
    if (account) include.push('account:' + account);
    if (keys.uidKey) include.push(keys.uidKey);
    if (account) {
      for (const e of entries) {
        if (isObject(e) && typeof e.key === 'string' && e.key.startsWith('ais:') && e.account === account && include.indexOf(e.key) < 0) include.push(e.key);
      }
    }
    const fresh = include.filter((key) => !entries.some((e) => isObject(e) && e.key === key));
    if (entries.length + fresh.length > MAX_ENTRIES) fail(MSG.full);
    for (const key of include) {
      let entry = entries.find((e) => isObject(e) && e.key === key);
      if (!entry) { entry = { key }; entries.push(entry); }
      entry.icon = icon;
      if (key.startsWith('ais:') && account) entry.account = account;
    }
    state.settings.bankAccountIcons = entries;
    return state;
  }

  function bind(doc, account, uid) {
    const target = { account, uid };
    const keys = keysOf(target);
    if (!keys.accountKey || !keys.uidKey) return doc;
    return set(doc, target, get(doc, target));
  }

  function svg(key) {
    return '<svg class="bank-account-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.65" ' +
      'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false"><path d="' + esc(find(key).path) + '"></path></svg>';
  }

  function picker(name, key) {
    const current = find(key);
    const options = definitions().map((d) => '<label class="bank-account-icon-option"><input type="radio" name="' + esc(name) +
      '" value="' + esc(d.key) + '" data-bank-account-icon-choice' + (d.key === current.key ? ' checked' : '') + '>' +
      '<span class="bank-account-icon-choice">' + svg(d.key) + '<span>' + esc(d.label) + '</span></span></label>').join('');
    return '<details class="bank-account-icon-picker" data-bank-account-icon-picker><summary>' +
      '<span data-bank-account-icon-preview>' + svg(current.key) + '</span><span>Symbool voor deze rekening</span>' +
      '<strong data-bank-account-icon-caption>' + esc(current.label) + '</strong><span>Wijzigen</span></summary>' +
      '<div class="bank-account-icon-grid" role="group" aria-label="Kies een symbool voor je rekening">' + options + '</div></details>';
  }

  function updatePicker(input) {
    if (!input || !input.checked || !isKey(input.value) || typeof input.closest !== 'function') return false;
    const root = input.closest('[data-bank-account-icon-picker]');
    const preview = root && root.querySelector('[data-bank-account-icon-preview]');
    const caption = root && root.querySelector('[data-bank-account-icon-caption]');
    if (!preview || !caption) return false;
    preview.innerHTML = svg(input.value);
    caption.textContent = find(input.value).label;
    return true;
  }

  const api = { isKey, normalize, get, set, bind, svg, picker, updatePicker, validStorageKey };
  Object.defineProperty(api, 'definitions', { get: definitions, enumerable: true });
  globalThis.BankAccountIcons = Object.freeze(api);
})();
