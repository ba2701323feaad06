import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearImages } from '../../registry/fileRegistry';
import { folder, makeWindow } from '../../testing/appHarness';
import type { TestWindow } from '../../testing/appHarness';
import { dsaRunOf } from '../../dsa';
import { cineCommands } from './cineCommands';
import { dsaCommands, dsaRefusalText, dsaStartedText, originalIndex } from './dsaCommands';

// Nothing is drawn here: the stack is "reloaded" at once.
vi.mock('../../imaging', () => ({ reloadStack: async () => {}, stopStackPrefetch: () => {} }));

afterEach(() => clearImages());

/** A cell's viewport as the commands read it: its image ids and the index shown. */
function viewportOn(w: TestWindow, cell: number, index: number) {
  const viewport = {
    index,
    getImageIds: () => w.state().cells[cell]?.imageIds ?? [],
    getCurrentImageIdIndex: () => viewport.index,
    getCurrentImageId: () => viewport.getImageIds()[viewport.index],
  };
  w.store.held.viewports.set(cell, viewport);
  return viewport;
}

async function openRun(layout: [number, number] = [1, 2]) {
  const w = makeWindow({ layout });
  await w.ctx.open.openPaths([folder('angio')]);
  const run = w.state().cells[0]!;
  expect(run.imageIds).toHaveLength(40);
  return { w, run };
}

describe('subtraction in a window', () => {
  it('refuses a series of single-frame images with the multi-frame message', async () => {
    const w = makeWindow();
    await w.ctx.open.openPaths([folder('studies/ct-2022')]);
    viewportOn(w, 0, 2);
    await dsaCommands(w.ctx).toggleDsa();
    expect(w.state().dsa).toBeNull();
    expect(w.state().statusText).toBe(dsaRefusalText);
  });

  it('shows the subtraction from the frame on screen and ends it back on the run at the frame shown then', async () => {
    const { w, run } = await openRun();
    const viewport = viewportOn(w, 0, 12);
    const dsa = dsaCommands(w.ctx);
    await dsa.toggleDsa();
    const shown = w.state().cells[0]!;
    expect([shown.key, shown.description, shown.start]).toEqual([`${run.key}#dsa`, 'Angio run · DSA', 12]);
    expect(shown.imageIds[0]).toBe(`dsa:${encodeURIComponent(run.imageIds[0])}`);
    expect(w.state().dsa).toMatchObject({ cell: 0, shown: `${run.key}#dsa`, mask: 0, dx: 0, dy: 0 });
    expect(w.state().statusText).toBe(dsaStartedText);
    expect(w.counted).toContain('use.dsa');

    viewport.index = 20;
    await dsa.toggleDsa();
    expect(w.state().dsa).toBeNull();
    expect(w.state().cells[0]).toMatchObject({ key: run.key, start: 20 });
    expect(dsaRunOf(run.imageIds[0])).toBeUndefined();
  });

  it('ends the subtraction of the first cell when a second cell starts one', async () => {
    const { w, run } = await openRun();
    w.store.set({ cells: [run, { ...run }] });
    viewportOn(w, 0, 5);
    viewportOn(w, 1, 7);
    const dsa = dsaCommands(w.ctx);
    await dsa.toggleDsa();
    w.store.set({ active: 1 });
    await dsa.toggleDsa();
    expect(w.cellKeys()).toEqual([run.key, `${run.key}#dsa`]);
    expect(w.state().cells[0]!.start).toBe(5);
    expect(w.state().dsa?.cell).toBe(1);
  });

  it('the bar’s Off in a cell that is not active only ends that subtraction', async () => {
    const { w, run } = await openRun();
    viewportOn(w, 0, 3);
    const dsa = dsaCommands(w.ctx);
    await dsa.toggleDsa();
    w.store.set({ active: 1 });
    await dsa.adjustDsa('off');
    expect(w.state().dsa).toBeNull();
    expect(w.cellKeys()).toEqual([run.key, null]);
  });

  it('a new mask on frame 5 resets the shift; steps add to it', async () => {
    const { w } = await openRun();
    const viewport = viewportOn(w, 0, 0);
    const dsa = dsaCommands(w.ctx);
    await dsa.toggleDsa();
    await dsa.adjustDsa([1, 0]);
    await dsa.adjustDsa([0, -1]);
    expect(w.state().dsa).toMatchObject({ mask: 0, dx: 1, dy: -1 });
    viewport.index = 4;
    await dsa.adjustDsa('mask');
    expect(w.state().dsa).toMatchObject({ mask: 4, dx: 0, dy: 0 });
  });

  it('maps the shown frame back to its place in a series of several files', () => {
    const a = [1, 2, 3].map((k) => `qmx:1?frame=${k}`);
    const b = [1, 2, 3].map((k) => `qmx:2?frame=${k}`);
    const original = { key: 's', number: 1, description: '', modality: 'XA', thickness: 0, imageIds: [...a, ...b] };
    expect(originalIndex({ frames: b, original }, 1)).toBe(4);
    expect(originalIndex({ frames: a, original }, 2)).toBe(2);
  });
});

describe('cine in a window', () => {
  it('plays the active cell at the run’s own rate, steps it, and stops on a second press', async () => {
    const { w, run } = await openRun();
    viewportOn(w, 0, 0);
    const cine = cineCommands(w.ctx);
    expect(cine.toggleCine()).toBe(true);
    expect(w.state().cine).toEqual({ cell: 0, fps: 10, seriesKey: run.key });
    cine.stepCineRate(1);
    expect(w.state().cine?.fps).toBe(12);
    expect(cine.toggleCine()).toBe(true);
    expect(w.state().cine).toBeNull();
    expect(w.counted.filter((k) => k === 'use.cine')).toHaveLength(1);
  });

  it('does nothing for a series of one image or an empty cell', async () => {
    const { w, run } = await openRun();
    w.store.set({ cells: [{ ...run, imageIds: run.imageIds.slice(0, 1) }, null] });
    viewportOn(w, 0, 0);
    const cine = cineCommands(w.ctx);
    expect(cine.toggleCine()).toBe(false);
    w.store.set({ active: 1 });
    expect(cine.toggleCine()).toBe(false);
    expect(w.state().cine).toBeNull();
  });
});
