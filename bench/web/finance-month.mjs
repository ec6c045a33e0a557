// Finance.month for a large household: 80 recurring items, 30 debts, 40 invoices and three years
// of registered payments, projected for 24 consecutive months. Prints the time per month.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const engine = path.join(here, '..', '..', 'web', 'src', 'engines', 'finance-engine.js');
vm.runInThisContext(fs.readFileSync(engine, 'utf8'), { filename: engine });
const { Finance } = globalThis;

// A small deterministic generator, so every run measures the same household.
let state = 20250301;
const rand = (n) => { state = (Math.imul(state, 1103515245) + 12345) >>> 0; return state % n; };

function household() {
  const doc = Finance.seed();
  doc.baselineDate = '2023-01-01';
  doc.settings.planStart = '2023-01';
  Object.assign(doc.settings, { livingBudget: 49667, groceriesWeekly: 8000, fuelMonthly: 10000, tobaccoMonthly: 5000, buffer: 5000 });
  const freqs = ['monthly', 'monthly', 'monthly', 'weekly', 'biweekly', 'fourweekly', 'quarterly', 'semiannual', 'yearly'];
  for (let i = 0; i < 80; i += 1) {
    const frequency = freqs[i % freqs.length];
    doc.recurring.push({
      id: 'r-' + i, name: 'Post ' + i, kind: i % 8 === 0 ? 'income' : 'expense', frequency, amount: 1000 + rand(200000),
      day: 1 + rand(28), weekday: rand(7), startDate: '2023-01-0' + (1 + rand(9)), timing: 'exact', notes: '',
    });
  }
  doc.settings.sourceRoles = { rent: 'r-1', salary: 'r-0' };
  doc.settings.billFundingRules = [{ sourceId: 'r-1', incomeSourceId: 'r-0', payOnIncome: true }, { sourceId: 'r-2', incomeSourceId: 'r-0', payOnIncome: true }];
  for (let i = 0; i < 30; i += 1) {
    doc.debts.push({ id: 'd-' + i, name: 'Schuld ' + i, balance: 500000 + rand(5000000), installment: i % 5 === 0 ? 0 : 2000 + rand(20000), day: 1 + rand(28), notes: '' });
  }
  for (let i = 0; i < 40; i += 1) {
    doc.invoices.push({ id: 'i-' + i, name: 'Rekening ' + i, amount: 1000 + rand(50000), dueDate: '2024-0' + (1 + rand(9)) + '-1' + rand(9), notes: '' });
  }
  // three years of registered payments: every occurrence paid on its day, some in parts
  for (let m = '2023-01'; m <= '2025-12'; m = Finance.shiftMonth(m, 1)) {
    const month = Finance.month(doc, m);
    for (const e of month.events) {
      if (e.paid) continue;
      if (rand(10) === 0 && e.type !== 'income' && e.amount > 1) {
        const half = Math.floor(e.amount / 2);
        doc.payments.push({ id: 'p-' + doc.payments.length, eventId: e.id, date: e.date, amount: half, partial: true, eventPlannedAmount: e.amount,
          eventDate: e.date, eventType: e.type, sourceId: e.sourceId, debtId: e.debtId });
      } else {
        doc.payments.push({ id: 'p-' + doc.payments.length, eventId: e.id, date: e.date, amount: e.amount, eventDate: e.date, eventType: e.type,
          sourceId: e.sourceId, debtId: e.debtId, eventPlannedAmount: e.amount });
      }
    }
    if (m.endsWith('-06')) Finance.addDebtPayment(doc, 'd-0', 1000, m + '-20');
  }
  return doc;
}

const doc = household();
const months = [];
for (let m = '2025-01'; months.length < 24; m = Finance.shiftMonth(m, 1)) months.push(m);

let events = 0;
for (const m of months) events += Finance.month(doc, m).events.length; // warm-up
const rounds = 15;
const perMonth = [];
for (let r = 0; r < rounds; r += 1) {
  const start = process.hrtime.bigint();
  for (const m of months) Finance.month(doc, m);
  perMonth.push(Number(process.hrtime.bigint() - start) / 1e6 / months.length);
}
perMonth.sort((a, b) => a - b);
const median = perMonth[Math.floor(rounds / 2)];
console.log(`finance-month: ${doc.recurring.length} recurring, ${doc.debts.length} debts, ${doc.invoices.length} invoices, ${doc.payments.length} payments`);
console.log(`finance-month: 24 months, ${(events / 24).toFixed(0)} events per month`);
console.log(`finance-month: ${median.toFixed(2)} ms per month (median of ${rounds} rounds; best ${perMonth[0].toFixed(2)} ms)`);
