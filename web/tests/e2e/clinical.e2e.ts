// Clinical tools in the real program: one click on a generated head CT with
// a known clot reports its volume and makes the summary image; ASPECTS is
// scored and summarised; a RECIST
// sheet, with a size taken from a measured line, is found again after a
// restart; two windows of one patient each set a
// different target's baseline and the stored sheet keeps both.
import { describe, expect, it } from 'vitest';
import { chooseMore } from './cellActions';
import type { Program } from './harness';
import { app, openedAndStill, poll, programSession } from './programSession';
import { writeSeries } from './seriesFixture';

const { start, folder } = programSession({ privateDisplay: true });

// A head CT of 12 axial slices, 2 mm apart, 0.5 mm pixels: brain at 30 HU
// with a clot of 70 HU, a sphere of 10 mm radius around slice 3.
const clot = { radius: 10, slice: 3, step: 2, size: 96, spacing: 0.5 };
const analyticMl = ((4 / 3) * Math.PI * clot.radius ** 3) / 1000;

function headCt(dir: string): void {
  const c = (clot.size - 1) / 2;
  writeSeries(dir, {
    slices: 12,
    size: clot.size,
    spacing: clot.spacing,
    step: clot.step,
    value: (x, y, k) => {
      const d = Math.hypot((x - c) * clot.spacing, (y - c) * clot.spacing, (k - clot.slice) * clot.step);
      return 1024 + (d <= clot.radius ? 70 : 30);
    },
  });
}

/** Clicks the button whose text or accessible name is this; false when it is missing or disabled. */
const press = (p: Program, name: string, win = 'main') =>
  p.eval<boolean>(
    `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === ${JSON.stringify(name)} || x.getAttribute('aria-label') === ${JSON.stringify(name)});
     if (!b || b.disabled) return false;
     b.click();
     return true;`,
    win,
  );

/** A left click in the middle of cell 0's image. */
const clickCellCentre = (p: Program) =>
  p.eval(
    `const el = document.querySelector('.cell[data-cell="0"] .viewport');
     const r = el.getBoundingClientRect();
     const at = { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 };
     const ev = (type, held) => new MouseEvent(type, { ...at, screenX: at.clientX, screenY: at.clientY, bubbles: true, cancelable: true, composed: true, button: 0, buttons: held, view: window });
     el.querySelector('canvas').dispatchEvent(ev('mousedown', 1));
     await new Promise((r) => setTimeout(r, 30));
     document.dispatchEvent(ev('mouseup', 0));
     return true;`,
  );

/** Draws a length on cell 0 with the forward side button (the Length tool's binding), between fractions of the cell. */
const drawLength = (p: Program, from: [number, number], to: [number, number]) =>
  p.eval(
    `const el = document.querySelector('.cell[data-cell="0"] .viewport');
     const r = el.getBoundingClientRect();
     const at = (f) => ({ clientX: r.left + f[0] * r.width, clientY: r.top + f[1] * r.height });
     const from = at(${JSON.stringify(from)}), to = at(${JSON.stringify(to)});
     const ev = (type, pos, held) => new MouseEvent(type, { ...pos, screenX: pos.clientX, screenY: pos.clientY, bubbles: true, cancelable: true, composed: true, button: 4, buttons: held, view: window });
     el.querySelector('canvas').dispatchEvent(ev('mousedown', from, 16));
     await new Promise((r) => setTimeout(r, 30));
     for (let i = 1; i <= 6; i++) {
       const t = i / 6;
       document.dispatchEvent(ev('mousemove', { clientX: from.clientX + t * (to.clientX - from.clientX), clientY: from.clientY + t * (to.clientY - from.clientY) }, 16));
       await new Promise((r) => setTimeout(r, 20));
     }
     // let the last move render before the button comes up, and the finished line after it
     const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     await frames();
     document.dispatchEvent(ev('mouseup', to, 0));
     await frames();
     return true;`,
  );

/** The text lines shown over cell 0 (measurement labels and values). */
const cellTexts = (p: Program) =>
  p.eval<string[]>(`return [...document.querySelectorAll('.cell[data-cell="0"] svg text')].flatMap((t) => [...t.querySelectorAll('tspan')].map((s) => s.textContent)).filter(Boolean);`);

/** Types a size into a RECIST field and leaves it. */
const typeSize = (p: Program, field: string, text: string, win = 'main') =>
  p.eval<boolean>(
    `const input = document.querySelector(${JSON.stringify(`.recist input[aria-label="${field}"]`)});
     if (!input) return false;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(text)});
     input.dispatchEvent(new Event('input', { bubbles: true }));
     input.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
     return true;`,
    win,
  );

const fieldValue = (p: Program, field: string, win = 'main') =>
  p.eval<string | null>(`return document.querySelector(${JSON.stringify(`.recist input[aria-label="${field}"]`)})?.value ?? null;`, win);

const storedBaselines = (p: Program, win = 'main') =>
  p.eval<(number | null)[] | null>(
    `const key = Object.keys(localStorage).find((k) => k.startsWith('qmx.recist:'));
     return key ? JSON.parse(localStorage.getItem(key)).lesions.map((l) => l.base?.mm ?? null) : null;`,
    win,
  );

const status = (p: Program) => app<string>(p, 'status()');

describe('clinical tools', () => {
  it('measures a clot with one click and makes its summary image', async () => {
    const dir = folder('vx-e2e-bleed-');
    headCt(dir);
    const p = await start([dir]);
    await openedAndStill(p);
    // the region grows in a worker of its own, which asks for the slices it reaches
    await p.eval(`const NativeWorker = Worker;
      window.__grow = [];
      window.Worker = class extends NativeWorker {
        constructor(url, options) {
          super(url, options);
          if (!String(url).includes('grow.worker')) return;
          const seen = { asked: 0, ended: false };
          window.__grow.push(seen);
          this.addEventListener('message', (event) => { if (event.data.type === 'need') seen.asked += 1; });
          const terminate = this.terminate.bind(this);
          this.terminate = () => { seen.ended = true; terminate(); };
        }
      };
      return true;`);
    expect(await chooseMore(p, 'Bleed volume')).toBe(true);
    await poll(() => app<string>(p, 'tool()')).toBe('bleed');
    await clickCellCentre(p);
    await poll(() => status(p).then((t) => t.startsWith('ปริมาตรเลือดออก ≈'))).toBe(true);
    const text = await status(p);
    const ml = Number(/≈ ([0-9.]+) mL/.exec(text)?.[1]);
    expect(Math.abs(ml - analyticMl) / analyticMl).toBeLessThan(0.1);
    expect(text).toMatch(/เฉลี่ย 70 HU/);
    // the worker asked for every slice the clot reaches (and ended with the measurement)
    const [grower] = await p.eval<{ asked: number; ended: boolean }[]>('return window.__grow;');
    expect(grower.ended).toBe(true);
    expect(grower.asked).toBeGreaterThanOrEqual(Number(/(\d+) slice/.exec(text)?.[1]));
    await poll(() =>
      p.eval<boolean>(`return [...document.querySelectorAll('.cell[data-cell="0"] svg text')].some((t) => t.textContent.startsWith('Bleed ≈'));`),
    ).toBe(true);

    const series = async () => (await app<{ series: number }[]>(p, 'studies()'))[0].series;
    expect(await series()).toBe(1);
    expect(await chooseMore(p, 'ภาพสรุป Bleed volume')).toBe(true);
    await poll(() => status(p)).toBe('สร้างภาพสรุป Bleed volume แล้ว: อยู่ในแถบบน (series “Velumix Bleed volume (generated)”) · Export หรือส่งเข้า PACS ได้');
    expect(await series()).toBe(2);
    // made on the largest slice: the clot's middle
    expect((await app<{ index: number } | null>(p, 'view(0)'))?.index).toBe(clot.slice);
  });

  it('scores ASPECTS on the diagram, sets the stroke window and makes the summary image', async () => {
    const dir = folder('vx-e2e-aspects-');
    headCt(dir);
    const p = await start([dir]);
    await openedAndStill(p);
    expect(await chooseMore(p, 'ASPECTS (CT stroke)')).toBe(true);
    await poll(() => press(p, 'ซีกซ้ายของผู้ป่วย (L)')).toBe(true);
    await p.eval(`for (const r of ['M2', 'C']) document.querySelector('.aspects-diagram [data-region="' + r + '"]').dispatchEvent(new MouseEvent('click', { bubbles: true })); return true;`);
    expect(await p.eval<string>(`return document.querySelector('.aspects-score').textContent;`)).toBe('ASPECTS = 8 / 10');
    expect(await press(p, 'W/L Stroke')).toBe(true);
    await poll(() => app<{ window: { ww: number; wl: number } | null } | null>(p, 'view(0)').then((v) => v?.window)).toEqual({ ww: 40, wl: 40 });
    expect(await press(p, 'สร้างภาพสรุป')).toBe(true);
    await poll(() => status(p)).toBe('สร้างภาพสรุป ASPECTS แล้ว: อยู่ในแถบบน (series “Velumix ASPECTS (generated)”) · Export หรือส่งเข้า PACS ได้');
    expect((await app<{ series: number }[]>(p, 'studies()'))[0].series).toBe(2);
  });

  it('finds a RECIST sheet again after the program starts again', async () => {
    const dir = folder('vx-e2e-recist-');
    headCt(dir);
    const first = await start([dir]);
    await openedAndStill(first);
    expect(await press(first, 'RECIST')).toBe(true);
    await poll(() => typeSize(first, 'T1 baseline (mm)', '23,4')).toBe(true);
    await poll(() => fieldValue(first, 'T1 baseline (mm)')).toBe('23.4');
    // T2 from a line measured on the image: the line is labelled T2.
    await drawLength(first, [0.3, 0.5], [0.6, 0.5]);
    await poll(() => cellTexts(first).then((t) => t.some((line) => line.endsWith(' mm')))).toBe(true);
    expect(await press(first, 'T2 baseline: ใช้เส้นที่วัด')).toBe(true);
    await poll(() => cellTexts(first).then((t) => t.some((line) => line.startsWith('T2 · ')))).toBe(true);
    // the linked size follows the finished line: read it once the field and the label agree
    const labelMm = async () => {
      const line = (await cellTexts(first)).find((l) => l.startsWith('T2 · '));
      const match = line && /([0-9.]+) mm/.exec(line);
      return match ? Number(match[1]).toFixed(1) : null;
    };
    await poll(async () => (await fieldValue(first, 'T2 baseline (mm)')) === (await labelMm())).toBe(true);
    const lineMm = Number((await fieldValue(first, 'T2 baseline (mm)')) ?? NaN);
    expect(lineMm).toBeGreaterThan(10);
    await poll(() => storedBaselines(first)).toEqual([23.4, lineMm, null, null, null]);
    // the measurement store has kept the labelled line
    await poll(() => first.eval<boolean>(`return Object.keys(localStorage).some((k) => k.startsWith('qmx.measure:') && localStorage.getItem(k).includes('"T2"'));`)).toBe(true);
    const home = first.dataHome;
    await first.closeWindow('main');
    await first.waitExit();

    const again = await start([dir], home);
    await openedAndStill(again);
    await poll(() => again.eval<string>(`return document.querySelector('.recist-btn')?.textContent ?? '';`)).toBe(`RECIST · Σ ${(23.4 + lineMm).toFixed(1)} mm`);
    expect(await press(again, `RECIST · Σ ${(23.4 + lineMm).toFixed(1)} mm`)).toBe(true);
    expect(await fieldValue(again, 'T1 baseline (mm)')).toBe('23.4');
    expect(await fieldValue(again, 'T2 baseline (mm)')).toBe(lineMm.toFixed(1));
    // The size stays, its link to the line does not; the line keeps its label.
    expect(await again.eval<boolean>(`return document.querySelector('.recist-cell.linked') === null;`)).toBe(true);
    await poll(() => cellTexts(again).then((t) => t.some((line) => line.startsWith('T2 · ')))).toBe(true);
  });

  it('keeps both windows’ baselines of one patient', async () => {
    const dir = folder('vx-e2e-recist-pair-');
    headCt(dir);
    const p = await start([dir]);
    await openedAndStill(p);
    await p.openWindow('second');
    await p.waitReady('second');
    await p.acceptTerms('second');
    await poll(() => p.eval('return !!window.__qmxApp;', 'second')).toBe(true);
    await openedAndStill(p, 'second');
    for (const win of ['main', 'second']) expect(await press(p, 'RECIST', win)).toBe(true);

    // Each window's panel follows the other's entry; the user turns to the
    // other window after an entry has reached it, as a hand would.
    await poll(() => typeSize(p, 'T1 baseline (mm)', '20', 'main')).toBe(true);
    await poll(() => fieldValue(p, 'T1 baseline (mm)', 'second')).toBe('20.0');
    await poll(() => typeSize(p, 'T2 baseline (mm)', '30', 'second')).toBe(true);
    await poll(() => fieldValue(p, 'T2 baseline (mm)', 'main')).toBe('30.0');
    await poll(() => storedBaselines(p)).toEqual([20, 30, null, null, null]);
    expect(await fieldValue(p, 'T1 baseline (mm)', 'main')).toBe('20.0');
  });
});
