// Measurements in the real program: a length drawn on a CT reads in mm, is
// back after the program starts again, follows a calibration; an ROI's
// statistics and a probe's value match the file's pixels; one Auto size click
// measures a lesion; two windows on one image share
// measurements with one write and one message per change; reference lines
// span the other image.
import { copyFileSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import dicomParser from 'dicom-parser';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { scrollTo } from './cellActions';
import type { Program } from './harness';
import { answerText, openedAndStill, poll, programSession } from './programSession';
import { writeSeries } from './seriesFixture';

const { start, folder } = programSession({ privateDisplay: true });
const study = path.join(fixtureDir, 'studies/ct-2022');
const ctSpacing = 0.8;

/** Waits for the first image, then for the end of the folder's batch and its placement (the first image shows early). */
async function shown(p: Program, label = 'main'): Promise<void> {
  await openedAndStill(p, label);
}

/** Clicks the tool bar button with this label; false when it is missing or disabled. */
const clickButton = (p: Program, label: string, win = 'main') =>
  p.eval<boolean>(
    `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === ${JSON.stringify(label)});
     if (!b || b.disabled) return false;
     b.click();
     return true;`,
    win,
  );

/**
 * Drags on cell 0 with a mouse button (0 left, 4 forward side button) from
 * and to points given as fractions of the cell's size; gives the canvas points.
 */
const drag = (p: Program, from: [number, number], to: [number, number], button = 0, win = 'main') =>
  p.eval<{ a: number[]; b: number[]; w: number; h: number }>(
    `const el = document.querySelector('.cell[data-cell="0"] .viewport');
     const r = el.getBoundingClientRect();
     const at = (f) => ({ clientX: r.left + f[0] * r.width, clientY: r.top + f[1] * r.height });
     const from = at(${JSON.stringify(from)}), to = at(${JSON.stringify(to)});
     const button = ${button}, buttons = button === 4 ? 16 : 1;
     const ev = (type, pos, held) => new MouseEvent(type, { ...pos, screenX: pos.clientX, screenY: pos.clientY, bubbles: true, cancelable: true, composed: true, button, buttons: held, view: window });
     el.querySelector('canvas').dispatchEvent(ev('mousedown', from, buttons));
     await new Promise((r) => setTimeout(r, 30));
     for (let i = 1; i <= 6; i++) {
       const t = i / 6;
       document.dispatchEvent(ev('mousemove', { clientX: from.clientX + t * (to.clientX - from.clientX), clientY: from.clientY + t * (to.clientY - from.clientY) }, buttons));
       await new Promise((r) => setTimeout(r, 20));
     }
     document.dispatchEvent(ev('mouseup', to, 0));
     await new Promise((r) => setTimeout(r, 50));
     return { a: [from.clientX - r.left, from.clientY - r.top], b: [to.clientX - r.left, to.clientY - r.top], w: r.width, h: r.height };`,
    win,
  );

/** The page's measurements: tool, image id, points in image coordinates (first pixel centre at 0.5), statistics. */
const measurements = (p: Program, win = 'main') =>
  p.eval<{ toolName: string; imageId: string; sop: string | null; points: [number, number][]; stats: Record<string, unknown> | null }[]>(
    'return window.__qmxMeasure.list();',
    win,
  );

/** The text lines of the measurement text boxes shown in cell 0. */
const texts = (p: Program, win = 'main') =>
  p.eval<string[]>(
    `return [...document.querySelectorAll('.cell[data-cell="0"] svg text')].flatMap((t) => [...t.querySelectorAll('tspan')].map((s) => s.textContent)).filter(Boolean);`,
    win,
  );

/**
 * Clicks (press and release, left button) on cell 0 at a point in image
 * coordinates of a square image `size` pixels wide, which fits the viewport
 * centred; gives the point.
 */
async function clickImage(p: Program, point: [number, number], size = 32): Promise<[number, number]> {
  await p.eval(
    `const el = document.querySelector('.cell[data-cell="0"] .viewport');
     const r = el.getBoundingClientRect();
     const s = Math.min(r.width, r.height) / ${size};
     const [u, v] = ${JSON.stringify(point)};
     const at = { clientX: r.left + r.width / 2 + (u - ${size / 2}) * s, clientY: r.top + r.height / 2 + (v - ${size / 2}) * s, bubbles: true, cancelable: true, button: 0, view: window };
     const canvas = el.querySelector('canvas');
     canvas.dispatchEvent(new MouseEvent('mousedown', { ...at, buttons: 1 }));
     canvas.dispatchEvent(new MouseEvent('mouseup', { ...at, buttons: 0 }));
     return true;`,
  );
  return point;
}

/** The 32 × 32 pixels of the CT file with this SOP Instance UID, with its rescale. */
function filePixels(sop: string | null) {
  const data = readdirSync(study)
    .map((name) => dicomParser.parseDicom(new Uint8Array(readFileSync(path.join(study, name)))))
    .find((file) => file.string('x00080018') === sop)!;
  const pixels = data.elements.x7fe00010;
  const start = data.byteArray.byteOffset + pixels.dataOffset;
  return {
    px: new Uint16Array(data.byteArray.buffer.slice(start, start + 32 * 32 * 2)),
    slope: Number(data.string('x00281053') ?? 1),
    intercept: Number(data.string('x00281052') ?? 0),
  };
}

const storedKeys = (p: Program, win = 'main') =>
  p.eval<string[]>(`return Object.keys(localStorage).filter((k) => k.startsWith('qmx.measure:'));`, win);

/** What `read` gives once two reads 300 ms apart agree (the drawing has settled). */
async function settled<T>(read: () => Promise<T>): Promise<T> {
  let last = JSON.stringify(await read());
  for (let i = 0; i < 100; i++) {
    await new Promise((r) => setTimeout(r, 300));
    const now = await read();
    if (JSON.stringify(now) === last) return now;
    last = JSON.stringify(now);
  }
  throw new Error('the drawing did not settle');
}

/**
 * Waits in the page past the length tools' throttled statistics refresh
 * (100 ms after the last drawing) and the frames that draw it: under load the
 * text may still show a point of the drag for longer than 300 ms.
 */
const afterRedraw = (p: Program, win: string) =>
  p.eval<boolean>(
    `await new Promise((r) => setTimeout(r, 150));
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     return true;`,
    win,
  );

/** The shown text lines and the measurements, once settled (each read after a redraw). */
const drawn = (p: Program, win = 'main') =>
  settled(async () => {
    await afterRedraw(p, win);
    return { texts: await texts(p, win), list: await measurements(p, win) };
  });

/** A folder with the axial and the sagittal reformats of one study (4 slices each, 5 mm apart, crossing at their centres). */
function axialAndSagittal(): string {
  const planes = folder('vx-e2e-planes-');
  for (const n of [1, 2, 3, 4, 9, 10, 11, 12]) {
    const name = `ct-2024-006-${String(n).padStart(3, '0')}.dcm`;
    copyFileSync(path.join(fixtureDir, 'studies/ct-2024', name), path.join(planes, name));
  }
  return planes;
}

const number = (text: string) => Number(/-?[0-9.]+/.exec(text)?.[0]);

/** The length in mm between two points in image coordinates of the CT's 0.8 mm pixels. */
const mmBetween = ([a, b]: [number, number][]) => Math.hypot((b[0] - a[0]) * ctSpacing, (b[1] - a[1]) * ctSpacing);

/** Counts, from now on, this window's measurement writes and the `measured` messages it receives. */
const countTraffic = (p: Program, win: string) =>
  p.eval(
    `window.__traffic = { writes: 0, measured: 0 };
     const set = Storage.prototype.setItem, remove = Storage.prototype.removeItem;
     Storage.prototype.setItem = function (k, v) { if (String(k).startsWith('qmx.measure:')) window.__traffic.writes++; return set.call(this, k, v); };
     Storage.prototype.removeItem = function (k) { if (String(k).startsWith('qmx.measure:')) window.__traffic.writes++; return remove.call(this, k); };
     window.__qmxLink.listenLink((m) => { if (m.type === 'measured') window.__traffic.measured++; });
     return true;`,
    win,
  );
const traffic = (p: Program, win: string) => p.eval<{ writes: number; measured: number }>('return window.__traffic;', win);

describe('measurements', () => {
  it('draws a length in mm and finds it again after the program starts again', async () => {
    let p = await start([study]);
    await shown(p);
    await drag(p, [0.3, 0.5], [0.7, 0.55], 4);
    const { texts: before } = await drawn(p);
    expect(before).toHaveLength(1);
    await poll(() => storedKeys(p)).toHaveLength(1);
    // The slice drawn on: which one a folder first shows depends on the order its files were read.
    const drawnAt = (await p.eval<{ index: number }>('return window.__qmxApp.view(0);')).index;
    const home = p.dataHome;
    await p.closeWindow('main');
    await p.waitExit();

    // The program starts again on the same computer and the same folder is opened.
    p = await start([], home);
    await countTraffic(p, 'main');
    await p.drop('main', [study]);
    await shown(p);
    await scrollTo(p, drawnAt);
    await poll(() => texts(p)).toHaveLength(1);
    const { texts: after, list } = await drawn(p);
    expect(list[0].toolName).toBe('Length');
    expect(after).toEqual([`${mmBetween(list[0].points).toFixed(1)} mm`]);
    expect(after).toEqual(before);
    // Opening an image with stored measurements writes nothing.
    await new Promise((r) => setTimeout(r, 1000));
    expect(await traffic(p, 'main')).toEqual({ writes: 0, measured: 0 });
  });

  it('shares a length between two windows on one image: one write and one message per drag', async () => {
    // One series, so that both windows show it.
    const oneSeries = folder('vx-e2e-one-series-');
    for (let i = 1; i <= 6; i++) copyFileSync(path.join(study, `1-00${i}.dcm`), path.join(oneSeries, `1-00${i}.dcm`));
    const p = await start([oneSeries]);
    await shown(p);
    const d = await drag(p, [0.3, 0.4], [0.6, 0.45], 4);
    await poll(() => storedKeys(p)).toHaveLength(1);

    await p.openWindow('second');
    await p.waitReady('second');
    await p.acceptTerms('second');
    await poll(() => p.eval('return !!window.__qmxApp;', 'second')).toBe(true);
    await shown(p, 'second');
    await scrollTo(p, (await p.eval<{ index: number }>('return window.__qmxApp.view(0);')).index, 'second');
    await poll(() => texts(p, 'second')).toEqual(await texts(p));

    // Both windows show it; nothing bounces between them.
    await countTraffic(p, 'main');
    await countTraffic(p, 'second');
    await new Promise((r) => setTimeout(r, 1500));
    expect([await traffic(p, 'main'), await traffic(p, 'second')]).toEqual([
      { writes: 0, measured: 0 },
      { writes: 0, measured: 0 },
    ]);

    // One drag of the end point in the main window.
    await drag(p, [d.b[0] / d.w, d.b[1] / d.h], [0.75, 0.6], 0);
    await new Promise((r) => setTimeout(r, 5000));
    expect(await traffic(p, 'main')).toEqual({ writes: 1, measured: 0 });
    expect(await traffic(p, 'second')).toEqual({ writes: 0, measured: 1 });
    const [moved] = await measurements(p);
    const [there] = await measurements(p, 'second');
    there.points.forEach((pt, i) => pt.forEach((v, k) => expect(v).toBeCloseTo(moved.points[i][k], 6)));
    expect(await texts(p, 'second')).toEqual(await texts(p));
  });

  it('calibrates to a known length and the text follows, stored for the image', async () => {
    const p = await start([study]);
    await shown(p);
    await drag(p, [0.3, 0.5], [0.7, 0.5], 4);
    await poll(() => texts(p)).toHaveLength(1);
    const {
      texts: [before],
      list: [line],
    } = await drawn(p);
    expect(before).toBe(`${mmBetween(line.points).toFixed(1)} mm`);
    expect(await clickButton(p, 'Calibrate')).toBe(true);
    await poll(() => p.eval<{ label: string } | null>('return window.__qmxApp.prompt();').then((q) => q?.label ?? '')).toBe(
      `เส้นนี้วัดได้ ${number(before).toFixed(1)} mm · ความยาวจริงกี่ mm?`,
    );
    const real = (number(before) * 2).toFixed(1);
    await answerText(p, real.replace('.', ','));
    await poll(() => p.eval<string>('return window.__qmxApp.status();')).toBe(
      `เทียบขนาดแล้ว: การวัดบนภาพนี้คิดจากวัตถุอ้างอิง ${Number(real)} mm · ยกเลิก: คลิกขวา → Remove calibration`,
    );
    await poll(() => texts(p).then((t) => number(t[0] ?? ''))).toBe(Number(real));
    const [key] = await storedKeys(p);
    const calibration = await p.eval<{ row: number; column: number }>(`return JSON.parse(localStorage.getItem(${JSON.stringify(key)})).frames['1'].calibration;`);
    const factor = Number(real) / mmBetween(line.points);
    expect(calibration.row).toBeCloseTo(ctSpacing * factor, 2);
    expect(calibration.column).toBeCloseTo(ctSpacing * factor, 2);
  });

  it("gives an ROI the mean and standard deviation of the file's pixels under it", async () => {
    const p = await start([study]);
    await shown(p);
    expect(await clickButton(p, 'ROI')).toBe(true);
    await drag(p, [0.4, 0.35], [0.6, 0.62]);
    await poll(() => texts(p).then((t) => t.some((line) => line.startsWith('Mean')))).toBe(true);
    const {
      texts: lines,
      list: [roi],
    } = await drawn(p);
    expect(roi.toolName).toBe('EllipticalROI');

    // The same ellipse over the file's own pixels, as modality values (HU).
    const { px, slope, intercept } = filePixels(roi.sop);
    // Handles top, bottom, left, right in image coordinates; pixel centres at index + 0.5.
    const [top, bottom, left, right] = roi.points;
    const c = [(left[0] + right[0]) / 2, (top[1] + bottom[1]) / 2];
    const rx = Math.abs(right[0] - left[0]) / 2;
    const ry = Math.abs(bottom[1] - top[1]) / 2;
    const values: number[] = [];
    for (let y = 0; y < 32; y++) {
      for (let x = 0; x < 32; x++) if (((x + 0.5 - c[0]) / rx) ** 2 + ((y + 0.5 - c[1]) / ry) ** 2 <= 1) values.push(px[y * 32 + x] * slope + intercept);
    }
    const mean = values.reduce((a, v) => a + v, 0) / values.length;
    const sd = Math.sqrt(values.reduce((a, v) => a + (v - mean) ** 2, 0) / values.length);
    // The text rounds to one decimal.
    expect(Math.abs(number(lines.find((l) => l.startsWith('Mean')) ?? '') - mean)).toBeLessThan(0.051);
    expect(Math.abs(number(lines.find((l) => l.startsWith('Std Dev')) ?? '') - sd)).toBeLessThan(0.051);
    expect(lines.find((l) => l.startsWith('Mean'))).toMatch(/ HU$/);
  });

  it("reads the file's HU under a Probe click", async () => {
    const p = await start([study]);
    await shown(p);
    expect(await clickButton(p, 'Probe')).toBe(true);
    // Pixel (10, 12) of the body, away from the spine and the vessel.
    const at = await clickImage(p, [10.5, 12.5]);
    await poll(() => measurements(p).then((list) => list.filter((m) => m.toolName === 'Probe').length)).toBe(1);
    const { texts: lines, list } = await drawn(p);
    const probe = list.find((m) => m.toolName === 'Probe')!;
    probe.points[0].forEach((v, k) => expect(v).toBeCloseTo(at[k], 0));
    const [x, y] = probe.points[0].map((v) => Math.floor(v));
    const { px, slope, intercept } = filePixels(probe.sop);
    const hu = px[y * 32 + x] * slope + intercept;
    expect(probe.stats).toMatchObject({ value: hu });
    expect(lines).toContain(`${hu} HU`);
  });

  it('measures an oval lesion with one Auto size click: its length and width', async () => {
    // One CT slice, 0.5 mm pixels: an oval of 16 by 10 mm at 200 HU in tissue of 30 HU.
    const lesion = folder('vx-e2e-lesion-');
    const c = 47.5;
    writeSeries(lesion, {
      slices: 1,
      size: 96,
      spacing: 0.5,
      value: (x, y) => 1024 + (((x - c) / 16) ** 2 + ((y - c) / 10) ** 2 <= 1 ? 200 : 30),
    });
    const p = await start([lesion]);
    await shown(p);
    expect(await clickButton(p, 'Auto size')).toBe(true);
    await clickImage(p, [48, 48], 96);
    await poll(() => p.eval<string>('return window.__qmxApp.status();')).toBe(
      'Auto size: วัดให้แล้ว (ยาว × กว้าง) · ลากจุดปลายเพื่อแก้ได้ · ไม่ตรงใจให้กด Delete แล้ววัดเอง',
    );
    const { list } = await drawn(p);
    const [sized] = list.filter((m) => m.toolName === 'Bidirectional');
    const { length, width } = sized.stats as { length: number; width: number };
    expect(Math.abs(length - 16)).toBeLessThan(1);
    expect(Math.abs(width - 10)).toBeLessThan(1);
    // The long axis lies along the rows, through the centre.
    const [a, b] = sized.points;
    expect(Math.abs(a[1] - b[1])).toBeLessThan(2);
    expect(Math.hypot((a[0] + b[0]) / 2 - 48, (a[1] + b[1]) / 2 - 48)).toBeLessThan(1.5);
  });

  it('draws the reference line of an axial image across the whole sagittal image, and back', async () => {
    // The axial and sagittal reformats of one study: one cell each; the centre slices cross.
    const p = await start([axialAndSagittal()]);
    await shown(p);
    await poll(() => p.eval<(string | null)[]>('return window.__qmxApp.images();').then((ids) => ids.filter(Boolean).length)).toBe(2);
    // The study bar's "Show lines".
    await poll(() => clickButton(p, 'Show lines')).toBe(true);
    const lineIn = (cell: number) =>
      p.eval<{ length: number; size: number; stroke: string } | null>(
        `const cell = document.querySelector('.cell[data-cell="${cell}"]');
         const line = [...cell.querySelectorAll('svg line')].find((l) => ['rgb(0, 255, 0)', 'rgb(0, 200, 255)'].includes(l.getAttribute('stroke')));
         if (!line) return null;
         const r = cell.querySelector('.viewport').getBoundingClientRect();
         const n = (a) => Number(line.getAttribute(a));
         return { length: Math.hypot(n('x2') - n('x1'), n('y2') - n('y1')), size: Math.min(r.width, r.height), stroke: line.getAttribute('stroke') };`,
      );
    // The other cell shows the active (source) cell's plane in green, over the whole image.
    await poll(() => lineIn(1)).toMatchObject({ stroke: 'rgb(0, 255, 0)' });
    const inSagittal = (await lineIn(1))!;
    expect(Math.abs(inSagittal.length - inSagittal.size)).toBeLessThan(2);
    const inAxial = await lineIn(0);
    expect(inAxial).toMatchObject({ stroke: 'rgb(0, 200, 255)' });
    expect(Math.abs(inAxial!.length - inAxial!.size)).toBeLessThan(2);
  });

  it('moves the other plane to the point of a linked-cursor click and clears the marks with another tool', async () => {
    const p = await start([axialAndSagittal()]);
    await shown(p);
    await poll(() => p.eval<(string | null)[]>('return window.__qmxApp.images();').then((ids) => ids.filter(Boolean).length)).toBe(2);
    expect(await clickButton(p, 'Cursor')).toBe(true);
    /** Presses on the sagittal image at a fraction of its height; gives the axial cell's slice index after. */
    const pressAt = async (f: number) => {
      await p.eval(`const el = document.querySelector('.cell[data-cell="1"] .viewport');
        const r = el.getBoundingClientRect();
        const at = { clientX: r.left + r.width / 2, clientY: r.top + ${f} * r.height, bubbles: true, cancelable: true, button: 0, buttons: 1, view: window };
        const canvas = el.querySelector('canvas');
        canvas.dispatchEvent(new MouseEvent('mousedown', at));
        canvas.dispatchEvent(new MouseEvent('mouseup', { ...at, buttons: 0 }));
        return true;`);
      return settled(() => p.eval<number>('return window.__qmxApp.view(0).index;'));
    };
    // The sagittal image spans 13.2 mm above to 12.4 mm below the axial slice at 0; the slices lie 5 mm apart.
    const high = await pressAt(0.2); // 8.1 mm above: the slice at 0
    const low = await pressAt(0.9); // 9.8 mm below: the slice at −10 mm
    expect(Math.abs(high - low)).toBe(2);
    expect(await pressAt(0.2)).toBe(high);
    // The cross is drawn as lines; nothing else is drawn in these cells.
    const marks = () => p.eval<number>(`return document.querySelectorAll('.cell svg line').length;`);
    await poll(marks).toBeGreaterThan(0);
    // The library takes a click only after its double-click time.
    await new Promise((r) => setTimeout(r, 1000));
    expect(await clickButton(p, 'Length')).toBe(true);
    await poll(marks).toBe(0);
  });
});
