// The tool bar of the window, connected to its state and commands: the
// presets and filter of the active view, the viewing commands, and the
// commands of installed features (absent ones leave their control disabled).

import { pickDicomFiles, pickDicomFolder } from '../../files/fileIntake';
import { HnSearchBox } from '../../pacs/HnSearchBox';
import { usePrefs } from '../../prefs/usePrefs';
import { isToolAvailable } from '../../tools/toolSet';
import { Toolbar } from '../../toolbar/Toolbar';
import type { ViewOperation } from '../../toolbar/Toolbar';
import { flipView, invertView, resetView, rotateView } from '../../viewport/viewOps';
import { activeViewport } from '../commands/activeView';
import type { Viewport } from '../commands/activeView';
import { filterOf, presetsOf } from '../commands';
import { errorText } from '../errorText';
import { frameFeatures } from '../features';
import type { AppCtx } from '../flows/context';
import type { ShownState } from '../state/appState';
import { hasImage, isBusy } from '../state/derived';

const operations: Record<ViewOperation, (viewport: Viewport) => void> = {
  invert: invertView,
  rotate: (viewport) => rotateView(viewport, 90),
  flip: (viewport) => flipView(viewport, 'h'),
  reset: resetView,
};

export interface AppToolbarProps {
  ctx: AppCtx;
  s: ShownState;
  /** The file input used as the picker outside the program's shell. */
  fileInput: () => HTMLInputElement | null;
  /** Why the active series cannot open in MPR (undefined when it can). */
  mprRefusal?: string;
}

export function AppToolbar({ ctx, s, fileInput, mprRefusal }: AppToolbarProps) {
  const prefs = usePrefs();
  const { inShell } = ctx.deps;
  const view = ctx.view;
  const features = frameFeatures();
  const viewport = activeViewport(ctx);
  const bound = <T extends unknown[]>(action: ((ctx: AppCtx, ...args: T) => void) | undefined) =>
    action && ((...args: T) => action(ctx, ...args));
  const measuring = features.measurements;
  const { exportView, sendSeries } = features;
  const onExport =
    exportView || sendSeries
      ? (choice: string) => (choice === 'send-series' ? sendSeries?.(ctx) : exportView?.(ctx, choice))
      : undefined;
  const searchBox = (
    <HnSearchBox
      hn={s.hn}
      onHn={(hn) => ctx.store.set({ hn })}
      onSearch={(hn) => {
        ctx.deps.counters.countOpen('hn');
        void ctx.deps.seams.searchHn(hn);
      }}
      disabled={isBusy(s)}
    />
  );

  const pick = (picker: () => Promise<string[]>) => {
    if (!inShell) {
      fileInput()?.click();
      return;
    }
    picker()
      .then((paths) => ctx.open.openPickedPaths(paths))
      .catch((e) => ctx.status.showStatus(errorText(e)));
  };

  return (
    <Toolbar
      busy={isBusy(s)}
      hasImage={hasImage(s)}
      presets={presetsOf(s, viewport)}
      tool={s.tool}
      filter={filterOf(viewport)}
      mpr={s.mpr !== null}
      crosshair={s.crosshair}
      canMpr={features.toggleMpr !== undefined && mprRefusal === undefined}
      mprRefusal={mprRefusal}
      cinePlaying={s.cine !== null && s.cine.cell === s.active}
      canCine={(s.cells[s.active]?.imageIds.length ?? 0) > 1}
      canVideo={s.canEncodeVideo && (s.cells[s.active]?.imageIds.length ?? 0) > 1}
      noVideoEncoder={!s.canEncodeVideo}
      canSend={inShell && !!sendSeries && prefs.pacs.node.aet !== '' && prefs.pacs.node.host !== ''}
      canExportPicture={!!exportView}
      searchBox={searchBox}
      isToolAvailable={isToolAvailable}
      onOpenFolder={() => pick(pickDicomFolder)}
      onOpenFiles={() => pick(pickDicomFiles)}
      onSelectTool={(id) => view.selectTool(id)}
      withImage={(operation) => view.withImage(operations[operation])}
      onPreset={(preset) => view.applyWindow(preset)}
      onCustomWindow={() => view.askWindow()}
      onSavePreset={() => void view.saveWindowAsPreset()}
      onDeletePreset={view.removeUserPreset}
      onFilter={view.setFilter}
      onCalibrate={measuring && (() => void view.calibrate())}
      onDelete={(s.mpr ? features.mpr : measuring) && view.deleteMeasurement}
      onClear={measuring && (() => void view.clearMeasurements())}
      onCine={bound(features.toggleCine)}
      onExport={onExport}
      onMpr={bound(features.toggleMpr)}
      onTimeCurve={bound(features.timeCurve)}
      onDsa={bound(features.toggleDsa)}
      onAspects={bound(features.openAspects)}
      onBleedSummary={bound(features.bleedSummary)}
    />
  );
}
