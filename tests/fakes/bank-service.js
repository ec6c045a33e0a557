#!/usr/bin/env node
// A loopback double of the maker's bank service for the host tests. Like https-server.js it makes its own
// test CA per run, listens on 127.0.0.1 at a free port and prints {"port":N,"ca":"/tmp/.../ca.pem"}.
//
// Answers come from a script file that the test rewrites between actions (--script <path>): an object
// from action name ("banks", "start", "claim", "read", ...) to a list of answers given in turn (the last
// one repeats); "read:<uid>" answers the reads of that account, when scripted, before "read" does. The
// counters start again whenever the file's text changes. An answer:
//   status    HTTP status (200)
//   json      a value sent as its JSON text; or body (text); or bodySize (+ bodyFill): that many bytes
//   delayMs   wait before answering
//   holdUntil a file path: the answer waits until that file exists (the test releases it when it is ready)
// Every request to /api/tessaryn/bank/<action> is appended to the log file (--log <path>) as one line
// {"action":..., "contentType":..., "body": <parsed JSON or null>}. Anything else gets 404.
'use strict';

const https = require('node:https');
const fs = require('node:fs');
const { makeCertificates, serveUntilInputEnds } = require('./loopback-tls.js');

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === '--script') out.script = argv[++i];
    else if (argv[i] === '--log') out.log = argv[++i];
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!out.script || !out.log) throw new Error('--script and --log are required');
  return out;
}

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms || 0); });
const held = async (file) => { while (file && !fs.existsSync(file)) await sleep(20); };

function main() {
  const { script, log } = parseArgs(process.argv.slice(2));
  const certificates = makeCertificates('tessaryn-fake-bank-', 'Tessaryn bank test CA');
  const { key, cert } = certificates;
  let lastText = null;
  let parsed = {};
  let counters = new Map();

  const nextAnswer = (action, body) => {
    let text = '{}';
    try { text = fs.readFileSync(script, 'utf8'); } catch { /* no script yet: nothing is scripted */ }
    if (text !== lastText) { lastText = text; parsed = JSON.parse(text) || {}; counters = new Map(); }
    const own = action === 'read' && body && typeof body.accountUid === 'string' ? `read:${body.accountUid}` : null;
    if (own && Array.isArray(parsed[own])) action = own;
    const list = parsed[action];
    if (!Array.isArray(list) || !list.length) return null;
    const n = counters.get(action) || 0;
    counters.set(action, n + 1);
    return list[Math.min(n, list.length - 1)];
  };

  const server = https.createServer({ key, cert }, (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const pathname = new URL(req.url, 'https://127.0.0.1').pathname;
      const match = /^\/api\/tessaryn\/bank\/([a-z]+)$/.exec(pathname);
      if (!match || req.method !== 'POST') { res.writeHead(404); res.end('no route'); return; }
      const action = match[1];
      let body = null;
      try { body = JSON.parse(Buffer.concat(chunks).toString('utf8')); } catch { body = null; }
      fs.appendFileSync(log, `${JSON.stringify({ action, contentType: req.headers['content-type'] || null, body })}\n`);
      const answer = nextAnswer(action, body);
      if (!answer) { res.writeHead(404); res.end('not scripted'); return; }
      await held(answer.holdUntil);
      await sleep(answer.delayMs);
      let payload;
      if (answer.json !== undefined) payload = Buffer.from(JSON.stringify(answer.json), 'utf8');
      else if (answer.bodySize !== undefined) payload = Buffer.alloc(answer.bodySize, answer.bodyFill || ' ');
      else payload = Buffer.from(answer.body || '', 'utf8');
      if (res.destroyed) return;
      res.writeHead(answer.status || 200, { 'Content-Type': 'application/json', 'Content-Length': payload.length });
      res.end(payload);
    });
  });
  serveUntilInputEnds(server, certificates);
}

main();
