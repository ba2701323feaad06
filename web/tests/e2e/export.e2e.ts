// Picture and file export in the real program: a PNG whose pixels are the
// cell's, with the orientation letters; BMP and JPEG pictures; the file of
// the image shown and the whole series saved as loaded, the series into the
// chosen folder and only there, even when the files carry a crafted Modality;
// a file changed on disk since it was opened is refused, not saved.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Program } from './harness';
import { changedFileMessage } from '../../src/registry/originals';
import { launchWithSeries, writeSeries } from './seriesFixture';

let program: Program;
let dir: string;
let close: () => Promise<void>;
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000, interval: 100 });

/** Chooses an entry of the export menu as a user does. */
const exportAs = (p: Program, item: string) =>
  p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
    await new Promise((r) => setTimeout(r, 50));
    [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent.startsWith(${JSON.stringify(item)})).click();
    return true;`);

/** Saves the picture of a menu entry as the named file, once it has more than `headerBytes`; gives its path and the cell's size. */
async function pictureFile(item: string, name: string, headerBytes: number): Promise<{ file: string; w: number; h: number }> {
  const file = path.join(dir, name);
  await program.control.request({ op: 'dialog', answer: file });
  await exportAs(program, item);
  await poll(() => program.eval<number>(`return window.__qmxBridge.invoke('plugin:fs|read_file', { path: ${JSON.stringify(file)} }).then((b) => b.length, () => 0);`)).toBeGreaterThan(headerBytes);
  const [w, h] = await program.eval<number[]>(`const c = document.querySelector('.grid .cell canvas'); return [c.width, c.height];`);
  return { file, w, h };
}

beforeAll(async () => {
  ({ program, dir, close } = await launchWithSeries('vx-e2e-export-', (d) => writeSeries(path.join(d, 'in'), { slices: 6, size: 64, modality: '../../x', value: (x, y, k) => 1024 + (x + y) * 3 + k })));
});

afterAll(() => close?.());

describe('export', () => {
  it('writes a PNG whose pixels are those of the cell, with the orientation letters over it', async () => {
    const file = path.join(dir, 'picture.png');
    await program.control.request({ op: 'dialog', answer: file });
    await exportAs(program, 'PNG: ภาพที่เห็น');
    await poll(() => program.eval('return window.__qmxApp.status();')).toBe('บันทึกภาพแล้ว');
    const compared = await program.eval<{ size: number[]; cell: number[]; inner: number; letters: number }>(`
      const bytes = await window.__qmxBridge.invoke('plugin:fs|read_file', { path: ${JSON.stringify(file)} });
      const picture = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const pixelsOf = (source, w, h) => {
        const c = document.createElement('canvas');
        c.width = w; c.height = h;
        const g = c.getContext('2d');
        g.drawImage(source, 0, 0);
        return g.getImageData(0, 0, w, h).data;
      };
      const canvas = document.querySelector('.grid .cell canvas');
      const w = canvas.width, h = canvas.height;
      const a = pixelsOf(picture, picture.width, picture.height), b = pixelsOf(canvas, w, h);
      const f = Math.max(14, Math.round(Math.min(w, h) / 30));
      let inner = 0, letters = 0;
      for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
        const i = (y * w + x) * 4;
        const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
        if (x > 3 * f && x < w - 3 * f && y > 3 * f && y < h - 3 * f) inner = Math.max(inner, d);
        else if (a[i] > 200 && a[i + 1] > 180 && a[i + 2] < 160) letters++;
      }
      return { size: [picture.width, picture.height], cell: [w, h], inner, letters };`);
    expect(compared.size).toEqual(compared.cell);
    expect(compared.inner).toBeLessThanOrEqual(1);
    expect(compared.letters).toBeGreaterThan(20);
  });

  it('writes a BMP that ImageMagick reads at the cell size', async () => {
    const { file, w, h } = await pictureFile('BMP: พร้อมเส้นที่วัด', 'picture.bmp', 54);
    expect(execFileSync('identify', ['-format', '%m %w %h %z %[channels]', file]).toString()).toBe(`BMP3 ${w} ${h} 8 srgb`);
  });

  it('writes a JPEG that ImageMagick reads at the cell size, and the DICOM file of the image shown as loaded', async () => {
    const { file: jpeg, w, h } = await pictureFile('JPEG: พร้อมเส้นที่วัด', 'picture.jpg', 0);
    await poll(async () => execFileSync('identify', ['-format', '%m %w %h', jpeg]).toString()).toBe(`JPEG ${w} ${h}`);

    const one = path.join(dir, 'one.dcm');
    await program.control.request({ op: 'dialog', answer: one });
    await exportAs(program, 'DICOM: ไฟล์ของภาพนี้');
    await poll(() => program.eval('return window.__qmxApp.status();')).toBe('บันทึกไฟล์ DICOM แล้ว (มีชื่อ/HN ผู้ป่วยในไฟล์)');
    const { index } = await program.eval<{ index: number }>('return window.__qmxApp.view(0);');
    expect(readFileSync(one).equals(readFileSync(path.join(dir, 'in', `00${index + 1}.dcm`)))).toBe(true);
  });

  it('saves the series as loaded into the chosen folder only, whatever its Modality says', async () => {
    const chosen = path.join(dir, 'out', 'chosen');
    mkdirSync(chosen, { recursive: true });
    await program.control.request({ op: 'dialog', answer: chosen });
    await exportAs(program, 'DICOM: ทั้ง series ลงโฟลเดอร์');
    await poll(() => program.eval('return window.__qmxApp.status();')).toBe('บันทึก 6 ไฟล์ DICOM แล้ว (มีชื่อ/HN ผู้ป่วยในไฟล์)');
    expect(readdirSync(path.join(dir, 'out'))).toEqual(['chosen']);
    const names = readdirSync(chosen).sort();
    expect(names).toEqual([1, 2, 3, 4, 5, 6].map((k) => `x-20240110-series1-22570011-image${k}.dcm`));
    for (const [k, name] of names.entries()) {
      expect(readFileSync(path.join(chosen, name)).equals(readFileSync(path.join(dir, 'in', `00${k + 1}.dcm`)))).toBe(true);
    }
  });

  it('refuses to save the file of the image shown once that file changed on disk, and writes nothing', async () => {
    const { index } = await program.eval<{ index: number }>('return window.__qmxApp.view(0);');
    const source = path.join(dir, 'in', `00${index + 1}.dcm`);
    const bytes = readFileSync(source);
    bytes[bytes.length - 1] ^= 0xff; // a pixel byte
    writeFileSync(source, bytes);
    const target = path.join(dir, 'changed.dcm');
    await program.control.request({ op: 'dialog', answer: target });
    await exportAs(program, 'DICOM: ไฟล์ของภาพนี้');
    await poll(() => program.eval('return window.__qmxApp.status();')).toBe(`บันทึกไม่ได้: ${changedFileMessage}`);
    expect(readdirSync(dir)).not.toContain('changed.dcm');
  });
});
