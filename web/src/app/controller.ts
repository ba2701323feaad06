// Builds the flows of one window around its store. Every flow reads the
// store when it runs, so a handler handed to a long-lived listener always
// acts on the current state.

import { readDicomSources } from '../files/fileIntake';
import { scanDicomFiles } from './startFiles';
import {
  cancelLoadTimer,
  countExam,
  countFail,
  countOpen,
  countUsage,
  countUse,
  finishLoadTimer,
  startLoadTimer,
} from '../improve/improveClient';
import { loadFirstImage } from '../imaging';
import { admitDicomFile } from '../registry/admit';
import { clearImages, forgetImages } from '../registry/fileRegistry';
import { getPrefs } from '../prefs/prefsStore';
import { isToolAvailable } from '../tools/toolSet';
import { inShell, invoke } from '../shell/bridge';
import { openNewWindow, openSecondWindow, startWindows } from '../shell/extendedDesktop';
import { sendLink } from '../shell/windowLink';
import { buildStudies } from '../study/studyModel';
import { seams } from './seams';
import { initialShownState } from './state/appState';
import { AppStore } from './state/appStore';
import { autoPriorKey, readFlag, sidebarKey } from './state/storedFlags';
import { defaultLayout } from '../grid/layouts';
import { commandsFlow } from './flows/commands';
import { examsFlow } from './flows/exams';
import { cellIndexAtScreen, showRemoteDragOver } from '../crossdrag/cells';
import { windowOrigin } from '../crossdrag/windowOrigin';
import { viewCommands } from './commands';
import type { AppCtx, AppDeps } from './flows/context';
import { ingestFlow } from './flows/ingest';
import { linkFlow } from './flows/linkReactions';
import { openFlow } from './flows/openFlow';
import { patientsFlow } from './flows/patients';
import { placementFlow } from './flows/placement';
import { questionsFlow } from './flows/questions';
import { statusFlow } from './flows/status';

export function pageDeps(): AppDeps {
  return {
    inShell,
    invoke: (command, args) => invoke(command, args),
    sendLink,
    randomId: () => crypto.randomUUID(),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    nextFrame: () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))),
    now: () => Date.now(),
    admit: admitDicomFile,
    startImageLoad: (imageId) => void loadFirstImage(imageId).catch(() => {}),
    buildStudies: (images, reports) => buildStudies(images, reports),
    forgetImages,
    clearImages,
    findDicomFiles: (paths) => scanDicomFiles(paths),
    readDicomSources: (files, archives, onFile, onProgress, askPassword) =>
      readDicomSources(files, archives, onFile, onProgress, askPassword),
    defaultLayout,
    leftTool: () => (isToolAvailable(getPrefs().left) ? getPrefs().left : 'scroll'),
    openNewWindow,
    openSecondWindow,
    startWindows,
    counters: { countUsage, countUse, countOpen, countExam, countFail, startLoadTimer, cancelLoadTimer, finishLoadTimer },
    seams,
    remoteDrop: { refreshOrigin: () => windowOrigin.refresh(), cellIndexAtScreen, showRemoteDragOver },
  };
}

export function createStore(deps: AppDeps): AppStore {
  return new AppStore(
    initialShownState({
      layout: deps.defaultLayout(),
      tool: deps.leftTool(),
      sidebarOpen: readFlag(sidebarKey),
      autoPrior: readFlag(autoPriorKey),
    }),
  );
}

export function createController(store: AppStore, deps: AppDeps): AppCtx {
  const ctx = { store, deps } as AppCtx;
  ctx.status = statusFlow(ctx);
  ctx.questions = questionsFlow(ctx);
  ctx.placement = placementFlow(ctx);
  ctx.patients = patientsFlow(ctx);
  ctx.ingest = ingestFlow(ctx);
  ctx.open = openFlow(ctx);
  ctx.link = linkFlow(ctx);
  ctx.commands = commandsFlow(ctx);
  ctx.exams = examsFlow(ctx, deps.remoteDrop);
  ctx.view = viewCommands(ctx);
  return ctx;
}
