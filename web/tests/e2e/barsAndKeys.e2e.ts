// The bars, pop-ups and keys of the real program used with real X input
// (xdotool), as a physician does: the view menu and the layout picker picked
// by a click at their centre on a full-size and on the smallest window (also
// with the study bar collapsed); the smallest window's tool bar, series strip
// and image area; the keys after a choice in the Presets list; Escape on the
// curve panel and during the 3D movie; the receiver's fields typed just
// before Escape closes the settings; corner text as it reaches the screen
// over a bright image.
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import type { Program } from './harness';
import { chooseMore } from './cellActions';
import { app, openedAndStill, poll } from './programSession';
import { usePacsPrefs } from './pacsPeers';
import { PrivateNet } from './privateNet';
import { centreOf, realInputSession } from './realInput';
import type { Grey, RealInput } from './realInput';

const { start } = realInputSession();
const ct = path.join(fixtureDir, 'studies/ct-2022');

async function openCt(): Promise<{ p: Program; input: RealInput }> {
  const opened = await start([ct]);
  await openedAndStill(opened.p);
  return opened;
}

/** The centre of the pop-up's entry with this text (its label span or its own text). */
const entryCentre = (p: Program, popup: string, text: string) =>
  p.eval<{ x: number; y: number } | null>(
    `const item = [...document.querySelectorAll(${JSON.stringify(`${popup} button`)})].find((b) =>
       b.getAttribute('aria-label') === ${JSON.stringify(text)} || [...b.querySelectorAll('span')].some((s) => s.textContent === ${JSON.stringify(text)}));
     if (!item) return null;
     const r = item.getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
  );

/** Whether the element at a point of the page is the pop-up's entry (nothing lies over it) and inside the window. */
const reachable = (p: Program, at: { x: number; y: number }, popup: string) =>
  p.eval<boolean>(
    `const e = document.elementFromPoint(${at.x}, ${at.y});
     return ${at.x} >= 0 && ${at.y} >= 0 && ${at.x} < innerWidth && ${at.y} < innerHeight && !!e?.closest(${JSON.stringify(popup)});`,
  );

/** Opens a pop-up by a click on its button and clicks one of its entries at its centre. */
async function pick(p: Program, input: RealInput, button: string, popup: string, entry: string): Promise<void> {
  await input.clickCentre(button);
  await poll(() => entryCentre(p, popup, entry)).not.toBeNull();
  const at = (await entryCentre(p, popup, entry))!;
  expect(await reachable(p, at, popup)).toBe(true);
  await input.click(at);
}

const viewMenuButton = '.bar-tools button[aria-haspopup=menu]';
const pickerButton = 'button[aria-label="เลือกจำนวนช่องเอง"]';

describe('pop-ups under a real click', () => {
  it.each([
    ['a full-size window', null],
    ['the smallest window (800 × 560)', [800, 560]],
  ] as const)('on %s, the view menu and every square of the layout picker, also with the study bar collapsed', async (_name, size) => {
    const { p, input } = await openCt();
    if (size) {
      await p.resize('main', size[0], size[1]);
      await poll(() => p.eval<number[]>('return [innerWidth, innerHeight];')).toEqual([...size]);
    }
    await pick(p, input, viewMenuButton, '.view-menu', 'ตัวหนังสือมุมภาพ');
    await poll(() => app<{ text: boolean }>(p, 'viewFlags()').then((f) => f.text)).toBe(false);
    await input.key('Escape');

    await pick(p, input, pickerButton, '.layout-picker', '4×6');
    await poll(() => app<unknown[]>(p, 'cells()').then((c) => c.length)).toBe(24);

    // collapsed, the bar is one line: the picker still opens below it, whole
    await input.clickCentre('.bar-end > button');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.study-bar.collapsed');`)).toBe(true);
    await pick(p, input, pickerButton, '.layout-picker', '3×5');
    await poll(() => app<unknown[]>(p, 'cells()').then((c) => c.length)).toBe(15);
    await pick(p, input, viewMenuButton, '.view-menu', 'ตัวหนังสือมุมภาพ');
    await poll(() => app<{ text: boolean }>(p, 'viewFlags()').then((f) => f.text)).toBe(true);
  });
});

describe('the smallest window (800 × 560)', () => {
  it('shows every tool bar control whole, keeps a series strip and an image area of use, and a series drags from the strip', async () => {
    const { p, input } = await openCt();
    await p.resize('main', 800, 560);
    await poll(() => p.eval<number[]>('return [innerWidth, innerHeight];')).toEqual([800, 560]);
    await new Promise((r) => setTimeout(r, 500));
    const hidden = await p.eval<string[]>(
      `return [...document.querySelectorAll('.toolbar button, .toolbar .select-btn, .toolbar input')].filter((c) => {
         const r = c.getBoundingClientRect();
         const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight && r.width > 0;
         return !inside || !c.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
       }).map((c) => c.textContent || c.getAttribute('aria-label') || c.tagName);`,
    );
    expect(hidden).toEqual([]);
    const sizes = await p.eval<{ strip: number; stage: number }>(
      `return { strip: document.querySelector('.bar-series').getBoundingClientRect().width, stage: document.querySelector('.stage').getBoundingClientRect().height };`,
    );
    expect(sizes.strip).toBeGreaterThanOrEqual(170);
    expect(sizes.stage).toBeGreaterThanOrEqual(280);

    // a series that the second cell does not show, dragged onto it from the strip
    const inCell = (await app<(string | null)[]>(p, 'cells()'))[1];
    const key = (await app<string[]>(p, 'seriesKeys()')).find((k) => k !== inCell)!;
    const from = await centreOf(p, `.bar-series .series-item[data-key="${key}"]`);
    const to = await centreOf(p, '.cell[data-cell="1"]');
    await input.drag(from, to);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c[1])).toBe(key);
  });
});

describe('the keyboard after a control was used', () => {
  it('after a preset chosen in the Presets list with the keys, L picks Length and Shift+W opens the W/L dialog', async () => {
    const { p, input } = await openCt();
    await input.clickCentre('.toolbar .select-btn select');
    // the native list opens on "Presets": down past "กำหนด W/L เอง…" and the group "CT" to its first preset
    await input.keyToPopup('Down', 'Down', 'Down', 'Return');
    await poll(() => app<{ window: { ww: number; wl: number } }>(p, 'view(0)').then((v) => v.window)).toEqual({ ww: 80, wl: 40 });
    await input.key('l');
    await poll(() => app(p, 'tool()')).toBe('length');
    expect(await p.eval('return document.activeElement === document.body;')).toBe(true);
    await input.key('shift+w');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.window-dialog');`)).toBe(true);
  });
});

describe('Escape', () => {
  it('closes the time-intensity curve panel (and picks the default tool)', async () => {
    const { p, input } = await start([path.join(fixtureDir, 'angio')]);
    await openedAndStill(p);
    await p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent.trim() === 'ROI').click(); return true;`);
    const viewport = await p.eval<{ left: number; top: number; side: number; width: number; height: number }>(
      `const r = document.querySelector('.cell[data-cell="0"] .viewport').getBoundingClientRect();
       return { left: r.left, top: r.top, width: r.width, height: r.height, side: Math.min(r.width, r.height) };`,
    );
    // an ellipse inside the run's vessel (columns 41 to 47, rows 22 to 42 of 64)
    const at = (column: number, row: number) => ({
      x: viewport.left + (viewport.width - viewport.side) / 2 + (column / 64) * viewport.side,
      y: viewport.top + (viewport.height - viewport.side) / 2 + (row / 64) * viewport.side,
    });
    await input.drag(at(41.5, 22), at(46.5, 42));
    await poll(() => chooseMore(p, 'Time curve ของ ROI')).toBe(true);
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.curve-panel');`)).toBe(true);
    await input.key('Escape');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.curve-panel');`)).toBe(false);
    expect(await app(p, 'tool()')).toBe('scroll');
  });

  it('does nothing during the 3D rotation movie; its cancel ends the movie and MPR stays', async () => {
    const { p, input } = await openCt();
    const plain = (await app<string[]>(p, 'seriesKeys()'))[1];
    await p.eval(`[...document.querySelectorAll('.series-item')].find((b) => b.dataset.key === ${JSON.stringify(plain)}).click(); return true;`);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c[0])).toBe(plain);
    await input.clickCentre('.toolbar button[title^="MPR:"]');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.mpr-view') && !/กำลังสร้าง/.test(document.querySelector('.mpr-header').textContent);`)).toBe(true);
    const button = (text: string) => `[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`;
    await p.eval(`${button('3D')}.click(); return true;`);
    await poll(() => p.eval<boolean>(`return !${button('Movie')}?.disabled;`)).toBe(true);
    await p.eval(`${button('Movie')}.click(); return true;`);
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.busy-overlay');`)).toBe(true);
    await input.key('Escape');
    await new Promise((r) => setTimeout(r, 500));
    expect(await p.eval('return [!!document.querySelector(".mpr-view"), !!document.querySelector(".busy-overlay")];')).toEqual([true, true]);
    await input.clickCentre('.busy-overlay button');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.busy-overlay');`)).toBe(false);
    expect(await p.eval('return !!document.querySelector(".mpr-view");')).toBe(true);
    expect(await app(p, 'status()')).toBe('');
  });
});

describe('the PACS settings', () => {
  let net: PrivateNet;
  beforeAll(async () => {
    net = await PrivateNet.open();
  });
  afterAll(() => net?.close());

  it('keep this station\'s AE title and receive port typed just before Escape, and the receiver moves to the port', async () => {
    const { p, input } = await start([], { wrapper: [...net.prefix, 'dbus-run-session', '--'] });
    await usePacsPrefs(p, { receive: true, ownAet: 'VELUMIX', ownPort: 11112 });
    await net.waitForPort(11112);
    await input.clickCentre('.statusbar button[title^="ตั้งค่า"]');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.modal.settings');`)).toBe(true);
    const tab = await p.eval<{ x: number; y: number }>(
      `const r = [...document.querySelectorAll('[role=tab]')].find((b) => b.textContent.startsWith('PACS')).getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    );
    await input.click(tab);
    const field = (label: string) =>
      p.eval<{ x: number; y: number }>(
        `const row = [...document.querySelectorAll('.settings-row')].find((r) => r.querySelector('.settings-label')?.textContent === ${JSON.stringify(label)});
         const r = row.querySelector('input').getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      );
    const aet = await field('AE title ของเครื่องนี้');
    const port = await field('Port รับภาพ');
    await input.click(aet);
    await input.key('ctrl+a');
    await input.type('WARD7');
    await input.click(port);
    await input.key('ctrl+a');
    await input.type('11190');
    await input.key('Escape');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.modal.settings');`)).toBe(false);
    expect(await p.eval(`const { pacs } = JSON.parse(localStorage.getItem('qmx.prefs')); return [pacs.ownAet, pacs.ownPort];`)).toEqual(['WARD7', 11190]);
    await net.waitForPort(11190);
    expect(net.run('echoscu', ['-aec', 'WARD7', '127.0.0.1', '11190'])).toBe('');
  });
});

describe('corner text over a bright image', () => {
  it('is outlined in black where it lies on the white of a CR', async () => {
    const { p, input } = await start([path.join(fixtureDir, 'studies/cr-2024')]);
    await openedAndStill(p);
    await new Promise((r) => setTimeout(r, 500));
    const box = await p.eval<{ x: number; y: number; width: number; height: number }>(
      `const boxes = [...document.querySelectorAll('.cell[data-cell="0"] .corner')].map((c) => c.getBoundingClientRect()).filter((r) => r.width > 0);
       const x = Math.min(...boxes.map((r) => r.left)), y = Math.min(...boxes.map((r) => r.top));
       return { x, y, width: Math.max(...boxes.map((r) => r.right)) - x, height: Math.max(...boxes.map((r) => r.bottom)) - y };`,
    );
    // the screen follows the page a moment later: wait until the white image is there, and again until the text went
    const grey = () => input.grey(box.x, box.y, box.width, box.height);
    const brightPixels = (g: Grey) => {
      let n = 0;
      for (let y = 0; y < g.height; y++) for (let x = 0; x < g.width; x++) if (g.at(x, y) >= 200) n += 1;
      return n;
    };
    await poll(async () => brightPixels(grey())).toBeGreaterThan(box.width * box.height * 0.3);
    await new Promise((r) => setTimeout(r, 500));
    const shown = grey();
    await input.key('F12');
    await poll(() => app<{ text: boolean }>(p, 'viewFlags()').then((f) => f.text)).toBe(false);
    await poll(async () => brightPixels(grey())).toBeGreaterThan(brightPixels(shown));
    await new Promise((r) => setTimeout(r, 500));
    const hidden = grey();
    // where the image is white, the text's own pixels (changed by hiding it) must include a dark outline
    let text = 0;
    let dark = 0;
    for (let y = 0; y < shown.height; y++)
      for (let x = 0; x < shown.width; x++) {
        if (hidden.at(x, y) < 200 || Math.abs(shown.at(x, y) - hidden.at(x, y)) < 40) continue;
        text += 1;
        if (shown.at(x, y) < 60) dark += 1;
      }
    expect(text).toBeGreaterThan(100);
    expect(dark / text).toBeGreaterThan(0.3);
  });
});
