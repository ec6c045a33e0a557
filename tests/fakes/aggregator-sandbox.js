#!/usr/bin/env node
// A loopback double of the bank aggregator's sandbox API for the host tests. Like bank-service.js it makes
// its own test CA per run, listens on 127.0.0.1 at a free port and prints {"port":N,"ca":"/tmp/.../ca.pem"}.
//
// Answers come from a script file the test rewrites (--script <path>): an object from "METHOD /path" (the
// path without its query, for example "GET /accounts/<uid>/transactions") to a list of answers given in
// turn (the last one repeats). The counters start again whenever the file's text changes. An answer:
//   status    HTTP status (200)
//   json      a value sent as its JSON text; or body (text); or bodySize (+ bodyFill): that many bytes
//   delayMs   wait before answering
//   holdUntil a file path: the answer waits until that file exists (the test releases it when it is ready)
// Every request is appended to the log file (--log <path>) as one line
// {"method", "path" (query included), "authorization", "accept", "contentType", "body": parsed JSON or null}.
// An unscripted route gets 404.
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
  const certificates = makeCertificates('tessaryn-fake-aggregator-', 'Tessaryn aggregator test CA');
  let lastText = null;
  let parsed = {};
  let counters = new Map();

  const nextAnswer = (route) => {
    let text = '{}';
    try { text = fs.readFileSync(script, 'utf8'); } catch { /* no script yet */ }
    if (text !== lastText) { lastText = text; parsed = JSON.parse(text) || {}; counters = new Map(); }
    const list = parsed[route];
    if (!Array.isArray(list) || !list.length) return null;
    const n = counters.get(route) || 0;
    counters.set(route, n + 1);
    return list[Math.min(n, list.length - 1)];
  };

  const server = https.createServer({ key: certificates.key, cert: certificates.cert }, (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const pathname = new URL(req.url, 'https://127.0.0.1').pathname;
      const raw = Buffer.concat(chunks).toString('utf8');
      let body = null;
      try { body = raw ? JSON.parse(raw) : null; } catch { body = null; }
      fs.appendFileSync(log, `${JSON.stringify({
        method: req.method,
        path: req.url,
        authorization: req.headers.authorization || null,
        accept: req.headers.accept || null,
        contentType: req.headers['content-type'] || null,
        body,
      })}\n`);
      const answer = nextAnswer(`${req.method} ${pathname}`);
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
