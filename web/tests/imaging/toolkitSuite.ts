// Files written by other toolkits, shown one by one: each shows its own
// pixels (compared with a toolkit that is not ours) or says in the cell why
// it cannot, and a file whose codestream fails never shows the picture of
// the file decoded before it. Run in Chromium (tests/browser).

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { ImagingPage } from './imagingSuite';
import { largestDifference, toolkitCases, toolkitDir, toolkitReference } from './toolkitCases';

const b64 = (file: string) => Buffer.from(readFileSync(path.join(toolkitDir, file))).toString('base64');

interface Decoded {
  rows: number;
  columns: number;
  pixels: number[];
}

export function toolkitSuite(page: () => ImagingPage): void {
  let views = 0;
  const admit = (file: string) => page().run<{ imageIds?: string[]; refused?: string }>('return h.admitBase64(arg.file, arg.data);', { file, data: b64(file) });

  describe('files written by other toolkits', () => {
    it('sets imaging up', async () => {
      expect(await page().run('return h.init();')).toBe(true);
    });

    it.each(toolkitCases.filter((c) => c.reference))('$file shows what $reference decodes', async ({ file, reference, frames = [1], tolerance = 0 }) => {
      const { imageIds } = await admit(file);
      expect(imageIds).toBeDefined();
      for (const frame of frames) {
        const id = `toolkit-${views++}`;
        const result = await page().run<{ error: string | null; decoded?: Decoded }>(
          `const error = await h.show(arg.id, arg.imageIds, arg.start, 64, 64);
           return { error, decoded: error ? undefined : h.decoded(arg.id) };`,
          { id, imageIds, start: frame - 1 },
        );
        expect(result.error).toBeNull();
        expect(largestDifference(result.decoded!.pixels, toolkitReference(file, reference!, frame))).toBeLessThanOrEqual(tolerance);
      }
    });

    it.each(toolkitCases.filter((c) => c.failure))('$file says in the cell why it cannot be shown', async ({ file, failure }) => {
      const { imageIds } = await admit(file);
      const shown = await page().run<{ errors: string[]; shown: boolean; cellText: string | null }>(
        `const result = await h.cell(arg.id, 'failing', arg.imageIds, 0);
         await new Promise((resolve) => setTimeout(resolve, 50));
         const cell = h.viewport(arg.id)?.element.closest('.cell');
         return { ...result, cellText: cell?.querySelector('.cell-failure')?.textContent ?? null };`,
        { id: `failing-${views++}`, imageIds },
      );
      expect(shown.shown).toBe(false);
      expect(shown.errors[0]).toMatch(new RegExp(`^เปิดภาพไม่ได้: ${failure!.replace(/[()]/g, '\\$&')}`));
      expect(shown.cellText).toBe(shown.errors[0]);
    });

    it.each(toolkitCases.filter((c) => c.unreadable))('$file is counted as unreadable', async ({ file }) => {
      expect(await admit(file)).toEqual({ refused: 'unreadable' });
    });
  });

  it('a codestream that fails after another file was shown fails, and never shows that file', async () => {
    const shown = async (file: string) => {
      const { imageIds } = await admit(file);
      return page().run<{ error: string | null; decoded?: Decoded }>(
        `const error = await h.show(arg.id, arg.imageIds, 0, 64, 64);
         return { error, decoded: error ? undefined : h.decoded(arg.id) };`,
        { id: `sequence-${views++}`, imageIds },
      );
    };
    for (let round = 0; round < 2; round++) {
      const ct = await shown('j2k-ct.dcm');
      expect(largestDifference(ct.decoded!.pixels, toolkitReference('j2k-ct.dcm', 'gdcmconv'))).toBe(0);
      expect(await page().run('return h.teardown();')).toBe(0);
      const failed = await shown('j2k-damaged-nm.dcm');
      expect(failed.decoded).toBeUndefined();
      expect(failed.error).toMatch(/^ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้ \(JPEG 2000: .+\)$/);
    }
  });
}
