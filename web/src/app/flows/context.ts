// What every flow of the application reaches: the one store and the page
// services it calls. Tests build it with their own services.

import type { Study } from '../../study/types';
import type { ImageRecord, ReportRecord } from '../../registry/records';
import type { admitDicomFile } from '../../registry/admit';
import type { AskPassword, OnFile, OnProgress, ReadResult, ScanResult } from '../../files/fileIntake';
import type { LinkMessage } from '../../shell/windowLink';
import type { ViewerSeams } from '../seams';
import type { Layout } from '../../grid/layouts';
import type { AppStore } from '../state/appStore';
import type { StatusFlow } from './status';
import type { QuestionsFlow } from './questions';
import type { PlacementFlow } from './placement';
import type { PatientsFlow } from './patients';
import type { IngestFlow } from './ingest';
import type { OpenFlow } from './openFlow';
import type { LinkFlow } from './linkReactions';
import type { CommandsFlow } from './commands';
import type { ExamsFlow, RemoteDropSurface } from './exams';
import type { ViewCommands } from '../commands';

export interface Counters {
  countUsage(key: string): void;
  countUse(feature: string): void;
  countOpen(how: string): void;
  countExam(study: Study): void;
  countFail(what: string): void;
  startLoadTimer(from: string): void;
  cancelLoadTimer(): void;
  finishLoadTimer(): void;
}

export interface AppDeps {
  inShell: boolean;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  sendLink(message: LinkMessage): void;
  randomId(): string;
  sleep(ms: number): Promise<void>;
  /** Settles after the next picture of the window has been drawn. */
  nextFrame(): Promise<void>;
  now(): number;
  admit: typeof admitDicomFile;
  /** Starts decoding the image a cell is about to open at; the cell's own load joins it and hears of a failure. */
  startImageLoad(imageId: string): void;
  buildStudies(images: ImageRecord[], reports: ReportRecord[]): Study[];
  forgetImages(imageIds: string[]): void;
  clearImages(): void;
  findDicomFiles(paths: string[]): Promise<ScanResult>;
  readDicomSources(files: string[], archives: string[], onFile: OnFile, onProgress: OnProgress, askPassword: AskPassword): Promise<ReadResult>;
  defaultLayout(): Layout;
  leftTool(): string;
  openNewWindow(): Promise<unknown>;
  openSecondWindow(): Promise<unknown>;
  startWindows(): Promise<unknown>;
  counters: Counters;
  seams: ViewerSeams;
  /** The cells of this page as a drag from the paired window finds them. */
  remoteDrop: RemoteDropSurface;
}

export interface AppCtx {
  store: AppStore;
  deps: AppDeps;
  status: StatusFlow;
  questions: QuestionsFlow;
  placement: PlacementFlow;
  patients: PatientsFlow;
  ingest: IngestFlow;
  open: OpenFlow;
  link: LinkFlow;
  commands: CommandsFlow;
  exams: ExamsFlow;
  view: ViewCommands;
}
