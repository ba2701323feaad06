// What the window does with messages of its paired window: repeating opens,
// closes and patient choices, catching up when it joins, and keeping the
// partner's shown series and patients.

import { getViewFlags, isHidingNames, setHideNames, setViewFlags } from '../../display';
import type { ViewFlags } from '../../display';
import type { LinkMessage } from '../../shell/windowLink';
import { applyRemoteSync } from '../../sync';
import type { PacsStudy, PatientChoice } from '../state/appState';
import { shownSeriesKeys, patientIdsOf, withoutLeadingZeros } from '../state/derived';
import type { AppCtx } from './context';

/** A window takes the first `state` answer that comes within this time after its `hello`. */
export const stateAcceptMs = 3000;

const isText = (v: unknown): v is string => typeof v === 'string';
const isTextList = (v: unknown): v is string[] => Array.isArray(v) && v.every(isText);
const isChoice = (v: unknown): v is PatientChoice => v === 'together' || v === 'close' || v === 'cancel';
const isPacsAnswer = (v: unknown): v is { hn: string; studies: PacsStudy[] } =>
  !!v && typeof v === 'object' && isText((v as { hn?: unknown }).hn) && Array.isArray((v as { studies?: unknown }).studies);

export function linkFlow(ctx: AppCtx) {
  const { store } = ctx;
  const { held } = store;
  let stateUntil = -Infinity;

  const send = (message: LinkMessage) => ctx.deps.sendLink(message);

  const sendShown = () => send({ type: 'shown', series: shownSeriesKeys(store.state.cells) });
  const sendPatients = () => send({ type: 'patients', ids: patientIdsOf(store.state.studies) });

  /** Sent when this window's link is ready: ask for hidden names, then for the partner's state. */
  const greet = () => {
    send({ type: 'hidden?' });
    send({ type: 'hello' });
    stateUntil = ctx.deps.now() + stateAcceptMs;
  };

  const answerHello = () => {
    const { state } = store;
    const list = state.pacsList;
    send({
      type: 'state',
      pacs: list && !list.loading && list.studies.length > 0 ? { hn: list.hn, studies: list.studies } : null,
      opened: held.replay.opened,
      paths: held.replay.paths,
      closed: held.replay.closed,
      hidden: isHidingNames(),
      view: getViewFlags(),
      sync: { slice: state.syncSlice, voi: state.syncVoi },
      ...(state.others.length > 0 ? { patient: state.studies.map((s) => s.key) } : {}),
      together: [...held.together],
    });
    sendShown();
    sendPatients();
  };

  const catchUp = (message: LinkMessage) => {
    const { seams } = ctx.deps;
    if (typeof message.hidden === 'boolean') setHideNames(message.hidden, true);
    if (message.view && typeof message.view === 'object') setViewFlags(message.view as Partial<ViewFlags>, true);
    const sync = message.sync as { slice?: unknown; voi?: unknown } | undefined;
    if (sync && typeof sync === 'object') store.set({ syncSlice: sync.slice === true, syncVoi: sync.voi === true });
    if (Array.isArray(message.together)) {
      for (const pair of message.together) if (isTextList(pair) && pair.length === 2) held.together.set(pair[0], pair[1]);
    }
    if (isPacsAnswer(message.pacs)) {
      held.searchSeq += 1;
      ctx.patients.takePacsList(message.pacs, held.ingestSeq);
      store.set({ hn: withoutLeadingZeros(message.pacs.hn) });
    }
    const patient = isTextList(message.patient) ? message.patient : null;
    held.linkedPatient = patient;
    if (Array.isArray(message.opened)) {
      for (const entry of message.opened as { item?: PacsStudy; hn?: unknown }[]) {
        if (entry?.item && isText(entry.item.studyUid)) {
          void seams.openPacsStudy(entry.item, { fromLink: true, replay: true, hn: isText(entry.hn) ? entry.hn : '' });
        }
      }
    }
    if (Array.isArray(message.paths)) {
      for (const batch of message.paths) if (isTextList(batch)) void ctx.open.openPaths(batch, true, undefined, true);
    }
    const closed = isTextList(message.closed) ? message.closed : [];
    void ctx.ingest.inOrder(() => {
      for (const key of closed) ctx.patients.closeStudy(key, true);
      if (patient) {
        const keys = new Set(patient);
        const other = store.state.others.flat().find((s) => keys.has(s.key));
        if (other) ctx.patients.showPatient(other.key, true);
      }
    });
  };

  const handle = (message: LinkMessage) => {
    if (ctx.exams.handleLink(message)) return;
    switch (message.type) {
      case 'hello':
        answerHello();
        break;
      case 'state':
        if (ctx.deps.now() <= stateUntil) {
          stateUntil = -Infinity;
          catchUp(message);
        }
        break;
      case 'open-paths':
        if (!isTextList(message.paths)) break;
        held.choiceExchange.none = false;
        void ctx.open.openPaths(message.paths, true, isText(message.id) ? message.id : undefined);
        break;
      case 'patient-choice':
        if (isText(message.id) && isChoice(message.choice)) ctx.patients.receiveChoice(message.id, message.choice);
        break;
      case 'measured':
        if (isText(message.sop)) ctx.deps.seams.restoreMeasurementsOf(message.sop);
        break;
      case 'close-all': {
        ctx.patients.partnerGone();
        const seq = held.ingestSeq;
        const list = message.list === true;
        void ctx.ingest.inOrder(() => {
          ctx.patients.closeAll(false, seq);
          if (list) ctx.patients.closeList();
        });
        break;
      }
      case 'show-patient':
        if (isText(message.study)) void ctx.ingest.inOrder(() => ctx.patients.showPatient(message.study as string, true));
        break;
      case 'close-study':
        if (isText(message.study)) void ctx.ingest.inOrder(() => ctx.patients.closeStudy(message.study as string, true));
        break;
      case 'tool':
        if (isText(message.id)) ctx.view.selectTool(message.id, true);
        break;
      case 'sync':
        store.set({ syncSlice: message.slice === true, syncVoi: message.voi === true });
        break;
      case 'patients':
        store.set({ partnerPatients: isText(message.ids) ? message.ids : null });
        break;
      case 'shown':
        held.partnerShown = isTextList(message.series) ? message.series : null;
        break;
      case 'bye':
        ctx.patients.partnerGone();
        held.partnerShown = null;
        store.set({ partnerPatients: null });
        break;
      case 'pacs': {
        if (!isPacsAnswer(message.pacs)) break;
        const answer = message.pacs;
        held.searchSeq += 1;
        const seq = held.ingestSeq;
        void ctx.ingest.inOrder(() => {
          store.set({ hn: withoutLeadingZeros(answer.hn) });
          ctx.patients.takePacsList(answer, seq);
        });
        break;
      }
      case 'open-pacs': {
        const item = message.item as PacsStudy | undefined;
        if (item && typeof item === 'object' && isText(item.studyUid)) {
          // Not awaited: the open queues its own ingest behind this task.
          void ctx.ingest.inOrder(() => void ctx.deps.seams.openPacsStudy(item, { fromLink: true }));
        }
        break;
      }
      case 'hidden':
        if (typeof message.on === 'boolean') setHideNames(message.on, true);
        break;
      case 'hidden?':
        if (isHidingNames()) send({ type: 'hidden', on: true });
        break;
      case 'view':
        if (message.view && typeof message.view === 'object') setViewFlags(message.view as Partial<ViewFlags>, true);
        break;
      case 'cursor':
      case 'scroll':
      case 'camera':
      case 'voi':
        applyRemoteSync(message);
        break;
      default:
        ctx.deps.seams.handleLink(message);
        break;
    }
  };

  return { handle, greet, answerHello, sendShown, sendPatients };
}

export type LinkFlow = ReturnType<typeof linkFlow>;
