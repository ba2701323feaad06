// A surface asked for before the MPR volume has loaded, in the real program:
// the background decoding of the series is held back (the first image,
// decoded for the screen, still comes), so the volume stays partial. The STL
// choice waits, disabled, with the count; forced anyway, the export refuses
// with its message and writes nothing. Once the decoding goes on, the choice
// opens and the surface is written from the whole volume. The surface is made
// by a worker: while its answer is held back the page's timers still run (a
// real Escape is held by the busy overlay), and closing the view gives the
// surface up without a word.
import { existsSync, statSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Program } from './harness';
import { launch, removeDir, tempDir } from './harness';
import { writeSeries } from './seriesFixture';
import { waitUntil } from './waitUntil';

let program: Program;
let dir: string;
const poll = <T>(read: () => Promise<T>, timeout = 30_000) => expect.poll(read, { timeout, interval: 100 });
const slices = 40;

beforeAll(async () => {
  dir = tempDir('vx-e2e-mpr-stl-');
  // A bright block in the middle of soft tissue.
  writeSeries(path.join(dir, 'ct'), {
    slices,
    size: 48,
    spacing: 1,
    step: 1,
    value: (x, y, k) => 1024 + (x > 15 && x < 32 && y > 15 && y < 32 && k > 10 && k < 30 ? 1500 : 40),
  });
  program = await launch({ privateDisplay: true });
  // The background decoding (prefetch of the stack and of the volume) is held from now on.
  await program.eval(`const post = Worker.prototype.postMessage;
    window.__held = [];
    window.__holding = true;
    Worker.prototype.postMessage = function (message, transfer) {
      const options = message?.argumentList?.[0]?.value?.options;
      if (window.__holding && message?.type === 'APPLY' && options?.requestType === 'prefetch') {
        window.__held.push([this, message, transfer]);
        return;
      }
      return post.call(this, message, transfer);
    };
    // The STL worker's answers are held while __holdStl is set.
    const NativeWorker = Worker;
    window.__stl = [];
    window.Worker = class extends NativeWorker {
      constructor(url, options) {
        super(url, options);
        if (!String(url).includes('stl.worker')) return;
        const seen = { posted: null, held: [], terminated: false };
        window.__stl.push(seen);
        let handler = null;
        Object.defineProperty(this, 'onmessage', { get: () => handler, set: (h) => (handler = h) });
        this.addEventListener('message', (event) => (window.__holdStl ? seen.held.push(event) : handler?.(event)));
        const post = this.postMessage.bind(this);
        this.postMessage = (message, transfer) => {
          seen.posted = { dims: message.grid.dims, threshold: message.threshold };
          post(message, transfer);
        };
        const terminate = this.terminate.bind(this);
        this.terminate = () => {
          seen.terminated = true;
          terminate();
        };
      }
    };
    window.__release = () => {
      window.__holding = false;
      for (const [worker, message, transfer] of window.__held.splice(0)) post.call(worker, message, transfer);
      return true;
    };
    return true;`);
  await program.drop('main', [dir]);
  await waitUntil(() => program.eval<boolean>('return !!window.__qmxApp?.images()[0];'));
});

afterAll(async () => {
  await program?.kill();
  if (program) removeDir(program.dataHome);
  removeDir(dir);
});

const stl = '[aria-label="Export STL"]';
const chooseBone = () =>
  program.eval(`const s = document.querySelector('${stl}');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'bone');
    s.dispatchEvent(new Event('change', { bubbles: true }));
    return true;`);
const status = () => program.eval<string>('return window.__qmxApp.status();');

describe('a surface of a volume still loading', () => {
  it('waits, refuses when forced, and is written from the whole volume once it has loaded', async () => {
    const mprButton = `[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'MPR')`;
    await poll(() => program.eval<boolean>(`return ${mprButton}.disabled;`)).toBe(false);
    await program.eval(`${mprButton}.click(); return true;`);
    await poll(() => program.eval<string>(`return document.querySelector('.mpr-title')?.textContent ?? '';`)).toMatch(/^MPR · .*ภาพ$/);
    await program.eval(`[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent === '3D').click(); return true;`);
    await poll(() => program.eval<boolean>(`return !!document.querySelector('${stl}');`)).toBe(true);

    // Held: the choice waits, saying how far the volume has come.
    const loaded = await program.eval<string>(`return document.querySelector('.mpr-view').dataset.loaded;`);
    const [done, total] = loaded.split('/').map(Number);
    expect(total).toBe(slices);
    expect(done).toBeLessThan(slices);
    const choice = await program.eval<{ disabled: boolean; title: string }>(`const s = document.querySelector('${stl}'); return { disabled: s.disabled, title: s.title };`);
    expect(choice.disabled).toBe(true);
    expect(choice.title).toMatch(new RegExp(`^รอโหลดภาพให้ครบก่อน \\(\\d+/${slices}\\)$`));

    // Forced anyway: refused, and no save dialog is asked for.
    const early = path.join(dir, 'early.stl');
    await chooseBone();
    await poll(status).toMatch(new RegExp(`^สร้าง STL ไม่ได้: ภาพยังโหลดไม่ครบ \\(\\d+/${slices}\\): รอให้ครบก่อนแล้วลองใหม่$`));
    expect(existsSync(early)).toBe(false);

    // The decoding goes on: the volume completes and the choice opens.
    await program.eval('return window.__release();');
    await poll(() => program.eval<string>(`return document.querySelector('.mpr-view').dataset.loaded;`)).toBe(`${slices}/${slices}`);
    await poll(() => program.eval<boolean>(`return document.querySelector('${stl}').disabled;`)).toBe(false);
    const file = path.join(dir, 'bone.stl');
    await program.control.request({ op: 'dialog', answer: file });
    await chooseBone();
    await poll(status).toMatch(/^บันทึก STL แล้ว: [\d,]+ สามเหลี่ยม · \d+\.\d MB$/);
    const triangles = Number(/: ([\d,]+) สามเหลี่ยม/.exec(await status())![1].replace(/,/g, ''));
    expect(statSync(file).size).toBe(84 + 50 * triangles);
  });

  it('is made by a worker while the page answers, and is given up silently when the view closes', async () => {
    const file = path.join(dir, 'given-up.stl');
    await program.control.request({ op: 'dialog', answer: file });
    await program.eval('window.__holdStl = true; return true;');
    const before = await status();
    await chooseBone();
    // The worker has the samples (every voxel, inside a padding layer) and has answered; the answer is held.
    await poll(() => program.eval<number>('return window.__stl.at(-1)?.held.length ?? 0;')).toBe(1);
    expect(await program.eval('return window.__stl.at(-1).posted;')).toEqual({ dims: [50, 50, 42], threshold: 250 });
    expect(await program.eval<string>(`return document.querySelector('.busy-overlay')?.textContent ?? '';`)).toBe('กำลังสร้างพื้นผิว 3D (STL)…');
    // The page answers meanwhile: its timers run on time. A real Escape is held by
    // the busy overlay (the view stays); closing the view ends the worker.
    const late = await program.eval<number>('const t = performance.now(); await new Promise((r) => setTimeout(r, 20)); return performance.now() - t - 20;');
    expect(late).toBeLessThan(1000);
    await program.control.request({ op: 'key', label: 'main', keycode: 9, modifiers: [] });
    await new Promise((r) => setTimeout(r, 300));
    expect(await program.eval<boolean>(`return !!document.querySelector('.mpr-view');`)).toBe(true);
    await program.eval(`[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent.trim() === 'Exit MPR').click(); return true;`);
    await poll(() => program.eval<boolean>(`return !!document.querySelector('.mpr-view');`)).toBe(false);
    expect(await program.eval('return window.__stl.at(-1).terminated;')).toBe(true);
    await program.eval('window.__holdStl = false; return true;');
    await new Promise((r) => setTimeout(r, 500));
    expect(await status()).toBe(before);
    expect(existsSync(file)).toBe(false);
  });
});
