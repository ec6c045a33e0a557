'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/pot-icons.js');
const { LivingPotIcons: Icons } = globalThis;

const CATALOGUE = [['wallet', 'Algemeen'], ['basket', 'Boodschappen'], ['bag', 'Winkelen'], ['restaurant', 'Uit eten'],
  ['coffee', 'Koffie & lunch'], ['car', 'Auto'], ['bus', 'Openbaar vervoer'], ['bike', 'Fiets'], ['home', 'Wonen'],
  ['heart', 'Gezondheid'], ['paw', 'Huisdieren'], ['sport', 'Sport'], ['gift', 'Cadeaus'], ['book', 'Studie'],
  ['plane', 'Vakantie'], ['shirt', 'Kleding'], ['spark', 'Vrije tijd'], ['music', 'Muziek'], ['child', 'Kinderen'],
  ['leaf', 'Natuur'], ['smoke', 'Tabak'], ['coins', 'Reservering'], ['shield', 'Buffer'], ['tools', 'Onderhoud']];

test('the catalogue holds the 24 symbols in order and cannot change', () => {
  assert.deepEqual(Icons.definitions.map((d) => [d.key, d.label]), CATALOGUE);
  assert.ok(Object.isFrozen(Icons) && Object.isFrozen(Icons.definitions) && Icons.definitions.every(Object.isFrozen));
  for (const d of Icons.definitions) assert.match(d.path, /^M[0-9MmLlHhVvCcSsQqTtAaZz .,-]+$/, `${d.key} is one path`);
  assert.equal(new Set(Icons.definitions.map((d) => d.path)).size, 24, 'every symbol is drawn differently');
});

test('keys, fallbacks and built-in pots', () => {
  for (const [v, ok] of [['bike', true], ['constructor', false], ['toString', false], ['__proto__', false], ['Bike', false], [null, false]]) {
    assert.equal(Icons.isKey(v), ok, `isKey(${v})`);
  }
  const cases = [['bike', 'car', 'bike'], ['raket', 'car', 'car'], ['raket', 'raket', 'wallet'], [undefined, undefined, 'wallet'], ['hasOwnProperty', 'constructor', 'wallet']];
  for (const [v, f, out] of cases) assert.equal(Icons.normalize(v, f), out, `normalize(${v}, ${f})`);
  const builtins = { groceries: 'basket', transport: 'car', fuel: 'car', leisure: 'spark', tobacco: 'spark', smoking: 'smoke', other: 'wallet',
    buffer: 'shield', budget: 'wallet', 'custom-hond': 'wallet', constructor: 'wallet', __proto__: 'wallet' };
  for (const [id, key] of Object.entries(builtins)) assert.equal(Icons.builtin(id), key, `builtin(${id})`);
});

test('svg draws one symbol, unknown keys draw the wallet', () => {
  const svg = Icons.svg('bike');
  assert.equal(svg, '<svg class="living-pot-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.65"'
    + ' stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false"><path d="'
    + Icons.definitions[7].path + '"></path></svg>');
  assert.equal(Icons.svg('"><img src=x>'), Icons.svg('wallet'));
});

test('picker writes only escaped names and catalogue keys into markup', () => {
  const html = Icons.picker('pot"<icon>&\'x', '" onmouseover="alert(1)');
  assert.ok(!html.includes('onmouseover'), 'a stored unknown value never reaches the page');
  assert.ok(html.includes('name="pot&quot;&lt;icon&gt;&amp;&#39;x"'));
  assert.equal((html.match(/<input type="radio"/g) || []).length, 24);
  assert.equal((html.match(/ checked/g) || []).length, 1);
  assert.ok(html.includes('value="wallet" data-pot-icon-choice checked'));
  assert.ok(html.includes('Koffie &amp; lunch'));
  assert.ok(html.startsWith('<details class="pot-icon-picker" data-pot-icon-picker><summary><span class="pot-icon-preview" data-pot-icon-preview>'));
  assert.ok(html.includes('<span class="pot-icon-caption">Symbool voor dit potje<strong data-pot-icon-caption>Algemeen</strong></span>'));
  assert.ok(html.includes('<span class="pot-icon-change">Wijzigen</span>'));
  assert.ok(html.includes('<div class="pot-icon-grid" role="group" aria-label="Kies een symbool voor je potje">'));
  assert.ok(Icons.picker('icon', 'leaf').includes('value="leaf" data-pot-icon-choice checked'));
  assert.ok(!/<\/script/i.test(html));
});

test('updatePicker shows the chosen symbol in its chooser', () => {
  const preview = { innerHTML: '' };
  const caption = { textContent: '' };
  const chooser = { querySelector: (s) => ({ '[data-pot-icon-preview]': preview, '[data-pot-icon-caption]': caption })[s] || null };
  const input = (value, checked, inside = chooser) => ({ value, checked, closest: (s) => (s === '[data-pot-icon-picker]' ? inside : null) });
  assert.equal(Icons.updatePicker(input('plane', true)), true);
  assert.deepEqual([preview.innerHTML, caption.textContent], [Icons.svg('plane'), 'Vakantie']);
  for (const [label, el] of [['unchecked', input('leaf', false)], ['unknown key', input('raket', true)], ['outside a chooser', input('leaf', true, null)], ['nothing', null]]) {
    assert.equal(Icons.updatePicker(el), false, label);
    assert.deepEqual([preview.innerHTML, caption.textContent], [Icons.svg('plane'), 'Vakantie'], `${label}: nothing changes`);
  }
});
