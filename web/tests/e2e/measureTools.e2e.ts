// The measured tools in the real program, on one generated CT opened once:
// each tool is chosen from the tool bar or its More menu, drawn with the mouse
// on a slice of its own, and its value is read on the image; then Delete
// takes the newest measurement off its image and Clear takes them all, and
// the stored records follow.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chooseMore, scrollTo } from './cellActions';
import type { Program } from './harness';
import { answerText, app, poll } from './programSession';
import { launchWithSeries, writeSeries } from './seriesFixture';
import { waitUntil } from './waitUntil';

// 64 × 64 pixels of 0.5 mm: a length of n pixels along a row is n / 2 mm.
const size = 64;
const spacing = 0.5;

/** One mouse step on cell 0, at a point in image coordinates. */
type Step = { down: [number, number] } | { move: [number, number] } | { up: true } | { click: [number, number] } | { dblclick: [number, number] };

interface ToolCase {
  label: string;
  /** The tool's id when it is chosen from the More menu. */
  more?: string;
  toolName: string;
  steps: Step[];
  /** Answers the question the tool asks when drawn. */
  answer?: string;
  /** The text that shows over the image with this tool's value. */
  text: RegExp | ((lines: string[]) => boolean) | null;
}

const near = (line: string, re: RegExp, value: number, tolerance: number) => {
  const m = re.exec(line);
  return !!m && Math.abs(Number(m[1]) - value) <= tolerance;
};

const arrowText = 'ก้อนที่ตับ';

const tools: ToolCase[] = [
  {
    // Vertex at (32, 20), arms to (16, 40) and (48, 40): 2·atan(16/20) ≈ 77.3°.
    label: 'Angle',
    toolName: 'Angle',
    steps: [{ down: [16, 40] }, { move: [32, 20] }, { up: true }, { move: [48, 40] }, { click: [48, 40] }],
    text: (lines) => lines.some((l) => near(l, /^([0-9.]+) °$/, (2 * Math.atan(16 / 20) * 180) / Math.PI, 0.5)),
  },
  {
    // A level line and one rising 10 in 40: atan(1/4) ≈ 14.04°.
    label: 'Cobb',
    toolName: 'CobbAngle',
    steps: [{ down: [10, 20] }, { move: [50, 20] }, { up: true }, { down: [10, 40] }, { move: [50, 50] }, { up: true }],
    text: (lines) => lines.some((l) => near(l, /^([0-9.]+) °$/, (Math.atan(1 / 4) * 180) / Math.PI, 0.3)),
  },
  {
    // The heart 24 pixels wide, the thorax 48: 0.50.
    label: 'CTR',
    toolName: 'CTR',
    steps: [{ down: [20, 30] }, { move: [44, 30] }, { up: true }, { down: [8, 44] }, { move: [56, 44] }, { up: true }],
    text: /^CTR 0\.(49|50|51) \((49|50|51)%\)$/,
  },
  {
    label: 'Arrow',
    toolName: 'ArrowAnnotate',
    steps: [{ down: [40, 40] }, { move: [24, 24] }, { up: true }],
    answer: arrowText,
    text: (lines) => lines.includes(arrowText),
  },
  {
    // A square of 32 pixels closed on its first corner: 256 mm², 64 mm round.
    label: 'Polygon',
    more: 'polygon',
    toolName: 'Polygon',
    steps: [{ click: [16, 16] }, { click: [48, 16] }, { click: [48, 48] }, { click: [16, 48] }, { click: [16, 16] }],
    text: (lines) => lines.some((l) => near(l, /^Area ([0-9.]+) mm²$/, 256, 3)) && lines.some((l) => near(l, /^Perimeter ([0-9.]+) mm$/, 64, 0.5)),
  },
  {
    // 40 pixels along a row and 30 down a column, ended with a double click: 35 mm.
    label: 'Polyline',
    more: 'polyline',
    toolName: 'Polyline',
    steps: [{ click: [10, 10] }, { click: [50, 10] }, { dblclick: [50, 40] }],
    text: (lines) => lines.some((l) => near(l, /^Length ([0-9.]+) mm$/, 35, 0.5)),
  },
  {
    // A reference line down column 16 and a point 24 pixels beside it: 12 mm.
    label: 'Deviation',
    more: 'deviation',
    toolName: 'Deviation',
    steps: [{ down: [16, 16] }, { move: [16, 48] }, { up: true }, { move: [40, 30] }, { click: [40, 30] }],
    text: (lines) => lines.some((l) => near(l, /^Deviation ([0-9.]+) mm$/, 12, 0.3)),
  },
  {
    // A free-hand mark has no numbers.
    label: 'Pencil',
    more: 'pencil',
    toolName: 'Pencil',
    steps: [{ down: [16, 16] }, { move: [30, 20] }, { move: [40, 30] }, { move: [44, 44] }, { up: true }],
    text: null,
  },
];

/**
 * Plays mouse steps on cell 0, whose square image fits its viewport centred.
 * A press that moves is taken at once; one that does not is taken after the
 * library's double-click time, so a click waits past it. The last move of a
 * drag renders before the button comes up.
 */
const play = (p: Program, steps: Step[]) =>
  p.eval<boolean>(
    `const el = document.querySelector('.cell[data-cell="0"] .viewport');
     const canvas = el.querySelector('canvas');
     // where an image point is now (read at each step, should the cell move)
     const at = ([u, v]) => {
       const r = el.getBoundingClientRect();
       const s = Math.min(r.width, r.height) / ${size};
       return { clientX: r.left + r.width / 2 + (u - ${size / 2}) * s, clientY: r.top + r.height / 2 + (v - ${size / 2}) * s };
     };
     const ev = (type, pos, held) => new MouseEvent(type, { ...pos, screenX: pos.clientX, screenY: pos.clientY, bubbles: true, cancelable: true, composed: true, button: 0, buttons: held, detail: type === 'dblclick' ? 2 : 1, view: window });
     const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
     const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     let last = null, held = false, released = false;
     for (const step of ${JSON.stringify(steps)}) {
       if (step.down) {
         // a press soon after a release may be taken for the second half of a double click
         if (released) await sleep(450);
         last = at(step.down);
         canvas.dispatchEvent(ev('mousedown', last, 1));
         held = true;
         await sleep(30);
       } else if (step.move) {
         const to = at(step.move), from = last ?? to;
         for (let i = 1; i <= 6; i++) {
           const t = i / 6;
           const pos = { clientX: from.clientX + t * (to.clientX - from.clientX), clientY: from.clientY + t * (to.clientY - from.clientY) };
           (held ? document : canvas).dispatchEvent(ev('mousemove', pos, held ? 1 : 0));
           await sleep(20);
         }
         last = to;
         await frames();
       } else if (step.up) {
         await frames();
         document.dispatchEvent(ev('mouseup', last, 0));
         held = false;
         released = true;
         await frames();
       } else if (step.click) {
         last = at(step.click);
         canvas.dispatchEvent(ev('mousedown', last, 1));
         canvas.dispatchEvent(ev('mouseup', last, 0));
         await sleep(500);
         await frames();
       } else if (step.dblclick) {
         // as the mouse sends it: two presses, then the double click
         last = at(step.dblclick);
         for (let i = 0; i < 2; i++) {
           canvas.dispatchEvent(ev('mousedown', last, 1));
           canvas.dispatchEvent(ev('mouseup', last, 0));
         }
         canvas.dispatchEvent(ev('dblclick', last, 0));
         await frames();
       }
     }
     return true;`,
  );

/** Clicks the tool bar button with this label; false when it is missing or disabled. */
const clickButton = (p: Program, label: string) =>
  p.eval<boolean>(
    `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === ${JSON.stringify(label)});
     if (!b || b.disabled) return false;
     b.click();
     return true;`,
  );

/** The text lines shown over cell 0 (measurement labels and values). */
const cellTexts = (p: Program) =>
  p.eval<string[]>(`return [...document.querySelectorAll('.cell[data-cell="0"] svg text')].flatMap((t) => [...t.querySelectorAll('tspan')].map((s) => s.textContent)).filter(Boolean);`);

/** The page's measurements: tool and SOP Instance UID of its image. */
const measurements = (p: Program) => p.eval<{ toolName: string; sop: string | null }[]>('return window.__qmxMeasure.list();');

/** The tools of the measurements stored for each SOP Instance UID. */
const stored = (p: Program) =>
  p.eval<Record<string, string[]>>(
    `const out = {};
     for (const k of Object.keys(localStorage).filter((k) => k.startsWith('qmx.measure:'))) {
       out[k.slice('qmx.measure:'.length)] = Object.values(JSON.parse(localStorage.getItem(k)).frames).flatMap((f) => f.annotations.map((a) => a.toolName));
     }
     return out;`,
  );

describe('measured tools', () => {
  let p: Program;
  let close: () => Promise<void>;

  beforeAll(async () => {
    // One CT slice per tool, 2 mm apart: soft tissue of 40 HU.
    const opened = await launchWithSeries('vx-e2e-tools-', (dir) => writeSeries(dir, { slices: tools.length, size, spacing, value: () => 1024 + 40 }));
    p = opened.program;
    close = opened.close;
    await waitUntil(() => p.eval<boolean>(`return !!document.querySelector('.cell[data-cell="0"] .viewport canvas');`));
  }, 120_000);
  afterAll(async () => close?.());

  it.each(tools.map((t, slice) => [t.label, t, slice] as const))('draws %s and shows its value on the image', async (_label, tool, slice) => {
    await scrollTo(p, slice);
    expect(tool.more ? await chooseMore(p, tool.label) : await clickButton(p, tool.label)).toBe(true);
    await poll(() => app<string>(p, 'tool()')).toBe(tool.more ?? tool.label.toLowerCase());
    await play(p, tool.steps);
    if (tool.answer !== undefined) {
      await poll(() => app<{ label: string } | null>(p, 'prompt()').then((q) => q?.label ?? '')).toBe('ข้อความที่ลูกศร');
      await answerText(p, tool.answer);
    }
    await poll(() => measurements(p).then((list) => list.filter((m) => m.toolName === tool.toolName).length)).toBe(1);
    const { text } = tool;
    if (text === null) {
      // The mark is drawn, and nothing is written beside it.
      await poll(() => p.eval<number>(`return document.querySelectorAll('.cell[data-cell="0"] svg polyline, .cell[data-cell="0"] svg path').length;`)).toBeGreaterThan(0);
      expect(await cellTexts(p)).toEqual([]);
    } else {
      const fits = (lines: string[]) => (text instanceof RegExp ? lines.some((l) => text.test(l)) : text(lines));
      await poll(async () => { const lines = await cellTexts(p); return fits(lines) ? true : lines.join(' | '); }).toBe(true);
    }
    // Stored under its image's SOP Instance UID.
    const sop = (await measurements(p)).find((m) => m.toolName === tool.toolName)!.sop!;
    await poll(() => stored(p).then((s) => s[sop])).toEqual([tool.toolName]);
    // Back to scrolling, so that the next slice's wheel turns are not drawn on.
    expect(await clickButton(p, 'Scroll')).toBe(true);
  });

  it('deletes the newest measurement of the shown image with Delete', async () => {
    // A second length on the deviation's slice: Delete takes it and leaves the deviation.
    const slice = tools.findIndex((t) => t.toolName === 'Deviation');
    await scrollTo(p, slice);
    expect(await clickButton(p, 'Length')).toBe(true);
    await play(p, [{ down: [30, 50] }, { move: [50, 50] }, { up: true }]);
    await poll(() => cellTexts(p).then((lines) => lines.some((l) => /^10\.0 mm$/.test(l)))).toBe(true);
    const sop = (await measurements(p)).find((m) => m.toolName === 'Deviation')!.sop!;
    await poll(() => stored(p).then((s) => s[sop])).toEqual(['Deviation', 'Length']);
    const before = (await measurements(p)).length;

    expect(await clickButton(p, 'Delete')).toBe(true);
    await poll(() => cellTexts(p).then((lines) => lines.some((l) => /^10\.0 mm$/.test(l)))).toBe(false);
    expect((await cellTexts(p)).some((l) => l.startsWith('Deviation '))).toBe(true);
    expect((await measurements(p)).length).toBe(before - 1);
    await poll(() => stored(p).then((s) => s[sop])).toEqual(['Deviation']);
  });

  it('clears every measurement with Clear, and their stored records', async () => {
    expect(Object.keys(await stored(p)).length).toBe(tools.length);
    expect(await clickButton(p, 'Clear')).toBe(true);
    await poll(() => app<{ label: string } | null>(p, 'prompt()').then((q) => q?.label ?? '')).toMatch(/^ลบเส้นที่วัดทั้งหมด \d+ รายการ/);
    await p.eval(`[...document.querySelectorAll('.modal button')].find((b) => b.textContent === 'Clear all').click(); return true;`);
    await poll(() => measurements(p)).toEqual([]);
    await poll(() => cellTexts(p)).toEqual([]);
    await poll(() => stored(p)).toEqual({});
  });
});
