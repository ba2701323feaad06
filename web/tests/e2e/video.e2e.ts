// MP4 export in the real program: every image of the series becomes one
// H.264 frame at the series' rate, in a fast-start MP4 that ffprobe reads.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Program } from './harness';
import { launchWithSeries, writeSeries } from './seriesFixture';

let program: Program;
let dir: string;
let close: () => Promise<void>;
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 60_000, interval: 100 });

beforeAll(async () => {
  ({ program, dir, close } = await launchWithSeries('vx-e2e-video-', (d) => writeSeries(path.join(d, 'ct'), { slices: 12, size: 96, value: (x, y, k) => 1024 + ((x + y + k * 8) % 64) * 10 })));
});

afterAll(() => close?.());

describe('MP4 export', () => {
  it('writes one H.264 frame per image at 15 fps with the index before the media data', async () => {
    await poll(() =>
      program.eval<boolean>(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
        await new Promise((r) => setTimeout(r, 50));
        const item = [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent.startsWith('MP4'));
        const ok = !item.disabled;
        document.querySelector('.toolbar .menu-anchor button.on')?.click();
        return ok;`),
    ).toBe(true);
    const file = path.join(dir, 'series.mp4');
    await program.control.request({ op: 'dialog', answer: file });
    await program.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
      await new Promise((r) => setTimeout(r, 50));
      [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent.startsWith('MP4')).click();
      return true;`);
    await poll(() => program.eval<string>('return window.__qmxApp.status();')).toBe('บันทึกวิดีโอแล้ว (15 fps)');
    const [w, h] = await program.eval<number[]>(`const c = document.querySelector('.grid .cell canvas'); return [c.width, c.height];`);
    const probe = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format', '-of', 'json', file]).toString(),
    );
    const video = probe.streams[0];
    expect([video.codec_name, video.profile]).toEqual(['h264', 'High']);
    expect([video.width, video.height]).toEqual([Math.floor(w / 2) * 2, Math.floor(h / 2) * 2]);
    expect(Number(video.nb_read_frames)).toBe(12);
    expect(video.r_frame_rate).toBe('15/1');
    expect(Number(probe.format.duration)).toBeCloseTo(0.8, 1);
    const bytes = readFileSync(file).toString('latin1');
    expect(bytes.indexOf('moov')).toBeLessThan(bytes.indexOf('mdat'));
    expect(await program.eval<number>('return window.__qmxApp.images()[0] ? 1 : 0;')).toBe(1);
  });
});
