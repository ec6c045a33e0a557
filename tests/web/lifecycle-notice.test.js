'use strict';
// The notice of a refused close or a lifecycle error from the host: it stays in view until the next
// notice replaces it, and stands in the open dialog too.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makePage } = require('./fixtures/bridge-page.js');

test('a lifecycle notice stays in view and also shows in an open dialog', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const page = await makePage();
  page.emit('tessaryn:lifecycle-error', 'Het venster kon niet naar het systeemvak worden verplaatst.');
  const notice = page.$('#desktop-lifecycle-notice');
  assert.equal(notice.textContent, 'Het venster kon niet naar het systeemvak worden verplaatst.');
  assert.ok(notice.classList.contains('show'));
  t.mock.timers.tick(10 * 60 * 1000);
  assert.ok(notice.classList.contains('show'), 'nothing hides the notice again');

  page.$('#modal').open = true;
  page.$('#modal-body').innerHTML = '<div class="modal-head"><h2>Vaste last</h2></div><form></form>';
  page.emit('tessaryn:lifecycle-error', 'Rond eerst het geopende venster af.');
  assert.equal(notice.textContent, 'Rond eerst het geopende venster af.', 'the next notice replaces the text');
  assert.ok(notice.classList.contains('show'));
  assert.equal(page.$('#modal-body .desktop-lifecycle-inline').textContent, 'Rond eerst het geopende venster af.');
});
