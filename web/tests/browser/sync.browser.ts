// This window's synchronisers on real viewports in Chromium: a prior study
// (another frame of reference) follows the current one by the distance
// scrolled from the slices shown when they were linked, and the window
// synchroniser copies the window but never the inversion of a MONOCHROME1
// image.
import { describe, expect, it } from 'vitest';
import { imagingPageForFile } from './chromium';

const { run } = imagingPageForFile();

/** Admits `count` slices of one series 5 mm apart from z = `from`; gives their image ids. */
const series = (studyUID: string, from: number, count: number, extra: Record<string, unknown> = {}) =>
  run<string[]>(
    `const ids = [];
     for (let i = 0; i < arg.count; i++) {
       const pixels = Array.from({ length: 64 }, (_, k) => 1000 + k + i);
       const r = await h.synthetic({ rows: 8, columns: 8, pixels, modality: 'CT', studyUID: arg.studyUID, seriesUID: arg.studyUID + '.1',
         sopUID: arg.studyUID + '.1.' + i, instanceNumber: i + 1, position: [0, 0, arg.from + 5 * i], ...arg.extra });
       ids.push(r.imageIds[0]);
     }
     return ids;`,
    { studyUID, from, count, extra },
  );

describe('orientation letters of a real viewport', () => {
  it('turn with the image and swap with a flip', async () => {
    await run('h.init(); return true;');
    const [axial] = await series('2.25.505', 0, 1);
    await run('return h.show("letters", [arg]);', axial);
    const letters = () => run<Record<string, string>>('return h.markers("letters");');
    expect(await letters()).toEqual({ top: 'A', right: 'L', bottom: 'P', left: 'R' });
    await run('return h.op("letters", "rotate", 90);');
    expect(await letters()).toEqual({ top: 'R', right: 'A', bottom: 'L', left: 'P' });
    await run('return h.op("letters", "reset");');
    await run('return h.op("letters", "flip", "h");');
    expect(await letters()).toEqual({ top: 'A', right: 'R', bottom: 'P', left: 'L' });
    await run('h.teardown(); return true;');
  });
});

describe('synchronisers of one window', () => {
  it('moves a prior study by the distance scrolled', async () => {
    await run('h.init(); return true;');
    const current = await series('2.25.501', 0, 10);
    const prior = await series('2.25.502', 100, 10);
    expect(await run<string | null>('return h.show("cur", arg, 2);', current)).toBeNull();
    expect(await run<string | null>('return h.show("prior", arg, 5);', prior)).toBeNull();
    await run('h.link(["cur", "prior"], true, false); return true;');
    await run('return h.scroll("cur", 3);');
    expect(await run('return [h.state("cur").index, h.state("prior").index];')).toEqual([5, 8]);
    await run('return h.scroll("cur", -4);');
    expect(await run('return [h.state("cur").index, h.state("prior").index];')).toEqual([1, 4]);
    await run('h.link([], false, false); h.teardown(); return true;');
  });

  it('copies the window to the other viewport but keeps a MONOCHROME1 image the right way round', async () => {
    await run('h.init(); return true;');
    const plain = await series('2.25.503', 0, 1);
    const inverse = await series('2.25.504', 0, 1, { photometric: 'MONOCHROME1' });
    await run('return h.show("plain", arg);', plain);
    await run('return h.show("inverse", arg);', inverse);
    const inverted = await run<boolean>('return !!h.viewport("inverse").getProperties().invert;');
    await run('h.link(["plain", "inverse"], false, true); return true;');
    await run('return h.op("plain", "setWindow", 40, 1020);');
    await new Promise((r) => setTimeout(r, 300));
    expect(await run('const p = h.viewport("inverse").getProperties(); return [p.voiRange, !!p.invert];')).toEqual([
      { lower: 1000, upper: 1039 },
      inverted,
    ]);
    expect(inverted).toBe(true);
    await run('h.link([], false, false); h.teardown(); return true;');
  });

  it('copies a CT window onto the other CT only, not onto the XA and CR cells', async () => {
    await run('h.init(); return true;');
    const shown = { ct: await series('2.25.506', 0, 1), ct2: await series('2.25.507', 0, 1) };
    const others = { xa: await series('2.25.508', 0, 1, { modality: 'XA' }), cr: await series('2.25.509', 0, 1, { modality: 'CR' }) };
    for (const [name, ids] of Object.entries({ ...shown, ...others })) await run(`return h.show(${JSON.stringify(name)}, arg);`, ids);
    const windows = () => run<Record<string, unknown>>('return Object.fromEntries(["ct", "ct2", "xa", "cr"].map((n) => [n, h.viewport(n).getProperties().voiRange]));');
    const before = await windows();
    await run('h.link(["ct", "ct2", "xa", "cr"], false, true); return true;');
    await run('return h.op("ct", "setWindow", 110, 55);');
    await new Promise((r) => setTimeout(r, 300));
    const after = await windows();
    expect(after.ct2).toEqual(after.ct);
    expect(after.ct).not.toEqual(before.ct);
    expect([after.xa, after.cr]).toEqual([before.xa, before.cr]);
    await run('h.link([], false, false); h.teardown(); return true;');
  });
});
