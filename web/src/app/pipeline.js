'use strict';
// The liquidity pipeline: before every render the one forecast of the open administration is
// rebuilt from the cash snapshot, the payoff planner (cached under the text of all its inputs),
// a second forecast over the planner's terms, the extra-income spreading and the funding pots.
// While a plan review is pending the forecast is pinned to the approved dates instead.

const TRANSIENT_PLAN_SETTINGS = ['liquidityExtraLimits', 'extraPaymentSlots', 'payoffProjection'];
const FREE_ROOM_NAME = 'Vrije betaalruimte';
const REVIEW_REASON = Object.freeze({
  partial: 'Een deelbetaling is geregistreerd. Controleer het restant en het nieuwe betaalvoorstel.',
  changed: 'Je financiële gegevens zijn gewijzigd. Het betaalvoorstel moet opnieuw worden beoordeeld.',
  bank: 'Je banksaldo of bankbetalingen zijn bijgewerkt. Controleer het aangepaste betaalvoorstel.',
});

let planReviewCalculating = false;
let planReviewDialog = null;
let planReviewSaving = false;
let lastApprovedPaymentRows = [];
let lastKnownReceiptIds = null;
// The review rows the last pipeline run read, so drawing the page does not collect them twice.
let pipelineRowsMemo = null;
// The outcome of the last run under its input key: a render with unchanged inputs (typing in a
// form, switching pages) installs it again instead of recomputing every step.
let liquidityRunCache = null;

const bareObject = () => Object.create(null);
const ownValue = (map, key) => {
  if (!map) return null;
  if (map instanceof Map) return map.has(key) ? map.get(key) : null;
  return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : null;
};

function planReviewApi() {
  return PaymentPlanReview;
}

function hasPendingPaymentPlan() {
  const review = state && state.settings ? state.settings.paymentPlanReview : null;
  return !!(review && review.pending);
}

function currentPlanFacts() {
  return planReviewApi().factsJSON(state, Finance.today());
}

function knownReceiptIds() {
  if (!lastKnownReceiptIds) lastKnownReceiptIds = new Set(((state && state.payments) || []).map((p) => p && p.id));
  return lastKnownReceiptIds;
}

// Any change of these inputs, of the day or of the plan start gives another key.
function payoffCacheKey(doc) {
  const list = (key) => (Array.isArray(doc[key]) ? doc[key] : []);
  return JSON.stringify([doc.baselineDate, list('recurring'), list('extraIncomes'), list('debts'), list('invoices'),
    list('payments'), list('amountOverrides'), list('dateOverrides'), list('pausedInvoices'), doc.settings || {},
    Finance.today(), effectivePlanStart()]);
}

function cachedPayoffResult() {
  const signature = payoffCacheKey(state);
  if (payoffCalculationCache && payoffCalculationCache.signature === signature) return payoffCalculationCache.result;
  const result = PayoffPlanner.build(state, Finance, Cashflow, ExtraIncome,
    { startMonth: effectivePlanStart(), asOf: Finance.today(), months: 12 });
  payoffCalculationCache = { signature, result };
  return result;
}

function clearTransientPlanSettings(settings) {
  for (const key of TRANSIENT_PLAN_SETTINGS) delete settings[key];
}

function refreshLiquidity() {
  if (!state) return;
  if (!state.settings || typeof state.settings !== 'object') state.settings = {};
  const settings = state.settings;
  clearTransientPlanSettings(settings);
  const key = payoffCacheKey(state) + (planReviewCalculating ? '|reviewed' : '|current');
  const last = liquidityRunCache;
  if (last && last.key === key) {
    for (const name of TRANSIENT_PLAN_SETTINGS) if (last.transient[name] !== undefined) settings[name] = last.transient[name];
    liquidityForecast = last.forecast;
    pipelineRowsMemo = last.rows ? { doc: state, forecast: last.forecast, rows: last.rows } : null;
    return;
  }
  pipelineRowsMemo = null;
  runLiquidityPipeline();
  const transient = {};
  for (const name of TRANSIENT_PLAN_SETTINGS) transient[name] = settings[name];
  const memo = pipelineRowsMemo;
  liquidityRunCache = { key, transient, forecast: liquidityForecast, rows: memo && memo.doc === state && memo.forecast === liquidityForecast ? memo.rows : null };
}

function runLiquidityPipeline() {
  Finance.withSharedIndex(() => {
    if (hasPendingPaymentPlan() && !planReviewCalculating && usePendingPlanProjection()) return;
    const settings = state.settings;
    clearTransientPlanSettings(settings);
    liquidityForecast = Cashflow.project(state, { months: 12 });
    if (!liquidityForecast.known) {
      settings.liquidityExtraLimits = {};
      settings.extraPaymentSlots = {};
      return;
    }
    if (typeof PayoffPlanner !== 'undefined' && liquidityForecast.currentCashKnown !== false
        && liquidityForecast.budgetComplete === true) {
      const result = cachedPayoffResult();
      if (result && result.plan && result.rowsByMonth) {
        applyPlannerResult(result);
        return;
      }
    }
    applyExtraCaps();
  });
}

function applyPlannerResult(result) {
  const settings = state.settings;
  settings.payoffProjection = { plan: result.plan, rowsByMonth: result.rowsByMonth, pausedDebtIds: result.pausedDebtIds };
  const forecast = Cashflow.project(state, { months: 12, minimumOverrides: result.minimumOverrides });
  forecast.payoffProtectionByDate = result.protectionByDate || {};
  forecast.incomeDaySummary = result.incomeDaySummary || {};
  forecast.payoffTruncated = result.truncated === true;
  liquidityForecast = forecast;

  const allocation = ExtraIncome.allocate(state, forecast, result.plan, Finance);
  allocation.slots = bareObject();
  allocation.allocatedByDate = bareObject();
  allocation.totalsByMonth = bareObject();
  allocation.unallocatedByMonth = bareObject();
  allocation.total = 0;
  const planExtra = new Map(((result.plan && result.plan.schedule) || []).map((row) => [row.month, row.extra]));
  for (const month of Object.keys(result.rowsByMonth)) {
    const byDate = new Map();
    for (const row of result.rowsByMonth[month] || []) {
      if (!row || row.paid || row.kind !== 'extra' || !row.scheduledDate) continue;
      let slot = byDate.get(row.scheduledDate);
      if (!slot) {
        slot = { date: row.scheduledDate, amount: 0, incomeName: row.incomeName || FREE_ROOM_NAME, incomeAmount: 0, kind: 'income' };
        byDate.set(row.scheduledDate, slot);
      }
      slot.amount += row.amount;
      allocation.allocatedByDate[row.scheduledDate] = (allocation.allocatedByDate[row.scheduledDate] || 0) + row.amount;
      allocation.total += row.amount;
    }
    const slots = [...byDate.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    const sum = slots.reduce((total, slot) => total + slot.amount, 0);
    allocation.slots[month] = slots;
    allocation.totalsByMonth[month] = sum;
    allocation.unallocatedByMonth[month] = Math.max(0, (planExtra.get(month) || 0) - sum);
  }
  const cumulative = bareObject();
  let running = 0;
  for (const day of forecast.days || []) {
    running += allocation.allocatedByDate[day.date] || 0;
    cumulative[day.date] = running;
  }
  allocation.cumulativeAllocatedByDate = cumulative;
  for (const moment of allocation.incomeMoments || []) {
    const extra = allocation.allocatedByDate[moment.date] || 0;
    moment.extraAmount = extra;
    if (extra > 0) moment.reason = 'allocated';
    else if (moment.reason === 'allocated') moment.reason = 'alreadyAllocated';
  }
  forecast.extraIncomeAllocation = allocation;
  refreshPaymentFunding();
}

// Without a planner result the month caps are derived here: no month may use more than the
// smallest safe room of itself and every later month, and each month is frozen at what could
// really be dated before the next one is opened.
function applyExtraCaps() {
  const settings = state.settings;
  const forecast = liquidityForecast;
  const caps = {};
  settings.liquidityExtraLimits = caps;
  if (forecast.currentCashKnown === false) {
    settings.extraPaymentSlots = {};
    return;
  }
  const start = effectivePlanStart();
  const months = (forecast.months || []).filter((m) => m && m.month >= start);
  const limits = new Map();
  let futureLimit = Infinity;
  for (let i = months.length - 1; i >= 0; i -= 1) {
    const m = months[i];
    futureLimit = Math.min(futureLimit, m.hasShortfall ? 0 : Math.max(0, Math.floor(m.safeExtra || 0)));
    limits.set(m.month, futureLimit);
  }
  for (const m of months) caps[m.month] = 0;
  let alreadyAllocated = 0;
  for (const m of months) {
    caps[m.month] = Math.max(0, limits.get(m.month) - alreadyAllocated);
    delete settings.extraPaymentSlots;
    const proposal = Finance.plan(state, { startMonth: start });
    const allocation = ExtraIncome.allocate(state, forecast, proposal, Finance);
    settings.extraPaymentSlots = allocation.slots;
    forecast.extraIncomeAllocation = allocation;
    const settled = Finance.plan(state, { startMonth: start }).schedule.find((row) => row.month === m.month);
    const extra = settled && settled.extra ? settled.extra : 0;
    caps[m.month] = extra;
    alreadyAllocated += extra;
  }
  refreshPaymentFunding();
}

function usePendingPlanProjection() {
  if (!hasPendingPaymentPlan() || planReviewCalculating) return false;
  const settings = state.settings;
  clearTransientPlanSettings(settings);
  settings.liquidityExtraLimits = {};
  settings.extraPaymentSlots = {};
  const forecast = Cashflow.project(state, {
    months: 12, freezeSchedule: true, schedulePins: planReviewApi().pins(settings.paymentPlanReview),
  });
  forecast.planApprovalPending = true;
  liquidityForecast = forecast;
  if (forecast.known) {
    forecast.extraIncomeAllocation = ExtraIncome.allocate(state, forecast, Finance.plan(state, { startMonth: effectivePlanStart() }), Finance);
    refreshPaymentFunding();
  }
  return true;
}

function refreshPaymentFunding() {
  const forecast = liquidityForecast;
  if (typeof FundingPots === 'undefined' || typeof AllPayments === 'undefined' || !forecast || !forecast.known) return;
  const rows = allReviewRows(state, forecast);
  pipelineRowsMemo = { doc: state, forecast, rows };
  const funded = rows.filter((row) => row.paid || row.cashRow || row.kind === 'extra');
  forecast.paymentFunding = FundingPots.allocate(state, forecast, funded, Finance);
}

function allReviewRows(doc, forecast) {
  return Finance.withSharedIndex(() => collectReviewRows(doc, forecast));
}

function collectReviewRows(doc, forecast) {
  const forecastMonths = ((forecast && forecast.months) || []).map((m) => m.month).filter((m) => Finance.validMonth(m));
  const primary = new Set(forecastMonths.length ? forecastMonths : [currentMonth()]);
  const months = new Set(primary);
  const occurrences = new Set();
  const add = (id, month) => {
    if (typeof id === 'string') occurrences.add(id);
    if (Finance.validMonth(month)) months.add(month);
  };
  for (const row of (forecast && forecast.rows) || []) {
    add(row.eventId, Finance.eventIdMonth(row.eventId) || (typeof row.originalDate === 'string' ? row.originalDate.slice(0, 7) : null));
  }
  for (const income of (forecast && forecast.incomes) || []) add(income.eventId, income.logicalMonth);
  if (forecastMonths.length) {
    const first = forecastMonths[0];
    const last = forecastMonths[forecastMonths.length - 1];
    const invoices = new Map((doc.invoices || []).filter(Boolean).map((inv) => [inv.id, inv]));
    for (const o of doc.dateOverrides || []) {
      if (!o || typeof o.eventId !== 'string') continue;
      const inside = [o.date, o.remainderDate].some((d) => typeof d === 'string' && d.slice(0, 7) >= first && d.slice(0, 7) <= last);
      if (!inside) continue;
      let month = Finance.eventIdMonth(o.eventId);
      if (!month && o.eventId.startsWith('invoice:')) {
        const inv = invoices.get(o.eventId.slice(8));
        month = inv && typeof inv.dueDate === 'string' ? inv.dueDate.slice(0, 7) : null;
      }
      if (!month) month = String(o.date || o.remainderDate).slice(0, 7);
      add(o.eventId, month);
      if (o.partAmount != null) add('planned:' + o.eventId, month);
    }
  }
  const out = [];
  const at = new Map();
  for (const month of [...months].sort()) {
    const keepAll = primary.has(month);
    for (const row of AllPayments.collect(doc, month, Finance, forecast).rows) {
      if (!keepAll && !occurrences.has(row.id)) continue;
      if (at.has(row.id)) out[at.get(row.id)] = row;
      else { at.set(row.id, out.length); out.push(row); }
    }
  }
  return out;
}

function validFundingPlan(payment, funding) {
  if (!funding || !Array.isArray(funding.parts) || !funding.parts.length || funding.unfunded > 0) return null;
  const baseline = state.baselineDate;
  let sum = 0;
  for (const part of funding.parts) {
    // Only what the document's own validation accepts, so a captured plan never blocks the save.
    if (!part || !Finance.validDate(part.incomeDate) || part.incomeDate > payment.date
        || (typeof baseline === 'string' && part.incomeDate < baseline) || !(Number.isSafeInteger(part.amount) && part.amount > 0)) return null;
    sum += part.amount;
  }
  if (sum !== payment.amount) return null;
  return {
    parts: funding.parts.map((part) => ({
      name: part.name, sourceId: part.sourceId == null ? null : part.sourceId, incomeDate: part.incomeDate, amount: part.amount, kind: part.kind,
    })),
    unfunded: 0,
  };
}

function capturePaymentFunding() {
  const funding = liquidityForecast && liquidityForecast.paymentFunding;
  if (!state || !funding) return;
  for (const payment of state.payments || []) {
    if (!payment || payment.fundingPlan || payment.eventType === 'income') continue;
    const plan = validFundingPlan(payment, ownValue(funding.byPaymentId, payment.id) || ownValue(funding.byEventId, payment.eventId));
    if (plan) payment.fundingPlan = plan;
  }
}

function rememberCurrentPaymentPlan() {
  if (!state || hasPendingPaymentPlan() || planReviewCalculating) return;
  knownReceiptIds();
  const memo = pipelineRowsMemo;
  let rows;
  if (memo && memo.doc === state && memo.forecast === liquidityForecast) rows = memo.rows;
  else {
    rows = allReviewRows(state, liquidityForecast);
    pipelineRowsMemo = { doc: state, forecast: liquidityForecast, rows };
    if (liquidityRunCache && liquidityRunCache.forecast === liquidityForecast) liquidityRunCache.rows = rows;
  }
  lastApprovedPaymentRows = planReviewApi().captureRows(rows);
}

// Runs `run` with the page's shared variables put back afterwards, whatever happens inside: a
// preview never leaves a copied administration or its forecast installed.
function withPreviewState(run) {
  const saved = [state, liquidityForecast, payoffCalculationCache, planReviewCalculating, pipelineRowsMemo, liquidityRunCache];
  try {
    return run();
  } finally {
    [state, liquidityForecast, payoffCalculationCache, planReviewCalculating, pipelineRowsMemo, liquidityRunCache] = saved;
  }
}

function calculateReviewedPlan(doc) {
  return withPreviewState(() => {
    const copy = Finance.clone(doc);
    if (copy.settings) delete copy.settings.paymentPlanReview;
    state = copy;
    planReviewCalculating = true;
    refreshLiquidity();
    const forecast = liquidityForecast;
    return { state: copy, forecast, rows: allReviewRows(copy, forecast), plan: Finance.plan(copy, { startMonth: effectivePlanStart() }) };
  });
}

// A preview on a copy the caller installed as `state`: with a review pending it shows the
// proposed plan rather than the pinned one.
function refreshPaymentPreview() {
  if (hasPendingPaymentPlan()) {
    const reviewed = calculateReviewedPlan(state);
    state = reviewed.state;
    liquidityForecast = reviewed.forecast;
  } else {
    refreshLiquidity();
  }
}

// Installs a copy of `doc`, computes its preview and answers what `read` makes of it; the
// shared variables are restored also when anything throws.
function runPaymentPreview(doc, read) {
  return withPreviewState(() => {
    state = Finance.clone(doc);
    refreshPaymentPreview();
    return read(state, liquidityForecast);
  });
}

function stagePaymentPlanReview(reason, baselineRows) {
  return planReviewApi().stage(state, {
    id: uid(), time: new Date(Date.now()).toISOString(), reason,
    baselineRows: Array.isArray(baselineRows) ? baselineRows : lastApprovedPaymentRows, asOf: Finance.today(),
  });
}

function isNewPartialPayment(payment) {
  if (!payment || payment.partial !== true || knownReceiptIds().has(payment.id)) return false;
  const progress = Finance.paymentProgress(state, payment.eventId, payment.eventPlannedAmount);
  return !!progress && progress.remainingAmount > 0;
}

function preparePaymentPlanSave() {
  if (!state || planReviewCalculating) return;
  const api = planReviewApi();
  const pending = hasPendingPaymentPlan();
  // The signature of the facts only matters to a pending review.
  if (!pending && (state.payments || []).some(isNewPartialPayment)) {
    stagePaymentPlanReview(REVIEW_REASON.partial);
  } else if (pending && state.settings.paymentPlanReview.pending.sourceSignature !== api.signature(state, Finance.today())) {
    stagePaymentPlanReview(REVIEW_REASON.changed);
  }
}

function paymentPlanSaveAcknowledged() {
  lastKnownReceiptIds = new Set(((state && state.payments) || []).map((p) => p && p.id));
}
