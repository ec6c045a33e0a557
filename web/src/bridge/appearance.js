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

// The appearance panel of the settings page and the document-wide handlers that drive it.
(function () {
  'use strict';
  const Appearance = globalThis.Appearance;

  const esc = (value) => String(value).replace(/[&<>"']/g, (c) => ({
    '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;',
  })[c]);

  const MODES = [
    { id: 'light', symbol: '☀', label: 'Licht', description: 'Helder en rustig' },
    { id: 'dark', symbol: '☾', label: 'Donker', description: 'Zacht voor je ogen' },
    { id: 'auto', symbol: '◐', label: 'Automatisch', description: 'Volgt je computer' },
  ];
  const THEMES = [
    { id: 'gold', label: 'Tessaryn goud' },
    { id: 'sage', label: 'Saliegroen' },
    { id: 'ocean', label: 'Oceaanblauw' },
    { id: 'violet', label: 'Paars' },
    { id: 'sunset', label: 'Terracotta' },
  ];
  const SELECTS = [
    { id: 'appearance-density', field: 'density', label: 'Ruimte tussen onderdelen',
      options: [['comfortable', 'Ruim'], ['compact', 'Compact']] },
    { id: 'appearance-text-size', field: 'textSize', label: 'Tekstgrootte',
      options: [['normal', 'Standaard'], ['large', 'Groter']] },
  ];
  const CHOICE_KEYS = ['mode', 'theme'];
  const SELECT_FIELDS = ['density', 'textSize'];

  function appearanceStatusText() {
    if (Appearance.warning) return Appearance.warning;
    let text = 'Je stijl wordt direct toegepast en in dit lokale account bewaard.';
    if (Appearance.get().mode === 'auto') {
      text += ' Automatisch gebruikt nu ' + (Appearance.resolvedMode() === 'dark' ? 'de donkere' : 'de lichte') + ' weergave.';
    }
    return text;
  }

  function appearancePanel() {
    const current = Appearance.get();
    const pressed = (on) => (on ? 'true' : 'false');
    const modes = MODES.map((m) => `<button type="button" class="appearance-choice" data-appearance-key="mode" data-appearance-value="${m.id}" aria-pressed="${pressed(current.mode === m.id)}">`
      + `<span class="appearance-symbol" aria-hidden="true">${m.symbol}</span><strong>${esc(m.label)}</strong><small>${esc(m.description)}</small></button>`).join('');
    const themes = THEMES.map((t) => `<button type="button" class="theme-choice" data-theme-option="${t.id}" data-appearance-key="theme" data-appearance-value="${t.id}" aria-pressed="${pressed(current.theme === t.id)}">`
      + '<span class="theme-swatches" aria-hidden="true"><span class="theme-swatch primary"></span><span class="theme-swatch secondary"></span><span class="theme-swatch surface"></span></span>'
      + `<strong>${esc(t.label)}</strong></button>`).join('');
    const selects = SELECTS.map((s) => `<div class="field"><label for="${s.id}">${esc(s.label)}</label>`
      + `<select id="${s.id}" data-appearance-field="${s.field}">`
      + s.options.map(([value, label]) => `<option value="${value}"${current[s.field] === value ? ' selected' : ''}>${esc(label)}</option>`).join('')
      + '</select></div>').join('');
    return '<section class="panel appearance-panel" aria-labelledby="appearance-heading">'
      + '<div class="panel-header"><div><h2 id="appearance-heading">Weergave &amp; thema</h2>'
      + '<p>Kies de kleuren en de leesbaarheid die bij jou passen.</p></div>'
      + '<button type="button" class="btn small" data-appearance-reset>Standaardstijl</button></div>'
      + '<div class="appearance-layout"><div class="appearance-controls">'
      + `<fieldset class="appearance-group"><legend class="appearance-legend">Licht of donker</legend><div class="appearance-modes">${modes}</div></fieldset>`
      + `<fieldset class="appearance-group"><legend class="appearance-legend">Kleurthema</legend><div class="theme-choices">${themes}</div></fieldset>`
      + `<div class="appearance-selects">${selects}</div></div>`
      + '<div class="preview-box" aria-hidden="true">'
      + '<div class="preview-nav"><span class="preview-mark">◈</span><span class="preview-bar"></span><span class="preview-bar"></span><span class="preview-bar"></span></div>'
      + '<div class="preview-body"><span class="tiny-label preview-label">Jouw stijl</span><strong class="preview-heading">Jouw overzicht</strong>'
      + '<div class="preview-card"><strong>Rust en overzicht.</strong><small>Alles op jouw manier.</small><span class="preview-progress"><span></span></span></div>'
      + '<span class="pill green">Helemaal op jouw pc</span></div></div></div>'
      + `<p class="appearance-status" role="status" aria-live="polite">${esc(appearanceStatusText())}</p>`
      + '</section>';
  }

  function syncAppearanceControls() {
    const doc = globalThis.document;
    if (!doc || typeof doc.querySelectorAll !== 'function') return;
    const current = Appearance.get();
    for (const button of doc.querySelectorAll('[data-appearance-key]')) {
      const key = button.getAttribute('data-appearance-key');
      const on = own(current, key) && current[key] === button.getAttribute('data-appearance-value');
      button.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
    for (const select of doc.querySelectorAll('select[data-appearance-field]')) {
      const field = select.getAttribute('data-appearance-field');
      if (own(current, field) && select.value !== current[field]) select.value = current[field];
    }
    const status = appearanceStatusText();
    for (const line of doc.querySelectorAll('.appearance-status')) {
      if (line.textContent !== status) line.textContent = status;
    }
  }

  function own(object, name) { return Object.prototype.hasOwnProperty.call(object, name); }

  function onClick(event) {
    const target = event.target;
    if (!target || typeof target.closest !== 'function') return;
    const reset = target.closest('[data-appearance-reset]');
    if (reset) {
      Appearance.reset();
      return;
    }
    const choice = target.closest('[data-appearance-key]');
    if (!choice) return;
    const key = choice.getAttribute('data-appearance-key');
    if (CHOICE_KEYS.includes(key)) Appearance.set({ [key]: choice.getAttribute('data-appearance-value') });
  }

  function onChange(event) {
    const target = event.target;
    if (!target || typeof target.matches !== 'function' || !target.matches('select[data-appearance-field]')) return;
    const field = target.getAttribute('data-appearance-field');
    if (SELECT_FIELDS.includes(field)) Appearance.set({ [field]: target.value });
  }

  Appearance.subscribe(syncAppearanceControls);
  const doc = globalThis.document;
  if (doc && typeof doc.addEventListener === 'function') {
    doc.addEventListener('click', onClick);
    doc.addEventListener('change', onChange);
  }

  globalThis.AppearancePanel = Object.freeze({ appearancePanel, appearanceStatusText, syncAppearanceControls });
})();
