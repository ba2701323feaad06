// What a key pressed in a tool's field of the keys tab does: the change to
// the stored letters and the message to show. Letters come from the
// physical key, so the keyboard layout does not matter.
import type { Prefs } from '../prefs/prefs';
import { toolKey, toolTable } from '../tools/toolTable';

/** Letters of the fixed keyboard map, with what they do. */
export const reservedLetters: Record<string, string> = {
  s: 'แถบบน',
  h: 'ซ่อนชื่อ',
  i: 'กลับสี',
  r: 'หมุน',
  f: 'พลิก',
  v: 'พลิก',
};

export interface KeyAssignment {
  /** The new `keys` preference, or null when nothing is stored. */
  keys: Record<string, string> | null;
  message: string;
}

const labelOf = (id: string) => toolTable.find((t) => t.id === id)?.label ?? id;

/** The effect of a key (`code` as the browser reports it) pressed in a tool's field. */
export function assignKey(toolId: string, event: { key: string; code: string }, prefs: Pick<Prefs, 'keys'>): KeyAssignment {
  const label = labelOf(toolId);
  if (event.key === 'Backspace' || event.key === 'Delete') {
    return { keys: { ...prefs.keys, [toolId]: '' }, message: `${label}: ไม่มีปุ่มลัด` };
  }
  const m = /^Key([A-Z])$/.exec(event.code);
  if (!m) return { keys: null, message: 'ใช้ได้เฉพาะตัวอักษร A–Z' };
  const letter = m[1].toLowerCase();
  const LETTER = m[1];
  if (reservedLetters[letter]) return { keys: null, message: `${LETTER} ใช้ไม่ได้: เป็นปุ่ม${reservedLetters[letter]}` };
  const keys = { ...prefs.keys, [toolId]: letter };
  const other = toolTable.find((t) => t.id !== toolId && toolKey(t.id, prefs) === letter);
  if (!other) return { keys, message: '' };
  keys[other.id] = '';
  return { keys, message: `${LETTER} ย้ายมาจาก ${other.label} (${other.label} ไม่มีปุ่มลัดแล้ว)` };
}
