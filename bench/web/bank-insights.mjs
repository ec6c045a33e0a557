// Times BankInsights.annotate over 10,000 generated rows with the full catalogue.
import fs from 'node:fs'; import path from 'node:path'; import vm from 'node:vm'; import { fileURLToPath } from 'node:url';
const src = process.argv[2] || path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'src', 'engines');
for (const f of ['finance-engine.js', 'bank-pots-engine.js', 'provider-catalog.js', 'bank-insights-engine.js'])
  vm.runInThisContext(fs.readFileSync(path.join(src, f), 'utf8'), { filename: f });
let seed = 7; const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const pick = (l) => l[Math.floor(rand() * l.length)];
const parties = ['Albert Heijn 1234', 'Jumbo Utrecht', 'Eneco Services B.V.', 'PayPal Europe', 'Ziggo B.V.', 'Jan Jansen', 'Shell Station', 'Gemeente Utrecht', 'Werkgever BV', 'Intrum via iDEAL', 'Kruidvat 99', 'Woonstichting Stek', 'CZ', 'NS Reizigers'];
const descs = ['termijn januari 2025', 'Spotify P123', 'naar spaarrekening', 'Salaris januari 2025', 'factuur 2025-001', 'betaling', 'huur februari'];
const doc = { version: 1, baselineDate: '2025-01-01', payments: [], settings: {}, invoices: [],
  recurring: Array.from({ length: 40 }, (_, i) => ({ id: 'r' + i, kind: i % 5 ? 'expense' : 'income', name: pick(parties) + ' ' + i, category: 'Vaste lasten', amount: 1000 + i, frequency: 'monthly', day: 1 })),
  debts: Array.from({ length: 10 }, (_, i) => ({ id: 'd' + i, name: 'Schuld ' + pick(parties), balance: 50000, installment: 2500, day: 1, reference: 'REF' + i })),
  bankTransactions: Array.from({ length: 10000 }, (_, i) => ({ id: 'bank-' + i, date: '2025-01-' + String(1 + (i % 28)).padStart(2, '0'), amount: (rand() < 0.2 ? 1 : -1) * (100 + Math.floor(rand() * 100000)), description: pick(descs), counterparty: pick(parties), reference: '', account: 'NL0' + (i % 3) + 'BANK000000000' + (i % 3), contraAccount: rand() < 0.5 ? '' : 'NL99XXXX' + Math.floor(rand() * 1000) })) };
const times = [];
for (let run = 0; run < 7; run++) { const t = performance.now(); globalThis.BankInsights.annotate(doc); times.push(performance.now() - t); }
times.sort((a, b) => a - b);
console.log('annotate 10,000 rows: median ' + times[3].toFixed(1) + ' ms, best ' + times[0].toFixed(1) + ' ms (aim < 300 ms)');
