// The one screen of every program window: tool bar, stage, status bar and
// the questions, around the state of this window's viewer.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useFileDrop } from '../files/useFileDrop';
import { windowLabel } from '../shell/bridge';
import { isWindows } from '../shell/platform';
import { pairNumber } from '../shell/windowLink';
import { AppToolbar } from './parts/AppToolbar';
import { createController, createStore, pageDeps } from './controller';
import { exposeForAutomation } from './automation';
import type { AppCtx } from './flows/context';
import { StageTexts } from './parts/StageTexts';
import { StagePanels } from './parts/StagePanels';
import { StatusBar } from './parts/StatusBar';
import {
  hasImage as hasImageOf,
  isStartScreen,
  otherPatientsOf,
  patientCountOf,
  priorsOf,
  recistPatientOf,
} from './state/derived';
import { useAppWiring } from './useAppWiring';
import { useKeyboard } from './useKeyboard';
import { AppContextMenu } from './parts/AppContextMenu';
import { AppStudyBar } from '../studybar/AppStudyBar';
import { AppRecist } from '../clinical/recist/AppRecist';
import { PromptDialog, WindowDialog } from '../dialogs';
import { ViewportGrid } from '../grid';
import { useVideoProbe } from '../video/appVideo';
import { MprStage, mprCommands, useMprRefusal, useMprWiring } from '../mpr/appMpr';
import type { PromptRequest } from './flows/questions';
import { WindowDialogs } from '../settings/WindowDialogs';
import { updateInfoOf, useUpdateState } from '../updater';
import { cineCommands, DerivedPanels, dsaCommands, useDerivedWiring } from './derived';

export { disclaimer as STANDING_NOTICE } from './parts/StatusBar';

const promptKeys = new WeakMap<PromptRequest, number>();
let promptCount = 0;

/** One question at a time; each request gets a fresh dialog. */
function Question({ request, ctx }: { request: PromptRequest; ctx: AppCtx }) {
  let key = promptKeys.get(request);
  if (key === undefined) promptKeys.set(request, (key = ++promptCount));
  return <PromptDialog key={key} request={request} onClose={() => ctx.questions.closed(request)} />;
}

export function App() {
  const [ctx] = useState(() => {
    const deps = pageDeps();
    return createController(createStore(deps), deps);
  });
  const s = useSyncExternalStore(ctx.store.subscribe, ctx.store.snapshot);
  useEffect(() => exposeForAutomation(ctx), [ctx]);
  useEffect(() => void document.documentElement.classList.toggle('windows', isWindows), []);
  useAppWiring(ctx, s);
  useKeyboard(ctx, s);
  const hovering = useFileDrop(ctx.open.openPickedPaths, ctx.open.openFileObjects);
  const fileInput = useRef<HTMLInputElement>(null);
  const newerVersion = updateInfoOf(useUpdateState())?.version;
  useVideoProbe(ctx);
  const [mpr] = useState(() => mprCommands(ctx));
  const mprRefusal = useMprRefusal(s);
  useMprWiring(ctx, s);
  const [derived] = useState(() => ({ ...cineCommands(ctx), ...dsaCommands(ctx) }));
  useDerivedWiring(ctx, s);

  const startScreen = isStartScreen(s);
  const imageShown = hasImageOf(s);
  const { inShell } = ctx.deps;

  return (
    <div className="app" data-window={windowLabel}>
      <AppToolbar ctx={ctx} s={s} fileInput={() => fileInput.current} mprRefusal={mprRefusal} />
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        onChange={(e) => {
          const files = [...(e.target.files ?? [])];
          e.target.value = '';
          void ctx.open.openFileObjects(files);
        }}
      />
      {!startScreen && <AppStudyBar ctx={ctx} s={s} />}
      <main className="stage">
        <ViewportGrid
          layout={s.layout}
          start={startScreen}
          cells={s.cells}
          active={s.active}
          generation={s.generation}
          cine={s.cine}
          priors={priorsOf(s)}
          otherPatients={otherPatientsOf(s)}
          maximized={s.maximized}
          dsa={s.dsa}
          onActivate={(n) => {
            if (!ctx.store.state.studies.length && !ctx.store.state.pacsList) return;
            if (ctx.store.state.active !== n) ctx.store.set({ active: n });
          }}
          onViewport={ctx.view.setCellViewport}
          onImage={ctx.view.setCellImage}
          onError={(text) => ctx.status.showStatus(text)}
          onMenu={(_n, x, y) => ctx.view.openMenu(x, y)}
          onMaximize={ctx.view.toggleMaximize}
          onWindow={() => ctx.view.askWindow()}
          onDsa={(action) => void derived.adjustDsa(action)}
          onCineFps={derived.stepCineRate}
          onCineStop={derived.stopCine}
        />
        <MprStage ctx={ctx} s={s} onClose={mpr.closeMpr} />
        <StagePanels ctx={ctx} s={s} />
        <DerivedPanels ctx={ctx} s={s} />
        <StageTexts
          startScreen={startScreen}
          reading={s.reading}
          hovering={hovering}
          mprLoad={s.mprLoad}
          videoProgress={s.videoProgress}
          onCancelMprLoad={() => {
            ctx.store.held.mprLoadCancelled = true;
            ctx.store.set({ mprLoad: null });
          }}
          onCancelVideo={() => {
            ctx.store.held.videoCancelled = true;
            ctx.store.set({ videoProgress: null });
          }}
        />
      </main>
      <AppRecist ctx={ctx} s={s} />
      <StatusBar
        startScreen={startScreen}
        sidebarOpen={s.sidebarOpen}
        backgroundProgress={s.backgroundProgress}
        pairNumber={pairNumber}
        partnerMismatch={s.partnerMismatch}
        patientCount={patientCountOf(s)}
        statusText={s.statusText}
        updateVersion={newerVersion}
        recistPatient={recistPatientOf(s)}
        recistShown={s.recistShown}
        recistBadge={s.recistBadge}
        inShell={inShell}
        hasImage={imageShown}
        onToggleSidebar={ctx.commands.toggleSidebar}
        onOpenSettings={ctx.commands.openSettings}
        onToggleRecist={() => {
          if (!ctx.store.state.recistShown) ctx.deps.counters.countUse('recist');
          ctx.store.set((st) => ({ recistShown: !st.recistShown }));
        }}
        onFeedback={() => ctx.store.set({ settingsOpen: false, feedbackOpen: true })}
        onNewWindow={ctx.commands.openNewWindowAction}
        onSecondWindow={ctx.commands.openSecondWindowAction}
        onToggleTags={ctx.commands.toggleTags}
      />
      <WindowDialogs ctx={ctx} s={s} />
      {s.prompt && <Question request={s.prompt} ctx={ctx} />}
      {s.windowDialog && (
        <WindowDialog initial={s.windowDialog} canSave={s.mpr === null} onApply={ctx.view.applyTypedWindow} onClose={ctx.view.closeWindowDialog} />
      )}
      <AppContextMenu ctx={ctx} s={s} />
    </div>
  );
}
