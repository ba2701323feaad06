// The study model as text: patients, studies, series with their split
// labels, the preferred series and the chosen prior.

import { formatDicomDate, formatDicomTime } from '../dicom/dicomText';
import { groupPatients } from '../study/patientIdentity';
import { preferredSeries, priorNote, priorOf } from '../study/priors';
import type { Study } from '../study/types';

function when(date: string, time: string): string {
  return [formatDicomDate(date), formatDicomTime(time)].filter(Boolean).join(' ') || '(no date)';
}

export function describeStudies(studies: Study[]): string[] {
  const lines: string[] = [];
  for (const group of groupPatients(studies)) {
    const first = group[0];
    const born = first.patientBirthDate ? ` · born ${formatDicomDate(first.patientBirthDate)}` : '';
    lines.push(`Patient ${first.patientName || '(no name)'} · HN ${first.patientId || '(none)'}${born}`);
    for (const study of group) {
      const preferred = preferredSeries(study);
      lines.push(`  Study ${when(study.date, study.time)} ${study.description || '(no description)'} [${study.key}]`);
      if (study.patientId !== first.patientId || study.patientName !== first.patientName) {
        lines.push(`    as ${study.patientName} · HN ${study.patientId}`);
      }
      for (const series of study.series) {
        const mark = series.key === preferred?.key ? '*' : ' ';
        const number = series.number === 9007199254740991 ? '-' : String(series.number);
        lines.push(
          `   ${mark} ${number.padStart(3)} ${series.description || '(no description)'} · ${series.modality} ${series.thickness} mm · ${series.imageIds.length} images [${series.key}]`,
        );
        const note = priorNote(series, studies);
        if (note && series.key === preferred?.key) lines.push(`          ${note}`);
      }
      for (const report of study.reports) {
        lines.push(`    report ${report.format} "${report.title}" ${when(report.date, report.time)}`);
      }
      lines.push(`    preferred: ${preferred ? preferred.description || preferred.key : 'none'}`);
      const prior = priorOf(study, studies);
      lines.push(`    prior: ${prior ? `${when(prior.date, prior.time)} ${prior.description} [${prior.key}]` : 'none'}`);
    }
  }
  return lines;
}
