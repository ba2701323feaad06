import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { deflateSync, gzipSync } from 'node:zlib';
import { describe, expect, it, vi } from 'vitest';
import { reportWorkerEdits, withReportBudget } from '../../build-plugins/reportWorkerBudget';
import { inflateCounted, inflateStepBytes } from './countedInflate';
import { budgetHitOf, canvasSize, installReportBudget, reportLimits, ReportTooLarge, workerBudgetName } from './reportBudget';

const limits = { ...reportLimits, streamBytes: 2 * 1024 * 1024, operators: 3 };

function budgetWithMessages() {
  const posted: unknown[] = [];
  const budget = installReportBudget({ postMessage: (m) => posted.push(m) }, limits);
  return { budget, posted };
}

describe('report budget in the worker', () => {
  it('lets a stream grow to the limit and refuses a byte more, telling the page once', () => {
    const { budget, posted } = budgetWithMessages();
    budget.decoded(limits.streamBytes);
    expect(posted).toEqual([]);
    expect(() => budget.decoded(limits.streamBytes + 1)).toThrow(new ReportTooLarge('ผลอ่านนี้ใหญ่เกินไป: ข้อมูลข้างในเกิน 2 MB'));
    expect(() => budget.decoded(limits.streamBytes * 2)).toThrow(ReportTooLarge);
    expect(posted.map(budgetHitOf)).toEqual(['stream']);
  });

  it("counts each page's operations on their own", () => {
    const { budget, posted } = budgetWithMessages();
    const [first, second] = [{}, {}];
    for (let i = 0; i < 3; i++) budget.operator(first);
    for (let i = 0; i < 3; i++) budget.operator(second);
    expect(posted).toEqual([]);
    expect(() => budget.operator(second)).toThrow(/คำสั่งวาดเกิน 3 คำสั่ง/);
    expect(posted.map(budgetHitOf)).toEqual(['operators']);
  });

  it('counts operations ahead of the drawing, per page, all streams of a page together', () => {
    const { budget, posted } = budgetWithMessages();
    const content = new TextEncoder().encode('q Q 10 10 m 20 20 l S');
    const [first, second] = [{}, {}];
    budget.scout(first, content, 0, content.length);
    budget.scout(second, content, 0, content.length);
    expect(posted).toEqual([]);
    // the page's next content stream: past the limit before pdf.js has drawn anything
    budget.scout(first, content, 0, 2);
    expect(posted.map(budgetHitOf)).toEqual(['operators']);
  });

  it('goes on counting a long stream in slices after its first', async () => {
    const { budget, posted } = budgetWithMessages();
    // operations only far into the stream; every look at the clock finds the slice over
    const content = new TextEncoder().encode(' '.repeat(3 * 256 * 1024) + 'q Q q Q');
    let clock = 0;
    const now = vi.spyOn(performance, 'now').mockImplementation(() => (clock += 5000));
    try {
      budget.scout({}, content, 0, content.length);
      expect(posted).toEqual([]);
      await expect.poll(() => posted.map(budgetHitOf)).toEqual(['operators']);
    } finally {
      now.mockRestore();
    }
  });

  it('is what the edited pdf.js worker reports to', () => {
    const { budget } = budgetWithMessages();
    expect((globalThis as Record<string, unknown>)[workerBudgetName]).toBe(budget);
  });

  it('edits the pdf.js worker this page ships with in every place, and fails on a text it does not know', () => {
    const worker = createRequire(import.meta.url).resolve('pdfjs-dist/build/pdf.worker.mjs');
    const edited = withReportBudget(readFileSync(worker, 'utf8'));
    expect(edited.split(`globalThis.${workerBudgetName}?.`).length - 1).toBe(reportWorkerEdits.length);
    expect(() => withReportBudget('class DecodeStream {}')).toThrow(/no longer applies/);
  });

  it('tells a budget message from pdf.js messages', () => {
    expect([{ reportBudget: 'operators' }, { reportBudget: 'x' }, { targetName: 'main' }, null].map(budgetHitOf)).toEqual([
      'operators',
      undefined,
      undefined,
      undefined,
    ]);
  });
});

describe('counted inflating', () => {
  const text = new TextEncoder().encode('BT /F1 12 Tf (line) Tj ET\n'.repeat(100_000));

  it.each([
    ['deflate', deflateSync],
    ['gzip', gzipSync],
  ] as const)('gives back what %s made, in steps', async (format, pack) => {
    const sizes: number[] = [];
    const out = await inflateCounted(format, pack(text), (n) => sizes.push(n));
    expect(out && Buffer.from(out).equals(text)).toBe(true);
    expect(sizes.at(-1)).toBe(text.length);
  });

  it('ends a bomb at the limit, before its output exists whole', async () => {
    const limit = 2 * 1024 * 1024;
    const whole = 64 * 1024 * 1024;
    const bomb = deflateSync(new Uint8Array(whole), { level: 9 });
    let largest = 0;
    const refused = inflateCounted('deflate', bomb, (n) => {
      largest = n;
      if (n > limit) throw new ReportTooLarge('too large');
    });
    await expect(refused).rejects.toThrow(ReportTooLarge);
    expect(largest).toBeGreaterThan(limit);
    expect(largest).toBeLessThan(limit + 1100 * inflateStepBytes);
    expect(largest).toBeLessThan(whole / 2);
  });

  it('leaves damaged data and unknown formats to pdf.js', async () => {
    const packed = deflateSync(text);
    const damaged = packed.slice();
    damaged.fill(0xff, 100, 200);
    for (const [format, bytes] of [
      ['deflate', damaged],
      ['deflate', packed.subarray(0, packed.length / 2)],
      ['no-such-format', packed],
    ] as const) {
      expect(await inflateCounted(format as CompressionFormat, bytes, () => {})).toBeUndefined();
    }
  });
});

describe('page canvas size', () => {
  it('keeps the device pixel ratio of a page that fits', () => {
    expect(canvasSize(600, 800, 2, 2 ** 24)).toEqual({ width: 1200, height: 1600, ratio: 2 });
  });

  it.each([
    // CSS width and height, device pixel ratio, pixel limit
    [600, 800, 1, 100 * 100],
    [612, 792, 3, 2 ** 20],
    [1, 14_400_000, 2, 2 ** 24],
  ])('lowers the resolution of %i × %i at ×%i to at most %i pixels, keeping its shape', (width, height, ratio, max) => {
    const size = canvasSize(width, height, ratio, max);
    expect(size.width * size.height).toBeLessThanOrEqual(max);
    expect(size.width * size.height).toBeGreaterThan(max * 0.9);
    expect(size.ratio).toBeLessThan(ratio);
    expect(size.height / size.ratio).toBeCloseTo(height, -1);
  });
});
