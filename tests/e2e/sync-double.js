'use strict';
// The loopback double of the maker's sync service (tests/fakes/sync-service.js) for end-to-end runs, and
// the file in a program's HOME through which the test build sends its synchronisation there.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

async function startSyncDouble() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaryn-e2e-sync-'));
  const script = path.join(dir, 'script.json');
  const log = path.join(dir, 'requests.log');
  fs.writeFileSync(script, '{}');
  const proc = spawn(process.execPath, [path.join(__dirname, '..', 'fakes', 'sync-service.js'), '--script', script, '--log', log],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const started = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) resolve(JSON.parse(text.slice(0, end)));
    });
    exited.then((code) => reject(new Error(`the sync double ended with ${code}`)));
  });
  const base = `https://127.0.0.1:${started.port}/api/tessaryn/`;
  return {
    base,
    // The operations the double answered, in order.
    operations() {
      if (!fs.existsSync(log)) return [];
      return fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line).operation);
    },
    // Points the test build started with this HOME at the double.
    useIn(home) {
      fs.writeFileSync(path.join(home, 'tessaryn-e2e-services.json'), JSON.stringify({ syncBase: base, caFile: started.ca }));
    },
    async stop() {
      proc.stdin.end();
      await exited;
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { startSyncDouble };
