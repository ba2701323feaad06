// The study bar as the application mounts it: its inputs from the window's
// state and its actions on the window's flows.

import { useHideNames, useViewFlags } from '../display';
import type { AppCtx } from '../app/flows/context';
import type { ShownState } from '../app/state/appState';
import { activeStudyKey, hasImage, isBusy, shownSeriesKeys } from '../app/state/derived';
import { StudyBar } from './StudyBar';

export interface AppStudyBarProps {
  ctx: AppCtx;
  s: ShownState;
}

export function AppStudyBar({ ctx, s }: AppStudyBarProps) {
  const namesHidden = useHideNames();
  const view = useViewFlags();
  const busy = isBusy(s);
  return (
    <StudyBar
      collapsed={!s.sidebarOpen}
      onToggle={() => void ctx.commands.toggleSidebar()}
      studies={s.studies}
      others={s.others}
      onPatient={(key) => ctx.patients.showPatient(key)}
      pacs={s.pacsList}
      openingKeys={s.openingKeys}
      activeStudyKey={activeStudyKey(s)}
      onOpen={ctx.exams.openExam}
      onDrop={ctx.exams.dropExam}
      examDragOut={ctx.exams.examDragOut}
      shownKeys={shownSeriesKeys(s.cells)}
      activeKey={s.cells[s.active]?.key ?? null}
      onSelect={ctx.placement.selectSeries}
      onDropSeries={ctx.placement.assignSeries}
      dragOut={ctx.exams.seriesDragOut}
      onCloseAll={busy ? undefined : ctx.patients.closeAllAndTell}
      onCloseStudy={busy ? undefined : (key) => ctx.patients.closeStudy(key)}
      activeReportKey={s.report?.sopUID ?? null}
      onOpenReport={ctx.placement.openReport}
      autoPrior={s.autoPrior}
      onAutoPrior={(autoPrior) => ctx.store.set({ autoPrior })}
      layout={s.layout}
      onLayout={ctx.placement.changeLayout}
      syncSlice={s.syncSlice}
      onSyncSlice={ctx.view.setSyncSlice}
      syncVoi={s.syncVoi}
      onSyncVoi={ctx.view.setSyncVoi}
      linked={s.partnerPatients !== null}
      refLines={s.refLines}
      onRefLines={(refLines) => ctx.store.set({ refLines })}
      hasImage={hasImage(s)}
      tags={s.tags}
      onView={ctx.view.viewAction}
      view={view}
      namesHidden={namesHidden}
      onHideNames={() => ctx.view.viewAction('patient')}
    />
  );
}
