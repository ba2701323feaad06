// The study bar's exam list: its head and search box, the PACS note and one
// row per shown exam, each clickable and draggable onto a cell.

import { useEffect, useRef } from 'react';
import type { PacsList } from '../app/state/appState';
import type { DragBinding } from '../crossdrag/useDragItem';
import { formatDicomDate, formatDicomTime } from '../dicom/dicomText';
import { sameHn } from '../study/patientIdentity';
import type { Study } from '../study/types';
import type { ExamItem } from './examList';
import { otherPatientWarning } from './patientLine';

export const dragHint = 'คลิก = เปิดในช่องที่เลือก · ลาก = วางในช่องไหนก็ได้';

/** The PACS note above the rows, or empty. */
export function pacsNote(pacs: PacsList | null | undefined, studies: Study[], namesHidden: boolean): string {
  if (!pacs) return '';
  const note = pacs.loading ? 'กำลังค้นหา…' : pacs.error ? pacs.error : pacs.studies.length === 0 ? 'ไม่พบการตรวจของ HN นี้' : '';
  if (note === '') return '';
  const prefix = studies.length > 0 && !studies.some((s) => sameHn(s.patientId, pacs.hn)) && !namesHidden;
  return prefix ? `HN ${pacs.hn}: ${note}` : note;
}

function rowTitle(item: ExamItem): string {
  const first = [formatDicomDate(item.date), formatDicomTime(item.time), item.modality, item.description].filter((t) => t !== '');
  const lines = [first.join(' · ')];
  if (item.accession) lines.push(`Accession ${item.accession}`);
  lines.push(dragHint);
  return lines.join('\n');
}

const imageCount = (study: Study) => study.series.reduce((n, s) => n + s.imageIds.length, 0);

export interface ExamRowsProps {
  items: ExamItem[];
  shown: ExamItem[];
  filtering: boolean;
  search: string;
  onSearch(text: string): void;
  pacs: PacsList | null | undefined;
  studies: Study[];
  shownStudy: Study | undefined;
  namesHidden: boolean;
  openingKeys: ReadonlySet<string>;
  activeStudyKey: string;
  collapsed: boolean;
  drag: DragBinding<ExamItem>;
}

export function ExamRows(p: ExamRowsProps) {
  const list = useRef<HTMLDivElement>(null);
  const hovered = useRef(false);

  // The active exam row comes into view when it changes or the bar expands.
  useEffect(() => {
    if (p.collapsed || hovered.current) return;
    const row = list.current?.querySelector<HTMLElement>('.pacs-row.active');
    row?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [p.activeStudyKey, p.collapsed]);

  const note = pacsNote(p.pacs, p.studies, p.namesHidden);
  const head = p.filtering ? `${p.shown.length} จาก ${p.items.length} การตรวจ` : `${p.items.length} การตรวจ`;
  return (
    <div className="bar-studies">
      <div className="studies-head">
        <span>{head}</span>
        {p.items.length > 3 && (
          <input
            type="search"
            placeholder="ค้นหา: วันที่ ชื่อการตรวจ accession"
            title="เช่น 31/10/2568, 2025, chest, accession"
            aria-label="ค้นหาการตรวจ"
            spellCheck={false}
            autoComplete="off"
            autoCorrect="off"
            autoCapitalize="off"
            value={p.search}
            onChange={(e) => p.onSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape' && p.search !== '') {
                e.preventDefault();
                e.stopPropagation();
                e.nativeEvent.stopImmediatePropagation();
                p.onSearch('');
              }
            }}
          />
        )}
      </div>
      <div
        className="exam-list"
        ref={list}
        onMouseEnter={() => (hovered.current = true)}
        onMouseLeave={() => (hovered.current = false)}
      >
        {note !== '' && <div className={`pacs-note${p.pacs?.error && !p.pacs.loading ? ' error' : ''}`}>{note}</div>}
        {p.items.length > 0 && p.shown.length === 0 && <div className="exam-none">ไม่มีการตรวจที่ตรงกับที่ค้นหา</div>}
        {p.shown.map((item) => {
          const warning = otherPatientWarning(item, p.shownStudy, p.studies, p.pacs, p.namesHidden);
          const classes = ['pacs-row', item.study && 'opened', item.key === p.activeStudyKey && 'active'].filter(Boolean).join(' ');
          const state = item.study ? String(imageCount(item.study)) : p.openingKeys.has(item.key) ? 'กำลังเปิด…' : '';
          return (
            <button key={item.key} type="button" className={classes} title={rowTitle(item)} data-key={item.key} {...p.drag.bind(item)}>
              <span className="when">
                {formatDicomDate(item.date)} {formatDicomTime(item.time)}
              </span>
              <span className="modality">{item.modality || '?'}</span>
              <span className="description">
                {warning !== null && <span className="other-patient">⚠ {warning} </span>}
                {item.description || '–'}
              </span>
              {state !== '' && <span className="state">{state}</span>}
            </button>
          );
        })}
      </div>
    </div>
  );
}
