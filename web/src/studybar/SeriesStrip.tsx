// The study bar's strip of series: one section per open study with its
// close button, its series (thumbnail, name, image count) and its reports.

import { useEffect, useRef } from 'react';
import type { DragBinding } from '../crossdrag/useDragItem';
import { formatDicomDate } from '../dicom/dicomText';
import { SeriesThumb } from '../grid/SeriesThumb';
import { Icon } from '../icons/Icon';
import type { ReportRecord } from '../registry/records';
import type { Series, Study } from '../study/types';
import { dragHint } from './ExamRows';

export const seriesLabel = (series: Series) => series.description || `Series ${series.number}`;

export interface SeriesStripProps {
  studies: Study[];
  activeStudyKey: string;
  shownKeys: ReadonlySet<string>;
  activeKey: string | null;
  collapsed: boolean;
  onCloseStudy?: (key: string) => void;
  activeReportKey: string | null;
  onOpenReport(report: ReportRecord): void;
  drag: DragBinding<Series>;
}

/** How far the strip scrolls so that an item is in view: the item's study section first. */
export function stripScroll(strip: DOMRect, section: DOMRect, item: DOMRect): number {
  if (item.left >= strip.left - 1 && item.right <= strip.right + 1) return 0;
  return Math.max(section.left - strip.left, item.right - strip.right);
}

export function SeriesStrip(p: SeriesStripProps) {
  const strip = useRef<HTMLDivElement>(null);
  const hovered = useRef(false);
  const handled = useRef<string | null>(null);
  const expanded = useRef(false);

  // The active series comes into view (not under the mouse right after the bar expands).
  useEffect(() => {
    if (p.collapsed) {
      expanded.current = true;
      handled.current = null;
      return;
    }
    const el = strip.current;
    if (!el || !p.activeKey || p.activeKey === handled.current) return;
    handled.current = p.activeKey;
    const afterExpand = expanded.current;
    expanded.current = false;
    if (afterExpand && hovered.current) return;
    const item = [...el.querySelectorAll<HTMLElement>('.series-item')].find((i) => i.dataset.key === p.activeKey);
    const section = item?.closest<HTMLElement>('.study');
    if (!item || !section) return;
    const by = stripScroll(el.getBoundingClientRect(), section.getBoundingClientRect(), item.getBoundingClientRect());
    if (by !== 0) el.scrollLeft += by;
  }, [p.activeKey, p.collapsed, p.studies]);

  // A vertical wheel over the strip scrolls it sideways.
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const wheel = (e: WheelEvent) => {
      if (Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      e.preventDefault();
      el.scrollLeft += e.deltaY;
    };
    el.addEventListener('wheel', wheel, { passive: false });
    return () => el.removeEventListener('wheel', wheel);
  }, []);

  return (
    <div
      className="bar-series"
      ref={strip}
      onMouseEnter={() => (hovered.current = true)}
      onMouseLeave={() => (hovered.current = false)}
    >
      {p.studies.map((study) => (
        <section key={study.key} className={`study${study.key === p.activeStudyKey ? ' active' : ''}`}>
          <div className="study-head">
            <span>
              {formatDicomDate(study.date)} · {study.description}
            </span>
            <button
              type="button"
              className="close-study"
              aria-label="ปิดการตรวจนี้"
              title="ปิดเฉพาะการตรวจนี้ (การตรวจอื่นยังเปิดอยู่ · เส้นวัดที่บันทึกไว้ยังอยู่)"
              disabled={!p.onCloseStudy}
              onClick={() => p.onCloseStudy?.(study.key)}
            >
              <svg viewBox="0 0 10 10" aria-hidden="true">
                <path d="M2 2L8 8M8 2L2 8" />
              </svg>
            </button>
          </div>
          <div className="study-items">
            {study.series.map((series) => {
              const state = series.key === p.activeKey ? ' active' : p.shownKeys.has(series.key) ? ' shown' : '';
              return (
                <button
                  key={series.key}
                  type="button"
                  className={`series-item${state}`}
                  data-key={series.key}
                  title={`${series.description}\n${dragHint}`}
                  {...p.drag.bind(series)}
                >
                  <SeriesThumb imageIds={series.imageIds} />
                  <span className="series-name">{seriesLabel(series)}</span>
                  <span className="series-count">
                    {series.modality} · {series.imageIds.length} ภาพ
                  </span>
                </button>
              );
            })}
            {study.reports.map((report) => (
              <button
                key={report.sopUID}
                type="button"
                className={`report-item${report.sopUID === p.activeReportKey ? ' active' : ''}`}
                title="เปิดผลอ่าน (PDF) ข้างภาพ"
                onClick={() => p.onOpenReport(report)}
              >
                <Icon name="report" />
                <span className="series-name">{report.title || 'ผลอ่าน'}</span>
                <span className="series-count">{formatDicomDate(report.date)}</span>
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
