// One patient per window: grouping the open studies into patients, the
// question when new files belong to another patient, waiting for the same
// answer from the paired window, and closing a study, a patient or
// everything.

import { isHidingNames } from '../../display';
import { hiddenNameText, maskText } from '../../display/masks';
import { formatDicomDate } from '../../dicom/dicomText';
import { groupPatients, isFullDate, sameHn, samePatient, sameNameAndBirth } from '../../study/patientIdentity';
import type { Study } from '../../study/types';
import { emptyCells, emptyReplay } from '../state/appState';
import type { PatientChoice, PacsStudy } from '../state/appState';
import { withoutLeadingZeros } from '../state/derived';
import type { AppCtx } from './context';

export interface Clash {
  mine: Study[];
  theirs: Study[][];
  /** Keys of the studies the batch brought. */
  newKeys: ReadonlySet<string>;
}

export interface Applied {
  shown: Study[];
  replaced: string[];
  gone: boolean;
}

export const patientChoices = [
  { value: 'together', label: 'เปิดเทียบกัน' },
  { value: 'close', label: 'ปิดคนเดิม' },
];

export function describePatient(study: Study, namesHidden: boolean): string {
  if (namesHidden) return `${hiddenNameText} · HN ${maskText}`;
  const parts = [study.patientName || '(ไม่มีชื่อ)', study.patientId ? `HN ${study.patientId}` : 'HN –'];
  if (isFullDate(study.patientBirthDate)) parts.push(`เกิด ${formatDicomDate(study.patientBirthDate)}`);
  return parts.join(' · ');
}

/** The text of the other-patient question. */
export function patientQuestion(clash: Clash, namesHidden: boolean): string {
  const shown = clash.mine[0];
  const theirs = clash.theirs[0];
  const incoming = theirs.find((s) => clash.newKeys.has(s.key)) ?? theirs[0];
  let first: string;
  if (sameNameAndBirth(shown, incoming)) first = 'ไฟล์ที่เปิดมี HN ไม่ตรงกัน แต่ชื่อและวันเกิดตรงกัน';
  else if (shown.patientId.trim() !== '' && sameHn(shown.patientId, incoming.patientId)) first = 'ไฟล์ที่เปิดมี HN ตรงกัน แต่วันเกิดไม่ตรงกัน';
  else first = 'ไฟล์ที่เปิดเป็นของคนไข้อีกคน (HN หรือชื่อไม่ตรงกัน)';
  const more = clash.theirs.length > 1 ? ` และอีก ${clash.theirs.length - 1} คน` : '';
  const lines = [first, '', `เปิดอยู่: ${describePatient(shown, namesHidden)}`, `เปิดใหม่: ${describePatient(incoming, namesHidden)}${more}`];
  if (isFullDate(shown.patientBirthDate) && isFullDate(incoming.patientBirthDate) && shown.patientBirthDate !== incoming.patientBirthDate) {
    lines.push('⚠ วันเกิดไม่ตรงกัน');
  }
  lines.push('', 'ถ้าแน่ใจว่าเป็นคนเดียวกัน เช่น CD จาก รพ. อื่น เลือก “เปิดเทียบกัน” (ยังมีป้ายแดงเตือน)');
  return lines.join('\n');
}

export function patientOf(groups: Study[][], study: Study | null | undefined): Study[] | undefined {
  if (!study) return undefined;
  return groups.find((g) => g.some((s) => s.key === study.key)) ?? groups.find((g) => g.some((s) => samePatient(s, study)));
}

export function patientsFlow(ctx: AppCtx) {
  const { store } = ctx;
  const { held } = store;
  const { seams } = ctx.deps;

  const allStudies = () => ctx.deps.buildStudies([...held.imagesBySop.values()], [...held.reportsBySop.values()]);

  const alsoSame = (a: Study, b: Study) => {
    const hnA = held.pacsHnOfStudy.get(a.key);
    const hnB = held.pacsHnOfStudy.get(b.key);
    if (hnA && hnB && hnA === hnB) return true;
    const groupA = held.together.get(a.key);
    return groupA !== undefined && groupA === held.together.get(b.key);
  };

  const patientGroups = () => groupPatients(allStudies(), alsoSame);

  const imageIdsOf = (studies: Study[]) => studies.flatMap((s) => s.series.flatMap((series) => series.imageIds));

  const sopsOfStudies = (keys: ReadonlySet<string>) => {
    const sops: string[] = [];
    for (const [sop, record] of held.imagesBySop) if (keys.has(record.studyUID)) sops.push(sop);
    return sops;
  };

  /** Rebuilds the groups and makes the anchor's patient (default: the shown one) the shown one. */
  const currentPatientGroups = (anchor: Study | null = held.shownPatient): Study[] => {
    const groups = patientGroups();
    const shown = patientOf(groups, anchor) ?? groups[0] ?? [];
    const others = groups.filter((g) => g !== shown);
    const joined = shown.map((s) => held.together.get(s.key)).find((g) => g !== undefined);
    if (joined !== undefined) for (const s of shown) held.together.set(s.key, joined);
    seams.takeMeasurementsOffScreen(imageIdsOf(others.flat()));
    const hiddenBefore = new Set(store.state.others.flat().map((s) => s.key));
    const nowShown = new Set(shown.filter((s) => hiddenBefore.has(s.key)).map((s) => s.key));
    for (const sop of sopsOfStudies(nowShown)) seams.restoreMeasurementsOf(sop);
    held.shownPatient = shown[0] ?? null;
    store.set({ others });
    return shown;
  };

  const findConflict = (newKeys: ReadonlySet<string>): Clash | null => {
    if (!held.shownPatient || newKeys.size === 0) return null;
    const groups = patientGroups();
    const mine = patientOf(groups, held.shownPatient);
    if (!mine) return null;
    const touched = groups.filter((g) => g.some((s) => newKeys.has(s.key)));
    if (touched.length === 0 || touched.includes(mine)) return null;
    return { mine, theirs: touched, newKeys };
  };

  const askPatientChoice = async (clash: Clash): Promise<PatientChoice> => {
    const answer = await ctx.questions.askChoice(patientQuestion(clash, isHidingNames()), patientChoices);
    return answer === 'together' || answer === 'close' ? answer : 'cancel';
  };

  const waitPatientChoice = (id: string | undefined): Promise<PatientChoice> => {
    const exchange = held.choiceExchange;
    if (id !== undefined && exchange.made.has(id)) return Promise.resolve(exchange.made.get(id)!);
    if (id === undefined || exchange.none) return Promise.resolve('close');
    ctx.status.showStatus('ไฟล์เป็นของคนไข้อีกคน: รอเลือกในอีกหน้าต่าง');
    return new Promise((resolve) => {
      exchange.waiting?.resolve('close');
      exchange.waiting = { id, resolve };
    });
  };

  /** The paired window announced its choice for an open. */
  const receiveChoice = (id: string, choice: PatientChoice) => {
    const exchange = held.choiceExchange;
    if (exchange.waiting?.id === id) {
      const { resolve } = exchange.waiting;
      exchange.waiting = null;
      resolve(choice);
    } else {
      exchange.made.set(id, choice);
    }
  };

  /** The paired window closed or closed everything: nobody to wait for. */
  const partnerGone = () => {
    const exchange = held.choiceExchange;
    exchange.none = true;
    const waiting = exchange.waiting;
    exchange.waiting = null;
    waiting?.resolve('close');
  };

  /** The shown patient and the first other patient with new studies become one together group. */
  const joinTogether = (clash: Clash) => {
    const members = [...clash.mine, ...clash.theirs[0]];
    const existing = members.map((s) => held.together.get(s.key)).filter((g): g is string => g !== undefined);
    const key = existing[0] ?? members.map((s) => s.key).sort()[0];
    const oldGroups = new Set(existing);
    for (const [study, group] of held.together) if (oldGroups.has(group)) held.together.set(study, key);
    for (const s of members) held.together.set(s.key, key);
  };

  const closeList = () => {
    held.searchSeq += 1;
    store.set({ pacsList: null });
  };

  const dropPacsListIfOther = (shown: Study[]) => {
    const list = store.state.pacsList;
    if (!list || list.loading || shown.length === 0) return;
    const inList = shown.some((s) => list.studies.some((p) => p.studyUid === s.key));
    const sameHnShown = shown.some((s) => withoutLeadingZeros(s.patientId) === withoutLeadingZeros(list.hn));
    if (!inList && !sameHnShown) closeList();
  };

  const forgetOpening = (shown: Study[], keep: ReadonlySet<string>): boolean => {
    let removed = false;
    for (const [uid, hn] of [...held.pacsOpening]) {
      if (keep.has(uid)) continue;
      const matches = shown.some((s) => {
        const pacsHn = held.pacsHnOfStudy.get(s.key) ?? '';
        return (s.patientId.trim() !== '' && sameHn(hn, s.patientId)) || (pacsHn !== '' && sameHn(hn, pacsHn));
      });
      if (!matches) {
        held.pacsOpening.delete(uid);
        removed = true;
      }
    }
    if (removed) store.set({ openingKeys: new Set(held.pacsOpening.keys()) });
    return removed;
  };

  const trimReplay = (shown: Study[], replaced: string[], paths: string[][] | string[] | undefined) => {
    const replay = held.replay;
    const open = new Set([...shown, ...store.state.others.flat()].map((s) => s.key));
    replay.opened = replay.opened.filter((o) => open.has(o.item.studyUid));
    if (store.state.others.length > 0) {
      for (const key of replaced) if (!open.has(key) && !replay.closed.includes(key)) replay.closed.push(key);
      return;
    }
    const at = paths ? replay.paths.indexOf(paths as string[]) : -1;
    replay.paths = at >= 0 ? replay.paths.slice(at) : [];
    replay.closed = [];
  };

  /** Forgets studies from the window; what is stored of their measurements stays. */
  const closeStudies = (studies: Study[]) => {
    if (studies.length === 0) return;
    const keys = new Set(studies.map((s) => s.key));
    const imageIds = imageIdsOf(studies);
    seams.takeMeasurementsOffScreen(imageIds);
    for (const [sop, record] of [...held.imagesBySop]) if (keys.has(record.studyUID)) held.imagesBySop.delete(sop);
    for (const [sop, record] of [...held.reportsBySop]) if (keys.has(record.studyUID)) held.reportsBySop.delete(sop);
    for (const key of keys) {
      held.pacsHnOfStudy.delete(key);
      held.together.delete(key);
    }
    seams.dropPacsImages(imageIds.filter((id) => id.startsWith('pacs:')));
    ctx.deps.forgetImages(imageIds);
  };

  const closePanels = () => {
    const { dsa } = store.state;
    if (dsa) seams.endDsaRun(dsa);
    if (store.state.mprLoad) held.mprLoadCancelled = true;
    store.set({
      dsa: null,
      report: null,
      cine: null,
      mpr: null,
      crosshair: false,
      mprLoad: null,
      aspectsOpen: false,
      recistShown: false,
      curve: null,
      tags: false,
    });
  };

  /** Empties the cells and closes the panels of the shown study, before another patient is shown. */
  const clearView = () => {
    ctx.placement.cancelDrawingEverywhere();
    seams.clearAllBleeds();
    closePanels();
    ctx.placement.resetCells();
  };

  /** Closes everything; batches queued up to `seq` are dropped. */
  const closeAll = (keepLayout = false, seq = held.ingestSeq) => {
    held.closedAtSeq = Math.max(held.closedAtSeq, seq);
    ctx.placement.cancelDrawingEverywhere();
    seams.clearMeasurementsOffScreen();
    seams.clearAllBleeds();
    seams.teardownImaging();
    seams.resetPacsQueue();
    if (ctx.deps.inShell) ctx.deps.invoke('dimse_forget').catch(() => {});
    held.pacsOpening.clear();
    held.replay = emptyReplay();
    ctx.deps.clearImages();
    held.imagesBySop.clear();
    held.reportsBySop.clear();
    held.shownPatient = null;
    held.pacsHnOfStudy.clear();
    held.together.clear();
    held.linkedPatient = null;
    held.autoFilledCells = new Set();
    held.toolBeforeMpr = null;
    closePanels();
    seams.clearDsaRuns();
    const layout = keepLayout ? store.state.layout : ctx.deps.defaultLayout();
    store.set((s) => ({
      studies: [],
      others: [],
      openingKeys: new Set(),
      layout,
      cells: emptyCells(layout),
      maximized: null,
      active: 0,
      cellImages: [],
      tool: ctx.deps.leftTool(),
      statusText: '',
      generation: s.generation + 1,
    }));
  };

  const closeAllAndTell = () => {
    const nothingOpen = store.state.studies.length === 0 && held.pacsOpening.size === 0;
    closeAll();
    if (nothingOpen) closeList();
    ctx.deps.sendLink({ type: 'close-all', list: nothingOpen });
  };

  /** Settles the patients after an ingest. */
  const applyPatients = (newKeys: ReadonlySet<string>, quiet = false): Applied => {
    const clash = quiet ? null : findConflict(newKeys);
    let gone = false;
    let replaced: string[] = [];
    let linkedStudy: Study | undefined;
    if (held.linkedPatient) {
      const linked = new Set(held.linkedPatient);
      linkedStudy = allStudies().find((s) => linked.has(s.key));
      if (linkedStudy) {
        held.linkedPatient = null;
        const shownGroup = held.shownPatient ? patientOf(patientGroups(), held.shownPatient) : undefined;
        if (held.shownPatient && !shownGroup?.some((s) => s.key === linkedStudy!.key)) clearView();
      }
    }
    if (clash) {
      clearView();
      replaced = clash.mine.map((s) => s.key);
      closeStudies(clash.mine);
      held.shownPatient = null;
      gone = true;
    }
    const anchor = clash ? clash.theirs[0][0] : (linkedStudy ?? held.shownPatient);
    const shown = currentPatientGroups(anchor);
    if (!quiet && newKeys.size > 0) {
      dropPacsListIfOther(shown);
      if (forgetOpening(shown, newKeys)) gone = true;
    }
    return { shown, replaced, gone };
  };

  const showFirstStudy = (shown: Study[], fromLink: boolean) => {
    const first = shown[0];
    if (!first) return;
    if (fromLink) void ctx.placement.autoFill(first);
    else ctx.placement.showSeries(first, 0, shown);
  };

  const closeStudy = (key: string, fromLink = false) => {
    const { state } = store;
    const hidden = state.others.flat().find((s) => s.key === key);
    if (hidden) {
      closeStudies([hidden]);
      store.set({ studies: currentPatientGroups() });
      return;
    }
    const study = state.studies.find((s) => s.key === key);
    const opening = held.pacsOpening.has(key);
    if (!study && !opening) return;
    if (!fromLink) ctx.deps.sendLink({ type: 'close-study', study: key });
    if (opening) {
      held.pacsOpening.delete(key);
      store.set({ openingKeys: new Set(held.pacsOpening.keys()) });
    }
    held.replay.opened = held.replay.opened.filter((o) => o.item.studyUid !== key);
    if (!held.replay.closed.includes(key)) held.replay.closed.push(key);
    if (!study) {
      ctx.status.showStatus('ยกเลิกการเปิดการตรวจนี้แล้ว');
      return;
    }
    if (state.studies.length === 1 && state.others.length === 0 && held.pacsOpening.size === 0) {
      closeAll(true);
      return;
    }
    ctx.placement.cancelDrawingEverywhere();
    const seriesKeys = new Set(study.series.map((s) => s.key));
    const { dsa, cine, mpr, report } = store.state;
    const dsaOfStudy = dsa && dsa.original && seriesKeys.has(dsa.original.key) ? dsa : null;
    if (dsaOfStudy) seams.endDsaRun(dsaOfStudy);
    const cells = store.state.cells.map((cell, i) =>
      cell && (seriesKeys.has(cell.key) || (dsaOfStudy && dsaOfStudy.cell === i && cell.key === dsaOfStudy.shown)) ? null : cell,
    );
    cells.forEach((cell, i) => {
      if (!cell) held.autoFilledCells.delete(i);
    });
    store.set({
      cells,
      dsa: dsaOfStudy ? null : dsa,
      cine: cine && seriesKeys.has(cine.seriesKey) ? null : cine,
      mpr: mpr && seriesKeys.has(mpr.series.key) ? null : mpr,
      report: report && report.studyUID === key ? null : report,
    });
    const remaining = state.studies.filter((s) => s.key !== key);
    closeStudies([study]);
    const shown = currentPatientGroups(remaining[0] ?? null);
    store.set({ studies: shown });
    ctx.status.showStatus('ปิดการตรวจนี้แล้ว · เส้นวัดที่บันทึกไว้ยังอยู่');
    if (remaining.length === 0 && shown.length > 0) {
      clearView();
      dropPacsListIfOther(shown);
      showFirstStudy(shown, fromLink);
      ctx.status.showStatus('ปิดคนไข้คนก่อนแล้ว · แสดงคนถัดไปที่เปิดไว้');
    }
  };

  const showPatient = (key: string, fromLink = false) => {
    const study = store.state.others.flat().find((s) => s.key === key);
    if (!study) return;
    if (!fromLink) ctx.deps.sendLink({ type: 'show-patient', study: key });
    clearView();
    const shown = currentPatientGroups(study);
    dropPacsListIfOther(shown);
    forgetOpening(shown, new Set());
    store.set({ studies: shown, statusText: '' });
    showFirstStudy(shown, fromLink);
  };

  const takePacsList = (answer: { hn: string; studies: PacsStudy[] }, seq: number) => {
    const hn = withoutLeadingZeros(answer.hn);
    const { studies } = store.state;
    const shownIsOther =
      studies.length > 0 &&
      !studies.some((s) => withoutLeadingZeros(s.patientId) === hn || withoutLeadingZeros(held.pacsHnOfStudy.get(s.key) ?? '') === hn);
    const openingOther = [...held.pacsOpening.values()].some((h) => withoutLeadingZeros(h) !== hn);
    if (answer.studies.length > 0 && !held.ingesting && (shownIsOther || openingOther)) {
      closeAll(true, seq);
      ctx.status.showStatus('ปิดภาพของคนไข้คนก่อนแล้ว');
    }
    store.set({ pacsList: { hn: answer.hn, loading: false, studies: answer.studies } });
  };

  return {
    patientGroups,
    currentPatientGroups,
    findConflict,
    askPatientChoice,
    waitPatientChoice,
    receiveChoice,
    partnerGone,
    joinTogether,
    applyPatients,
    trimReplay,
    closeStudies,
    clearView,
    closeAll,
    closeAllAndTell,
    closeStudy,
    showPatient,
    closeList,
    takePacsList,
    dropPacsListIfOther,
    forgetOpening,
  };
}

export type PatientsFlow = ReturnType<typeof patientsFlow>;
