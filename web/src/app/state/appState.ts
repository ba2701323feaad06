// The state of one window's viewer: what is shown (a change redraws the
// screen) and what is held (values the flows keep between redraws).

import type { ReadingProgress } from '../../files/fileIntake';
import type { ReportRecord, ImageRecord } from '../../registry/records';
import type { Series, Study } from '../../study/types';
import type { CellSeries, DsaState as CellDsaState } from '../../cell/cellTypes';
import type { Layout } from '../../grid/layouts';
import type { PromptRequest } from '../flows/questions';
import type { TimeCurve } from '../../curve/computeTimeCurve';

/** What a cell shows: a series, perhaps with the image index to open at, or nothing. */
export type CellEntry = CellSeries | null;

/** One study of a PACS search answer (the fields the frame reads). */
export interface PacsStudy {
  studyUid: string;
  patientName?: string;
  [field: string]: unknown;
}

export interface PacsList {
  hn: string;
  loading: boolean;
  studies: PacsStudy[];
  error?: string;
}

export interface BackgroundProgress {
  done: number;
  total: number;
  failed: number;
}

/** Subtraction in one cell: the series it replaced, the key of the subtraction series and its frames. */
export interface DsaState extends CellDsaState {
  original: CellEntry;
  shown: string;
  frames: string[];
}

export type PatientChoice = 'together' | 'close' | 'cancel';

export interface ShownState {
  studies: Study[];
  others: Study[][];
  layout: Layout;
  cells: CellEntry[];
  active: number;
  cellImages: (string | null)[];
  maximized: number | null;
  generation: number;
  tool: string;
  refLines: boolean;
  syncSlice: boolean;
  syncVoi: boolean;
  tags: boolean;
  presetsVersion: number;
  dsa: DsaState | null;
  cine: { cell: number; fps: number; seriesKey: string } | null;
  /** valueStep: one step of the series' values, as the stack cell's window counts them */
  mpr: { series: Series; voiRange?: { lower: number; upper: number }; valueStep?: number } | null;
  crosshair: boolean;
  mprReady: boolean;
  mprLoad: { done: number; total: number } | null;
  videoProgress: { done: number; total: number } | null;
  curve: TimeCurve | null;
  report: ReportRecord | null;
  aspectsOpen: boolean;
  recistShown: boolean;
  recistBadge: string | null;
  canEncodeVideo: boolean;
  reading: ReadingProgress | null;
  pacsList: PacsList | null;
  hn: string;
  openingKeys: ReadonlySet<string>;
  backgroundProgress: BackgroundProgress | null;
  autoPrior: boolean;
  sidebarOpen: boolean;
  partnerPatients: string | null;
  partnerMismatch: boolean;
  prompt: PromptRequest | null;
  windowDialog: { ww: number; wl: number } | null;
  settingsOpen: boolean;
  settingsTab: string;
  feedbackOpen: boolean;
  privacyOpen: boolean;
  menuAt: { x: number; y: number } | null;
  statusText: string;
}

export interface ReplayRecord {
  opened: { item: PacsStudy; hn: string }[];
  paths: string[][];
  closed: string[];
}

export interface ChoiceExchange {
  made: Map<string, PatientChoice>;
  waiting: { id: string; resolve: (choice: PatientChoice) => void } | null;
  none: boolean;
}

export interface HeldState {
  shownPatient: Study | null;
  imagesBySop: Map<string, ImageRecord>;
  reportsBySop: Map<string, ReportRecord>;
  pacsHnOfStudy: Map<string, string>;
  together: Map<string, string>;
  linkedPatient: string[] | null;
  choiceExchange: ChoiceExchange;
  ingesting: boolean;
  autoFilledCells: Set<number>;
  viewports: Map<number, unknown>;
  toolBeforeMpr: string | null;
  mprLoadCancelled: boolean;
  videoCancelled: boolean;
  pacsOpening: Map<string, string>;
  replay: ReplayRecord;
  ingestSeq: number;
  closedAtSeq: number;
  searchSeq: number;
  partnerShown: string[] | null;
  feedbackWaiters: Map<string, (answer: unknown) => void>;
}

export function emptyCells(layout: Pick<Layout, 'rows' | 'cols'>): CellEntry[] {
  return Array.from({ length: layout.rows * layout.cols }, () => null);
}

export function initialShownState(options: { layout: Layout; tool: string; sidebarOpen: boolean; autoPrior: boolean }): ShownState {
  return {
    studies: [],
    others: [],
    layout: options.layout,
    cells: emptyCells(options.layout),
    active: 0,
    cellImages: [],
    maximized: null,
    generation: 0,
    tool: options.tool,
    refLines: false,
    syncSlice: false,
    syncVoi: false,
    tags: false,
    presetsVersion: 0,
    dsa: null,
    cine: null,
    mpr: null,
    crosshair: false,
    mprReady: false,
    mprLoad: null,
    videoProgress: null,
    curve: null,
    report: null,
    aspectsOpen: false,
    recistShown: false,
    recistBadge: null,
    canEncodeVideo: false,
    reading: null,
    pacsList: null,
    hn: '',
    openingKeys: new Set(),
    backgroundProgress: null,
    autoPrior: options.autoPrior,
    sidebarOpen: options.sidebarOpen,
    partnerPatients: null,
    partnerMismatch: false,
    prompt: null,
    windowDialog: null,
    settingsOpen: false,
    settingsTab: 'mouse',
    feedbackOpen: false,
    privacyOpen: false,
    menuAt: null,
    statusText: '',
  };
}

export function emptyReplay(): ReplayRecord {
  return { opened: [], paths: [], closed: [] };
}

export function initialHeldState(): HeldState {
  return {
    shownPatient: null,
    imagesBySop: new Map(),
    reportsBySop: new Map(),
    pacsHnOfStudy: new Map(),
    together: new Map(),
    linkedPatient: null,
    choiceExchange: { made: new Map(), waiting: null, none: false },
    ingesting: false,
    autoFilledCells: new Set(),
    viewports: new Map(),
    toolBeforeMpr: null,
    mprLoadCancelled: false,
    videoCancelled: false,
    pacsOpening: new Map(),
    replay: emptyReplay(),
    ingestSeq: 0,
    closedAtSeq: 0,
    searchSeq: 0,
    partnerShown: null,
    feedbackWaiters: new Map(),
  };
}
