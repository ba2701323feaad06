// The RECIST 1.1 strip above the status bar: the patient's five target
// lesions with their baseline and current sizes, the sums and changes, the
// response and the warnings. It stores the sheet after every change and
// keeps working while hidden.

import { useEffect, useRef } from 'react';
import { errorText } from '../../app/errorText';
import { copyText } from '../../export/saveAndClipboard';
import { shortcutLabel } from '../../shell/platform';
import { cornerstoneLines } from './cornerstoneLines';
import type { LineLibrary } from './lines';
import { LesionHead, SizeCell } from './RecistCells';
import { RecistSide } from './RecistSide';
import type { RecistSummary } from './response';
import { lesionCount } from './sheet';
import type { SlotColumn } from './sheet';
import { percentText, recistBadgeText, recistReportText, sizeText } from './texts';
import { useArmed } from './useArmed';
import { useRecistSession } from './useRecistSession';
import './recist.css';

export interface RecistPanelProps {
  patient: string;
  hidden: boolean;
  /** Study date "YYYYMMDD" of the study that holds the image. */
  dateOf(imageId: string): string | undefined;
  /** Patient key of the study that holds the image; a line on another patient's image is refused. */
  patientOf(imageId: string): string | undefined;
  onNote(text: string): void;
  onBadge(text: string | undefined): void;
  onClose(): void;
  /** The measurement lines (the imaging library's unless a test gives its own). */
  lines?: LineLibrary;
  copy?: (text: string) => Promise<void>;
}

const siteSuggestions = [
  'Liver', 'Lung R', 'Lung L', 'Lymph node', 'Adrenal', 'Kidney', 'Pancreas',
  'Spleen', 'Peritoneum', 'Pleura', 'Bone (soft tissue)', 'Brain', 'Breast', 'Soft tissue',
];

const lesionIndices = Array.from({ length: lesionCount }, (_, i) => i);

function SumCell({ column, summary, hasHistory }: { column: SlotColumn; summary: RecistSummary; hasHistory: boolean }) {
  const sum = column === 'base' ? summary.baseSum : summary.nowSum;
  const { fromBase, fromNadir } = summary;
  const change = fromBase === undefined ? '' : fromBase <= -30 ? 'good' : summary.target === 'PD' ? 'bad' : '';
  return (
    <div className="recist-sum">
      {sum === undefined ? <span className="sub">—</span> : <b>{sizeText(sum)}</b>}
      {column === 'now' && fromBase !== undefined && (
        <span className={change} title="เทียบ baseline (PR เมื่อลดลง ≥ 30%)">{` ${percentText(fromBase)}`}</span>
      )}
      {column === 'now' && hasHistory && fromNadir !== undefined && (
        <span className="sub" title="เทียบ nadir (PD เมื่อเพิ่ม ≥ 20% และ ≥ 5 mm)">{` nadir ${percentText(fromNadir)}`}</span>
      )}
    </div>
  );
}

export default function RecistPanel(props: RecistPanelProps) {
  const latest = useRef(props);
  latest.current = props;
  const session = useRecistSession({
    patient: props.patient,
    lines: props.lines ?? cornerstoneLines,
    dateOf: (imageId) => latest.current.dateOf(imageId),
    patientOf: (imageId) => latest.current.patientOf(imageId),
    note: (text) => latest.current.onNote(text),
  });
  const { armed, press } = useArmed();
  const { sheet, summary } = session;

  const badge = recistBadgeText(summary);
  useEffect(() => latest.current.onBadge(badge), [badge]);
  useEffect(() => () => latest.current.onBadge(undefined), []);

  const copy = () => {
    (props.copy ?? copyText)(recistReportText(sheet, summary)).then(
      () => props.onNote(`คัดลอก RECIST แล้ว: วาง (${shortcutLabel('V')}) ในรายงานได้`),
      (error) => props.onNote(`คัดลอกไม่ได้: ${errorText(error)}`),
    );
  };

  const row = (column: SlotColumn, name: string) => (
    <>
      <div className="recist-row-name">{name}</div>
      {lesionIndices.map((i) => (
        <SizeCell key={i} session={session} index={i} column={column} />
      ))}
      <SumCell column={column} summary={summary} hasHistory={sheet.history.length > 0} />
    </>
  );

  return (
    <section className="recist" hidden={props.hidden} aria-label="RECIST 1.1">
      <div className="recist-grid">
        <div
          className="recist-title"
          title="RECIST 1.1: target ≤ 5 รอยโรค (≤ 2 ต่ออวัยวะ) · non-nodal วัดแนวยาวที่สุด ≥ 10 mm · node วัด short axis ≥ 15 mm"
        >
          <b>RECIST</b> 1.1
        </div>
        {lesionIndices.map((i) => (
          <LesionHead key={i} session={session} index={i} armed={armed === `clear-${i}`} onClear={() => press(`clear-${i}`, () => session.clearLesion(i))} />
        ))}
        <div className="recist-sum-head">
          Sum
          <button type="button" className="icon-only recist-x" title="ซ่อน (ค่ายังอยู่ · กด RECIST ที่แถบล่างเพื่อเปิดอีกครั้ง)" aria-label="ซ่อน RECIST" onClick={props.onClose}>
            ▾
          </button>
        </div>
        {row('base', 'Baseline')}
        {row('now', 'ครั้งนี้')}
      </div>
      <RecistSide
        session={session}
        armed={armed}
        onCopy={copy}
        onFollowUp={() => press('follow-up', () => session.followUp())}
        onClearAll={() => press('clear-all', () => session.clearAll())}
      />
      {summary.warnings.length > 0 && <div className="recist-warn">{`⚠ ${summary.warnings.join(' · ')}`}</div>}
      <datalist id="recist-sites">
        {siteSuggestions.map((s) => (
          <option key={s} value={s} />
        ))}
      </datalist>
    </section>
  );
}
