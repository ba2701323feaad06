// The study bar's close-study and hide-names buttons and its prior switch
// (against the gateway stand-in), the picture with its measurements and the
// copy to the clipboard of the export menu, and the MPR header's crosshair
// switch, Reset planes and 3D Reset, in the real program.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { removeDir, type Program } from './harness';
import { launchInside, openListed, searchHn, startGateway, usePacsPrefs, fixtureStudyFiles } from './pacsPeers';
import { PrivateNet } from './privateNet';
import { app, poll, programSession } from './programSession';
import { writeSeries } from './seriesFixture';

// A display of each program's own: the clipboard read back is that program's only.
const { start, folder } = programSession({ privateDisplay: true });
const study = (name: string) => path.join(fixtureDir, 'studies', name);

/** Waits until every cell with a series shows it and the folder's batch has ended. */
async function shown(p: Program): Promise<void> {
  await poll(() => app<(string | null)[]>(p, 'images()').then((ids) => typeof ids[0])).toBe('string');
  await poll(() => app<boolean>(p, 'settled()')).toBe(true);
}

/** Chooses an entry of the export menu as a user does. */
const exportAs = (p: Program, item: string) =>
  p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
    await new Promise((r) => setTimeout(r, 50));
    [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent.startsWith(${JSON.stringify(item)})).click();
    return true;`);

/**
 * Drags with a mouse button (0 left, 4 forward side button) on the canvas
 * inside an element, from and to fractions of its size; the last move is let
 * render before the button is let go. Gives the points in canvas pixels.
 */
const drag = (p: Program, selector: string, from: [number, number], to: [number, number], button = 0) =>
  p.eval<{ a: number[]; b: number[] }>(
    `const canvas = document.querySelector(${JSON.stringify(selector)}).querySelector('canvas');
     const r = canvas.getBoundingClientRect();
     const at = (f) => ({ clientX: r.left + f[0] * r.width, clientY: r.top + f[1] * r.height });
     const from = at(${JSON.stringify(from)}), to = at(${JSON.stringify(to)});
     const button = ${button}, held = button === 4 ? 16 : 1;
     const frames = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
     const ev = (type, pos, buttons) => new MouseEvent(type, { ...pos, screenX: pos.clientX, screenY: pos.clientY, bubbles: true, cancelable: true, composed: true, button, buttons, view: window });
     canvas.dispatchEvent(ev('mousedown', from, held));
     for (let i = 1; i <= 6; i++) {
       const t = i / 6;
       await new Promise((res) => setTimeout(res, 20));
       document.dispatchEvent(ev('mousemove', { clientX: from.clientX + t * (to.clientX - from.clientX), clientY: from.clientY + t * (to.clientY - from.clientY) }, held));
     }
     await frames();
     document.dispatchEvent(ev('mouseup', to, 0));
     await frames();
     const scale = canvas.width / r.width;
     return { a: [(from.clientX - r.left) * scale, (from.clientY - r.top) * scale], b: [(to.clientX - r.left) * scale, (to.clientY - r.top) * scale] };`,
  );

/** Saves the picture of an export entry through the save dialog as the named file, and waits until it is written. */
async function savePicture(p: Program, item: string, file: string): Promise<void> {
  await p.control.request({ op: 'dialog', answer: file });
  await exportAs(p, item);
  // A PNG is whole once its closing chunk is there.
  await poll(async () => existsSync(file) && readFileSync(file).subarray(-8, -4).toString('latin1')).toBe('IEND');
}

/** The DISPLAY the program runs on (its own). */
const displayOf = (p: Program) =>
  readFileSync(`/proc/${p.process.pid}/environ`, 'utf8')
    .split('\0')
    .find((entry) => entry.startsWith('DISPLAY='))!
    .slice('DISPLAY='.length);

describe('study bar', () => {
  it("closes one exam with its ✕: the exam leaves the bar and the cells that showed it are empty", async () => {
    const p = await start([study('ct-2024'), study('ct-2022')]);
    await poll(() => app<unknown[]>(p, 'studies()').then((s) => s.length)).toBe(2);
    await shown(p);
    const studies = await app<{ key: string }[]>(p, 'studies()');
    const seriesOf = await p.eval<string[][]>(
      `return [...document.querySelectorAll('.bar-series section.study')].map((s) => [...s.querySelectorAll('.series-item')].map((i) => i.dataset.key));`,
    );
    expect(seriesOf).toHaveLength(2);
    const cells = await app<(string | null)[]>(p, 'cells()');
    const closed = seriesOf.findIndex((keys) => keys.some((k) => cells.includes(k)));
    expect(closed).toBeGreaterThanOrEqual(0);
    const emptied = cells.flatMap((k, i) => (k !== null && seriesOf[closed].includes(k) ? [i] : []));
    expect(emptied.length).toBeGreaterThan(0);

    await p.eval(`document.querySelectorAll('.bar-series section.study')[${closed}].querySelector('button.close-study').click(); return true;`);
    await poll(() => app<{ key: string }[]>(p, 'studies()').then((s) => s.map((x) => x.key))).toEqual(studies.filter((_, i) => i !== closed).map((x) => x.key));
    await poll(() => p.eval<number>(`return document.querySelectorAll('.bar-series section.study').length;`)).toBe(1);
    const after = await app<(string | null)[]>(p, 'cells()');
    for (const i of emptied) expect(after[i]).toBeNull();
    expect(after.some((k) => k !== null && seriesOf[closed].includes(k))).toBe(false);
  });

  it("hides the patient's name in the bar and the corner text, and shows it again on a second press", async () => {
    const p = await start([study('ct-2022')]);
    await shown(p);
    const seen = () =>
      p.eval<{ bar: string; id: string; corner: string; pressed: string | null }>(
        `return {
           bar: document.querySelector('.bar-patient .patient').textContent,
           id: document.querySelector('.bar-patient .patient-id').textContent,
           corner: document.querySelector('.cell[data-cell="0"] .corner.tl')?.textContent ?? '',
           pressed: document.querySelector('button.hide-names').getAttribute('aria-pressed'),
         };`,
      );
    await poll(() => seen().then((s) => s.corner !== '')).toBe(true);
    const before = await seen();
    expect(before.pressed).toBe('false');
    expect(before.bar).not.toBe('ซ่อนชื่อ');
    expect(before.bar.length).toBeGreaterThan(0);
    expect(before.corner).toContain(before.bar);
    const hn = /HN (\S+)/.exec(before.id)![1];

    const press = () => p.eval(`document.querySelector('button.hide-names').click(); return true;`);
    await press();
    await poll(seen).toMatchObject({ bar: 'ซ่อนชื่อ', pressed: 'true' });
    const hidden = await seen();
    expect(hidden.id).not.toContain(hn);
    expect(hidden.corner).not.toContain(before.bar);
    expect(await app(p, 'namesHidden()')).toBe(true);

    await press();
    await poll(seen).toEqual(before);
  });

  it('loads the prior of an exam opened from the PACS list only while "โหลดผลเก่า" is ticked', async () => {
    const net = await PrivateNet.open();
    const files = fixtureStudyFiles(folder('vx-e2e-prior-'));
    const gw = await startGateway(net, files);
    const p = await launchInside(net);
    try {
      await usePacsPrefs(p, { source: 'gateway', gateway: gw.address });
      await searchHn(p, '12345');
      const [newest, older] = [...new Set(files.map((f) => f.study))];
      await poll(() => app<{ studies: string[] } | null>(p, 'pacs()').then((l) => l?.studies)).toEqual([newest, older]);
      const ticked = () => p.eval<boolean | null>(`return document.querySelector('.auto-prior input')?.checked ?? null;`);
      const tick = () => p.eval(`document.querySelector('.auto-prior input').click(); return true;`);
      const shownStudies = () => app<{ key: string }[]>(p, 'studies()').then((s) => s.map((x) => x.key));
      expect(await ticked()).toBe(true);

      // Off: the exam opens and loads completely, and its prior stays on the PACS.
      await tick();
      await poll(ticked).toBe(false);
      expect(await openListed(p, newest)).toBe(true);
      await poll(shownStudies).toEqual([newest]);
      const newestSops = files.filter((f) => f.study === newest).map((f) => f.sop);
      await poll(async () => newestSops.every((sop) => gw.imageRequests().includes(sop))).toBe(true);
      await poll(() => app(p, 'background()')).toBeNull();
      expect(await shownStudies()).toEqual([newest]);
      const olderSops = new Set(files.filter((f) => f.study === older).map((f) => f.sop));
      expect(gw.imageRequests().filter((sop) => olderSops.has(sop))).toEqual([]);

      // On again: opening the exam once more brings its prior.
      await p.eval(`document.querySelector('button[title^="ปิดภาพทั้งหมด"]').click(); return true;`);
      await poll(shownStudies).toEqual([]);
      await tick();
      await poll(ticked).toBe(true);
      expect(await openListed(p, newest)).toBe(true);
      await poll(shownStudies).toEqual([newest, older]);
      await poll(() => app<string>(p, 'status()')).toMatch(/^โหลดผลเก่า 05\/01\/2022 มาเทียบแล้ว/);
    } finally {
      await p.kill();
      removeDir(p.dataHome);
      gw.gateway.kill('SIGKILL');
      net.close();
    }
  });
});

describe('export', () => {
  it('writes the PNG with measurements with the drawn length over the plain picture', async () => {
    const p = await start([study('ct-2022')]);
    await shown(p);
    const { a, b } = await drag(p, '.cell[data-cell="0"] .viewport', [0.25, 0.5], [0.75, 0.55], 4);
    await poll(() => p.eval<number>(`return window.__qmxMeasure.list().length;`)).toBe(1);
    const dir = folder('vx-e2e-pictures-');
    const plain = path.join(dir, 'plain.png');
    const marked = path.join(dir, 'marked.png');
    await savePicture(p, 'PNG: ภาพที่เห็น', plain);
    await savePicture(p, 'PNG: พร้อมเส้นที่วัด', marked);

    const compared = await p.eval<{ sizes: number[][]; onLine: number; samples: number }>(`
      const read = async (file) => {
        const bytes = await window.__qmxBridge.invoke('plugin:fs|read_file', { path: file });
        const picture = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const c = document.createElement('canvas');
        c.width = picture.width; c.height = picture.height;
        const g = c.getContext('2d');
        g.drawImage(picture, 0, 0);
        return { w: picture.width, h: picture.height, data: g.getImageData(0, 0, picture.width, picture.height).data };
      };
      const plain = await read(${JSON.stringify(plain)}), marked = await read(${JSON.stringify(marked)});
      const a = ${JSON.stringify(a)}, b = ${JSON.stringify(b)};
      // Along the middle of the line (away from its end handles), a differing pixel within 2 px of each sample.
      let onLine = 0, samples = 0;
      for (let t = 0.2; t <= 0.8; t += 0.05) {
        samples++;
        const x = Math.round(a[0] + t * (b[0] - a[0])), y = Math.round(a[1] + t * (b[1] - a[1]));
        let differs = false;
        for (let dy = -2; dy <= 2 && !differs; dy++) for (let dx = -2; dx <= 2 && !differs; dx++) {
          const i = ((y + dy) * plain.w + x + dx) * 4;
          differs = Math.max(Math.abs(plain.data[i] - marked.data[i]), Math.abs(plain.data[i + 1] - marked.data[i + 1]), Math.abs(plain.data[i + 2] - marked.data[i + 2])) > 40;
        }
        if (differs) onLine++;
      }
      return { sizes: [[plain.w, plain.h], [marked.w, marked.h]], onLine, samples };`);
    expect(compared.sizes[0]).toEqual(compared.sizes[1]);
    expect(compared.onLine).toBe(compared.samples);
  });

  it('copies the picture shown to the clipboard as an image', async () => {
    const p = await start([study('ct-2022')]);
    await shown(p);
    await exportAs(p, 'Copy: ภาพที่เห็น');
    await poll(() => app<string>(p, 'status()')).toMatch(/^คัดลอกภาพแล้ว/);
    const targets = () =>
      execFileSync('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], { timeout: 5000, env: { ...process.env, DISPLAY: displayOf(p) } })
        .toString()
        .split('\n');
    await poll(async () => targets()).toContain('image/png');
  });
});

describe('MPR header', () => {
  it('moves the planes with the crosshair, brings them back with Reset planes, scrolls a plane with the crosshair off, and resets a turned 3D view', async () => {
    const ct = folder('vx-e2e-mpr-');
    writeSeries(ct, { slices: 32, size: 64, spacing: 1, step: 1, value: (x, y, k) => 1024 + ((x >= 15 && x <= 17 && y >= 30 && y <= 34) || (y >= 10 && y <= 12 && k >= 14 && k <= 18) ? 1500 : 40) });
    const p = await start([ct]);
    await shown(p);
    await p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'MPR').click(); return true;`);
    await poll(() => p.eval<string>(`return document.querySelector('.mpr-view')?.dataset.loaded ?? '';`)).toBe('32/32');
    await poll(() => p.eval<string>(`return document.querySelector('.mpr-title').textContent;`)).not.toMatch(/กำลังสร้าง/);
    /** The slice shown by each plane, by its label. */
    const slices = () =>
      p.eval<Record<string, string>>(
        `return Object.fromEntries([...document.querySelectorAll('.mpr-cell')].map((c) => [c.querySelector('.mpr-label').textContent, c.querySelector('.mpr-corner > div')?.textContent ?? '']));`,
      );
    const header = (label: string) =>
      p.eval(`[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)}).click(); return true;`);
    const crosshairOn = () => p.eval<string>(`return [...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent.trim() === 'Crosshair').getAttribute('aria-pressed');`);
    const dragOnAxial = (from: [number, number], to: [number, number]) => drag(p, '.mpr-cell .mpr-viewport', from, to);

    await poll(() => slices().then((s) => Object.values(s).every((t) => t.startsWith('Im ')))).toBe(true);
    const initial = await slices();
    expect(await crosshairOn()).toBe('true');
    // The crosshair dragged on the axial plane takes the coronal and sagittal planes with it.
    await dragOnAxial([0.5, 0.5], [0.25, 0.3]);
    await poll(() => slices().then((s) => s.Coronal !== initial.Coronal && s.Sagittal !== initial.Sagittal)).toBe(true);
    expect((await slices()).Axial).toBe(initial.Axial);
    await header('Reset planes');
    await poll(slices).toEqual(initial);

    // Off: the left button scrolls the plane dragged on, the others stay.
    await header('Crosshair');
    await poll(crosshairOn).toBe('false');
    await dragOnAxial([0.5, 0.5], [0.5, 0.2]);
    await poll(() => slices().then((s) => s.Axial)).not.toBe(initial.Axial);
    expect(await slices()).toMatchObject({ Coronal: initial.Coronal, Sagittal: initial.Sagittal });

    // 3D: a turn by the left button, and Reset brings the front view back.
    await p.eval(`[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent === '3D').click(); return true;`);
    /** The 3D picture as 32 × 32 grey levels. */
    const picture = () =>
      p.eval<number[]>(`const canvas = document.querySelector('.mpr-3d canvas');
        if (!canvas) return [];
        const c = document.createElement('canvas');
        c.width = 32; c.height = 32;
        const g = c.getContext('2d');
        g.drawImage(canvas, 0, 0, 32, 32);
        const d = g.getImageData(0, 0, 32, 32).data;
        return Array.from({ length: 1024 }, (_, i) => d[i * 4] + d[i * 4 + 1] + d[i * 4 + 2]);`);
    const apart = (a: number[], b: number[]) => a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / Math.max(1, a.reduce((s, v) => s + v, 0));
    // The front view once drawn and steady (two reads alike).
    let front: number[] = [];
    await poll(async () => {
      const [last, now] = [front, await picture()];
      front = now;
      return now.some((v) => v > 0) && apart(now, last) === 0;
    }).toBe(true);
    await drag(p, '.mpr-3d .mpr-viewport', [0.4, 0.5], [0.7, 0.45]);
    await poll(async () => apart(await picture(), front)).toBeGreaterThan(0.2);
    await header('Reset');
    await poll(async () => apart(await picture(), front)).toBeLessThan(0.02);
  });
});
