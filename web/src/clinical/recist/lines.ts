// Lesion sizes from measurement lines: which line "⊕" takes, the size it
// gives (the long axis, or a node's short axis on an auto-size line), and the
// "T1" … "T5" labels the lines carry while a sheet links them.

export const lineToolNames: readonly string[] = ['Length', 'Bidirectional'];

/** The part of an annotation the sheet reads and labels. */
export interface LineAnnotation {
  annotationUID?: string;
  metadata: { toolName: string; referencedImageId?: string; unsaved?: boolean };
  data: { label?: string; cachedStats?: Record<string, unknown> };
}

/** The annotations of the imaging library, as the panel uses them. */
export interface LineLibrary {
  get(uid: string): LineAnnotation | undefined;
  /** UIDs of the selected annotations, in selection order. */
  selected(): string[];
  /** Sets the label, announces the change and redraws; nothing when it is already so. */
  setLabel(uid: string, label: string): void;
  /** Listens to completed, modified or removed annotations; gives the stop. */
  listen(event: 'completed' | 'modified' | 'removed', fn: (annotation: LineAnnotation) => void): () => void;
}

/** A measurement line of the user's (the program's own drawings, such as the bleed axes, are not). */
export const isLine = (a: LineAnnotation | undefined): a is LineAnnotation => !!a && lineToolNames.includes(a.metadata.toolName) && !a.metadata.unsaved;

export const chooseLineMessage = 'วัดรอยโรคด้วย Length (L) หรือ Auto size (Q) ก่อน หรือคลิกเลือกเส้นที่วัดไว้ แล้วกด ⊕';

/** The line "⊕" takes: the last selected line, else the last completed one; it must name its image. */
export function chooseLine(library: LineLibrary, lastCompleted: string | undefined): { uid: string; imageId: string } | { message: string } {
  const selected = library.selected().filter((uid) => isLine(library.get(uid)));
  const uid = selected.length > 0 ? selected[selected.length - 1] : lastCompleted;
  const line = uid ? library.get(uid) : undefined;
  const imageId = line?.metadata.referencedImageId;
  if (!uid || !isLine(line) || !imageId) return { message: chooseLineMessage };
  return { uid, imageId };
}

/**
 * The size of a line in mm, rounded to 0.1: its length, or its width (short
 * axis) for a node measured with auto size. The unit is judged by its first
 * word: a calibrated image's unit carries the calibration after it
 * ("mm Proj", "mm ERMF", "cm US Region").
 */
export function measureLine(library: LineLibrary, uid: string, node: boolean): { mm: number } | { message: string } {
  const line = library.get(uid);
  if (!isLine(line)) return { message: 'เส้นนี้ถูกลบไปแล้ว' };
  const stats = Object.values(line.data.cachedStats ?? {}).find(
    (s): s is { length: number; width?: unknown; unit?: unknown } => typeof (s as { length?: unknown } | null)?.length === 'number',
  );
  if (!stats) return { message: 'ยังวัดไม่เสร็จ: ลองอีกครั้ง' };
  const value = line.metadata.toolName === 'Bidirectional' && node ? stats.width : stats.length;
  if (typeof value !== 'number' || !Number.isFinite(value)) return { message: 'อ่านขนาดไม่ได้' };
  const unit = typeof stats.unit === 'string' ? stats.unit.trim().split(/\s+/)[0] : '';
  if (unit === 'mm') return { mm: Math.round(value * 10) / 10 };
  if (unit === 'cm') return { mm: Math.round(value * 100) / 10 };
  return { message: 'ภาพนี้ไม่มีขนาด pixel (วัดเป็น px): ใช้กับ RECIST ไม่ได้' };
}
