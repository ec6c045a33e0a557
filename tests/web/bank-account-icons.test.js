'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/bank-account-icons.js');
const { BankAccountIcons: Icons } = globalThis;

test('storage keys', () => {
  const cases = [['account:NL01BANK0123', true], ['account:__UNKNOWN__', false], ['account:nl01', false],
    ['ais:abc-_1', true], ['ais:a.b', false], ['ais:' + 'a'.repeat(101), false], [42, false]];
  for (const [key, ok] of cases) assert.equal(Icons.validStorageKey(key), ok, String(key));
  assert.equal(Icons.isKey('constructor'), false);
  assert.equal(Icons.normalize('nope'), 'bank');
});

test('set on a uid also changes the account its entry names', () => {
  const doc = { settings: { bankAccountIcons: [{ key: 'ais:u1', icon: 'car', account: 'NL01' }, { key: 'account:NL01', icon: 'car' }] } };
  const next = Icons.set(doc, { uid: 'u1' }, 'gift');
  assert.deepEqual(next.settings.bankAccountIcons, [{ key: 'ais:u1', icon: 'gift', account: 'NL01' }, { key: 'account:NL01', icon: 'gift' }]);
  assert.equal(doc.settings.bankAccountIcons[0].icon, 'car');
  assert.equal(Icons.get(next, { account: ' nl 01 ' }), 'gift');
  const bound = Icons.bind(next, 'NL01', 'u2');
  assert.deepEqual(bound.settings.bankAccountIcons.at(-1), { key: 'ais:u2', icon: 'gift', account: 'NL01' });
});

test('set refusals leave the document unchanged', () => {
  const doc = { settings: { bankAccountIcons: Array.from({ length: 2000 }, (_, i) => ({ key: 'ais:x' + i, icon: 'bank' })) } };
  const before = JSON.stringify(doc);
  assert.throws(() => Icons.set(doc, { account: '__unknown__' }, 'car'), { message: 'Kies een geldige bankrekening om een symbool in te stellen.' });
  assert.throws(() => Icons.set(doc, { uid: 'x1' }, 'boat'), { message: 'Kies een geldig symbool voor je rekening.' });
  assert.throws(() => Icons.set(doc, { uid: 'new' }, 'car'), { message: 'Er zijn te veel rekeningsymbolen opgeslagen.' });
  assert.equal(Icons.set(doc, { uid: 'x1' }, 'car').settings.bankAccountIcons[1].icon, 'car');
  assert.equal(JSON.stringify(doc), before);
});

test('svg and picker escape and mark the current icon', () => {
  assert.match(Icons.svg('bank'), /class="bank-account-svg"[^>]*aria-hidden="true" focusable="false"><path d="M3 10 12 4l9 6/);
  const html = Icons.picker('a"b', 'car');
  assert.match(html, /name="a&quot;b" value="car" data-bank-account-icon-choice checked/);
  assert.equal((html.match(/data-bank-account-icon-choice/g) || []).length, 13);
  assert.equal(Icons.updatePicker({ checked: false, value: 'car' }), false);
});
