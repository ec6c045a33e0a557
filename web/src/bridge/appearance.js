// Appearance: the account's choice of mode, colour theme, density and text size. It is kept as one
// small record of the open account and applied as four attributes on the html element, which the
// stylesheet turns into colours and sizes.
(function () {
  'use strict';

  const KEY = 'zantorilek.public.proef.appearance.v1';
  const MAX_LENGTH = 4096;
  const FIELDS = Object.freeze({
    mode: Object.freeze(['light', 'dark', 'auto']),
    theme: Object.freeze(['gold', 'sage', 'ocean', 'violet', 'sunset']),
    density: Object.freeze(['comfortable', 'compact']),
    textSize: Object.freeze(['normal', 'large']),
  });
  const DEFAULTS = Object.freeze({ mode: 'dark', theme: 'gold', density: 'comfortable', textSize: 'normal' });

  const TEXT = Object.freeze({
    invalid: 'Ongeldige stijlvoorkeuren.',
    unreadable: 'Je opgeslagen stijl kon niet worden gelezen. Kies je voorkeuren opnieuw om ze te bewaren.',
    notStored: 'Je stijl is aangepast, maar je browser kan de keuze niet bewaren. Deze geldt zolang dit venster openstaat.',
  });

  const own = (object, name) => Object.prototype.hasOwnProperty.call(object, name);

  function normalize(input) {
    const record = { ...DEFAULTS };
    if (!input || typeof input !== 'object' || Array.isArray(input)) return record;
    for (const field of Object.keys(FIELDS)) {
      if (own(input, field) && FIELDS[field].includes(input[field])) record[field] = input[field];
    }
    return record;
  }

  function parse(raw) {
    if (raw === null || raw === undefined || raw === '') return { ...DEFAULTS };
    const text = String(raw);
    if (text.length > MAX_LENGTH) throw new Error(TEXT.invalid);
    let value;
    try {
      value = JSON.parse(text);
    } catch (_) {
      throw new Error(TEXT.invalid);
    }
    return normalize(value);
  }

  // Where the record lives: a storage handed to attach(), else the bridge's facade once it exists,
  // else memory only. Local storage is not used: it would be shared by every account on this computer.
  const memory = new Map();
  const memoryStorage = {
    getItem: (key) => (memory.has(key) ? memory.get(key) : null),
    setItem: (key, value) => { memory.set(key, String(value)); },
  };
  let attached = null;

  function storage() {
    if (attached) return attached;
    const bridge = globalThis.ZantDesktop;
    if (bridge && bridge.storage && typeof bridge.storage.getItem === 'function') return bridge.storage;
    return memoryStorage;
  }

  const readStored = () => parse(storage().getItem(KEY));

  let preference = { ...DEFAULTS };
  let warning = '';
  let darkQuery = null;
  const listeners = new Set();

  function resolvedMode() {
    if (preference.mode !== 'auto') return preference.mode;
    return darkQuery && darkQuery.matches ? 'dark' : 'light';
  }

  function apply() {
    const doc = globalThis.document;
    const root = doc && doc.documentElement;
    if (root) {
      const mode = resolvedMode();
      root.setAttribute('data-mode', mode);
      root.setAttribute('data-color-theme', preference.theme);
      root.setAttribute('data-density', preference.density);
      root.setAttribute('data-text-size', preference.textSize);
      if (root.style) root.style.colorScheme = mode;
      const meta = typeof doc.querySelector === 'function' ? doc.querySelector('meta[name="color-scheme"]') : null;
      if (meta) meta.setAttribute('content', mode);
    }
    for (const listener of [...listeners]) {
      // One faulty listener must not keep the others from seeing the change.
      try {
        listener({ ...preference });
      } catch (error) {
        if (globalThis.console) console.error(error);
      }
    }
  }

  function set(patch) {
    const merged = { ...preference };
    if (patch && typeof patch === 'object' && !Array.isArray(patch)) {
      for (const field of Object.keys(FIELDS)) if (own(patch, field)) merged[field] = patch[field];
    }
    preference = normalize(merged);
    let stored = true;
    try {
      storage().setItem(KEY, JSON.stringify(preference));
      warning = '';
    } catch (_) {
      stored = false;
      warning = TEXT.notStored;
    }
    apply();
    return stored;
  }

  // Reads the record again after another window or a newly opened account changed it.
  function reread() {
    try {
      preference = readStored();
    } catch (_) {
      return;
    }
    warning = '';
    apply();
  }

  const Appearance = {
    key: KEY,
    normalize,
    get: () => ({ ...preference }),
    set,
    reset: () => set(DEFAULTS),
    resolvedMode,
    subscribe(listener) {
      if (typeof listener !== 'function') return () => {};
      listeners.add(listener);
      return () => { listeners.delete(listener); };
    },
    get warning() { return warning; },
    // Hands the module its storage (an object with getItem and setItem) and reads the record from it.
    attach(store) {
      attached = store && typeof store.getItem === 'function' && typeof store.setItem === 'function' ? store : null;
      try {
        preference = readStored();
        warning = '';
      } catch (_) {
        preference = { ...DEFAULTS };
        warning = TEXT.unreadable;
      }
      apply();
    },
  };

  // Start-up.
  try {
    preference = readStored();
  } catch (_) {
    preference = { ...DEFAULTS };
    warning = TEXT.unreadable;
  }
  try {
    darkQuery = typeof globalThis.matchMedia === 'function' ? globalThis.matchMedia('(prefers-color-scheme: dark)') : null;
  } catch (_) {
    darkQuery = null;
  }
  if (darkQuery) {
    const onSchemeChange = () => { if (preference.mode === 'auto') apply(); };
    if (typeof darkQuery.addEventListener === 'function') darkQuery.addEventListener('change', onSchemeChange);
    else if (typeof darkQuery.addListener === 'function') darkQuery.addListener(onSchemeChange);
  }
  if (typeof globalThis.addEventListener === 'function') {
    globalThis.addEventListener('storage', (event) => {
      if (!event || event.key === null || event.key === KEY) reread();
    });
  }
  const bridge = globalThis.ZantDesktop;
  if (bridge && bridge.ready && typeof bridge.ready.then === 'function') bridge.ready.then(reread, () => {});
  apply();

  Object.defineProperty(globalThis, 'Appearance', { value: Object.freeze(Appearance), writable: false, configurable: false });
})();
