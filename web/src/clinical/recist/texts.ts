// The texts of a RECIST sheet: sizes, percentages and dates as shown, the
// English report for pasting into a radiology report, and the badge of the
// status-bar button.

import type { RecistSummary, ResponseCode } from './response';
import { targetsOf } from './response';
import type { NonTarget, RecistMeasure, RecistSheet } from './sheet';

export const responseNames: Record<ResponseCode, string> = {
  CR: 'Complete response',
  PR: 'Partial response',
  SD: 'Stable disease',
  PD: 'Progressive disease',
  NE: 'Not evaluable',
};

export const nonTargetLabels: Record<Exclude<NonTarget, ''>, string> = {
  CR: 'CR',
  nonCR: 'Non-CR/Non-PD',
  PD: 'Unequivocal progression',
  NE: 'Not evaluated',
};

export const sizeText = (mm: number) => `${mm.toFixed(1)} mm`;

export function percentText(value: number): string {
  const rounded = Math.round(value * 10) / 10;
  const sign = rounded > 0 ? '+' : rounded < 0 ? '−' : '';
  return `${sign}${Math.abs(rounded).toFixed(1)}%`;
}

/** YYYYMMDD as DD/MM/YYYY; anything else as written. */
export function dateText(date: string): string {
  return /^\d{8}$/.test(date) ? `${date.slice(6, 8)}/${date.slice(4, 6)}/${date.slice(0, 4)}` : date;
}

function measureText(m: RecistMeasure | undefined): string {
  if (!m) return 'not measured';
  if (m.note === 'gone') return 'disappeared (0 mm)';
  if (m.note === 'small') return 'too small to measure (5 mm)';
  return sizeText(m.mm);
}

function datesOf(measures: (RecistMeasure | undefined)[]): string {
  const dates = [...new Set(measures.map((m) => m?.date).filter((d): d is string => !!d))];
  return dates.map(dateText).join(', ');
}

export function recistReportText(sheet: RecistSheet, summary: RecistSummary): string {
  const targets = targetsOf(sheet).map((t) => t.lesion);
  const halves = [datesOf(targets.map((l) => l.base)), datesOf(targets.map((l) => l.now))];
  const dateParts = [halves[0] && `baseline ${halves[0]}`, halves[1] && `follow-up ${halves[1]}`].filter(Boolean);
  const lines = [dateParts.length > 0 ? `RECIST 1.1 (${dateParts.join(' → ')})` : 'RECIST 1.1', 'Target lesions:'];
  targets.forEach((l, i) => {
    const site = l.site.trim() || 'Lesion';
    const current = summary.target ? ` → ${measureText(l.now)}` : '';
    lines.push(`  ${i + 1}. ${site}${l.node ? ' (node, short axis)' : ''}: ${measureText(l.base)}${current}`);
  });
  if (summary.baseSum !== undefined) {
    let sums = `Sum of diameters: ${sizeText(summary.baseSum)}`;
    if (summary.nowSum !== undefined) {
      sums += ` → ${sizeText(summary.nowSum)}`;
      if (summary.fromBase !== undefined) {
        sums += ` (${percentText(summary.fromBase)} from baseline`;
        if (summary.nadir !== undefined && sheet.history.length > 0) {
          const fromNadir = summary.fromNadir !== undefined ? percentText(summary.fromNadir) : 'n/a';
          sums += `; ${fromNadir} from nadir ${sizeText(summary.nadir)}`;
        }
        sums += ')';
      }
    }
    lines.push(sums);
  }
  if (sheet.nonTarget !== '') lines.push(`Non-target lesions: ${nonTargetLabels[sheet.nonTarget]}`);
  if (summary.target || sheet.newLesion) lines.push(`New lesions: ${sheet.newLesion ? 'present' : 'none'}`);
  if (summary.target) lines.push(`Target response: ${summary.target}`);
  if (summary.overall) lines.push(`Overall response: ${summary.overall} (${responseNames[summary.overall]})`);
  return lines.join('\n');
}

export function recistBadgeText(summary: RecistSummary): string | undefined {
  if (summary.overall) return summary.fromBase === undefined ? summary.overall : `${summary.overall} ${percentText(summary.fromBase)}`;
  return summary.baseSum === undefined ? undefined : `Σ ${sizeText(summary.baseSum)}`;
}
