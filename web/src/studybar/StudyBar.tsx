// The band above the viewport grid: whose images are open, the exams of the
// patient (open here and listed by the PACS), each open study's series and
// reports, the layout and sync switches. It keeps only its filter and
// search; everything else comes from the application.
//
// The PACS list arrives as `pacs` (the last HN search) with `openingKeys`;
// a PACS row is opened through `onOpen`/`onDrop` with its `PacsStudy`, and
// the PACS module does the fetching.

import { useMemo, useState } from 'react';
import type { PacsList } from '../app/state/appState';
import type { DragOut } from '../crossdrag/dragGesture';
import { releaseFocus } from '../toolbar/releaseFocus';
import { useDragItem } from '../crossdrag/useDragItem';
import { formatDicomDate } from '../dicom/dicomText';
import type { ReportRecord } from '../registry/records';
import { preferredSeries } from '../study/priors';
import type { Series, Study } from '../study/types';
import { BarTools, type BarToolsProps } from './BarTools';
import { ExamRows } from './ExamRows';
import { examChoice, examLabel, examList, modalityCounts, searchWords, shownExams, type ExamChoice, type ExamItem } from './examList';
import { PatientBlock } from './PatientBlock';
import { patientLine, shownStudyOf } from './patientLine';
import { SeriesStrip, seriesLabel } from './SeriesStrip';
import './studyBar.css';

export interface StudyBarProps extends BarToolsProps {
  studies: Study[];
  others: Study[][];
  onPatient(studyKey: string): void;
  pacs: PacsList | null;
  openingKeys: ReadonlySet<string>;
  activeStudyKey: string;
  onOpen(item: ExamChoice): void;
  onDrop(cell: number, item: ExamChoice): void;
  examDragOut?: DragOut<ExamItem>;
  shownKeys: readonly string[];
  activeKey: string | null;
  onSelect(series: Series): void;
  onDropSeries(cell: number, series: Series): void;
  dragOut?: DragOut<Series>;
  onCloseAll?: () => void;
  onCloseStudy?: (key: string) => void;
  activeReportKey: string | null;
  onOpenReport(report: ReportRecord): void;
  autoPrior: boolean;
  onAutoPrior(on: boolean): void;
  onHideNames?: () => void;
}

/** The one line of a collapsed bar: the shown study's date, modality and description. */
export function collapsedLine(study: Study | undefined): string {
  if (!study) return '';
  return [formatDicomDate(study.date), preferredSeries(study)?.modality ?? '', study.description].filter((t) => t !== '').join(' · ');
}

export function StudyBar(p: StudyBarProps) {
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [search, setSearch] = useState('');
  const [listHn, setListHn] = useState(p.pacs?.hn);
  // A new HN search starts with no filter and no search text.
  if (listHn !== p.pacs?.hn) {
    setListHn(p.pacs?.hn);
    setChosen(new Set());
    setSearch('');
  }

  const items = useMemo(() => examList(p.studies, p.pacs?.studies ?? []), [p.studies, p.pacs]);
  const counts = useMemo(() => modalityCounts(items), [items]);
  const shown = useMemo(() => shownExams(items, chosen, search), [items, chosen, search]);
  const filtering = counts.some((c) => chosen.has(c.modality)) || searchWords(search).length > 0;
  const shownStudy = p.activeStudyKey ? shownStudyOf(p.studies, p.activeStudyKey) : undefined;

  const examDrag = useDragItem<ExamItem>({
    label: examLabel,
    click: (item) => {
      const choice = examChoice(item);
      if (choice) p.onOpen(choice);
    },
    drop: (cell, item) => {
      const choice = examChoice(item);
      if (choice) p.onDrop(cell, choice);
    },
    out: p.examDragOut,
  });
  const seriesDrag = useDragItem<Series>({ label: seriesLabel, click: p.onSelect, drop: p.onDropSeries, out: p.dragOut });

  const choose = (modality: string | null) =>
    setChosen((old) => {
      if (modality === null) return new Set();
      const next = new Set(old);
      if (next.has(modality)) next.delete(modality);
      else next.add(modality);
      return next;
    });

  return (
    <section className={`study-bar${p.collapsed ? ' collapsed' : ''}`} aria-label="การตรวจ" {...releaseFocus}>
      <PatientBlock
        line={patientLine(p.studies, p.activeStudyKey, p.pacs)}
        others={p.others}
        namesHidden={p.namesHidden}
        onPatient={p.onPatient}
        onHideNames={p.onHideNames}
        filter={{ counts, total: items.length, chosen, onChoose: choose }}
        studiesOpen={p.studies.length > 0}
        onCloseAll={p.onCloseAll}
        showAutoPrior={!!p.pacs}
        autoPrior={p.autoPrior}
        onAutoPrior={p.onAutoPrior}
      />
      <BarTools {...p} />
      {p.collapsed && p.activeStudyKey !== '' && <div className="collapsed-line">{collapsedLine(shownStudy)}</div>}
      <ExamRows
        items={items}
        shown={shown}
        filtering={filtering}
        search={search}
        onSearch={setSearch}
        pacs={p.pacs}
        studies={p.studies}
        shownStudy={p.studies.length > 0 ? shownStudyOf(p.studies, p.activeStudyKey) : undefined}
        namesHidden={p.namesHidden}
        openingKeys={p.openingKeys}
        activeStudyKey={p.activeStudyKey}
        collapsed={p.collapsed}
        drag={examDrag}
      />
      <SeriesStrip
        studies={p.studies}
        activeStudyKey={p.activeStudyKey}
        shownKeys={new Set(p.shownKeys)}
        activeKey={p.activeKey}
        collapsed={p.collapsed}
        onCloseStudy={p.onCloseStudy}
        activeReportKey={p.activeReportKey}
        onOpenReport={p.onOpenReport}
        drag={seriesDrag}
      />
      {examDrag.ghost}
      {seriesDrag.ghost}
    </section>
  );
}
