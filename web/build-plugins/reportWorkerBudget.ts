// pdf.js's worker has no limit on how far a stream may inflate or how many
// drawing operations a page may add, so a small hostile report could take
// gigabytes. The report's worker (src/reports/reportWorker.ts) installs a
// budget under a global name; these edits make pdf.js report to it where
// decoded data grows (every decoding stream, and the browser's inflater),
// where an operation is added to a page's list, and where a page's contents
// start to be read (so that their operations are counted ahead of the
// drawing, which pdf.js paces). Each edit must match pdf.js's text exactly,
// so that another pdf.js version fails the build instead of shipping without
// the budget.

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
    // The browser's DecompressionStream, which pdf.js reads contents and images
    // with: the budget inflates in bounded steps, counting as it goes (pdf.js
    // writes the whole stream at once and reads it in a way this browser's
    // workers lack, so it fell back to its own, much slower inflater).
    from: `  async asyncGetBytesFromDecompressionStream(name) {
    this.stream.reset();
    const bytes = this.stream.isAsync ? await this.stream.asyncGetBytes() : this.stream.getBytes();
`,
    to: `  async asyncGetBytesFromDecompressionStream(name) {
    this.stream.reset();
    const bytes = this.stream.isAsync ? await this.stream.asyncGetBytes() : this.stream.getBytes();
    const inflated = await ${budget}?.inflate(name, bytes);
    if (inflated) {
      return {
        decompressed: inflated,
        compressed: bytes
      };
    }
`,
  },
  {
    // pdf.js's own reading of the DecompressionStream, where the budget's could not inflate.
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
  {
    // A page's (or form's) contents, whole in memory: the budget counts
    // their operations ahead of the drawing.
    from: `    prevRefs = null
  }) {
    if (stream.isAsync) {
      const bytes = await stream.asyncGetBytes();
      if (bytes) {
        stream = new Stream(bytes, 0, bytes.length, stream.dict);
      }
    }
    const objId = stream.dict?.objId;
`,
    to: `    prevRefs = null
  }) {
    if (stream.isAsync) {
      const bytes = await stream.asyncGetBytes();
      if (bytes) {
        stream = new Stream(bytes, 0, bytes.length, stream.dict);
      }
    }
    if (stream instanceof Stream && operatorList) {
      ${budget}?.scout(operatorList, stream.bytes, stream.start, stream.end);
    }
    const objId = stream.dict?.objId;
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
