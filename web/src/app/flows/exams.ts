// Exams and series from the study bar into cells: a click opens into the
// active cell, a drop into the cell under the pointer, and a drag that
// leaves the window continues in the paired window through link messages.

import type { DragOut } from '../../crossdrag/dragGesture';
import type { ScreenPoint } from '../../crossdrag/windowOrigin';
import type { LinkMessage } from '../../shell/windowLink';
import { examChoice, type ExamChoice, type ExamItem } from '../../studybar/examList';
import { preferredSeries } from '../../study/priors';
import type { Series } from '../../study/types';
import type { PacsStudy } from '../state/appState';
import type { AppCtx } from './context';

export const seriesNotHereText =
  'series นี้ยังไม่มีในหน้าต่างนี้ (ภาพที่สร้างขึ้นหรือรับเข้ามาหลังเปิดหน้าต่าง): เปิดจากหน้าต่างที่มีอยู่';

/** The receiving side of a drag from the partner window: the cells of this window's page. */
export interface RemoteDropSurface {
  refreshOrigin(): Promise<void>;
  cellIndexAtScreen(point: ScreenPoint): number | null;
  showRemoteDragOver(point: ScreenPoint | null): void;
}

const isPoint = (v: unknown): v is ScreenPoint =>
  !!v && typeof v === 'object' && Number.isFinite((v as ScreenPoint).x) && Number.isFinite((v as ScreenPoint).y);

export function examsFlow(ctx: AppCtx, surface: RemoteDropSurface) {
  const { store } = ctx;
  let remotePoint: ScreenPoint | null = null;

  /** A click on an exam row: a PACS exam is fetched, a local study shown from the active cell. */
  const openExam = (item: ExamChoice) => {
    if ('pacs' in item) void ctx.deps.seams.openPacsStudy(item.pacs, {});
    else ctx.placement.showSeries(item.study, store.state.active);
  };

  /** An exam row dropped on a cell. */
  const dropExam = (cell: number, item: ExamChoice) => {
    if ('pacs' in item) void ctx.deps.seams.openPacsStudy(item.pacs, { cell });
    else ctx.placement.showSeries(item.study, cell);
  };

  const over = (at: ScreenPoint | null) => ctx.deps.sendLink({ type: 'drag-over', at });

  const seriesDragOut: DragOut<Series> = {
    over,
    drop: (series, at) => ctx.deps.sendLink({ type: 'drop-series', series: series.key, at }),
  };

  const examDragOut: DragOut<ExamItem> = {
    over,
    drop: (item, at) => {
      const choice = examChoice(item);
      if (!choice) return;
      if ('pacs' in choice) {
        ctx.deps.sendLink({ type: 'drop-pacs', item: choice.pacs, at });
        return;
      }
      const series = preferredSeries(choice.study);
      if (series) ctx.deps.sendLink({ type: 'drop-series', series: series.key, at });
    },
  };

  const forgetRemote = () => {
    remotePoint = null;
    surface.showRemoteDragOver(null);
  };

  /** The cell under a point of the partner's drop, after asking where this window is now. */
  const cellOfDrop = async (at: unknown): Promise<number | null> => {
    forgetRemote();
    if (!isPoint(at)) return null;
    await surface.refreshOrigin();
    return surface.cellIndexAtScreen(at);
  };

  const remoteDragOver = async (at: unknown) => {
    if (!isPoint(at)) {
      forgetRemote();
      return;
    }
    const first = remotePoint === null;
    remotePoint = at;
    if (!first) {
      surface.showRemoteDragOver(at);
      return;
    }
    await surface.refreshOrigin();
    if (remotePoint) surface.showRemoteDragOver(remotePoint);
  };

  const remoteDropSeries = async (key: unknown, at: unknown) => {
    const cell = await cellOfDrop(at);
    if (cell === null || typeof key !== 'string') return;
    const series = store.state.studies.flatMap((s) => s.series).find((s) => s.key === key);
    if (series) ctx.placement.assignSeries(cell, series);
    else ctx.status.showStatus(seriesNotHereText);
  };

  const remoteDropPacs = async (item: unknown, at: unknown) => {
    const cell = await cellOfDrop(at);
    if (cell === null || !item || typeof (item as PacsStudy).studyUid !== 'string') return;
    await ctx.deps.seams.openPacsStudy(item as PacsStudy, { cell });
  };

  /** The drag messages of the partner window; false for any other message. */
  const handleLink = (message: LinkMessage): boolean => {
    switch (message.type) {
      case 'drag-over':
        void remoteDragOver(message.at);
        return true;
      case 'drop-series':
        void remoteDropSeries(message.series, message.at);
        return true;
      case 'drop-pacs':
        void remoteDropPacs(message.item, message.at);
        return true;
      default:
        return false;
    }
  };

  return { openExam, dropExam, seriesDragOut, examDragOut, handleLink };
}

export type ExamsFlow = ReturnType<typeof examsFlow>;
