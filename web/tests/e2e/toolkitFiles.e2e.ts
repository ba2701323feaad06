// Files written by other toolkits, opened in the real program one after
// another with Close All between them: each shows its own pixels (compared
// with a toolkit that is not ours) or says in the cell why it cannot, and
// never shows the image opened before it.
import path from 'node:path';
import { expect, it } from 'vitest';
import { largestDifference, toolkitCases, toolkitDir, toolkitReference } from '../imaging/toolkitCases';
import type { Program } from './harness';
import { app, poll, programSession } from './programSession';

const { start } = programSession();

interface Decoded {
  imageId: string;
  pixels: number[];
}

const decoded = (p: Program) => app<Decoded | null>(p, 'decoded(0)');
const cellFailure = (p: Program) => p.eval<string | null>(`return document.querySelector('.cell[data-cell="0"] .cell-failure')?.textContent ?? null;`);

async function closeAll(p: Program): Promise<void> {
  expect(await p.eval(`const b = document.querySelector('button[title^="ปิดภาพทั้งหมด"]'); b?.click(); return !!b;`)).toBe(true);
  await poll(() => app<unknown[]>(p, 'studies()').then((s) => s.length)).toBe(0);
}

it('opens each toolkit file after Close All: its own pixels or the reason in the cell, never the image before', async () => {
  const p = await start([]);
  const shownIds = new Set<string>();
  for (const { file, reference, tolerance = 0, failure, unreadable } of toolkitCases) {
    await p.drop('main', [path.join(toolkitDir, file)]);
    if (unreadable) {
      await poll(() => app(p, 'status()')).toBe('ไม่พบภาพ DICOM ใหม่ · อ่านไม่ได้ 1 ไฟล์');
    } else if (failure) {
      await poll(() => cellFailure(p)).toMatch(new RegExp(`^เปิดภาพไม่ได้: ${failure.replace(/[()]/g, '\\$&')}`));
      expect(await app(p, 'status()')).toBe(await cellFailure(p));
    } else {
      await poll(() => decoded(p).then((d) => d?.imageId ?? null)).not.toBeNull();
      const image = (await decoded(p))!;
      expect(shownIds.has(image.imageId.split('?')[0]), `${file} shows an image opened before it`).toBe(false);
      shownIds.add(image.imageId.split('?')[0]);
      const frame = Number(/frame=(\d+)/.exec(image.imageId)?.[1] ?? 1);
      expect(largestDifference(image.pixels, toolkitReference(file, reference!, frame)), file).toBeLessThanOrEqual(tolerance);
      expect(await cellFailure(p)).toBeNull();
    }
    if (failure || unreadable) expect(await decoded(p), `${file} shows an image`).toBeNull();
    if (!unreadable) await closeAll(p);
  }
});
