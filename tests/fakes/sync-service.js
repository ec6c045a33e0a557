#!/usr/bin/env node
// A loopback double of the maker's sync service for the host tests: one POST address
// (/api/tessaryn/devices) whose `operation` member picks the operation. Like https-server.js it makes its
// own test CA per run, listens on 127.0.0.1 at a free port and prints {"port":N,"ca":"/tmp/.../ca.pem"}.
//
// By default it behaves like the service: channels with numbered revisions, stored chunks and manifests,
// commits that must name the current revision (else 409 {error:"conflict"}), pairing codes, requests and
// approvals kept in memory, so two test devices can pair and exchange through it.
// A script file (--script <path>) may override operations: an object from operation name to a list of
// answers given in turn (the last one repeats); the counters start again whenever the file's text
// changes. An answer: status (200); json (a value) or body (text) or bodySize (+ bodyFill).
// Every request is appended to the log file (--log <path>) as {"operation":..., "contentType":..., "body":...}.
'use strict';

const https = require('node:https');
const fs = require('node:fs');
const crypto = require('node:crypto');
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

const EXPIRES_AT = 4102444800; // far beyond the tests' clocks

function service() {
  const channels = new Map();
  const invites = new Map();   // code -> {channelId, ownerPublic}
  const requests = new Map();  // requestId -> {channelId, ownerPublic, peerPublic, status, wrappedKey}
  const channel = (id) => {
    if (!channels.has(id)) channels.set(id, { revision: 0, commitId: null, manifest: null, chunks: new Map(), latest: null });
    return channels.get(id);
  };
  return (body) => {
    const op = body.operation;
    if (op === 'create') { channel(body.channelId); return [200, { ok: true }]; }
    if (op === 'chunk_put') { channel(body.channelId).chunks.set(body.hash, body.data); return [200, { ok: true }]; }
    if (op === 'chunk_get') {
      const data = channel(body.channelId).chunks.get(body.hash);
      return data === undefined ? [404, { message: 'Onbekend pakketonderdeel.' }] : [200, { data }];
    }
    if (op === 'commit') {
      const c = channel(body.channelId);
      if (body.expectedRevision !== c.revision) return [409, { error: 'conflict', message: 'Een ander apparaat was eerder.' }];
      c.revision += 1; c.commitId = body.commitId; c.manifest = body.manifest;
      return [200, { revision: c.revision }];
    }
    if (op === 'read') {
      const c = channel(body.channelId);
      return [200, { revision: c.revision, commitId: c.commitId, manifest: c.manifest }];
    }
    if (op === 'status') {
      return [200, { role: 'owner', devices: [{ platform: 'Windows', role: 'owner', lastSeen: 1700000000, revoked: false,
        deviceGroup: body.groupId, deviceAccount: body.accountId }] }];
    }
    if (op === 'invite') {
      const code = crypto.randomBytes(8).toString('hex').toUpperCase();
      invites.set(code, { channelId: body.channelId, ownerPublic: body.publicKey });
      return [200, { code, expiresAt: EXPIRES_AT }];
    }
    if (op === 'join') {
      const invite = invites.get(body.code);
      if (!invite) return [404, { message: 'Deze koppelcode is onbekend of verlopen.' }];
      const requestId = crypto.randomBytes(16).toString('hex');
      requests.set(requestId, { ...invite, peerPublic: body.publicKey, status: 'waiting', wrappedKey: null });
      channel(invite.channelId).latest = requestId;
      return [200, { channelId: invite.channelId, requestId, ownerPublic: invite.ownerPublic, expiresAt: EXPIRES_AT }];
    }
    if (op === 'pending') {
      const id = channel(body.channelId).latest;
      const r = id && requests.get(id);
      if (!r || r.status !== 'waiting') return [200, { pending: null }];
      return [200, { pending: { request_id: id, owner_public: r.ownerPublic, peer_public: r.peerPublic, peer_platform: 'Windows' } }];
    }
    if (op === 'approve') {
      const r = requests.get(body.requestId);
      if (!r) return [404, { message: 'Onbekend koppelverzoek.' }];
      r.status = 'approved'; r.wrappedKey = body.wrappedKey;
      return [200, { approved: true }];
    }
    if (op === 'pair_status') {
      const r = requests.get(body.requestId);
      if (!r) return [404, { message: 'Onbekend koppelverzoek.' }];
      return [200, r.status === 'approved' ? { status: 'approved', wrappedKey: r.wrappedKey } : { status: 'waiting' }];
    }
    if (op === 'leave' || op === 'erase' || op === 'revoke') return [200, { ok: true }];
    return [400, { message: 'Onbekende bewerking.' }];
  };
}

function main() {
  const { script, log } = parseArgs(process.argv.slice(2));
  const certificates = makeCertificates('tessaryn-fake-sync-', 'Tessaryn sync test CA');
  const { key, cert } = certificates;
  const behave = service();
  let lastText = null;
  let parsed = {};
  let counters = new Map();

  const scripted = (operation) => {
    let text = '{}';
    try { text = fs.readFileSync(script, 'utf8'); } catch { /* nothing scripted */ }
    if (text !== lastText) { lastText = text; parsed = JSON.parse(text || '{}') || {}; counters = new Map(); }
    const list = parsed[operation];
    if (!Array.isArray(list) || !list.length) return null;
    const n = counters.get(operation) || 0;
    counters.set(operation, n + 1);
    return list[Math.min(n, list.length - 1)];
  };

  const server = https.createServer({ key, cert }, (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const pathname = new URL(req.url, 'https://127.0.0.1').pathname;
      if (pathname !== '/api/tessaryn/devices' || req.method !== 'POST') { res.writeHead(404); res.end('no route'); return; }
      let body = null;
      try { body = JSON.parse(Buffer.concat(chunks).toString('utf8')); } catch { body = null; }
      const operation = body && typeof body.operation === 'string' ? body.operation : null;
      const logged = body && operation && operation.startsWith('chunk_') ? { ...body, data: undefined } : body;
      fs.appendFileSync(log, `${JSON.stringify({ operation, contentType: req.headers['content-type'] || null, body: logged })}\n`);
      const answer = scripted(operation);
      let status;
      let payload;
      if (answer) {
        status = answer.status || 200;
        if (answer.json !== undefined) payload = Buffer.from(JSON.stringify(answer.json), 'utf8');
        else if (answer.bodySize !== undefined) payload = Buffer.alloc(answer.bodySize, answer.bodyFill || ' ');
        else payload = Buffer.from(answer.body || '', 'utf8');
      } else {
        const [s, value] = body ? behave(body) : [400, { message: 'Geen JSON.' }];
        status = s;
        payload = Buffer.from(JSON.stringify(value), 'utf8');
      }
      res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': payload.length });
      res.end(payload);
    });
  });
  serveUntilInputEnds(server, certificates);
}

main();
