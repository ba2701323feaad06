// Cine in a window: one cell plays at a time, at the series' own rate first,
// stepped through the rate table from the cell's cine bar.

import { defaultCineRate, nextCineRate } from '../../cine';
import type { StackViewport } from '../../imaging';
import type { AppCtx } from '../flows/context';

export function cineCommands(ctx: AppCtx) {
  const { store } = ctx;

  /** Stops cine in the active cell, else starts it there; true when something happened. */
  const toggleCine = (): boolean => {
    const s = store.state;
    if (s.cine && s.cine.cell === s.active) {
      store.set({ cine: null });
      return true;
    }
    const series = s.cells[s.active];
    const viewport = store.held.viewports.get(s.active) as StackViewport | undefined;
    if (!viewport || !series || series.imageIds.length < 2) return false;
    ctx.deps.counters.countUse('cine');
    store.set({ cine: { cell: s.active, fps: defaultCineRate(viewport), seriesKey: series.key } });
    return true;
  };

  const stepCineRate = (direction: number) => {
    const cine = store.state.cine;
    if (cine) store.set({ cine: { ...cine, fps: nextCineRate(cine.fps, direction < 0 ? -1 : 1) } });
  };

  const stopCine = () => store.set({ cine: null });

  return { toggleCine, stepCineRate, stopCine };
}
