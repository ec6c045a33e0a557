#!/usr/bin/env node
// A scripted loopback HTTPS server for the host tests. Every run makes its own test CA and a certificate for
// 127.0.0.1 and localhost signed by it, listens on 127.0.0.1 at a free port and prints one line
//   {"port":N,"ca":"/tmp/.../ca.pem"}
// when ready. It ends when its standard input closes (the test that started it went away) or on SIGTERM.
//
// Routes come from --routes '<json>' or --routes-file <path>: a list of objects, matched on `path` (the
// address's path without its query) and, when given, `method`:
//   status          answer status (200)
//   headers         object of extra answer headers
//   body            text body; or bodyBase64; or bodySize (+ bodyFill, one character, "a"): that many bytes
//   chunked         true: no length header, the body goes out in chunks of chunkSize bytes (1024)
//   declaredLength  the Content-Length to declare, whatever the body's real length
//   delayMs         wait before the answer's head
//   bodyDelayMs     wait between the head and the body
//   chunkDelayMs    wait between chunks
//   closeAfterBytes send this many body bytes, then cut the connection
//   trailers        object of trailers sent after a chunked body
//   echo            true: answer 200 with JSON {method, path, headers, bodyBase64} of the request
//   saveRequestTo   a file path: the request as that JSON is written there (replacing it) before answering
// A request that matches no route gets 404.
'use strict';

const https = require('node:https');
const fs = require('node:fs');
const { makeCertificates, serveUntilInputEnds } = require('./loopback-tls.js');

function parseArgs(argv) {
  let routes = [];
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === '--routes') routes = JSON.parse(argv[++i]);
    else if (argv[i] === '--routes-file') routes = JSON.parse(fs.readFileSync(argv[++i], 'utf8'));
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!Array.isArray(routes)) throw new Error('routes must be a list');
  return routes;
}

function routeBody(route) {
  if (route.bodyBase64 !== undefined) return Buffer.from(route.bodyBase64, 'base64');
  if (route.bodySize !== undefined) return Buffer.alloc(route.bodySize, route.bodyFill || 'a');
  return Buffer.from(route.body || '', 'utf8');
}

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms || 0); });

function requestRecord(req, requestBody) {
  return JSON.stringify({
    method: req.method,
    path: req.url,
    headers: req.headers,
    bodyBase64: requestBody.toString('base64'),
  });
}

async function answer(route, req, res, requestBody) {
  if (route.saveRequestTo) fs.writeFileSync(route.saveRequestTo, requestRecord(req, requestBody));
  if (route.echo) {
    const echo = Buffer.from(requestRecord(req, requestBody));
    res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': echo.length });
    res.end(echo);
    return;
  }
  await sleep(route.delayMs);
  const body = routeBody(route);
  const headers = { ...(route.headers || {}) };
  if (route.declaredLength !== undefined) headers['Content-Length'] = String(route.declaredLength);
  else if (!route.chunked) headers['Content-Length'] = String(body.length);
  res.writeHead(route.status || 200, headers);
  res.flushHeaders();
  await sleep(route.bodyDelayMs);
  const limit = route.closeAfterBytes !== undefined ? Math.min(route.closeAfterBytes, body.length) : body.length;
  const step = route.chunked ? (route.chunkSize || 1024) : Math.max(limit, 1);
  for (let at = 0; at < limit; at += step) {
    if (res.destroyed) return;
    res.write(body.subarray(at, Math.min(at + step, limit)));
    if (route.chunkDelayMs) await sleep(route.chunkDelayMs);
  }
  if (route.closeAfterBytes !== undefined) {
    // Let the bytes leave before the connection is cut mid-body.
    await sleep(50);
    res.socket?.destroy();
    return;
  }
  if (route.trailers) res.addTrailers(route.trailers);
  res.end();
}

function main() {
  const routes = parseArgs(process.argv.slice(2));
  const certificates = makeCertificates('tessaryn-fake-https-', 'Tessaryn test CA');
  const { key, cert } = certificates;

  const server = https.createServer({ key, cert }, (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const pathname = new URL(req.url, 'https://127.0.0.1').pathname;
      const route = routes.find((r) => r.path === pathname && (!r.method || r.method === req.method));
      if (!route) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('no route');
        return;
      }
      answer(route, req, res, Buffer.concat(chunks)).catch(() => res.socket?.destroy());
    });
  });
  serveUntilInputEnds(server, certificates);
}

main();
