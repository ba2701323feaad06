// What automation (the end-to-end tests) reads of the window: the state the
// screen shows and the view of each cell.

import { getViewFlags, isHidingNames } from '../display';
import { displayedViewports } from '../imaging';
import { liveResources } from '../imaging/liveResources';
import { hasOriginal } from '../registry/fileRegistry';
import { currentWindow } from '../viewport/windowing';
import type { AppCtx } from './flows/context';

type CellViewport = {
  getCurrentImageIdIndex(): number;
  getImageIds(): string[];
  getZoom(): number;
  getCamera(): { parallelScale?: number };
  getProperties(): { voiRange?: { lower: number; upper: number } };
  getCornerstoneImage?(): { imageId: string; rows: number; columns: number; getPixelData(): ArrayLike<number> } | undefined;
};

/**
 * Whether the window has settled: no batch is being read and every cell with
 * a series has finished showing exactly that series' images. The first image
 * of a folder shows while the folder is still read, and the end of the batch
 * places its series again, so acting before this races that placement.
 */
function settled(ctx: AppCtx): boolean {
  const { state, held } = ctx.store;
  if (state.reading !== null) return false;
  return state.cells.every((series, cell) => {
    if (series === null) return true;
    const vp = held.viewports.get(cell) as CellViewport | undefined;
    if (!vp || !displayedViewports.has(vp as never)) return false;
    const shown = vp.getImageIds();
    return shown.length === series.imageIds.length && shown.every((id, i) => id === series.imageIds[i]);
  });
}

export function exposeForAutomation(ctx: AppCtx): void {
  (window as unknown as { __qmxApp: unknown }).__qmxApp = {
    status: () => ctx.store.state.statusText,
    cells: () => ctx.store.state.cells.map((c) => c?.key ?? null),
    studies: () => ctx.store.state.studies.map((s) => ({ key: s.key, patientId: s.patientId, series: s.series.length })),
    others: () => ctx.store.state.others.length,
    prompt: () => {
      const p = ctx.store.state.prompt;
      return p ? { label: p.label, masked: p.masked === true, choices: p.choices?.map((c) => c.value) ?? null } : null;
    },
    reading: () => ctx.store.state.reading,
    settled: () => settled(ctx),
    images: () => ctx.store.state.cellImages,
    opened: () => ctx.store.held.replay.paths,
    hn: () => ctx.store.state.hn,
    /** The PACS list: its HN, whether it loads, its error and its study UIDs. */
    pacs: () => {
      const list = ctx.store.state.pacsList;
      return list && { hn: list.hn, loading: list.loading, error: list.error ?? null, studies: list.studies.map((st) => st.studyUid) };
    },
    background: () => ctx.store.state.backgroundProgress,
    /** The SOP Instance UIDs of the held reports and of the held images whose file is in the page. */
    loadedSops: () => [
      ...[...ctx.store.held.imagesBySop.values()].filter((r) => hasOriginal(r.imageIds[0]?.split('?')[0] ?? '')).map((r) => r.sopUID),
      ...ctx.store.held.reportsBySop.keys(),
    ],
    opening: () => [...ctx.store.state.openingKeys],
    tool: () => ctx.store.state.tool,
    sync: () => ({ slice: ctx.store.state.syncSlice, voi: ctx.store.state.syncVoi }),
    viewFlags: () => getViewFlags(),
    namesHidden: () => isHidingNames(),
    /** The keys of every series of the shown studies, in study order. */
    seriesKeys: () => ctx.store.state.studies.flatMap((s) => s.series.map((series) => series.key)),
    maximized: () => ctx.store.state.maximized,
    /** What the imaging engine holds now: volumes, viewports, cached bytes, tool groups, listeners. */
    resources: liveResources,
    /** The view of a cell: image index, window, zoom and the camera's scale; null without images. */
    view: (cell: number) => {
      const vp = ctx.store.held.viewports.get(cell) as CellViewport | undefined;
      if (!vp || vp.getImageIds().length === 0) return null;
      return {
        index: vp.getCurrentImageIdIndex(),
        window: currentWindow(vp as never) ?? null,
        zoom: vp.getZoom(),
        scale: vp.getCamera().parallelScale ?? null,
      };
    },
    /** The image a cell shows as decoded: its id, size and values (modality values, or RGB); null without one. */
    decoded: (cell: number) => {
      const vp = ctx.store.held.viewports.get(cell) as CellViewport | undefined;
      const image = vp && vp.getImageIds().length > 0 ? vp.getCornerstoneImage?.() : undefined;
      return image ? { imageId: image.imageId, rows: image.rows, columns: image.columns, pixels: Array.from(image.getPixelData()) } : null;
    },
  };
}
