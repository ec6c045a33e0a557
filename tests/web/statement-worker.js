'use strict';
// The served statement worker in a context of its own, as the web view runs it in a thread: the
// same files in the same order, messages that arrive later and as copies (transferred buffers are
// detached), and terminate(). `settle` waits until no message is on its way.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');

const FILES = ['engines/bank-csv-engine.js', 'engines/bank-file-engine.js', 'workers/bank-csv-worker.js'];

// `stall` makes the worker take its messages and never answer, as one busy past any time limit.
function statementWorker({ stall = false } = {}) {
  const code = FILES.map((f) => fs.readFileSync(path.join(SRC, f), 'utf8'));
  let inFlight = 0;
  const later = (fn) => {
    inFlight += 1;
    setImmediate(() => { inFlight -= 1; fn(); });
  };
  class StatementWorker {
    constructor(url, options) {
      this.url = url;
      this.options = options;
      this.terminated = false;
      const scope = vm.createContext({ TextDecoder, TextEncoder, console });
      scope.self = scope;
      scope.postMessage = (data) => {
        const copy = structuredClone(data);
        later(() => { if (!this.terminated && this.onmessage) this.onmessage({ data: copy }); });
      };
      FILES.forEach((file, i) => vm.runInContext(code[i], scope, { filename: file }));
      scope.BankTextWorker.start(scope);
      this.scope = scope;
      StatementWorker.started.push(this);
    }

    postMessage(data, transfer) {
      const copy = structuredClone(data, { transfer });
      if (stall) return;
      later(() => { if (!this.terminated) this.scope.onmessage({ data: copy }); });
    }

    terminate() {
      this.terminated = true;
    }
  }
  StatementWorker.started = [];
  StatementWorker.settle = async () => {
    for (let quiet = 0, turns = 0; quiet < 2 && turns < 10000; turns++) {
      await new Promise((resolve) => setImmediate(resolve));
      quiet = inFlight === 0 ? quiet + 1 : 0;
    }
  };
  return StatementWorker;
}

module.exports = { statementWorker, STATEMENT_WORKER_FILES: FILES };
