// W/L commands: presets by menu or digit, the typed window of the W/L
// dialog, the user's own presets and the display filters; and the preset
// list and filter the tool bar shows.

import { ctPresets, presetsFor, savePreset, deletePreset } from '../../viewport/presets';
import type { WindowPreset } from '../../viewport/presets';
import { applyFilter, currentFilter } from '../../viewport/filters';
import { currentWindow, setWindow } from '../../viewport/windowing';
import type { WindowValues } from '../../viewport/windowing';
import { frameFeatures } from '../features';
import type { AppCtx } from '../flows/context';
import type { ShownState } from '../state/appState';
import { activeImageViewport, activeModality, hasImages } from './activeView';
import type { Viewport } from './activeView';

/** The status message after a preset was kept. */
export const presetSavedText = (name: string) => `บันทึก preset "${name}" แล้ว · อยู่ในเมนู Presets`;

/**
 * The tool bar's presets: in MPR the CT presets for a CT series, else none;
 * otherwise those of the active viewport for the active series' modality.
 */
export function presetsOf(s: ShownState, viewport: Viewport | undefined): WindowPreset[] {
  if (s.mpr) {
    if (s.mpr.series.modality !== 'CT') return [];
    return ctPresets.map((p, i) => ({ group: 'CT', label: p.label, ww: p.ww, wl: p.wl, key: i + 1 }));
  }
  if (!hasImages(viewport)) return [];
  return presetsFor(viewport, s.cells[s.active]?.modality ?? '');
}

/** The active viewport's filter, "none" without images. */
export function filterOf(viewport: Viewport | undefined): string {
  return hasImages(viewport) ? currentFilter(viewport) : 'none';
}

export function windowingCommands(ctx: AppCtx) {
  const { store } = ctx;
  const { counters } = ctx.deps;
  const mprViewports = () => frameFeatures().mpr?.viewports() ?? [];

  const applyWindow = ({ ww, wl }: WindowValues): boolean => {
    if (store.state.mpr) {
      for (const viewport of mprViewports()) setWindow(viewport, ww, wl);
      return true;
    }
    const viewport = activeImageViewport(ctx);
    if (!viewport) return false;
    setWindow(viewport, ww, wl);
    return true;
  };

  const currentPresets = () => presetsOf(store.state, activeImageViewport(ctx));

  const applyPreset = (key: number): boolean => {
    const preset = currentPresets().find((p) => p.key === key);
    if (!preset) return false;
    counters.countUse('preset');
    applyWindow(preset);
    return true;
  };

  /** Keeps the active view's window as a user preset of the active series' modality. */
  const keepPreset = (name: string) => {
    const viewport = activeImageViewport(ctx);
    if (!viewport || !savePreset(viewport, activeModality(ctx), name)) return;
    store.set((s) => ({ presetsVersion: s.presetsVersion + 1 }));
    ctx.status.showStatus(presetSavedText(name));
  };

  const askWindow = (): boolean => {
    const viewport = store.state.mpr ? mprViewports()[0] : activeImageViewport(ctx);
    const values = viewport && currentWindow(viewport);
    if (!values) return false;
    store.set({ windowDialog: values });
    return true;
  };

  const applyTypedWindow = (ww: number, wl: number, name: string) => {
    counters.countUse('window-typed');
    applyWindow({ ww, wl });
    if (name && !store.state.mpr) keepPreset(name);
  };

  const saveWindowAsPreset = async () => {
    if (!activeImageViewport(ctx)) return;
    const modality = activeModality(ctx);
    const answer = await ctx.questions.askText(`ชื่อ preset (W/L ที่เห็นตอนนี้ · ใช้กับภาพ ${modality || 'ชนิดนี้'})`);
    const name = answer?.trim() ?? '';
    if (name) keepPreset(name);
  };

  const removeUserPreset = (index: number) => {
    deletePreset(index);
    store.set((s) => ({ presetsVersion: s.presetsVersion + 1 }));
  };

  const setFilter = (key: string) => {
    counters.countUse('filter');
    const viewport = activeImageViewport(ctx);
    if (viewport) applyFilter(viewport, key);
    store.set((s) => ({ presetsVersion: s.presetsVersion + 1 }));
  };

  const closeWindowDialog = () => store.set({ windowDialog: null });

  return { applyWindow, applyPreset, askWindow, applyTypedWindow, saveWindowAsPreset, removeUserPreset, setFilter, closeWindowDialog };
}
