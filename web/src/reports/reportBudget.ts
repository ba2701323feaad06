// What one PDF report may take. A report is a document from outside: a few
// hundred kilobytes can hold a content stream that inflates to gigabytes,
// a page that draws millions of times, or thousands of pages. pdf.js's own
// limits cover images; the rest is counted here: the decoded size of every
// stream while it inflates, and the drawing operations of every page, in the
// report's worker (which pdf.js's build reports to, see
// build-plugins/reportWorkerBudget.ts), and the page count and each page's
// drawing time in the panel. pdf.js evaluates a page's operations only as
// fast as they are drawn, so a page's contents are also counted ahead of the
// drawing (see contentOperators.ts): a bomb is known by what it is within a
// second or two, and the clock is left for a page that draws for ever within
// the counts. A report past one of the limits is refused with a message and
// its worker ended, which frees everything it held.

import { countOperators } from './contentOperators';
import { inflateCounted } from './countedInflate';

const MiB = 1024 * 1024;

export const reportLimits = {
  /** Bytes one decoded stream (a page's contents, a font, an image's data) may grow to. */
  streamBytes: 256 * MiB,
  /** Drawing operations of one page. */
  operators: 2_000_000,
  /** Pages of one document. */
  pages: 10_000,
  /**
   * Time one page may take to draw, from when it is asked for: the last
   * resort for a page within the counts that draws for ever. A heavy real
   * page (an ECG-like page of 100,000 strokes) takes 3 s on a busy machine.
   */
  pageDrawMs: 15_000,
  /** Pixels of one page's canvas; a larger page is drawn at a lower resolution. */
  canvasPixels: 2 ** 24,
  /** Pixels of one image inside a page; pdf.js leaves larger images out. */
  imagePixels: 2 ** 26,
};

export type ReportLimits = typeof reportLimits;

/**
 * The canvas of a page box of `width` × `height` CSS pixels: the device pixel
 * ratio, lowered so that the canvas holds at most `maxPixels`.
 */
export function canvasSize(width: number, height: number, ratio: number, maxPixels: number): { width: number; height: number; ratio: number } {
  const fit = width * height * ratio * ratio > maxPixels ? Math.sqrt(maxPixels / (width * height)) : ratio;
  return { width: Math.floor(width * fit), height: Math.floor(height * fit), ratio: fit };
}

/** A limit the worker found passed. */
export type BudgetHit = 'stream' | 'operators';

/** The error of a report past one of its limits, shown after "เปิดไม่ได้: ". */
export class ReportTooLarge extends Error {}

export function budgetMessage(hit: BudgetHit | { pages: number } | { slowPage: number }, limits: ReportLimits = reportLimits): string {
  if (hit === 'stream') return `ผลอ่านนี้ใหญ่เกินไป: ข้อมูลข้างในเกิน ${limits.streamBytes / MiB} MB`;
  if (hit === 'operators') return `ผลอ่านนี้ใหญ่เกินไป: หน้าหนึ่งมีคำสั่งวาดเกิน ${limits.operators.toLocaleString('en-US')} คำสั่ง`;
  if ('slowPage' in hit) return `ผลอ่านนี้ใหญ่เกินไป: หน้า ${hit.slowPage} วาดไม่เสร็จใน ${limits.pageDrawMs / 1000} วินาที`;
  return `ผลอ่านนี้ใหญ่เกินไป: มี ${hit.pages.toLocaleString('en-US')} หน้า เกิน ${limits.pages.toLocaleString('en-US')} หน้า`;
}

/** The message a report's worker posts when a limit is passed. */
interface HitMessage {
  reportBudget: BudgetHit;
}

/** The limit a message from the report's worker says was passed, if it is such a message. */
export function budgetHitOf(data: unknown): BudgetHit | undefined {
  const hit = (data as Partial<HitMessage> | null)?.reportBudget;
  return hit === 'stream' || hit === 'operators' ? hit : undefined;
}

/** What pdf.js's worker calls (under this global name) as it decodes streams and adds operations. */
export interface WorkerBudget {
  /** A stream's decoded data is about to grow to `bytes`. */
  decoded(bytes: number): void;
  /** One operation is added to `list` (one page's operations). */
  operator(list: object): void;
  /**
   * Inflates `bytes` with the browser's DecompressionStream of `format`,
   * counting the output as it comes; undefined where it cannot (unknown
   * format, damaged data), for pdf.js to inflate its own way.
   */
  inflate(format: CompressionFormat, bytes: Uint8Array): Promise<Uint8Array | undefined>;
  /**
   * Counts the operations of contents (`bytes` from `start` to `end`) whose
   * operations go to `list`, ahead of pdf.js, in slices between its own work.
   */
  scout(list: object, bytes: Uint8Array, start: number, end: number): void;
}

/** Runs a function as soon as the tasks already waiting have run (a timer would wait some milliseconds more). */
function soon(): (run: () => void) => void {
  if (typeof MessageChannel === 'undefined') return (run) => setTimeout(run, 0);
  const queue: Array<() => void> = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => queue.shift()?.();
  return (run) => {
    queue.push(run);
    channel.port2.postMessage(null);
  };
}

/** How long one slice of counting ahead runs before it lets pdf.js's work go on, and the bytes between its checks of the time. */
const scoutSliceMs = 16;
/** The first slice, before pdf.js starts on the contents: real pages are counted within it. */
const scoutFirstSliceMs = 1000;
const scoutStepBytes = 256 * 1024;

export const workerBudgetName = 'velumixReportBudget';

/**
 * Installs the budget in the report's worker: past a limit it tells the page
 * (once) and throws, so pdf.js stops that piece of work while the page ends
 * the worker.
 */
export function installReportBudget(scope: { postMessage(message: unknown): void }, limits: ReportLimits = reportLimits): WorkerBudget {
  const operations = new WeakMap<object, number>();
  let told = false;
  const refuse = (hit: BudgetHit): never => {
    if (!told) {
      told = true;
      scope.postMessage({ reportBudget: hit } satisfies HitMessage);
    }
    throw new ReportTooLarge(budgetMessage(hit, limits));
  };
  const scouted = new WeakMap<object, number>();
  const later = soon();
  const budget: WorkerBudget = {
    decoded(bytes) {
      if (bytes > limits.streamBytes) refuse('stream');
    },
    operator(list) {
      const count = (operations.get(list) ?? 0) + 1;
      operations.set(list, count);
      if (count > limits.operators) refuse('operators');
    },
    inflate: (format, bytes) => inflateCounted(format, bytes, budget.decoded),
    scout(list, bytes, start, end) {
      let at = start;
      const slice = (ms = scoutSliceMs) => {
        const stop = performance.now() + ms;
        try {
          while (at < end) {
            const scan = countOperators(bytes, at, end, Math.min(end, at + scoutStepBytes));
            at = scan.at;
            const count = (scouted.get(list) ?? 0) + scan.count;
            scouted.set(list, count);
            if (count > limits.operators) refuse('operators');
            if (at < end && performance.now() > stop) {
              later(() => slice());
              return;
            }
          }
        } catch {
          // past the limit: the page has been told and ends the worker
        }
      };
      // pdf.js evaluates without a pause while the page takes its operations,
      // so the count runs first, for a while, then in slices between.
      slice(scoutFirstSliceMs);
    },
  };
  (globalThis as Record<string, unknown>)[workerBudgetName] = budget;
  return budget;
}
