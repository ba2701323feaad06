// The study bar as the application mounts it: its inputs from the window's
// state and its actions on the window's flows. The bar renders again only
// when one of its inputs changed, not on every change of the window's state
// (a PACS load's progress moves several times a second).

import { useMemo, useRef } from 'react';
import type { ReactElement } from 'react';
import { useHideNames, useViewFlags } from '../display';
import type { AppCtx } from '../app/flows/context';
import type { ShownState } from '../app/state/appState';
import { activeStudyKey, hasImage, isBusy, shownSeriesKeys } from '../app/state/derived';
import { StudyBar } from './StudyBar';
import type { StudyBarProps } from './StudyBar';

export interface AppStudyBarProps {
  ctx: AppCtx;
  s: ShownState;
}

export function AppStudyBar({ ctx, s }: AppStudyBarProps) {
  const namesHidden = useHideNames();
  const view = useViewFlags();
  const busy = isBusy(s);
  const shownKeys = useMemo(() => shownSeriesKeys(s.cells), [s.cells]);
  const props: StudyBarProps = {
    collapsed: !s.sidebarOpen,
    onToggle: () => void ctx.commands.toggleSidebar(),
    studies: s.studies,
    others: s.others,
    onPatient: (key) => ctx.patients.showPatient(key),
    pacs: s.pacsList,
    openingKeys: s.openingKeys,
    activeStudyKey: activeStudyKey(s),
    onOpen: ctx.exams.openExam,
    onDrop: ctx.exams.dropExam,
    examDragOut: ctx.exams.examDragOut,
    shownKeys,
    activeKey: s.cells[s.active]?.key ?? null,
    onSelect: ctx.placement.selectSeries,
    onDropSeries: ctx.placement.assignSeries,
    dragOut: ctx.exams.seriesDragOut,
    onCloseAll: busy ? undefined : ctx.patients.closeAllAndTell,
    onCloseStudy: busy ? undefined : (key) => ctx.patients.closeStudy(key),
    activeReportKey: s.report?.sopUID ?? null,
    onOpenReport: ctx.placement.openReport,
    autoPrior: s.autoPrior,
    onAutoPrior: (autoPrior) => ctx.store.set({ autoPrior }),
    layout: s.layout,
    onLayout: ctx.placement.changeLayout,
    syncSlice: s.syncSlice,
    onSyncSlice: ctx.view.setSyncSlice,
    syncVoi: s.syncVoi,
    onSyncVoi: ctx.view.setSyncVoi,
    linked: s.partnerPatients !== null,
    refLines: s.refLines,
    onRefLines: (refLines) => ctx.store.set({ refLines }),
    hasImage: hasImage(s),
    tags: s.tags,
    onView: ctx.view.viewAction,
    view,
    namesHidden,
    onHideNames: () => ctx.view.viewAction('patient'),
  };
  const last = useRef<{ props: StudyBarProps; bar: ReactElement } | null>(null);
  if (!last.current || !sameInputs(last.current.props, props)) last.current = { props, bar: <StudyBar {...props} /> };
  return last.current.bar;
}

/**
 * Whether the bar's inputs are those it was last rendered with. Its actions
 * are made anew on each render but act on the window's flows only, so any
 * action stands for any other; one that comes and goes (closing while busy)
 * counts as a change.
 */
function sameInputs(a: StudyBarProps, b: StudyBarProps): boolean {
  const keys = Object.keys(a) as (keyof StudyBarProps)[];
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => Object.is(a[k], b[k]) || (typeof a[k] === 'function' && typeof b[k] === 'function'));
}
