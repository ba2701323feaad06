// The one serial ingest of a window: every batch of objects (files, archive
// members, received and generated images) is admitted, settled against the
// shown patient, placed into cells and summed up in one status message.

import { isReport } from '../../registry/records';
import type { NamedBuffer } from '../../registry/admit';
import { errorText } from '../errorText';
import type { PatientChoice } from '../state/appState';
import type { AppCtx } from './context';
import { earlyShow } from './earlyShow';
import { targetCell } from './placement';
import { joinFindings } from './status';

export interface ReaderResult {
  failed: string[];
  truncated?: boolean;
  problems?: string[];
}

export type AdmitOne = (file: NamedBuffer) => Promise<void>;
export type Reader = (admitOne: AdmitOne) => Promise<ReaderResult>;

export interface BatchOptions {
  /** The objects were pushed by a PACS. */
  received?: boolean;
  /** The path list of this open, as kept in the replay record. */
  paths?: string[];
  /** The open's identifier shared with the paired window. */
  id?: string;
  /** The batch repeats what the paired window had open when this window joined. */
  replay?: boolean;
}

export interface SummaryFacts {
  gone: boolean;
  otherPatients: number;
  received: boolean;
  truncated: boolean;
  nothingNew: boolean;
  duplicates: number;
  nonImages: number;
  failed: number;
  problems: string[];
  restored: number;
}

/** The status message that ends a batch. */
export function summaryText(f: SummaryFacts): string {
  const parts: string[] = [];
  if (f.gone) parts.push('ปิดภาพของคนไข้คนก่อนแล้ว');
  if (f.otherPatients > 0 && !f.received) parts.push(`มีคนไข้อีก ${f.otherPatients} คน (เปิดทีละคน): เลือกได้ที่มุมซ้ายบนของแถบ`);
  if (f.truncated) parts.push('โฟลเดอร์ใหญ่เกินไป ค้นหาไม่ครบ: ลองเลือกโฟลเดอร์ที่เจาะจงกว่านี้');
  if (f.nothingNew) parts.push('ไม่พบภาพ DICOM ใหม่');
  if (f.duplicates > 0) parts.push(`ข้าม ${f.duplicates} ภาพที่เปิดอยู่แล้ว`);
  if (f.nonImages > 0) parts.push(`ข้าม ${f.nonImages} ไฟล์ที่ไม่ใช่ภาพ`);
  if (f.failed > 0) parts.push(`อ่านไม่ได้ ${f.failed} ไฟล์`);
  parts.push(...f.problems);
  if (f.restored > 0) parts.push(`มีเส้นวัดที่บันทึกไว้ ${f.restored} เส้น`);
  return joinFindings(parts);
}

/** Only what a batch that switched to another patient still has to say about its reading. */
export function switchSummaryText(f: Pick<SummaryFacts, 'truncated' | 'failed' | 'problems'>): string {
  return summaryText({
    gone: false,
    otherPatients: 0,
    received: true,
    truncated: f.truncated,
    nothingNew: false,
    duplicates: 0,
    nonImages: 0,
    failed: f.failed,
    problems: f.problems,
    restored: 0,
  });
}

export function ingestFlow(ctx: AppCtx) {
  const { store } = ctx;
  const { held } = store;
  const { counters } = ctx.deps;
  let tail: Promise<unknown> = Promise.resolve();

  /** Runs a task after every earlier one has settled; a failure does not stop the queue. */
  const inOrder = <T>(task: () => T | Promise<T>): Promise<T> => {
    const run = tail.then(task);
    tail = run.catch(() => {});
    return run;
  };

  const removeReplayPaths = (paths: string[] | undefined) => {
    if (!paths) return;
    held.replay.paths = held.replay.paths.filter((p) => p !== paths);
  };

  const runBatch = async (reader: Reader, fromLink: boolean, options: BatchOptions) => {
    const received = options.received === true;
    const replay = options.replay === true;
    const { status, patients, placement } = ctx;
    held.ingesting = true;
    if (!fromLink && !received && !replay) counters.startLoadTimer('files');
    if (received && !fromLink) counters.countOpen('received');
    store.set({ statusText: '', reading: { done: 0, total: 0 } });

    const seen = new Set<string>();
    const touched = new Set<string>();
    const openBefore = new Set([...store.state.studies, ...store.state.others.flat()].map((s) => s.key));
    const newKeys = new Set<string>();
    let nonImages = 0;
    let unreadable = 0;
    let duplicates = 0;
    let choice: PatientChoice = 'close';
    let clashed = false;
    const early = earlyShow(ctx, !fromLink && !received && !replay);

    const isNew = (uid: string) => {
      const existing = held.imagesBySop.get(uid) ?? held.reportsBySop.get(uid);
      if (existing) touched.add(existing.studyUID);
      if (existing || seen.has(uid)) return false;
      seen.add(uid);
      return true;
    };
    const unsee = (uid: string) => void seen.delete(uid);

    const admitOne: AdmitOne = async (file) => {
      // An early view's first picture is drawn before the rest is registered.
      await early.drawn();
      const outcome = await ctx.deps.admit(file, isNew, unsee);
      if (outcome === undefined) nonImages += 1;
      else if (outcome === 'unreadable') unreadable += 1;
      else if (outcome === 'duplicate' || held.imagesBySop.has(outcome.sopUID) || held.reportsBySop.has(outcome.sopUID)) duplicates += 1;
      else if (isReport(outcome)) {
        held.reportsBySop.set(outcome.sopUID, outcome);
        newKeys.add(outcome.studyUID);
      } else {
        held.imagesBySop.set(outcome.sopUID, outcome);
        newKeys.add(outcome.studyUID);
        early.admitted(newKeys);
      }
    };

    try {
      const result = await reader(admitOne);
      // Images that could not be read count with the files that could not be read.
      const reading = { truncated: result.truncated === true, failed: result.failed.length + unreadable, problems: result.problems ?? [] };

      if (!received && !replay) {
        const clash = patients.findConflict(newKeys);
        if (clash) {
          early.withdraw();
          clashed = true;
          counters.cancelLoadTimer();
          if (!fromLink) store.set({ reading: null });
          choice = fromLink ? await patients.waitPatientChoice(options.id) : await patients.askPatientChoice(clash);
          status.showStatus('');
          if (choice === 'cancel') {
            patients.closeStudies(clash.theirs.flat().filter((s) => newKeys.has(s.key) && !openBefore.has(s.key)));
            removeReplayPaths(options.paths);
            store.set({ studies: patients.currentPatientGroups() });
            status.showStatus('ไม่ได้เปิดไฟล์ใหม่: คนไข้คนเดิมยังอยู่');
            return;
          }
          if (choice === 'together') {
            if (!fromLink) counters.countUse('together');
            patients.joinTogether(clash);
          }
        }
      }

      held.replay.closed = held.replay.closed.filter((key) => !newKeys.has(key));
      const applied = patients.applyPatients(newKeys, received || replay);
      if (applied.replaced.length > 0) patients.trimReplay(applied.shown, applied.replaced, options.paths);
      const toShow = applied.shown.find((s) => newKeys.has(s.key));
      const placedOverEarly = !fromLink && toShow !== undefined && early.placeOver(toShow, applied.shown);
      if (!placedOverEarly) early.withdraw();
      store.set({ studies: applied.shown });

      if (!fromLink && !replay && !received) {
        for (const study of applied.shown) if (newKeys.has(study.key)) counters.countExam(study);
      }
      const cell = targetCell(store.state, clashed && choice === 'together');
      if (toShow && !placedOverEarly) {
        if (!fromLink) placement.showSeries(toShow, cell, applied.shown);
        else if (store.state.cells.every((c) => c === null)) void placement.autoFill(toShow);
      }

      if (newKeys.size === 0 && !received) {
        const shownKeys = new Set(applied.shown.map((s) => s.key));
        const hiddenKeys = new Set(store.state.others.flat().map((s) => s.key));
        const other = [...touched].find((key) => hiddenKeys.has(key));
        if (other !== undefined && ![...touched].some((key) => shownKeys.has(key))) {
          patients.showPatient(other, fromLink);
          status.showStatus(switchSummaryText(reading));
          return;
        }
      }

      const otherPatients = store.state.others.filter((group) => group.some((s) => newKeys.has(s.key))).length;
      if (newKeys.size === 0) counters.cancelLoadTimer();
      status.showStatus(
        summaryText({
          gone: applied.gone,
          otherPatients,
          received,
          ...reading,
          nothingNew: newKeys.size === 0,
          duplicates,
          nonImages,
          restored: ctx.deps.seams.takeRestoredCount(),
        }),
      );
    } catch (error) {
      early.withdraw();
      counters.cancelLoadTimer();
      counters.countFail('open');
      status.showStatus(`เปิดไม่ได้: ${errorText(error)}`);
    } finally {
      held.ingesting = false;
      store.set({ reading: null });
      if (options.id !== undefined) {
        if (!fromLink) ctx.deps.sendLink({ type: 'patient-choice', id: options.id, choice });
        else held.choiceExchange.made.delete(options.id);
      }
    }
  };

  /** Queues a batch; it is dropped when a close-all came after it was queued and before its turn. */
  const queueIngest = (reader: Reader, fromLink = false, options: BatchOptions = {}): Promise<void> => {
    const seq = ++held.ingestSeq;
    return inOrder(async () => {
      if (seq <= held.closedAtSeq) return;
      await runBatch(reader, fromLink, options);
    });
  };

  return { inOrder, queueIngest, removeReplayPaths };
}

export type IngestFlow = ReturnType<typeof ingestFlow>;
