// What a window keeps in step for its derived views: the clip player follows
// the cine state (one cell at a time, at its rate), and the time curve
// closes with its series or when the tag browser or a report takes its place.

import { useEffect } from 'react';
import { startCinePlayer, stopCinePlayer } from '../../cine';
import type { StackViewport } from '../../imaging';
import type { AppCtx } from '../flows/context';
import type { ShownState } from '../state/appState';

export function useDerivedWiring(ctx: AppCtx, s: ShownState): void {
  const { store } = ctx;
  const cine = s.cine;
  const cineViewport = cine ? (store.held.viewports.get(cine.cell) as StackViewport | undefined) : undefined;
  useEffect(() => {
    if (!cine || !cineViewport) return;
    try {
      startCinePlayer(cineViewport, cine.fps);
    } catch {
      // the viewport went away meanwhile: nothing plays
      return;
    }
    return () => {
      try {
        stopCinePlayer(cineViewport);
      } catch {
        // already taken down with its cell
      }
    };
  }, [cine, cineViewport]);

  useEffect(() => {
    const curve = s.curve;
    if (!curve) return;
    const seriesKey = curve.seriesKey.replace(/#dsa$/, '');
    const open = s.studies.some((study) => study.series.some((series) => series.key === seriesKey));
    if (!open || s.tags || s.report) store.set({ curve: null });
  }, [s.curve, s.studies, s.tags, s.report, store]);
}
