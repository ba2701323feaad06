import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { reportWorkerEdits, withReportBudget } from '../../build-plugins/reportWorkerBudget';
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
