// The report beside the images: PDF pages at three zoom steps, the lines of
// a structured report, or a video clip. Loaded on first use.

import { useEffect, useRef, useState } from 'react';
import { errorText } from '../app/errorText';
import { formatDicomDate, formatDicomTime } from '../dicom/dicomText';
import type { ReportRecord } from '../registry/records';
import { isMac } from '../shell/platform';
import { showPdfPages } from './pdfPages';
import './reportPanel.css';
import { useEscapeCloses } from '../display/useEscapeCloses';

export interface ReportPanelProps {
  report: ReportRecord;
  namesHidden: boolean;
  onClose(): void;
}

export const zoomSteps = [1, 1.5, 2] as const;

export const zoomLabel = (zoom: number) => (zoom === 1 ? 'พอดี' : `×${zoom}`);

export function reportTitle(report: ReportRecord): string {
  return report.title || 'ผลอ่าน';
}

function PdfPages({ report, zoom, onPageCount }: { report: ReportRecord; zoom: number; onPageCount(n: number): void }) {
  const pages = useRef<HTMLDivElement>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    const container = pages.current;
    if (!container) return;
    container.replaceChildren();
    setError('');
    return showPdfPages(report.pdf, container, { zoom, onPageCount, onError: (e) => setError(errorText(e)) });
  }, [report, zoom, onPageCount]);
  return (
    <>
      {error !== '' && <div className="pacs-note error">เปิดไม่ได้: {error}</div>}
      <div className="report-pages" ref={pages} />
    </>
  );
}

function SrLines({ report }: { report: ReportRecord }) {
  return (
    <div className="sr-lines">
      {(report.lines ?? []).map((line, i) => (
        <div key={i} className={`sr-line${line.value === '' ? ' sr-heading' : ''}`} style={{ paddingLeft: 12 + 14 * line.depth }}>
          {line.name !== '' && <span className="sr-name">{line.name}</span>}
          {line.value !== '' && <span className="sr-value">{line.value}</span>}
        </div>
      ))}
    </div>
  );
}

function Video({ report }: { report: ReportRecord }) {
  const video = report.video!;
  const [url, setUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (video.type === '') return;
    const address = URL.createObjectURL(new Blob([video.bytes as BlobPart], { type: video.type }));
    setUrl(address);
    return () => URL.revokeObjectURL(address);
  }, [video]);
  if (video.type === '') {
    return (
      <div className="pacs-note">
        {isMac ? 'วิดีโอนี้เป็น MPEG-2 ซึ่ง Mac เล่นไม่ได้' : 'วิดีโอนี้เป็น MPEG-2 หรือ HEVC (H.265) ซึ่งเครื่องนี้เล่นไม่ได้'}
      </div>
    );
  }
  return (
    <>
      {failed && <div className="pacs-note error">เปิดไม่ได้: รูปแบบวิดีโอนี้เล่นบนเครื่องนี้ไม่ได้</div>}
      {url && <video className="report-video" src={url} controls playsInline onError={() => setFailed(true)} />}
    </>
  );
}

export default function ReportPanel({ report, namesHidden, onClose }: ReportPanelProps) {
  const [zoom, setZoom] = useState<number>(1);
  const [pageCount, setPageCount] = useState<number | null>(null);
  const [revealed, setRevealed] = useState(false);
  // A reveal holds only for the hiding it was given under.
  const [revealedUnder, setRevealedUnder] = useState(namesHidden);
  if (revealedUnder !== namesHidden) {
    setRevealedUnder(namesHidden);
    setRevealed(false);
  }

  useEscapeCloses(onClose);

  const masked = namesHidden && !revealed;
  const when = `${formatDicomDate(report.date)} ${formatDicomTime(report.time)}${pageCount !== null ? ` · ${pageCount} หน้า` : ''}`;
  const nextZoom = () => setZoom((z) => zoomSteps[(zoomSteps.indexOf(z as 1) + 1) % zoomSteps.length]);

  return (
    <aside className="report-panel" aria-label="ผลอ่าน">
      <div className="report-head">
        <div className="report-title">
          <div>{reportTitle(report)}</div>
          <div className="report-when">{when}</div>
        </div>
        {report.format === 'pdf' && !masked && (
          <button type="button" className="small" title="ขยาย / ย่อ" onClick={nextZoom}>
            {zoomLabel(zoom)}
          </button>
        )}
        <button type="button" className="small" title="ปิด (Esc)" aria-label="ปิด" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="report-body">
        {masked ? (
          <div className="report-hidden">
            <div>ซ่อนชื่ออยู่: ผลอ่านมีชื่อและ HN ผู้ป่วย</div>
            <button type="button" onClick={() => setRevealed(true)}>
              แสดงผลอ่านนี้
            </button>
          </div>
        ) : report.format === 'pdf' ? (
          <PdfPages report={report} zoom={zoom} onPageCount={setPageCount} />
        ) : report.format === 'sr' ? (
          <SrLines report={report} />
        ) : (
          <Video report={report} />
        )}
      </div>
    </aside>
  );
}
