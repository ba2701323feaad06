// Showing the first images of a batch while the rest is still being read.
// A batch opened into an empty window shows its study as soon as its first
// image is registered, provided everything registered so far belongs to one
// patient. The early view changes nothing the batch decides: before the batch
// settles its patients, the window is put back as it was, and the end of the
// batch asks, sums up and places exactly as it would have without it.

import type { Study } from '../../study/types';
import { emptyCells } from '../state/appState';
import type { AppCtx } from './context';

export interface EarlyShow {
  /** A new image of the batch was registered. */
  admitted(newKeys: ReadonlySet<string>): void;
  /** Puts the window back as it was before the batch, when the early view is still there. */
  withdraw(): void;
}

const none: EarlyShow = { admitted() {}, withdraw() {} };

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
    withdraw() {
      done = true;
      if (!shown || store.state.generation !== generation) return;
      shown = false;
      store.held.autoFilledCells = before.autoFilled;
      store.set({ studies: [], cells: emptyCells(store.state.layout), active: before.active });
    },
  };
}
