// TessarynExperience: the tips and celebration preference, the detection of one newly registered
// payment, the choice of the next tip and the tip rotation timer. Pure apart from the timers that
// the caller hands to the rotation.
(function () {
  'use strict';

  const key = 'zantorilek.public.proef.experience.v1';
  const effects = Object.freeze(['none', 'confetti', 'fireworks', 'streamers']);
  const TIP_ID = /^tip-[0-9]{3}$/;
  const PAYMENT_ACTIONS = new Set(['payment', 'plan-payment', 'debt-payment']);
  const PAYMENT_TYPES = new Set(['expense', 'living', 'invoice', 'debt']);
  const DEFAULT_INTERVAL = 20000;

  const own = (value, name) => (Object.prototype.hasOwnProperty.call(value, name) ? value[name] : undefined);

  function normalize(value) {
    const record = value && typeof value === 'object' && !Array.isArray(value) ? value : {};
    const tipsVisible = own(record, 'tipsVisible');
    const tipId = own(record, 'tipId');
    const celebration = own(record, 'celebration');
    return {
      tipsVisible: typeof tipsVisible === 'boolean' ? tipsVisible : true,
      tipId: typeof tipId === 'string' && TIP_ID.test(tipId) ? tipId : 'tip-001',
      celebration: typeof celebration === 'string' && effects.includes(celebration) ? celebration : 'confetti',
    };
  }

  const hasDebt = (payment) => payment.debtId !== undefined && payment.debtId !== null && payment.debtId !== '';

  // The one payment a saved form added, as a receipt to celebrate; null for anything else
  // (several payments, an edit, an income, a form that registers no payment).
  function newPayment(before, after, action) {
    if (!PAYMENT_ACTIONS.has(action) || !Array.isArray(before) || !Array.isArray(after)) return null;
    const known = new Set(before.map((p) => (p && typeof p === 'object' ? p.id : undefined)));
    const added = after.filter((p) => p && typeof p === 'object' && !known.has(p.id));
    if (added.length !== 1) return null;
    const payment = added[0];
    if (typeof payment.id !== 'string' || !payment.id) return null;
    if (!Number.isSafeInteger(payment.amount) || payment.amount <= 0) return null;
    if (payment.eventType === 'income') return null;
    const debt = hasDebt(payment);
    if (!debt && !PAYMENT_TYPES.has(payment.eventType)) return null;
    return {
      id: payment.id,
      amount: payment.amount,
      date: payment.date,
      kind: debt ? 'debt' : payment.eventType,
      source: 'manual-payment',
    };
  }

  function tipIndex(tips, id) {
    if (!Array.isArray(tips)) return 0;
    const at = tips.findIndex((tip) => tip && tip.id === id);
    return at < 0 ? 0 : at;
  }

  function nextTip(tips, id, direction, random) {
    if (!Array.isArray(tips) || !tips.length) return null;
    const n = tips.length;
    const current = tipIndex(tips, id);
    let step = 1;
    if (direction === 'random') {
      if (n > 1) {
        let r = Number(typeof random === 'function' ? random() : Math.random());
        if (!Number.isFinite(r)) r = 0;
        r = Math.min(Math.max(r, 0), 0.999999);
        // 1 ... n-1 places on: never the tip that is showing now.
        step = 1 + Math.floor(r * (n - 1));
      } else {
        step = 0;
      }
    } else if (direction === 'previous') {
      step = -1;
    }
    return tips[(current + step + n) % n];
  }

  // A timer that rotates while `isActive()`; a new context (another account) rotates at once.
  // The generation counter makes a timer that fires after a stop do nothing.
  function createTipRotation(options) {
    const o = options && typeof options === 'object' ? options : {};
    const isActive = typeof o.isActive === 'function' ? o.isActive : () => false;
    const rotate = typeof o.rotate === 'function' ? o.rotate : () => {};
    const getContext = typeof o.getContext === 'function' ? o.getContext : () => '';
    const setTimer = typeof o.setTimer === 'function' ? o.setTimer : (fn, ms) => setTimeout(fn, ms);
    const clearTimer = typeof o.clearTimer === 'function' ? o.clearTimer : (handle) => clearTimeout(handle);
    const interval = Number.isFinite(o.interval) && o.interval > 0 ? o.interval : DEFAULT_INTERVAL;

    let armed = false;
    let timer = null;
    let context = null;
    let generation = 0;

    function clear() {
      if (armed) clearTimer(timer);
      armed = false;
      timer = null;
    }

    function stop() {
      generation += 1;
      clear();
      context = null;
    }

    function arm() {
      if (armed || !isActive()) return;
      const mine = generation;
      armed = true;
      timer = setTimer(() => {
        if (mine !== generation) return;
        armed = false;
        timer = null;
        if (!isActive()) {
          stop();
          return;
        }
        if (getContext() !== context) {
          sync();
          return;
        }
        rotate();
        arm();
      }, interval);
    }

    function sync() {
      if (!isActive()) {
        stop();
        return false;
      }
      const now = getContext();
      if (now !== context) {
        stop();
        context = now;
        rotate();
      }
      arm();
      return true;
    }

    return Object.freeze({ sync, stop });
  }

  globalThis.TessarynExperience = Object.freeze({
    key, effects, normalize, newPayment, tipIndex, nextTip, createTipRotation,
  });
})();
