// Splits a series that cannot be scrolled as one stack: first by image
// orientation, then by repeated positions (phases).

import { imaging } from '../registry/imaging';
import type { Cell, Series, Study } from './types';

export interface PlaneFacts {
  id: string;
  /** The six direction cosines × 100, rounded, joined with commas. */
  orientation: string;
  normal: [number, number, number];
  /** Position along the normal, rounded to hundredths of a millimetre. */
  at: number;
}

export type PlaneLookup = (imageId: string) => PlaneFacts | undefined;

function triple(value: unknown): [number, number, number] | undefined {
  if (!Array.isArray(value) || value.length !== 3) return undefined;
  const numbers = value.map(Number);
  return numbers.every(Number.isFinite) ? (numbers as [number, number, number]) : undefined;
}

function roundHalfUp(value: number): number {
  const rounded = Math.round(value);
  return rounded === 0 ? 0 : rounded;
}

/** Plane facts of an image from the imaging library's image-plane metadata. */
export function planeFacts(imageId: string): PlaneFacts | undefined {
  const plane = imaging().imagePlane(imageId);
  return plane ? planeFactsOf(imageId, plane.rowCosines, plane.columnCosines, plane.imagePositionPatient) : undefined;
}

export function planeFactsOf(id: string, rowCosines: unknown, columnCosines: unknown, position: unknown): PlaneFacts | undefined {
  const row = triple(rowCosines);
  const column = triple(columnCosines);
  const at = triple(position);
  if (!row || !column || !at) return undefined;
  const normal: [number, number, number] = [
    row[1] * column[2] - row[2] * column[1],
    row[2] * column[0] - row[0] * column[2],
    row[0] * column[1] - row[1] * column[0],
  ];
  const distance = normal[0] * at[0] + normal[1] * at[1] + normal[2] * at[2];
  return {
    id,
    orientation: [...row, ...column].map((c) => roundHalfUp(c * 100)).join(','),
    normal,
    at: roundHalfUp(distance * 100) / 100,
  };
}

export function orientationLabel(normal: readonly number[]): 'Axial' | 'Coronal' | 'Sagittal' | 'Oblique' {
  const [x, y, z] = normal.map(Math.abs);
  if (Math.max(x, y, z) < 0.9) return 'Oblique';
  if (z >= x && z >= y) return 'Axial';
  if (y >= x) return 'Coronal';
  return 'Sagittal';
}

function baseDescription(series: Series): string {
  return series.description || `Series ${series.number}`;
}

/** Splits a series by repeated positions into 2 to 8 phases, or keeps it whole. */
export function splitPhases(series: Series, facts: PlaneFacts[]): Series[] {
  const counts = new Map<number, number>();
  for (const fact of facts) counts.set(fact.at, (counts.get(fact.at) ?? 0) + 1);
  const phases = facts.length / counts.size;
  if (counts.size < 2 || phases < 2 || phases > 8 || [...counts.values()].some((n) => n !== phases)) return [series];
  const parts: string[][] = Array.from({ length: phases }, () => []);
  const seen = new Map<number, number>();
  for (const fact of facts) {
    const k = seen.get(fact.at) ?? 0;
    seen.set(fact.at, k + 1);
    parts[k].push(fact.id);
  }
  const partOfSplit = series.key.includes('#');
  const description = partOfSplit ? series.description : baseDescription(series);
  return parts.map((imageIds, index) => ({
    ...series,
    key: partOfSplit ? `${series.key}#${index + 1}` : `${series.key}#r${index + 1}`,
    description: `${description} · ${index + 1}/${phases}`,
    imageIds,
  }));
}

/** The series itself, or its parts by orientation and by phases. */
export function splitSeries(series: Series, lookup: PlaneLookup = planeFacts): Series[] {
  if (series.imageIds.length < 3 || series.imageIds.some((id) => id.includes('?frame='))) return [series];
  const facts: PlaneFacts[] = [];
  for (const id of series.imageIds) {
    const fact = lookup(id);
    if (!fact) return [series];
    facts.push(fact);
  }
  const groups = new Map<string, PlaneFacts[]>();
  for (const fact of facts) {
    const group = groups.get(fact.orientation);
    if (group) group.push(fact);
    else groups.set(fact.orientation, [fact]);
  }
  if (groups.size === 1) return splitPhases(series, facts);
  const listed = [...groups.values()];
  if (groups.size > 4 || !listed.some((group) => group.length >= 3)) return [series];
  return listed.flatMap((group, index) => {
    const part: Series = {
      ...series,
      key: `${series.key}#${index + 1}`,
      description: `${baseDescription(series)} · ${orientationLabel(group[0].normal)}`,
      imageIds: group.map((fact) => fact.id),
    };
    return splitPhases(part, group);
  });
}

/** Moves cells whose series has since been split to its largest part. */
export function remapCells(cells: Cell[], studies: Study[]): Cell[] {
  const all = studies.flatMap((study) => study.series);
  const keys = new Set(all.map((series) => series.key));
  let changed = false;
  const next = cells.map((cell) => {
    if (!cell || keys.has(cell.key)) return cell;
    const parts = all.filter((series) => series.key.startsWith(`${cell.key}#`));
    if (parts.length === 0) return cell;
    changed = true;
    return parts.reduce((best, part) => (part.imageIds.length > best.imageIds.length ? part : best));
  });
  return changed ? next : cells;
}
