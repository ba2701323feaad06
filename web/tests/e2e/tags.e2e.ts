// The tag browser and the text of files in the real program: opened from the
// status bar on a CT, it lists the shown image's elements; files written in
// other character sets, one after another with Close All between them, show
// their names in the corner text, the study bar and the tag browser.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import type { Program } from './harness';
import { app, poll, programSession } from './programSession';

const { start } = programSession();

/** Opens the tag browser from the status bar; false when its button is missing or disabled. */
const openTags = (p: Program) =>
  p.eval<boolean>(
    `if (document.querySelector('.tags-panel')) return true;
     const b = [...document.querySelectorAll('.statusbar button')].find((x) => x.textContent.includes('DICOM tags'));
     if (!b || b.disabled) return false;
     b.click();
     return true;`,
  );

/** The tag browser's rows as [keyword, value]. */
const tagTable = (p: Program) =>
  p.eval<[string, string][]>(
    `return [...document.querySelectorAll('.tags-panel .tags-body tr')].map((r) => [r.querySelector('.name').textContent, r.querySelector('.value').textContent]);`,
  );

/** Polls like `poll`, naming the file in a failure. */
const pollFor = <T>(file: string, read: () => Promise<T>) => expect.poll(read, { timeout: 30_000, interval: 100, message: file });

const corner = (p: Program, which: string) =>
  p.eval<string>(`return document.querySelector('.cell[data-cell="0"] .corner.${which}')?.textContent ?? '';`);

describe('tag browser', () => {
  it('lists the elements of the shown image', async () => {
    const p = await start([path.join(fixtureDir, 'studies/ct-2022')]);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((cells) => cells[0] !== null)).toBe(true);
    await poll(() => app(p, 'settled()')).toBe(true);
    expect(await openTags(p)).toBe(true);
    await poll(() => p.eval<number>(`return document.querySelectorAll('.tags-panel .tags-body tr').length;`)).toBeGreaterThan(10);
    const text = await p.eval<string>(`return document.querySelector('.tags-panel .tags-body').textContent;`);
    expect(text).toContain('0008,0060');
    expect(text).toContain('CT');
  });

  it('shows the names of files in every character set, each after Close All, and the exact window of an RT dose', async () => {
    const p = await start([]);
    const cases = [
      // file, name, the file's own Specific Character Set, the text inside the one-item sequence
      ['charsets/ja-ir87.dcm', 'やまだ そうた', '\\ISO 2022 IR 87', 'ぼく'],
      ['charsets/ja-ir13-ir87.dcm', 'ﾔﾏﾀﾞ ﾀﾛｳ', 'ISO 2022 IR 13\\ISO 2022 IR 87', 'CT'],
      ['charsets/ko-ir149.dcm', '김희중', '\\ISO 2022 IR 149', '홍'],
      ['charsets/zh-ir58.dcm', 'Zhang XiaoDong', '\\ISO 2022 IR 58', '张'],
      ['charsets/th-ir166-bare.dcm', 'สมชาย ใจดี', '\\ISO 2022 IR 166', 'ตรวจ'],
      ['thai/iso-ir-166.dcm', 'สมชาย ใจดี', 'ISO_IR 166', null],
      // Thai without a declared character set: repaired as it always was.
      ['thai/tis620-none.dcm', 'สมชาย ใจดี', null, null],
    ] as const;
    for (const [file, name, charset, meaning] of cases) {
      await p.drop('main', [path.join(fixtureDir, file)]);
      await poll(() => app<(string | null)[]>(p, 'cells()').then((cells) => cells[0] !== null)).toBe(true);
      await poll(() => app(p, 'settled()')).toBe(true);
      await pollFor(file, () => p.eval<string>(`return document.querySelector('.bar-patient .patient')?.textContent ?? '';`)).toBe(name);
      await pollFor(file, () => corner(p, 'tl')).toContain(name);

      expect(await openTags(p)).toBe(true);
      await pollFor(file, () => tagTable(p).then((rows) => rows.find(([k]) => k === 'PatientName')?.[1])).toBe(name);
      const rows = await tagTable(p);
      const value = (keyword: string) => rows.find(([k]) => k === keyword)?.[1];
      expect(value('SpecificCharacterSet'), file).toBe(charset ?? undefined);
      expect(value('PixelData'), file).toBe('<binary 512 bytes>');
      if (meaning !== null) {
        const at = rows.findIndex(([k]) => k === 'ProcedureCodeSequence');
        expect(rows.slice(at, at + 5), file).toEqual([
          ['ProcedureCodeSequence', '1 item'],
          ['— item 1', ''],
          ['CodeValue', 'C1'],
          ['CodingSchemeDesignator', '99TEST'],
          ['CodeMeaning', meaning],
        ]);
      }

      expect(await p.eval(`const b = document.querySelector('button[title^="ปิดภาพทั้งหมด"]'); b?.click(); return !!b;`)).toBe(true);
      await poll(() => app<unknown[]>(p, 'studies()').then((s) => s.length)).toBe(0);
    }

    // An RT dose in gray, doses 0.80 to 1.25 Gy row by row: the window starts
    // over exactly those values, the corner says so in gray, and the screen
    // shows the largest dose white and the middle one mid-grey.
    await p.drop('main', [path.join(fixtureDir, 'windows/rt-dose.dcm')]);
    await poll(() => app<{ window: { ww: number; wl: number } | null } | null>(p, 'view(0)').then((v) => v?.window ?? null)).not.toBeNull();
    const { pixels } = (await app<{ pixels: number[] }>(p, 'decoded(0)'))!;
    const [smallest, largest] = [Math.min(...pixels), Math.max(...pixels)];
    expect([smallest, largest].map((x) => x.toFixed(2))).toEqual(['0.80', '1.25']);
    const { ww, wl } = (await app<{ window: { ww: number; wl: number } }>(p, 'view(0)')).window;
    expect(wl - ww / 2).toBeCloseTo(smallest, 3);
    expect(wl + ww / 2).toBeCloseTo(largest, 3);
    await poll(() => corner(p, 'br')).toContain('W 0.45 · L 1.03');
    const screen = () =>
      p.eval<{ brightest: number; middle: number }>(
        `const c = document.querySelector('.cell[data-cell="0"] canvas.cornerstone-canvas');
         const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
         let brightest = 0;
         for (let i = 0; i < d.length; i += 4) brightest = Math.max(brightest, d[i]);
         const at = 4 * (Math.floor(c.height / 2) * c.width + Math.floor(c.width / 2));
         return { brightest, middle: d[at] };`,
      );
    // a window read as 0.80 to 2.25 Gy would draw 1.25 Gy at 80 and the middle at 40
    await poll(() => screen().then((s) => s.brightest)).toBe(255);
    const { middle } = await screen();
    expect(middle).toBeGreaterThan(100);
    expect(middle).toBeLessThan(155);
  });
});
