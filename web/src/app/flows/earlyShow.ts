// Showing the first images of a batch while the rest is still being read.
// A batch opened into an empty window shows its study as soon as its first
// image is registered, provided everything registered so far belongs to one
// patient. The early view changes nothing the batch decides: the end of the
// batch asks, sums up and places exactly as it would have without it. When
// that placement gives a cell the series the early view shows there, the cell
// is kept as the user left it (image, window, zoom, measurements, a drawing
// under way) and its series grows in place; otherwise the window is put back
// as it was before the batch is placed.

import type { CellSeries } from '../../cell/cellTypes';
import type { Study } from '../../study/types';
import { emptyCells } from '../state/appState';
import type { AppCtx } from './context';
import { showSeriesPlan, targetCell } from './placement';
import type { Grid } from './placement';

export interface EarlyShow {
  /** A new image of the batch was registered. */
  admitted(newKeys: ReadonlySet<string>): void;
  /** Puts the window back as it was before the batch, when the early view is still there. */
  withdraw(): void;
  /**
   * Settles once the early view's first image is on screen (at most
   * `earlyPictureWaitMs` after it was placed), at once while there is none.
   * The rest of the batch is registered after it: the page's one thread draws
   * the first picture before it goes on registering.
   */
  drawn(): Promise<void>;
  /**
   * Places the batch's study as it would be placed in the window as it was,
   * over the early view, when that keeps at least one cell's series where
   * the early view shows it; false (nothing done) otherwise.
   */
  placeOver(study: Study, studies: Study[]): boolean;
}

/** The image a cell opens the series at. */
const openingImage = (series: CellSeries) => series.imageIds[Math.min(series.start ?? 0, series.imageIds.length - 1)];

const none: EarlyShow = { admitted() {}, withdraw() {}, placeOver: () => false, drawn: () => Promise.resolve() };

/** The longest the rest of a batch waits for the early view's first picture. */
export const earlyPictureWaitMs = 1500;

/** Whether a batch may show early: it is the user's own open into a window that shows nothing. */
function windowIsEmpty(ctx: AppCtx): boolean {
  const { state, held } = ctx.store;
  return (
    held.shownPatient === null &&
    state.studies.length === 0 &&
    state.others.length === 0 &&
    held.pacsOpening.size === 0 &&
    state.cells.every((c) => c === null) &&
    state.report === null
  );
}

export function earlyShow(ctx: AppCtx, eligible: boolean): EarlyShow {
  if (!eligible || !windowIsEmpty(ctx)) return none;
  const { store } = ctx;
  const generation = store.state.generation;
  const before = { active: store.state.active, autoFilled: new Set(store.held.autoFilledCells) };
  let shown = false;
  let done = false;
  let firstPicture: Promise<void> | null = null;

  /** Once an image is on screen (or the window moved on), after the frame that draws it. */
  const pictureDrawn = () =>
    new Promise<void>((resolve) => {
      const settle = () => {
        stop();
        resolve();
      };
      const check = () => {
        if (store.state.generation === generation && !store.state.cellImages.some((id) => typeof id === 'string')) return;
        stop();
        void ctx.deps.nextFrame().then(resolve);
      };
      const stop = store.subscribe(check);
      check();
      void ctx.deps.sleep(earlyPictureWaitMs).then(settle);
    });

  const showIfOnePatient = (newKeys: ReadonlySet<string>) => {
    const groups = ctx.patients.patientGroups();
    if (groups.length > 1) done = true; // another patient came along: the end of the batch decides
    if (groups.length !== 1) return;
    const studies: Study[] = groups[0];
    const study = studies.find((s) => newKeys.has(s.key) && s.series.length > 0);
    if (!study) return;
    done = true;
    shown = true;
    store.set({ studies });
    ctx.placement.showSeries(study, store.state.active, studies);
    // Decoded while the cells' viewports are made: the picture waits for both.
    for (const series of store.state.cells) if (series) ctx.deps.startImageLoad(openingImage(series));
    firstPicture = pictureDrawn();
  };

  return {
    admitted(newKeys) {
      if (done || store.state.generation !== generation) return;
      try {
        showIfOnePatient(newKeys);
      } catch {
        done = true; // the early view is a courtesy: the batch itself goes on
      }
    },
    placeOver(study, studies) {
      if (!shown || store.state.generation !== generation) return false;
      const { layout, maximized, cells: early } = store.state;
      const asBefore: Grid = { layout, maximized, cells: emptyCells(layout), active: before.active, autoFilled: before.autoFilled };
      const plan = showSeriesPlan(asBefore, study, targetCell(asBefore, false), studies);
      if (!plan || !('placement' in plan)) return false;
      if (!plan.placement.cells.some((cell, i) => cell !== null && cell.key === early[i]?.key)) return false;
      done = true;
      shown = false;
      store.set({ studies });
      ctx.placement.placeOver(plan.placement);
      return true;
    },
    drawn: () => firstPicture ?? Promise.resolve(),
    withdraw() {
      done = true;
      if (!shown || store.state.generation !== generation) return;
      shown = false;
      store.held.autoFilledCells = before.autoFilled;
      store.set({ studies: [], cells: emptyCells(store.state.layout), active: before.active });
    },
  };
}
