// The working copy of one patient's RECIST sheet behind a panel: every change
// is applied to the sheet as stored (so that two windows on one patient keep
// each other's entries) and written back; changes made in another window
// arrive as storage events. Sizes taken from measurement lines stay linked
// to them while the session lives: moving a line updates its size, removing
// it drops the link.

import { clearAll, clearLesion, columnName, followUp, linkedSlots, putSlot, setNode, withLinks } from './edits';
import type { SheetEdit } from './edits';
import { chooseLine, isLine, measureLine } from './lines';
import type { LineLibrary } from './lines';
import { summarizeRecist } from './response';
import type { RecistSummary } from './response';
import { readRecistSheet, recistKey, writeRecistSheet } from './sheet';
import type { RecistMeasure, RecistSheet, SlotColumn } from './sheet';
import { dateText, sizeText } from './texts';

export interface SessionDeps {
  patient: string;
  lines: LineLibrary;
  storage?: () => Storage | undefined;
  /** Study date (YYYYMMDD) of the study that holds the image. */
  dateOf(imageId: string): string | undefined;
  /** The patient key of the study that holds the image (undefined when unknown). */
  patientOf(imageId: string): string | undefined;
  note(text: string): void;
}

export const storageFullNote = 'บันทึก RECIST ลงเครื่องไม่ได้ (ที่เก็บข้อมูลเต็ม): ค่าที่ใส่จะอยู่แค่รอบนี้';
export const otherPatientNote = 'เส้นนี้วัดบนภาพของคนไข้คนอื่น: ใช้กับ RECIST ของคนไข้นี้ไม่ได้';

const slotName = (index: number, column: SlotColumn) => `T${index + 1} ${columnName(column)}`;

export class RecistSession {
  sheet: RecistSheet;
  summary: RecistSummary;
  private stored = true;
  private warned = false;
  private lastLine: string | undefined;
  private listeners = new Set<() => void>();

  constructor(private deps: SessionDeps) {
    this.sheet = readRecistSheet(deps.patient, deps.storage);
    this.summary = summarizeRecist(this.sheet);
  }

  /** Starts following the lines and the other windows, and stores the sheet once; gives the stop. */
  start(): () => void {
    const { lines } = this.deps;
    const stops = [
      lines.listen('completed', (line) => {
        if (isLine(line) && line.annotationUID) this.lastLine = line.annotationUID;
      }),
      lines.listen('modified', (line) => line.annotationUID && this.remeasure(line.annotationUID)),
      lines.listen('removed', (line) => line.annotationUID && this.unlink(line.annotationUID)),
    ];
    const onStorage = (e: StorageEvent) => {
      if (e.key !== recistKey(this.deps.patient) || !this.stored) return;
      this.show(withLinks(readRecistSheet(this.deps.patient, this.deps.storage), this.sheet));
    };
    window.addEventListener('storage', onStorage);
    this.write();
    return () => {
      for (const stop of stops) stop();
      window.removeEventListener('storage', onStorage);
    };
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /**
   * Applies a change to the stored sheet (the working copy while storage
   * refuses), stores the result and releases the labels of lines that no
   * slot links any more among `release`.
   */
  apply(edit: SheetEdit, release: string[] = []): void {
    const base = this.stored ? withLinks(readRecistSheet(this.deps.patient, this.deps.storage), this.sheet) : this.sheet;
    this.show(edit(base));
    this.write();
    for (const uid of new Set(release)) {
      if (linkedSlots(this.sheet, uid).length === 0) this.deps.lines.setLabel(uid, '');
    }
  }

  /** Puts a value into a slot, releasing the line the slot linked before. */
  put(index: number, column: SlotColumn, value: RecistMeasure | undefined): void {
    const old = this.sheet.lesions[index][column]?.uid;
    this.apply(putSlot(index, column, value), old && old !== value?.uid ? [old] : []);
  }

  /** "⊕": the chosen line's size into the slot, linked to the line. */
  take(index: number, column: SlotColumn): void {
    const { lines, note } = this.deps;
    const chosen = chooseLine(lines, this.lastLine);
    if ('message' in chosen) return note(chosen.message);
    const owner = this.deps.patientOf(chosen.imageId);
    if (owner !== this.deps.patient) return note(otherPatientNote);
    const holder = linkedSlots(this.sheet, chosen.uid).find((s) => s.index !== index || s.column !== column);
    if (holder) return note(`เส้นนี้เป็น ${slotName(holder.index, holder.column)} อยู่แล้ว: วัดเส้นใหม่ หรือคลิกเลือกเส้นอื่นก่อนกด ⊕`);
    const node = this.sheet.lesions[index].node;
    const size = measureLine(lines, chosen.uid, node);
    if ('message' in size) return note(size.message);
    const date = this.deps.dateOf(chosen.imageId);
    this.put(index, column, { mm: size.mm, ...(date ? { date } : {}), uid: chosen.uid });
    lines.setLabel(chosen.uid, `T${index + 1}`);
    note(`${slotName(index, column)} = ${sizeText(size.mm)}${date ? ` (การตรวจ ${dateText(date)})` : ''}${node ? ' · node: short axis' : ''}`);
  }

  /** A typed size: empty clears the slot, 0 to below 1000 mm is taken; false when the text was dropped. */
  type(index: number, column: SlotColumn, text: string): boolean {
    const cleaned = text.trim().replace(',', '.');
    if (cleaned === '') {
      this.put(index, column, undefined);
      return true;
    }
    const mm = Number(cleaned);
    if (!Number.isFinite(mm) || mm < 0 || mm >= 1000) return false;
    this.put(index, column, { mm: Math.round(mm * 10) / 10 });
    return true;
  }

  /** The status of a current size: measurable (no note), too small (5 mm) or gone (0 mm). */
  setNote(index: number, choice: '' | 'small' | 'gone'): void {
    const previous = this.sheet.lesions[index].now;
    const date = previous?.date ? { date: previous.date } : {};
    if (choice === 'small') this.put(index, 'now', { mm: 5, ...date, note: 'small' });
    else if (choice === 'gone') this.put(index, 'now', { mm: 0, ...date, note: 'gone' });
    else if (previous?.note) {
      const { note: _note, ...measured } = previous;
      this.put(index, 'now', measured);
    }
  }

  /** The node toggle: both linked sizes measured again with the new flag (a Bidirectional line switches axis). */
  toggleNode(index: number): void {
    const node = !this.sheet.lesions[index].node;
    let edit: SheetEdit = setNode(index, node);
    for (const column of ['base', 'now'] as const) {
      const value = this.sheet.lesions[index][column];
      if (!value?.uid) continue;
      const size = measureLine(this.deps.lines, value.uid, node);
      if ('mm' in size) {
        const before = edit;
        edit = (sheet) => putSlot(index, column, { ...value, mm: size.mm })(before(sheet));
      }
    }
    this.apply(edit);
  }

  clearLesion(index: number): void {
    const lesion = this.sheet.lesions[index];
    this.apply(clearLesion(index), [lesion.base?.uid, lesion.now?.uid].filter((u): u is string => !!u));
  }

  followUp(): void {
    const sum = this.summary.nowSum;
    this.apply(followUp);
    if (sum !== undefined) {
      this.deps.note(`เก็บผลรวม ${sizeText(sum)} ไว้เป็นครั้งก่อน (ใช้หา nadir) · baseline เดิมยังอยู่ · วัดครั้งใหม่ในแถว "ครั้งนี้"`);
    }
  }

  clearAll(): void {
    const uids = linkedSlots(this.sheet).map((s) => this.sheet.lesions[s.index][s.column]!.uid!);
    this.apply(clearAll, uids);
  }

  /** A linked line moved: its slots take the new size (a message changes nothing). */
  private remeasure(uid: string): void {
    const slots = linkedSlots(this.sheet, uid);
    const changes: SheetEdit[] = [];
    for (const { index, column } of slots) {
      const value = this.sheet.lesions[index][column]!;
      const size = measureLine(this.deps.lines, uid, this.sheet.lesions[index].node);
      if ('mm' in size && size.mm !== value.mm) changes.push(putSlot(index, column, { ...value, mm: size.mm }));
    }
    if (changes.length > 0) this.apply((sheet) => changes.reduce((s, change) => change(s), sheet));
  }

  /** A linked line was removed: its slots keep their sizes and lose the link. */
  private unlink(uid: string): void {
    if (this.lastLine === uid) this.lastLine = undefined;
    const slots = linkedSlots(this.sheet, uid);
    if (slots.length === 0) return;
    this.show({
      ...this.sheet,
      lesions: this.sheet.lesions.map((lesion, i) => {
        let out = lesion;
        for (const { index, column } of slots) {
          if (index !== i) continue;
          const { uid: _uid, ...unlinked } = out[column]!;
          out = { ...out, [column]: unlinked };
        }
        return out;
      }),
    });
  }

  private show(sheet: RecistSheet): void {
    this.sheet = sheet;
    this.summary = summarizeRecist(sheet);
    for (const listener of this.listeners) listener();
  }

  private write(): void {
    this.stored = writeRecistSheet(this.deps.patient, this.sheet, this.deps.storage);
    if (!this.stored && !this.warned) {
      this.warned = true;
      this.deps.note(storageFullNote);
    }
  }
}
