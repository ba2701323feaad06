// The numbers and text lines of the measurement tools' text boxes.

/** 0 decimals from 100 up, 1 from 10 up, else 2 (fixed-point text). */
export function formatStat(x: number): string {
  if (x >= 100) return x.toFixed(0);
  if (x >= 10) return x.toFixed(1);
  return x.toFixed(2);
}

type Stats = Record<string, unknown>;
interface ToolData {
  label?: string;
  text?: string;
  cachedStats?: Record<string, Stats | undefined>;
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && !Number.isNaN(v);
const unitText = (v: unknown): string => (typeof v === 'string' ? v : '');

function statsOf(data: ToolData, targetId: string): Stats {
  return data.cachedStats?.[targetId] ?? {};
}

export function lengthTextLines(data: ToolData, targetId: string): string[] | undefined {
  const { length, unit } = statsOf(data, targetId);
  if (!isNumber(length)) return undefined;
  const u = unitText(unit);
  const text = `${length.toFixed(u === 'cm' ? 2 : 1)} ${u}`.trim();
  return [data.label ? `${data.label} · ${text}` : text];
}

export const apWarning = 'ภาพ AP: หัวใจดูใหญ่กว่าจริง';

export function ctrTextLines(data: ToolData, targetId: string): string[] | undefined {
  const { ctr, ap } = statsOf(data, targetId);
  if (!isNumber(ctr)) return undefined;
  const lines = [`CTR ${ctr.toFixed(2)} (${Math.round(ctr * 100)}%)`];
  if (ap === true) lines.push(apWarning);
  return lines;
}

export function shapeTextLines(data: ToolData, targetId: string): string[] | undefined {
  const { closed, length, unit, area, areaUnit } = statsOf(data, targetId);
  if (!isNumber(length)) return undefined;
  if (closed === true && isNumber(area)) {
    return [`Area ${formatStat(area)} ${unitText(areaUnit)}`, `Perimeter ${formatStat(length)} ${unitText(unit)}`];
  }
  return [`Length ${formatStat(length)} ${unitText(unit)}`];
}

export function deviationTextLines(data: ToolData, targetId: string): string[] | undefined {
  const { deviation, unit } = statsOf(data, targetId);
  if (!isNumber(deviation)) return undefined;
  return [`Deviation ${formatStat(deviation)} ${unitText(unit)}`];
}

export function probeTextLines(data: ToolData, targetId: string): string[] | undefined {
  const { value, modalityUnit } = statsOf(data, targetId);
  if (!isNumber(value)) return undefined;
  const v = String(Math.round(value * 10) / 10);
  return [modalityUnit === 'HU' ? `${v} HU` : `pixel ${v}`];
}
