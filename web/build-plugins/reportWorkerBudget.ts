// pdf.js's worker has no limit on how far a stream may inflate or how many
// drawing operations a page may add, so a small hostile report could take
// gigabytes. The report's worker (src/reports/reportWorker.ts) installs a
// budget under a global name; these edits make pdf.js report to it where
// decoded data grows (every decoding stream, and the browser's inflater used
// for images) and where an operation is added to a page's list. Each edit
// must match pdf.js's text exactly, so that another pdf.js version fails the
// build instead of shipping without the budget.

import type { Plugin } from 'vite';
import { workerBudgetName } from '../src/reports/reportBudget';

interface Edit {
  from: string;
  to: string;
}

const budget = `globalThis.${workerBudgetName}`;

export const reportWorkerEdits: Edit[] = [
  {
    // DecodeStream: every decoder's output buffer grows here.
    from: `  ensureBuffer(requested) {
    const buffer = this.buffer;
    if (requested <= buffer.byteLength) {
      return buffer;
    }
`,
    to: `  ensureBuffer(requested) {
    const buffer = this.buffer;
    if (requested <= buffer.byteLength) {
      return buffer;
    }
    ${budget}?.decoded(requested);
`,
  },
  {
    // The browser's DecompressionStream, read to its end for images.
    from: `        chunks.push(chunk);
        totalLength += chunk.byteLength;
`,
    to: `        chunks.push(chunk);
        totalLength += chunk.byteLength;
        ${budget}?.decoded(totalLength);
`,
  },
  {
    // OperatorList: one page's drawing operations.
    from: `  addOp(fn, args) {
    this.optimizer.push(fn, args);
`,
    to: `  addOp(fn, args) {
    ${budget}?.operator(this);
    this.optimizer.push(fn, args);
`,
  },
];

const workerFile = /pdfjs-dist\/build\/pdf\.worker\.mjs$/;

/** Applies the edits to pdf.js's worker text; throws when one no longer matches exactly once. */
export function withReportBudget(code: string): string {
  let out = code;
  for (const edit of reportWorkerEdits) {
    if (out.split(edit.from).length !== 2) throw new Error('pdf.js worker: a report budget edit no longer applies; check the pdf.js version');
    out = out.replace(edit.from, edit.to);
  }
  return out;
}

export function reportWorkerBudget(): Plugin {
  return {
    name: 'velumix-report-worker-budget',
    enforce: 'pre',
    transform(code, id) {
      const path = id.split('?')[0].replace(/\\/g, '/');
      return workerFile.test(path) ? { code: withReportBudget(code), map: null } : null;
    },
  };
}
