'use strict';
// The program killed while it saves: after every restart the database is intact, the account opens and
// the administration is the last one whose save was answered as done, or the one in flight.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runKillRounds } = require('./kill-rounds.js');

test('ten kills while saving lose no answered save and leave an intact database', async (t) => {
  const figures = await runKillRounds({ rounds: 10 });
  const context = JSON.stringify(figures);
  t.diagnostic(`seed ${figures.seed}: ${figures.acknowledged} saves answered, ${figures.inFlightFound} in-flight saves found stored`);
  assert.equal(figures.kills, 10, context);
  assert.deepEqual(figures.unlockFailures, [], context);
  assert.deepEqual(figures.integrityFailures, [], context);
  assert.deepEqual(figures.lostSaves, [], context);
  assert.deepEqual(figures.unexpected, [], context);
  assert.deepEqual(figures.saveFailures, [], context);
  assert.ok(figures.acknowledged >= 10, `every round stored at least one version: ${context}`);
});
