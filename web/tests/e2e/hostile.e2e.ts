// Hostile inputs in the real program, with the web process's memory read
// from /proc while it takes them: a tgz and a ZIP of two 500 MB images (about
// 1 MB on disk each), a JPEG-LS frame whose header asks for 30000 × 30000 pixels, and a
// 30000 × 30000 RGB header with 8 bytes of pixels. What can be said before
// the batch ends is said while it still reads. Reports past their budget are
// refused by what they are, in this web view's own workers (where pdf.js
// could not use the native inflater).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { repoRoot } from './harness';
import { peakOf, pss, webProcessOf } from './processMemory';
import { app, programSession } from './programSession';

const { start, folder } = programSession();
const MiB = 1024 * 1024;

/** Makes hostile inputs (scripts/fixtures/hostile_inputs.py) in a folder of the test's. */
function hostileInput(name: string): string {
  const dir = folder('vx-e2e-hostile-');
  return execFileSync('python3', [path.join(repoRoot, 'scripts/fixtures/hostile_inputs.py'), dir, name], { encoding: 'utf8' }).trim();
}

describe('hostile inputs', () => {
  it.each([
    // One member fits what a reading takes from archives (512 MB), the other is refused before it is read;
    // before, both came in whole, four members in flight, and the web process passed 6 GB.
    // The native side keeps only the first (the second passes what is left) and says so as it meets the second,
    // while it still inflates the rest of the archive.
    ['tgz-two-500mb.tgz', 'อ่านไม่ได้ 1 ไฟล์ · tgz-two-500mb.tgz ใหญ่เกินไป: ข้อมูลข้างในเกิน 512 MB', 1, 3072, 'tgz-two-500mb.tgz ใหญ่เกินไป: ข้อมูลข้างในเกิน 512 MB'],
    // The same as a ZIP: the first member is inflated into a memory file the page reads, the second refused
    // unread (its size is in the directory), and said before the page admits the first.
    ['zip-two-500mb.zip', 'อ่านไม่ได้ 1 ไฟล์ · zip-two-500mb.zip ใหญ่เกินไป: ข้อมูลข้างในเกิน 512 MB', 1, 3072, 'zip-two-500mb.zip ใหญ่เกินไป: ข้อมูลข้างในเกิน 512 MB'],
    // The decoder would allocate for its header's 30000 × 30000 (it took 1.8 GB).
    ['jpegls-mutated.dcm', 'เปิดภาพไม่ได้: ขนาดภาพในข้อมูลที่บีบอัด (30000 × 30000) ไม่ตรงกับที่ไฟล์ระบุ (32 × 32)', 1, 300, null],
    // Admitted before, it showed nothing and said nothing.
    ['rgb-30000-short.dcm', 'ไม่พบภาพ DICOM ใหม่ · อ่านไม่ได้ 1 ไฟล์', 0, 300, null],
  ])('%s', async (name, message, studies, growthMiB, toldWhileReading) => {
    const input = hostileInput(name);
    const p = await start([]);
    const web = webProcessOf(p.process.pid!);
    expect(web).toBeGreaterThan(0);
    const idle = pss(web);
    const peak = peakOf(() => pss(web));
    await p.drop('main', [input]);
    if (toldWhileReading) {
      const shown = () => p.eval<[string, boolean]>('const a = window.__qmxApp; return [a.status(), a.reading() !== null];');
      await expect.poll(shown, { timeout: 90_000, interval: 100 }).toEqual([toldWhileReading, true]);
    }
    await expect.poll(() => app<string>(p, 'status()'), { timeout: 90_000, interval: 200 }).toBe(message);
    const highest = peak.stop();
    expect(await app(p, 'studies().length')).toBe(studies);
    expect((highest - idle) / MiB).toBeLessThan(growthMiB);
  });

  it.each([
    // contents inflating to 300 MB of spaces: counted while they inflate
    ['pdf-space-bomb.dcm', 'เปิดไม่ได้: ผลอ่านนี้ใหญ่เกินไป: ข้อมูลข้างในเกิน 256 MB'],
    // 5.5 million strokes within the size limit: counted before they are drawn
    ['pdf-stroke-flood.dcm', 'เปิดไม่ได้: ผลอ่านนี้ใหญ่เกินไป: หน้าหนึ่งมีคำสั่งวาดเกิน 2,000,000 คำสั่ง'],
  ])('report %s', async (name, message) => {
    const input = hostileInput(name);
    const p = await start([]);
    const web = webProcessOf(p.process.pid!);
    const idle = pss(web);
    const peak = peakOf(() => pss(web));
    await p.drop('main', [input]);
    const error = () => p.eval<string>(`return document.querySelector('.report-panel .error')?.textContent ?? '';`);
    await expect.poll(error, { timeout: 60_000, interval: 100 }).toBe(message);
    expect(await p.eval<number>(`return document.querySelectorAll('.report-page').length;`)).toBe(0);
    expect((peak.stop() - idle) / MiB).toBeLessThan(1024);
  });
});
