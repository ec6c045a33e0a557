// LivingPotIcons: the fixed catalogue of symbols for own living pots (also used by the family and
// bank-pot pages), the markup of one symbol and of the symbol chooser.
(function () {
  'use strict';

  const entry = (key, label, path) => Object.freeze({ key, label, path });

  // Outline drawings in a 24 by 24 box, drawn with a stroke in the current text colour.
  const definitions = Object.freeze([
    entry('wallet', 'Algemeen', 'M4 7h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a1 1 0 0 1-1-1V7zm0 0 11-3v3m1 7h4'),
    entry('basket', 'Boodschappen', 'M3 10h18l-2 9H5l-2-9zm4 0 4-6m6 6-4-6M9 14v2m3-2v2m3-2v2'),
    entry('bag', 'Winkelen', 'M5 8h14l-1 12H6L5 8zm4 0V6a3 3 0 0 1 6 0v2'),
    entry('restaurant', 'Uit eten', 'M7 3v8m-2-8v5a2 2 0 0 0 4 0V3M7 11v10m10-18c-2 1-3 4-3 7h3v11'),
    entry('coffee', 'Koffie & lunch', 'M4 9h12v5a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5V9zm12 1h2a2 2 0 0 1 0 4h-2M8 3v3m4-3v3'),
    entry('car', 'Auto', 'M3 16v-4l2-5h14l2 5v4H3zm0-4h18M6 16v2m12-2v2M7 13.5h1m8 0h1'),
    entry('bus', 'Openbaar vervoer', 'M6 3h12a1 1 0 0 1 1 1v13H5V4a1 1 0 0 1 1-1zM5 11h14M8 17v3m8-3v3M8 14h1m6 0h1'),
    entry('bike', 'Fiets', 'M3 17a3 3 0 1 0 6 0a3 3 0 1 0 -6 0M15 17a3 3 0 1 0 6 0a3 3 0 1 0 -6 0M6 17l4-7h5l3 7m-8-7-1-3H7m8 3 1-3h2'),
    entry('home', 'Wonen', 'M3 11 12 4l9 7M5 10v10h14V10M10 20v-6h4v6'),
    entry('heart', 'Gezondheid', 'M12 20s-7-4.5-7-10a4 4 0 0 1 7-2.5A4 4 0 0 1 19 10c0 5.5-7 10-7 10z'),
    entry('paw', 'Huisdieren', 'M12 20c-3 0-5-1.5-5-3.5S9.5 12 12 12s5 2.5 5 4.5-2 3.5-5 3.5zM4.0 10a1.5 2 0 1 0 3.0 0a1.5 2 0 1 0 -3.0 0M8.0 6a1.5 2 0 1 0 3.0 0a1.5 2 0 1 0 -3.0 0M13.0 6a1.5 2 0 1 0 3.0 0a1.5 2 0 1 0 -3.0 0M17.0 10a1.5 2 0 1 0 3.0 0a1.5 2 0 1 0 -3.0 0'),
    entry('sport', 'Sport', 'M3 12h2m14 0h2M5 9v6m2-8v10m10-10v10m2-8v6M7 12h10'),
    entry('gift', 'Cadeaus', 'M4 10h16v4H4v-4zm1 4h14v6H5v-6zm7-4v10m0-10c-2 0-5-1-5-3s3-2 5 3c2-5 5-5 5-3s-3 3-5 3'),
    entry('book', 'Studie', 'M4 5a2 2 0 0 1 2-2h13v15H6a2 2 0 0 0-2 2V5zm0 15a2 2 0 0 0 2 2h13v-4'),
    entry('plane', 'Vakantie', 'M10 13 3 11l1-2 7 1 4-6h2l-2 7 5 1 1 2-6 1-2 7h-2l-1-7z'),
    entry('shirt', 'Kleding', 'M8 4 3 7l2 4 3-1v10h8V10l3 1 2-4-5-3a4 4 0 0 1-8 0z'),
    entry('spark', 'Vrije tijd', 'M12 3v4m0 10v4M3 12h4m10 0h4M6 6l2.5 2.5m7 7L18 18M6 18l2.5-2.5m7-7L18 6'),
    entry('music', 'Muziek', 'M9 18V5l11-2v13M9 18a3 3 0 1 1-3-3 3 3 0 0 1 3 3zm11-2a3 3 0 1 1-3-3 3 3 0 0 1 3 3zM9 9l11-2'),
    entry('child', 'Kinderen', 'M9.5 6a2.5 2.5 0 1 0 5.0 0a2.5 2.5 0 1 0 -5.0 0M7 13l5-2 5 2M12 11v5m-3 5 3-5 3 5'),
    entry('leaf', 'Natuur', 'M5 19C5 10 11 5 20 4c0 9-5 15-13 15H5zm0 0 9-9'),
    entry('smoke', 'Tabak', 'M3 15h14v3H3v-3zm16 0h2v3h-2M17 12c0-2 2-2 2-4s-2-2-2-4m-3 8c0-2 2-2 2-4'),
    entry('coins', 'Reservering', 'M3 8a6 3 0 1 0 12 0a6 3 0 1 0 -12 0M3 8v4c0 1.7 2.7 3 6 3s6-1.3 6-3V8m-6 10c1 1.2 3.3 2 6 2 3.3 0 6-1.3 6-3s-2.7-3-6-3'),
    entry('shield', 'Buffer', 'M12 3 5 6v5c0 4.5 3 8 7 10 4-2 7-5.5 7-10V6l-7-3zm-3 9 2 2 4-4'),
    entry('tools', 'Onderhoud', 'M14 6a4 4 0 0 0 5 5l-9 9a2 2 0 0 1-3-3l9-9a4 4 0 0 1-2-2zM5 4l3 3m-2 1 2-2'),
  ]);

  const byKey = new Map(definitions.map((d) => [d.key, d]));

  const BUILTIN = Object.freeze(Object.assign(Object.create(null), {
    groceries: 'basket', transport: 'car', fuel: 'car', leisure: 'spark', tobacco: 'spark',
    smoking: 'smoke', other: 'wallet', buffer: 'shield', budget: 'wallet',
  }));

  function esc(value) {
    return String(value).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
  }

  function isKey(value) {
    return typeof value === 'string' && byKey.has(value);
  }

  function normalize(value, fallback) {
    if (isKey(value)) return value;
    if (isKey(fallback)) return fallback;
    return 'wallet';
  }

  function builtin(potId) {
    return typeof potId === 'string' && Object.prototype.hasOwnProperty.call(BUILTIN, potId) ? BUILTIN[potId] : 'wallet';
  }

  function svg(key) {
    const icon = byKey.get(normalize(key));
    return '<svg class="living-pot-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.65"'
      + ' stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">'
      + '<path d="' + icon.path + '"></path></svg>';
  }

  // Only a catalogue key ever reaches the markup: an unknown stored value falls back to a symbol
  // instead of being written into the page.
  function picker(fieldName, currentKey) {
    const current = normalize(currentKey);
    const name = esc(fieldName == null ? '' : fieldName);
    const options = definitions.map((d) => '<label class="pot-icon-option">'
      + '<input type="radio" name="' + name + '" value="' + d.key + '" data-pot-icon-choice' + (d.key === current ? ' checked' : '') + '>'
      + '<span class="pot-icon-choice">' + svg(d.key) + '<span>' + esc(d.label) + '</span></span></label>').join('');
    return '<details class="pot-icon-picker" data-pot-icon-picker><summary>'
      + '<span class="pot-icon-preview" data-pot-icon-preview>' + svg(current) + '</span>'
      + '<span class="pot-icon-caption">Symbool voor dit potje<strong data-pot-icon-caption>' + esc(byKey.get(current).label) + '</strong></span>'
      + '<span class="pot-icon-change">Wijzigen</span></summary>'
      + '<div class="pot-icon-grid" role="group" aria-label="Kies een symbool voor je potje">' + options + '</div></details>';
  }

  function updatePicker(input) {
    if (!input || input.checked !== true || !isKey(input.value) || typeof input.closest !== 'function') return false;
    const chooser = input.closest('[data-pot-icon-picker]');
    if (!chooser) return false;
    const preview = chooser.querySelector('[data-pot-icon-preview]');
    const caption = chooser.querySelector('[data-pot-icon-caption]');
    if (!preview || !caption) return false;
    preview.innerHTML = svg(input.value);
    caption.textContent = byKey.get(input.value).label;
    return true;
  }

  globalThis.LivingPotIcons = Object.freeze({ definitions, isKey, normalize, builtin, svg, picker, updatePicker });
})();
