// Opening a study of the PACS list in a window: loading it through the
// download queue, registering and showing it, fetching the rest in the
// background, putting the instance numbers right, and fetching the prior
// for comparison. Loads in flight are cancelled by taking them out of the
// window's in-flight map.

import type { AppCtx } from '../app/flows/context';
import { errorText } from '../app/errorText';
import type { PacsStudy } from '../app/state/appState';
import { formatDicomDate } from '../dicom/dicomText';
import { baseImageId } from '../registry/imageIds';
import type { ImageRecord, ReportRecord } from '../registry/records';
import { sameHn } from '../study/patientIdentity';
import { isRadiograph, pickPrior, preferredSeries } from '../study/priors';
import type { PriorCandidate } from '../study/priors';
import type { Study } from '../study/types';
import { isPacsCancelled } from './downloadQueue';
import type { LoadedPacsStudy } from './pacsQueue';
import { isPacsImageId } from './pacsQueue';

export type PriorMode = 'here' | 'beside' | 'there';

export interface OpenOptions {
  cell?: number;
  fromLink?: boolean;
  /** A quiet open: the replay of what the paired window had open. */
  replay?: boolean;
  hn?: string;
}

/** What opening needs of the download queue. */
export interface StudyLoader {
  loadPacsStudy(study: PacsStudy, wanted: (sopUid: string) => boolean): Promise<LoadedPacsStudy>;
  fetchInBackground(ids: string[]): Promise<number>;
  pacsInstanceOrder(ids: string[]): Promise<string[] | null>;
  dropPacsImages(ids: string[]): void;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function priorCandidate(item: PacsStudy): PriorCandidate {
  return {
    studyUid: item.studyUid,
    date: text(item.date),
    time: text(item.time),
    description: text(item.description),
    modality: text(item.modality),
  };
}

/** The `pacs:` ids of a study (base ids, once each): its main series first. */
export function pacsIdsOfStudy(study: Study): string[] {
  const main = preferredSeries(study);
  const series = main ? [main, ...study.series.filter((s) => s !== main)] : study.series;
  const ids = series.flatMap((s) => s.imageIds).map(baseImageId).filter(isPacsImageId);
  return [...new Set(ids)];
}

/**
 * What an open fetches in the background: the study's ids, main series
 * first, then every other `pacs:` id the load made. A PACS can list, under
 * the study asked for, images whose files name another study (after a merge
 * of studies on the PACS); they show as a study of their own and fill in too.
 */
export function pacsIdsToFetch(study: Study, loaded: LoadedPacsStudy): string[] {
  const made = loaded.instances.flatMap((r) => r.imageIds).map(baseImageId);
  return [...new Set([...pacsIdsOfStudy(study), ...made.filter(isPacsImageId)])];
}

/** The studies the load's images belong to, the opened one first. */
const studiesOfLoad = (uid: string, loaded: LoadedPacsStudy) => [...new Set([uid, ...loaded.instances.map((r) => r.studyUID)])];

export function pacsOpenFlow(ctx: AppCtx, loader: StudyLoader) {
  const { store } = ctx;
  const { held } = store;
  const { counters } = ctx.deps;
  /** Cells whose series was placed as a prior, in the generation they were placed in. */
  let priorCells = { generation: -1, keys: new Map<number, string>() };

  const publishOpening = () => store.set({ openingKeys: new Set(held.pacsOpening.keys()) });

  const isPriorCell = (cell: number) =>
    priorCells.generation === store.state.generation && store.state.cells[cell]?.key === priorCells.keys.get(cell);

  const markPriorCell = (cell: number, key: string) => {
    if (priorCells.generation !== store.state.generation) priorCells = { generation: store.state.generation, keys: new Map() };
    priorCells.keys.set(cell, key);
  };

  const notRegistered = (sop: string) => !held.imagesBySop.has(sop) && !held.reportsBySop.has(sop);

  const dropPacsInstances = (loaded: Pick<LoadedPacsStudy, 'instances' | 'reports'>) => {
    const ids = loaded.instances.flatMap((r) => r.imageIds);
    loader.dropPacsImages(ids.filter(isPacsImageId));
    ctx.deps.forgetImages(ids);
  };

  const register = (loaded: LoadedPacsStudy, uid: string, hn: string) => {
    for (const record of loaded.instances) held.imagesBySop.set(record.sopUID, record as ImageRecord);
    for (const record of loaded.reports) held.reportsBySop.set(record.sopUID, record as ReportRecord);
    held.pacsHnOfStudy.set(uid, hn);
  };

  /** Loads the study's images not yet here and registers them; null when the load was cancelled meanwhile. */
  const loadAndRegister = async (item: PacsStudy, hn: string): Promise<LoadedPacsStudy | null> => {
    const loaded = await loader.loadPacsStudy(item, notRegistered);
    if (!held.pacsOpening.has(item.studyUid)) {
      dropPacsInstances(loaded);
      return null;
    }
    register(loaded, item.studyUid, hn);
    return loaded;
  };

  const findStudy = (key: string) => [...store.state.studies, ...store.state.others.flat()].find((s) => s.key === key);

  const renumberPacsSeries = async (key: string) => {
    const study = findStudy(key);
    if (!study) return;
    let changed = false;
    for (const series of study.series) {
      const order = await loader.pacsInstanceOrder(series.imageIds);
      if (!order) continue;
      const position = new Map(order.map((id, i) => [id, i + 1]));
      for (const [sop, record] of held.imagesBySop) {
        const n = position.get(record.imageIds[0]);
        if (n !== undefined && record.instanceNumber !== n) {
          held.imagesBySop.set(sop, { ...record, instanceNumber: n });
          changed = true;
        }
      }
    }
    if (!changed) return;
    const studies = ctx.patients.currentPatientGroups();
    const byKey = new Map(studies.flatMap((s) => s.series).map((s) => [s.key, s]));
    const cells = store.state.cells.map((cell) => (cell && byKey.has(cell.key) ? byKey.get(cell.key)! : cell));
    store.set({ studies, cells });
  };

  const openPriorFromPacs = async (item: PacsStudy, hn: string, mode: PriorMode) => {
    const uid = item.studyUid;
    if (store.state.studies.some((s) => s.key === uid) || held.pacsOpening.has(uid)) return;
    held.pacsOpening.set(uid, hn);
    publishOpening();
    try {
      const loaded = await loadAndRegister(item, hn);
      if (!loaded) return;
      const shown = ctx.patients.currentPatientGroups();
      store.set({ studies: shown });
      const prior = shown.find((s) => s.key === uid);
      const series = prior && preferredSeries(prior);
      if (!prior || !series) return;
      if (mode === 'here') counters.countUse('prior');
      const { cells, active } = store.state;
      const two = cells.length === 2 && mode !== 'beside';
      const target = two ? (active === 0 ? 1 : 0) : cells.findIndex((c) => c === null);
      let placed = false;
      if (mode !== 'beside') {
        const anchor = cells[active] ?? cells.find((c) => c !== null);
        placed = anchor ? ctx.placement.hangPrior(store.state.layout, shown, anchor, uid) : false;
      }
      if (!placed) {
        const place = two
          ? cells[target] === null || isPriorCell(target)
          : isRadiograph(series.modality) && target >= 0 && mode !== 'there';
        if (place) {
          const next = store.state.cells.slice();
          next[target] = series;
          held.autoFilledCells.add(target);
          store.set({ cells: next });
          markPriorCell(target, series.key);
        }
        placed = place;
      }
      const where = placed
        ? ''
        : held.partnerShown !== null && mode === 'there' && isRadiograph(series.modality)
          ? ' · อยู่ในอีกหน้าต่าง'
          : ' · อยู่ในแถบบน (กด 1×2 เพื่อดูคู่กัน)';
      ctx.status.showStatus(`โหลดผลเก่า ${formatDicomDate(text(item.date) || prior.date)} มาเทียบแล้ว${where}`);
      await loader.fetchInBackground(pacsIdsToFetch(prior, loaded));
      for (const key of studiesOfLoad(uid, loaded)) await renumberPacsSeries(key);
    } catch {
      // A prior that fails or is cancelled says nothing.
    } finally {
      held.pacsOpening.delete(uid);
      publishOpening();
    }
  };

  const offerPrior = (item: PacsStudy, hn: string, fromLink: boolean, empty: boolean) => {
    const list = store.state.pacsList;
    if (!store.state.autoPrior || !list || !sameHn(list.hn, hn)) return;
    const prior = pickPrior(priorCandidate(item), list.studies.map((s) => ({ ...priorCandidate(s), item: s })));
    if (prior) {
      const partnerEmpty = held.partnerShown !== null && held.partnerShown.length === 0;
      const mode: PriorMode = empty ? 'beside' : fromLink || partnerEmpty ? 'there' : 'here';
      void openPriorFromPacs(prior.item, hn, mode);
    } else if (empty && isRadiograph(text(item.modality))) {
      ctx.status.showStatus('ไม่พบผลเก่าให้เทียบ');
    }
  };

  const openPacsStudy = async (item: PacsStudy, options: OpenOptions = {}) => {
    const fromLink = options.fromLink === true;
    const quiet = options.replay === true;
    const hn = options.hn ?? store.state.pacsList?.hn ?? '';
    const uid = item.studyUid;
    const target = options.cell ?? store.state.active;
    if (!fromLink) ctx.deps.sendLink({ type: 'open-pacs', item });
    const shownStudy = store.state.studies.find((s) => s.key === uid);
    if (shownStudy) {
      if (!fromLink) ctx.placement.showSeries(shownStudy, target);
      return;
    }
    if (store.state.others.flat().some((s) => s.key === uid)) {
      ctx.patients.showPatient(uid);
      return;
    }
    if (store.state.openingKeys.has(uid) || held.pacsOpening.has(uid)) {
      if (!fromLink) ctx.status.showStatus('กำลังโหลดการตรวจนี้อยู่ รอสักครู่');
      return;
    }
    const replay = held.replay;
    if (!replay.opened.some((o) => o.item.studyUid === uid)) replay.opened.push({ item, hn });
    replay.closed = replay.closed.filter((key) => key !== uid);
    held.pacsOpening.set(uid, hn);
    publishOpening();
    ctx.status.showStatus('');
    if (!fromLink && !quiet) counters.startLoadTimer('pacs');
    try {
      const loaded = await loadAndRegister(item, hn);
      if (!loaded) return;
      const applied = ctx.patients.applyPatients(new Set([uid]), quiet);
      if (applied.replaced.length > 0) ctx.patients.trimReplay(applied.shown, applied.replaced, undefined);
      store.set({ studies: applied.shown });
      const study = applied.shown.find((s) => s.key === uid);
      if (!study) return;
      if (!fromLink && !quiet) counters.countExam(study);
      const empty = fromLink && store.state.cells.every((c) => c === null);
      if (!fromLink) ctx.placement.showSeries(study, target, applied.shown);
      else if (empty) void ctx.placement.autoFill(study);
      if (loaded.failedSeries > 0) ctx.status.showStatus(`โหลดจาก PACS ไม่สำเร็จ ${loaded.failedSeries} series`);
      else if (ctx.deps.seams.takeRestoredCount() > 0) ctx.status.showStatus('มีเส้นวัดที่บันทึกไว้ในการตรวจนี้');
      offerPrior(item, hn, fromLink, empty);
      const failed = await loader.fetchInBackground(pacsIdsToFetch(study, loaded));
      if (failed > 0) ctx.status.showStatus(`โหลดจาก PACS ไม่สำเร็จ ${failed} ภาพ (ลองเปิดใหม่ได้)`);
      for (const key of studiesOfLoad(uid, loaded)) await renumberPacsSeries(key);
    } catch (error) {
      counters.cancelLoadTimer();
      if (!isPacsCancelled(error)) {
        counters.countFail('pacs-open');
        ctx.status.showStatus(`เปิดจาก PACS ไม่ได้: ${errorText(error)}`);
      }
    } finally {
      held.pacsOpening.delete(uid);
      publishOpening();
    }
  };

  return { openPacsStudy, openPriorFromPacs, renumberPacsSeries, dropPacsInstances };
}

export type PacsOpenFlow = ReturnType<typeof pacsOpenFlow>;
