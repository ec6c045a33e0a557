// The long kill run: 200 SIGKILLs of the real program while it saves an administration with a year of
// bank rows, and the figures of the restarts. The floor is a clean stop and start measured in the same run.
// TESSARYN_KILL_ROUNDS and TESSARYN_KILL_SEED change the run.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { runKillRounds } = require('../../tests/e2e/kill-rounds.js');

const rounds = Number(process.env.TESSARYN_KILL_ROUNDS || 200);
const seed = process.env.TESSARYN_KILL_SEED ? Number(process.env.TESSARYN_KILL_SEED) : undefined;
const figures = await runKillRounds({ rounds, seed, cleanStarts: 5, log: (line) => console.log(line) });

const spread = (list) => {
  if (!list.length) return 'n/a';
  const sorted = [...list].sort((a, b) => a - b);
  const median = sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
  return `median ${median} ms, min ${sorted[0]} ms, max ${sorted[sorted.length - 1]} ms (${sorted.length})`;
};
console.log(`kill run (seed ${figures.seed})`);
console.log(`  kills: ${figures.kills} of ${figures.rounds}`);
console.log(`  saves answered as done: ${figures.acknowledged}`);
console.log(`  in-flight save found stored after the kill: ${figures.inFlightFound}`);
console.log(`  integrity failures: ${figures.integrityFailures.length}`);
console.log(`  lost acknowledged saves: ${figures.lostSaves.length}`);
console.log(`  other stored versions: ${figures.unexpected.length}`);
console.log(`  unlock failures: ${figures.unlockFailures.length}`);
console.log(`  failed saves: ${figures.saveFailures.length}`);
console.log(`  start to opened account after a kill: ${spread(figures.afterKillMs)}`);
console.log(`  floor, after a clean stop: ${spread(figures.cleanStartMs)}`);
console.log(`  total: ${Math.round(figures.totalMs / 1000)} s`);
for (const key of ['integrityFailures', 'lostSaves', 'unexpected', 'unlockFailures', 'saveFailures']) {
  if (figures[key].length) console.log(`  ${key}: ${JSON.stringify(figures[key])}`);
}
const failed = figures.integrityFailures.length + figures.lostSaves.length + figures.unexpected.length
  + figures.unlockFailures.length + figures.saveFailures.length;
process.exitCode = failed || figures.kills !== figures.rounds ? 1 : 0;
