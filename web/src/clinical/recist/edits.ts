// Changes to a RECIST sheet as functions of the sheet. A panel applies each
// change to the sheet freshly read from storage, so that two windows editing
// one patient's sheet keep each other's entries; the links to measurement
// lines, which only the panel that made them knows, are laid back on from
// its working copy wherever the stored value is still the one they gave.

import { startFollowUp, summarizeRecist } from './response';
import { emptyLesion, emptySheet } from './sheet';
import type { NonTarget, RecistLesion, RecistMeasure, RecistSheet, SlotColumn } from './sheet';

export type SheetEdit = (sheet: RecistSheet) => RecistSheet;

export const slotColumns: readonly SlotColumn[] = ['base', 'now'];

function withLesion(index: number, change: (lesion: RecistLesion) => RecistLesion): SheetEdit {
  return (sheet) => ({ ...sheet, lesions: sheet.lesions.map((l, i) => (i === index ? change(l) : l)) });
}

export function putSlot(index: number, column: SlotColumn, value: RecistMeasure | undefined): SheetEdit {
  return withLesion(index, (lesion) => {
    const { [column]: _old, ...rest } = lesion;
    return value ? { ...rest, [column]: value } : rest;
  });
}

export const setSite = (index: number, site: string): SheetEdit => withLesion(index, (l) => ({ ...l, site }));
export const setNode = (index: number, node: boolean): SheetEdit => withLesion(index, (l) => ({ ...l, node }));
export const clearLesion = (index: number): SheetEdit => withLesion(index, () => emptyLesion());
export const setNonTarget = (nonTarget: NonTarget): SheetEdit => (sheet) => ({ ...sheet, nonTarget });
export const setNewLesion = (newLesion: boolean): SheetEdit => (sheet) => ({ ...sheet, newLesion });
export const followUp: SheetEdit = (sheet) => startFollowUp(sheet, summarizeRecist(sheet));
export const clearAll: SheetEdit = () => emptySheet();

const sameValue = (a: RecistMeasure, b: RecistMeasure) => a.mm === b.mm && a.date === b.date && a.note === b.note;

/** The stored sheet with the working copy's line links where the values still match. */
export function withLinks(stored: RecistSheet, working: RecistSheet): RecistSheet {
  return {
    ...stored,
    lesions: stored.lesions.map((lesion, i) => {
      let out = lesion;
      for (const column of slotColumns) {
        const mine = working.lesions[i]?.[column];
        const theirs = lesion[column];
        if (mine?.uid && theirs && !theirs.uid && sameValue(mine, theirs)) out = { ...out, [column]: { ...theirs, uid: mine.uid } };
      }
      return out;
    }),
  };
}

/** Every slot linked to a line, in sheet order (T1 baseline, T1 ครั้งนี้, T2 baseline, …). */
export function linkedSlots(sheet: RecistSheet, uid?: string): { index: number; column: SlotColumn }[] {
  const out: { index: number; column: SlotColumn }[] = [];
  sheet.lesions.forEach((lesion, index) => {
    for (const column of slotColumns) {
      const link = lesion[column]?.uid;
      if (link && (uid === undefined || link === uid)) out.push({ index, column });
    }
  });
  return out;
}

export const columnName = (column: SlotColumn) => (column === 'base' ? 'baseline' : 'ครั้งนี้');
