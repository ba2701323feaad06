// Sums, nadir, changes and the RECIST 1.1 responses of a sheet, with the
// warnings about entries RECIST does not allow. Every size is counted in
// whole tenths of a millimetre so that sums and thresholds are exact.

import type { RecistLesion, RecistSheet } from './sheet';

export type ResponseCode = 'CR' | 'PR' | 'SD' | 'PD' | 'NE';

export interface RecistSummary {
  baseSum?: number;
  nowSum?: number;
  nadir?: number;
  fromBase?: number;
  fromNadir?: number;
  target?: ResponseCode;
  overall?: ResponseCode;
  warnings: string[];
}

const tenths = (mm: number) => Math.round(mm * 10);

/** The lesions that have a baseline, with their place (0-based) on the sheet. */
export function targetsOf(sheet: RecistSheet): { lesion: RecistLesion; index: number }[] {
  return sheet.lesions.map((lesion, index) => ({ lesion, index })).filter((t) => t.lesion.base !== undefined);
}

function siteWarnings(sheet: RecistSheet): string[] {
  const sites = new Map<string, { name: string; count: number }>();
  for (const { lesion } of targetsOf(sheet)) {
    const name = lesion.site.trim();
    if (name === '') continue;
    const key = name.toLowerCase();
    const entry = sites.get(key) ?? { name, count: 0 };
    entry.count += 1;
    sites.set(key, entry);
  }
  return [...sites.values()].filter((s) => s.count > 2).map((s) => `"${s.name}" มี ${s.count} รอยโรค: RECIST ให้ target ไม่เกิน 2 ต่ออวัยวะ`);
}

function lesionWarnings(sheet: RecistSheet): string[] {
  const out: string[] = [];
  sheet.lesions.forEach((lesion, i) => {
    const k = i + 1;
    const { base, now } = lesion;
    if (base && !base.note) {
      if (lesion.node && tenths(base.mm) < 150) out.push(`T${k}: node short axis < 15 mm ไม่ใช่ target (10–15 mm = non-target)`);
      else if (!lesion.node && tenths(base.mm) < 100) out.push(`T${k}: < 10 mm ไม่ใช่ measurable lesion`);
    }
    if (now && !base) out.push(`T${k}: ยังไม่มีค่า baseline`);
    if (base?.date && now?.date && now.date < base.date) out.push(`T${k}: ค่า "ตอนนี้" มาจากการตรวจที่เก่ากว่า baseline`);
  });
  return out;
}

/** Every target gone: a node below 10 mm, any other lesion at exactly 0. */
function allGone(targets: RecistLesion[]): boolean {
  return targets.every((l) => (l.node ? tenths(l.now!.mm) < 100 : tenths(l.now!.mm) === 0));
}

export function summarizeRecist(sheet: RecistSheet): RecistSummary {
  const targets = targetsOf(sheet).map((t) => t.lesion);
  const measured = targets.filter((l) => l.now !== undefined);
  const warnings = [...siteWarnings(sheet), ...lesionWarnings(sheet)];
  if (measured.length > 0 && measured.length < targets.length) {
    warnings.push(`วัดครั้งนี้แล้ว ${measured.length} จาก ${targets.length} รอยโรค: ต้องวัดครบทุกตัวจึงสรุปได้`);
  }
  const summary: RecistSummary = { warnings };
  if (targets.length === 0) {
    summary.overall = overallOf(sheet, undefined);
    return summary;
  }

  const B = targets.reduce((sum, l) => sum + tenths(l.base!.mm), 0);
  const N = measured.length === targets.length ? targets.reduce((sum, l) => sum + tenths(l.now!.mm), 0) : undefined;
  const nadir = Math.min(B, ...sheet.history.map((h) => tenths(h.sum)));
  summary.baseSum = B / 10;
  summary.nadir = nadir / 10;
  if (N !== undefined) {
    summary.nowSum = N / 10;
    if (B !== 0) summary.fromBase = ((N - B) / B) * 100;
    if (nadir !== 0) summary.fromNadir = ((N - nadir) / nadir) * 100;
  }

  if (measured.length > 0) summary.target = N === undefined ? 'NE' : targetResponse(targets, B, N, nadir);
  summary.overall = overallOf(sheet, summary.target);
  return summary;
}

function targetResponse(targets: RecistLesion[], B: number, N: number, nadir: number): ResponseCode {
  const d = N - nadir;
  if (d >= 50 && 5 * d >= nadir) return 'PD';
  if (allGone(targets)) return 'CR';
  if (B > 0 && 10 * (B - N) >= 3 * B) return 'PR';
  return 'SD';
}

function overallOf(sheet: RecistSheet, target: ResponseCode | undefined): ResponseCode | undefined {
  if (sheet.newLesion || sheet.nonTarget === 'PD' || target === 'PD') return 'PD';
  if (target === 'CR') return sheet.nonTarget === 'CR' || sheet.nonTarget === '' ? 'CR' : 'PR';
  return target;
}

/** The sheet for the next follow-up: the current sum joins the history and the current row empties. */
export function startFollowUp(sheet: RecistSheet, summary: RecistSummary): RecistSheet {
  if (summary.nowSum === undefined) return sheet;
  const date = sheet.lesions.find((l) => l.now?.date)?.now?.date ?? '';
  return {
    ...sheet,
    lesions: sheet.lesions.map(({ now: _now, ...rest }) => rest),
    newLesion: false,
    history: [...sheet.history, { date, sum: summary.nowSum }],
  };
}
