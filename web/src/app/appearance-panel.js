'use strict';
// The appearance panel of the settings page: mode, colour theme, density and text size, with a small
// preview and the status line. Every change goes straight to Appearance, which stores and applies it;
// after each apply every panel on the page is brought in line with the preference.

const APPEARANCE_MODES = [
  { id: 'light', symbol: '☀', label: 'Licht', description: 'Helder en rustig' },
  { id: 'dark', symbol: '☾', label: 'Donker', description: 'Zacht voor je ogen' },
  { id: 'auto', symbol: '◐', label: 'Automatisch', description: 'Volgt je computer' },
];
const APPEARANCE_THEMES = [
  { id: 'gold', label: 'Tessaryn goud' },
  { id: 'sage', label: 'Saliegroen' },
  { id: 'ocean', label: 'Oceaanblauw' },
  { id: 'violet', label: 'Paars' },
  { id: 'sunset', label: 'Terracotta' },
];
const APPEARANCE_SELECTS = [
  { id: 'appearance-density', field: 'density', label: 'Ruimte tussen onderdelen', options: [['comfortable', 'Ruim'], ['compact', 'Compact']] },
  { id: 'appearance-text-size', field: 'textSize', label: 'Tekstgrootte', options: [['normal', 'Standaard'], ['large', 'Groter']] },
];
const APPEARANCE_CHOICE_KEYS = ['mode', 'theme'];
const APPEARANCE_SELECT_FIELDS = ['density', 'textSize'];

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
  const modes = APPEARANCE_MODES.map((m) => `<button type="button" class="appearance-choice" data-appearance-key="mode" data-appearance-value="${esc(m.id)}" aria-pressed="${pressed(current.mode === m.id)}">`
    + `<span class="appearance-symbol" aria-hidden="true">${esc(m.symbol)}</span><strong>${esc(m.label)}</strong><small>${esc(m.description)}</small></button>`).join('');
  const themes = APPEARANCE_THEMES.map((t) => `<button type="button" class="theme-choice" data-theme-option="${esc(t.id)}" data-appearance-key="theme" data-appearance-value="${esc(t.id)}" aria-pressed="${pressed(current.theme === t.id)}">`
    + '<span class="theme-swatches" aria-hidden="true"><span class="theme-swatch primary"></span><span class="theme-swatch secondary"></span><span class="theme-swatch surface"></span></span>'
    + `<strong>${esc(t.label)}</strong></button>`).join('');
  const selects = APPEARANCE_SELECTS.map((s) => `<div class="field"><label for="${esc(s.id)}">${esc(s.label)}</label>`
    + `<select id="${esc(s.id)}" data-appearance-field="${esc(s.field)}">`
    + s.options.map(([value, label]) => `<option value="${esc(value)}"${current[s.field] === value ? ' selected' : ''}>${esc(label)}</option>`).join('')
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
  if (typeof document === 'undefined' || !document || typeof document.querySelectorAll !== 'function') return;
  const current = Appearance.get();
  const own = (name) => Object.prototype.hasOwnProperty.call(current, name);
  for (const button of document.querySelectorAll('[data-appearance-key]')) {
    const key = button.getAttribute('data-appearance-key');
    const on = own(key) && current[key] === button.getAttribute('data-appearance-value');
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  for (const choice of document.querySelectorAll('select[data-appearance-field]')) {
    const field = choice.getAttribute('data-appearance-field');
    if (own(field) && choice.value !== current[field]) choice.value = current[field];
  }
  const status = appearanceStatusText();
  for (const line of document.querySelectorAll('.appearance-status')) {
    if (line.textContent !== status) line.textContent = status;
  }
}

function onAppearanceClick(event) {
  const target = event.target;
  if (!target || typeof target.closest !== 'function') return;
  if (target.closest('[data-appearance-reset]')) {
    Appearance.reset();
    return;
  }
  const choice = target.closest('[data-appearance-key]');
  if (!choice) return;
  const key = choice.getAttribute('data-appearance-key');
  if (APPEARANCE_CHOICE_KEYS.includes(key)) Appearance.set({ [key]: choice.getAttribute('data-appearance-value') });
}

function onAppearanceChange(event) {
  const target = event.target;
  if (!target || typeof target.matches !== 'function' || !target.matches('select[data-appearance-field]')) return;
  const field = target.getAttribute('data-appearance-field');
  if (APPEARANCE_SELECT_FIELDS.includes(field)) Appearance.set({ [field]: target.value });
}

if (typeof Appearance !== 'undefined') Appearance.subscribe(syncAppearanceControls);
if (typeof document !== 'undefined' && document && typeof document.addEventListener === 'function') {
  document.addEventListener('click', onAppearanceClick);
  document.addEventListener('change', onAppearanceChange);
}
