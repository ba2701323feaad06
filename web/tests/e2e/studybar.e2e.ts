// The study bar and the report panel in the real program: switching between
// two patients of one CD, a series dragged from one window's bar into the
// paired window's cell, the layout and sync switches of the bar, the exam
// list's modality filter, search and click, and a PDF and a clip shown from
// the embedded origin.
import { cpSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { clickBarTool } from './cellActions';
import { app, poll, programSession } from './programSession';

const { start, folder } = programSession({ privateDisplay: true });

/** A disc with the CT of one patient and an image of another. */
function twoPatientDisc(): string {
  const disc = folder('vx-e2e-cd-');
  mkdirSync(path.join(disc, 'DICOM'));
  cpSync(path.join(fixtureDir, 'studies/ct-2022'), path.join(disc, 'DICOM/A'), { recursive: true });
  cpSync(path.join(fixtureDir, 'thai/latin1.dcm'), path.join(disc, 'DICOM/B0001'));
  return disc;
}

describe('study bar', () => {
  it('switches between the two patients of a CD from the bar', async () => {
    const p = await start([twoPatientDisc()]);
    await poll(() => app<string>(p, 'status()')).toBe('มีคนไข้อีก 1 คน (เปิดทีละคน): เลือกได้ที่มุมซ้ายบนของแถบ');
    const first = await app<{ patientId: string }[]>(p, 'studies()');
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c[0] !== null)).toBe(true);
    const firstCells = await app<(string | null)[]>(p, 'cells()');
    await poll(() => p.eval<string>(`return document.querySelector('.patient-switch > span')?.textContent ?? '';`)).toBe('1/2 ▾');
    const options = await p.eval<string[]>(`return [...document.querySelectorAll('.patient-switch option')].map((o) => o.textContent);`);
    expect(options).toHaveLength(2);
    expect(options[0]).toBe('เลือกคนไข้');

    await p.eval(`const s = document.querySelector('.patient-switch select');
      s.value = s.options[1].value;
      s.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    await poll(() => app<{ patientId: string }[]>(p, 'studies()').then((s) => s.map((x) => x.patientId))).not.toEqual(
      first.map((x) => x.patientId),
    );
    const shown = await app<{ key: string; patientId: string }[]>(p, 'studies()');
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c[0] !== null && c[0] !== firstCells[0])).toBe(true);
    expect(await p.eval<string>(`return document.querySelector('.patient-id').textContent;`)).toContain(`HN ${shown[0].patientId}`);
    // And back: the CT's patient is the other one now.
    await p.eval(`const s = document.querySelector('.patient-switch select');
      s.value = s.options[1].value;
      s.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    await poll(() => app<{ patientId: string }[]>(p, 'studies()').then((s) => s.map((x) => x.patientId))).toEqual(first.map((x) => x.patientId));
  });

  it("drops a series dragged out of main's bar into the paired window's cell", async () => {
    const p = await start([path.join(fixtureDir, 'studies/ct-2024')]);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c.every((x) => x !== null))).toBe(true);
    await p.openWindow('second');
    await p.waitReady('second');
    await p.acceptTerms('second');
    await poll(() => app<(string | null)[]>(p, 'cells()', 'second').then((c) => c.every((x) => x !== null))).toBe(true);

    // Main a window of its own size, the partner filling the screen: part of the partner's cells lie outside main.
    const maximized = (label: string) => p.eval<boolean>(`return await window.__qmxBridge.invoke('plugin:window|is_maximized');`, label);
    const toggle = (label: string) => p.eval(`await window.__qmxBridge.invoke('plugin:window|internal_toggle_maximize'); return true;`, label);
    if (await maximized('main')) await toggle('main');
    if (!(await maximized('second'))) await toggle('second');
    const geometry = `const pos = await window.__qmxBridge.invoke('plugin:window|inner_position');
      const scale = await window.__qmxBridge.invoke('plugin:window|scale_factor');
      const cells = [...document.querySelectorAll('[data-cell]')].map((c) => { const r = c.getBoundingClientRect(); return { index: Number(c.dataset.cell), left: r.left, top: r.top, right: r.right, bottom: r.bottom }; });
      return { x: pos.x, y: pos.y, scale, width: innerWidth, height: innerHeight, cells };`;
    type Geometry = { x: number; y: number; scale: number; width: number; height: number; cells: { index: number; left: number; top: number; right: number; bottom: number }[] };
    await poll(async () => {
      const [m, s] = [await p.eval<Geometry>(geometry), await p.eval<Geometry>(geometry, 'second')];
      return m.width < 1900 && s.width > m.width + 100;
    }).toBe(true);
    const main = await p.eval<Geometry>(geometry);
    const second = await p.eval<Geometry>(geometry, 'second');

    // A desktop point in one of the partner's cells and outside main.
    let target: { cell: number; x: number; y: number } | null = null;
    for (const cell of second.cells) {
      for (let fx = 0.1; fx < 1 && !target; fx += 0.1) {
        for (let fy = 0.1; fy < 1 && !target; fy += 0.1) {
          const cx = cell.left + (cell.right - cell.left) * fx;
          const cy = cell.top + (cell.bottom - cell.top) * fy;
          const sx = second.x + cx * second.scale;
          const sy = second.y + cy * second.scale;
          const mx = (sx - main.x) / main.scale;
          const my = (sy - main.y) / main.scale;
          if (mx < 0 || my < 0 || mx > main.width || my > main.height) target = { cell: cell.index, x: mx, y: my };
        }
      }
      if (target) break;
    }
    expect(target, JSON.stringify({ main, second })).not.toBeNull();

    const partnerCells = await app<(string | null)[]>(p, 'cells()', 'second');
    const series = await app<string[]>(p, `studies()`).then(() =>
      p.eval<string[]>(`return [...document.querySelectorAll('.series-item')].map((i) => i.dataset.key);`),
    );
    const key = series.find((k) => k !== partnerCells[target!.cell])!;
    await p.eval(
      `const item = [...document.querySelectorAll('.series-item')].find((i) => i.dataset.key === ${JSON.stringify(key)});
       const r = item.getBoundingClientRect();
       const at = (x, y, type) => item.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, button: 0, buttons: 1, clientX: x, clientY: y }));
       at(r.left + 10, r.top + 10, 'pointerdown');
       await new Promise((res) => setTimeout(res, 200));
       at(r.left + 40, r.top + 40, 'pointermove');
       at(${target!.x}, ${target!.y}, 'pointermove');
       await new Promise((res) => setTimeout(res, 300));
       at(${target!.x}, ${target!.y}, 'pointerup');
       return true;`,
    );
    await poll(() => app<(string | null)[]>(p, 'cells()', 'second').then((c) => c[target!.cell])).toBe(key);
    expect(await p.eval<number>(`return document.querySelectorAll('.drop-target').length;`, 'second')).toBe(0);
    expect(await app<(string | null)[]>(p, 'cells()')).not.toContain(undefined);
  });

  it("changes the grid from the bar's layout buttons and switches Sync view and Sync W/L", async () => {
    const p = await start([path.join(fixtureDir, 'studies/ct-2024')]);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c.length > 0 && c.every((x) => x !== null))).toBe(true);
    const click = (label: string) => clickBarTool(p, label);
    const pressed = (label: string) =>
      p.eval<string | null>(
        `const b = [...document.querySelectorAll('.bar-tools button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === ${JSON.stringify(label)});
         return b ? (b.getAttribute('aria-checked') ?? b.getAttribute('aria-pressed')) : null;`,
      );

    await poll(() => click('2×2')).toBe(true);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c.length)).toBe(4);
    expect(await pressed('2×2')).toBe('true');

    await poll(() => click('Sync view')).toBe(true);
    await poll(() => app<{ slice: boolean; voi: boolean }>(p, 'sync()')).toEqual({ slice: true, voi: false });
    await poll(() => click('Sync W/L')).toBe(true);
    await poll(() => app<{ slice: boolean; voi: boolean }>(p, 'sync()')).toEqual({ slice: true, voi: true });
    expect([await pressed('Sync view'), await pressed('Sync W/L')]).toEqual(['true', 'true']);

    // One cell and no paired window: nothing to keep in step, the switches are off limits.
    await poll(() => click('1')).toBe(true);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c.length)).toBe(1);
    expect(await click('Sync view')).toBe(false);
  });

  it('narrows the exam list by modality and by a typed date, and opens the exam clicked into the active cell', async () => {
    const studies = ['ct-2024', 'mr-2023', 'dx-2023', 'us-2024'].map((name) => path.join(fixtureDir, 'studies', name));
    const p = await start(studies);
    await poll(() => app<unknown[]>(p, 'studies()').then((s) => s.length)).toBe(4);
    const rows = () => p.eval<string[]>(`return [...document.querySelectorAll('.exam-list .pacs-row .modality')].map((m) => m.textContent);`);
    const head = () => p.eval<string>(`return document.querySelector('.studies-head span').textContent;`);
    await poll(rows).toHaveLength(4);

    await p.eval(`[...document.querySelectorAll('.pacs-filter button')].find((b) => b.textContent.startsWith('MR ')).click(); return true;`);
    await poll(rows).toEqual(['MR']);
    expect(await head()).toBe('1 จาก 4 การตรวจ');
    await p.eval(`[...document.querySelectorAll('.pacs-filter button')].find((b) => b.textContent.startsWith('All ')).click(); return true;`);
    await poll(rows).toHaveLength(4);

    // A month of a Buddhist-era year finds the exam of that month.
    await p.eval(`const input = document.querySelector('.studies-head input[type=search]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '01/2566');
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return true;`);
    await poll(rows).toEqual(['DX']);

    // The row of the active cell's study is marked: a click moves the DX exam into the active cell.
    const dx = await p.eval<string>(`return document.querySelector('.exam-list .pacs-row').dataset.key;`);
    const activeRow = () => p.eval<string | null>(`return document.querySelector('.exam-list .pacs-row.active')?.dataset.key ?? null;`);
    expect(await activeRow()).not.toBe(dx);
    await p.eval(`document.querySelector('.exam-list .pacs-row').click(); return true;`);
    await poll(activeRow).toBe(dx);
  });

  it('shows a PDF at the three zoom steps and plays an H.264 clip from the embedded origin', async () => {
    const p = await start([path.join(fixtureDir, 'reports/pdf-pages.dcm'), path.join(fixtureDir, 'reports/video-mp4.dcm')]);
    // Two patients: the first shown opens its report.
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.report-panel');`)).toBe(true);
    if (!(await p.eval<boolean>(`return !!document.querySelector('.report-pages');`))) {
      await p.eval(`const s = document.querySelector('.patient-switch select'); s.value = s.options[1].value; s.dispatchEvent(new Event('change', { bubbles: true })); return true;`);
    }
    // The decoders and fonts are served from the embedded origin. This web view cannot compile the JPEG 2000
    // decoder (relaxed SIMD): pdf.js then imports its JavaScript fallback from the same folder.
    const served = await p.eval<Record<string, unknown>>(
      `const type = async (url) => { const r = await fetch(url); return r.status + ' ' + r.headers.get('content-type'); };
       const compiles = async (url) => WebAssembly.compileStreaming(fetch(url)).then(() => true, () => false);
       return {
         openjpeg: await type('pdfjs-wasm/openjpeg.wasm'),
         fallback: await type('pdfjs-wasm/openjpeg_nowasm_fallback.js'),
         font: await type('pdfjs-fonts/FoxitDingbats.pfb'),
         qcms: await compiles('pdfjs-wasm/qcms_bg.wasm'),
         scripting: (await fetch('pdfjs-wasm/quickjs-eval.wasm')).headers.get('content-type'),
       };`,
    );
    expect(served).toEqual({
      openjpeg: '200 application/wasm',
      fallback: '200 text/javascript; charset=utf-8',
      font: '200 application/octet-stream',
      qcms: true,
      scripting: 'text/html; charset=utf-8',
    });
    for (const [label, zoom] of [['พอดี', 1], ['×1.5', 1.5], ['×2', 2]] as const) {
      await poll(() =>
        p.eval<boolean>(
          `const pages = [...document.querySelectorAll('.report-page')];
           const width = Math.floor((document.querySelector('.report-pages').clientWidth - 24) * ${zoom});
           return pages.length === 3 && pages.every((p) => p.style.width === width + 'px') && !!pages[2].querySelector('.textLayer span');`,
        ),
      ).toBe(true);
      const state = await p.eval<{ label: string; red: boolean; dark: number }>(
        `const canvas = document.querySelector('.report-page canvas');
         const perPoint = canvas.width / 300;
         const g = canvas.getContext('2d');
         const px = [...g.getImageData(Math.round(68 * perPoint), Math.round(72 * perPoint), 1, 1).data];
         const box = g.getImageData(Math.round(195 * perPoint), Math.round(50 * perPoint), Math.round(55 * perPoint), Math.round(55 * perPoint)).data;
         let dark = 0;
         for (let i = 0; i < box.length; i += 4) if (box[i] < 100 && box[i + 3] > 200) dark++;
         return { label: document.querySelector('.report-head button[title="ขยาย / ย่อ"]').textContent, red: px[0] > 150 && px[1] < 90, dark };`,
      );
      expect(state.label).toBe(label);
      expect(state.red).toBe(true);
      expect(state.dark).toBeGreaterThan(50);
      await p.eval(`document.querySelector('.report-head button[title="ขยาย / ย่อ"]').click(); return true;`);
    }

    await p.eval(`const s = document.querySelector('.patient-switch select'); s.value = s.options[1].value; s.dispatchEvent(new Event('change', { bubbles: true })); return true;`);
    await poll(() => p.eval<boolean>(`return !!document.querySelector('video.report-video');`)).toBe(true);
    const played = await p.eval<{ time: number; width: number; error: number | null }>(
      `const video = document.querySelector('video.report-video');
       video.muted = true;
       await video.play().catch(() => {});
       await new Promise((r) => setTimeout(r, 1000));
       return { time: video.currentTime, width: video.videoWidth, error: video.error ? video.error.code : null };`,
    );
    expect(played).toMatchObject({ width: 64, error: null });
    expect(played.time).toBeGreaterThan(0.1);
  });
});
