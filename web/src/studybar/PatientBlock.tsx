// The study bar's patient block: whose images these are, the switch between
// the open patients, hidden names, the modality filter, Close All and the
// prior switch.

import { Icon } from '../icons/Icon';
import { IconButton } from '../toolbar/IconButton';
import type { Study } from '../study/types';
import { otherPatientEntry, patientDetails, patientName, type PatientLine } from './patientLine';

export interface ModalityFilterProps {
  counts: { modality: string; count: number }[];
  total: number;
  chosen: ReadonlySet<string>;
  onChoose(modality: string | null): void;
}

function ModalityFilter({ counts, total, chosen, onChoose }: ModalityFilterProps) {
  const none = !counts.some((c) => chosen.has(c.modality));
  return (
    <div className="pacs-filter" role="group" aria-label="Modality" title="เลือกได้หลายชนิดพร้อมกัน (เช่น CT และ MR) · All = ทั้งหมด">
      <button type="button" className={none ? 'on' : undefined} aria-pressed={none} onClick={() => onChoose(null)}>
        All {total}
      </button>
      {counts.map(({ modality, count }) => (
        <button
          key={modality}
          type="button"
          className={chosen.has(modality) ? 'on' : undefined}
          aria-pressed={chosen.has(modality)}
          onClick={() => onChoose(modality)}
        >
          {modality} {count}
        </button>
      ))}
    </div>
  );
}

export interface PatientBlockProps {
  line: PatientLine | null;
  others: Study[][];
  namesHidden: boolean;
  onPatient(studyKey: string): void;
  /** Switches hidden names; absent until hidden names are available (the button is then disabled). */
  onHideNames?: () => void;
  filter: ModalityFilterProps | null;
  studiesOpen: boolean;
  onCloseAll?: () => void;
  /** The prior switch is offered only with a PACS list. */
  showAutoPrior: boolean;
  autoPrior: boolean;
  onAutoPrior(on: boolean): void;
}

export function PatientBlock(p: PatientBlockProps) {
  const hidden = p.namesHidden;
  return (
    <div className="bar-patient">
      <div className="patient-head">
        <span className="patient" title={hidden ? undefined : patientName(p.line, false)}>
          {patientName(p.line, hidden)}
        </span>
        {p.others.length > 0 && (
          <span className="select-btn patient-switch" title="เปิดมาหลายคน แสดงทีละคน: เลือกคนไข้">
            <span>1/{p.others.length + 1} ▾</span>
            <select
              aria-label="เลือกคนไข้"
              value=""
              onChange={(e) => {
                if (e.target.value) p.onPatient(e.target.value);
              }}
            >
              <option value="" disabled>
                เลือกคนไข้
              </option>
              {p.others.map((group, i) => (
                <option key={group[0]?.key ?? i} value={group[0]?.key ?? ''}>
                  {otherPatientEntry(group, i, hidden)}
                </option>
              ))}
            </select>
          </span>
        )}
        <button
          type="button"
          className={`icon-only hide-names${hidden ? ' on' : ''}`}
          aria-label="Hide name/HN"
          aria-pressed={hidden}
          disabled={!p.onHideNames}
          title={
            hidden
              ? 'แสดงชื่อ HN และชื่อโรงพยาบาล (H)'
              : 'ซ่อนชื่อ HN และชื่อโรงพยาบาลบนจอ เช่น ตอนสอนหรือแชร์จอ (H) · เปิดโปรแกรมใหม่จะแสดงตามปกติ'
          }
          onClick={p.onHideNames}
        >
          <Icon name={hidden ? 'patient-hidden' : 'patient'} />
        </button>
      </div>
      <div className="patient-id">{patientDetails(p.line, hidden)}</div>
      {p.filter && p.filter.counts.length > 1 && <ModalityFilter {...p.filter} />}
      <div className="foot">
        <IconButton
          icon="close-all"
          label="Close All"
          className="small with-icon"
          disabled={!p.onCloseAll}
          title={p.studiesOpen ? 'ปิดภาพทั้งหมด (รายการตรวจจาก PACS ยังอยู่ · กดอีกครั้ง = ปิดรายการด้วย)' : 'ปิดรายการตรวจ'}
          onClick={p.onCloseAll}
        />
        {p.showAutoPrior && (
          <label
            className="auto-prior"
            title="เปิดการตรวจแล้ว โหลดการตรวจครั้งก่อน (modality เดียวกัน) มาเทียบด้วย · ปิดได้ถ้าเน็ตช้า"
          >
            <input type="checkbox" checked={p.autoPrior} onChange={(e) => p.onAutoPrior(e.target.checked)} />
            โหลดผลเก่า
          </label>
        )}
      </div>
    </div>
  );
}
