// What the window sets up for keeping views alike: the broadcasts of hidden
// names and view flags to the other windows, the sync switches handed to
// the synchronisation, this window's synchronisers rebuilt with the cells,
// and the overlay flag applied to every loaded image.

import { useEffect } from 'react';
import { setHideNamesBroadcast, setViewFlagsBroadcast, useViewFlags } from '../display';
import { cellViewportId } from '../grid/layouts';
import { refreshViewportOverlays, setOverlaysShown } from '../registry/overlays';
import type { OverlayViewport } from '../registry/overlays';
import { linkViewports, setSyncFlags } from '../sync';
import type { AppCtx } from './flows/context';
import type { ShownState } from './state/appState';

/** The viewport ids of the cells that show an image of their own series. */
export function linkedViewportIds(s: Pick<ShownState, 'cells' | 'cellImages' | 'generation'>): string[] {
  return s.cells.flatMap((cell, i) => {
    const image = s.cellImages[i];
    return cell && image && cell.imageIds.includes(image) ? [cellViewportId(s.generation, i, false)] : [];
  });
}

export function useSyncWiring(ctx: AppCtx, s: ShownState): void {
  const { deps, store } = ctx;

  useEffect(() => {
    setHideNamesBroadcast((on) => {
      if (on) deps.counters.countUse('hide');
      deps.sendLink({ type: 'hidden', on });
    });
    setViewFlagsBroadcast((view) => deps.sendLink({ type: 'view', view }));
    return () => {
      setHideNamesBroadcast(null);
      setViewFlagsBroadcast(null);
    };
  }, [deps]);

  useEffect(() => setSyncFlags({ slice: s.syncSlice, voi: s.syncVoi }), [s.syncSlice, s.syncVoi]);

  const linked = linkedViewportIds(s).join('\n');
  useEffect(() => {
    linkViewports(linked === '' ? [] : linked.split('\n'), s.syncSlice, s.syncVoi);
  }, [linked, s.syncSlice, s.syncVoi, s.generation]);

  const { overlays } = useViewFlags();
  useEffect(() => {
    setOverlaysShown(overlays);
    for (const viewport of store.held.viewports.values()) refreshViewportOverlays(viewport as OverlayViewport);
  }, [overlays, store]);
}
