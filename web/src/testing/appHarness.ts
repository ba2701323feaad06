// A window's controller with page services made for tests: real admission
// and study model, fixture files as the native side, a recorded link, and
// counters and seams that only record.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createController, createStore } from '../app/controller';
import type { AppCtx, AppDeps } from '../app/flows/context';
import type { RemoteDropSurface } from '../app/flows/exams';
import { defaultSeams, type ViewerSeams } from '../app/seams';
import { layoutOf } from '../grid/layouts';
import { readDicomSources } from '../files/fileIntake';
import type { IntakeIo, ScanResult } from '../files/fileIntake';
import { admitDicomFile } from '../registry/admit';
import { clearImages, forgetImages } from '../registry/fileRegistry';
import type { LinkMessage } from '../shell/windowLink';
import { buildStudies } from '../study/studyModel';
import { fixtureDir, fixtureFiles } from './fixtures';

export interface HarnessOptions {
  layout?: [number, number];
  /** What the folder scan answers for a path list (default: every fixture file below each path). */
  scan?: (paths: string[]) => Promise<ScanResult>;
  io?: Partial<IntakeIo>;
  seams?: Partial<ViewerSeams>;
  /** The cells as a drag from the paired window finds them (default: no cell anywhere). */
  remoteDrop?: RemoteDropSurface;
}

/** Every fixture file below a fixture folder, as absolute paths. */
export function fixturePaths(folder: string): string[] {
  return fixtureFiles(folder).map((f) => join(fixtureDir, f));
}

/** The folder scan over fixtures: a file is itself, a folder every fixture file below it. */
export async function fixtureScan(paths: string[]): Promise<ScanResult> {
  const files = paths.flatMap((p) =>
    /\.(dcm|bin)$/.test(p) || !p.startsWith(fixtureDir) ? [p] : fixturePaths(p.slice(fixtureDir.length + 1)),
  );
  return { files, archives: [], truncated: false };
}

function fixtureBytes(path: string): Uint8Array {
  const bytes = readFileSync(path);
  return new Uint8Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

export function makeWindow(options: HarnessOptions = {}) {
  const sent: LinkMessage[] = [];
  const counted: string[] = [];
  const invoked: string[] = [];
  /** The images whose load was started ahead of their cells. */
  const imageLoads: string[] = [];
  let ids = 0;
  const [rows, cols] = options.layout ?? [1, 2];
  const io: IntakeIo = {
    readFile: async (path) => fixtureBytes(path),
    zipEntry: async () => {
      throw new Error('no ZIP here');
    },
    archiveOpen: async () => {
      throw new Error('no archive here');
    },
    archiveEntry: async () => {
      throw new Error('no archive here');
    },
    archiveClose: async () => null,
    now: () => 0,
    ...options.io,
  };
  // The frame's defaults, without the display: nothing is drawn in these tests.
  const seams: ViewerSeams = {
    ...defaultSeams,
    cancelDrawing() {},
    dropClickAnnotation() {},
    setLeftTool() {},
    teardownImaging() {},
    showReferenceLines() {},
    ...options.seams,
  };
  const count = (key: string) => void counted.push(key);
  const deps: AppDeps = {
    inShell: true,
    invoke: async (command) => void invoked.push(command),
    sendLink: (message) => void sent.push(message),
    randomId: () => `open-${++ids}`,
    sleep: () => new Promise((resolve) => setTimeout(resolve, 0)),
    nextFrame: () => Promise.resolve(),
    now: () => Date.now(),
    admit: admitDicomFile,
    startImageLoad: (imageId) => void imageLoads.push(imageId),
    buildStudies: (images, reports) => buildStudies(images, reports),
    forgetImages,
    clearImages,
    findDicomFiles: options.scan ?? fixtureScan,
    readDicomSources: (files, archives, onFile, onProgress, askPassword) =>
      readDicomSources(files, archives, onFile, onProgress, askPassword, io),
    defaultLayout: () => layoutOf(rows, cols),
    leftTool: () => 'scroll',
    openNewWindow: async () => null,
    openSecondWindow: async () => null,
    startWindows: async () => null,
    counters: {
      countUsage: count,
      countUse: (f) => count(`use.${f}`),
      countOpen: (h) => count(`open.${h}`),
      countExam: (study) => count(`exam ${study.key}`),
      countFail: (w) => count(`fail.${w}`),
      startLoadTimer: (from) => count(`load-start.${from}`),
      cancelLoadTimer: () => count('load-cancel'),
      finishLoadTimer: () => count('load-finish'),
    },
    seams,
    remoteDrop: options.remoteDrop ?? { refreshOrigin: async () => {}, cellIndexAtScreen: () => null, showRemoteDragOver() {} },
  };
  const store = createStore(deps);
  const ctx: AppCtx = createController(store, deps);

  /** Answers the question shown now (waiting until one is shown). */
  const answer = async (value: string | null) => {
    for (let i = 0; i < 200 && !store.state.prompt; i++) await new Promise((r) => setTimeout(r, 5));
    const prompt = store.state.prompt;
    if (!prompt) throw new Error('no question was asked');
    prompt.resolve(value);
    return prompt;
  };

  const cellKeys = () => store.state.cells.map((c) => c?.key ?? null);

  return { ctx, store, deps, sent, counted, invoked, imageLoads, answer, cellKeys, state: () => store.state };
}

export type TestWindow = ReturnType<typeof makeWindow>;

/** A fixture folder's path, as the window would be handed it. */
export const folder = (relative: string) => join(fixtureDir, relative);
