// The texts of the updater screens: error messages in Thai, release notes
// as list items, the release date and the download percentage.
import { errorText } from '../app/errorText';
import { formatDicomDate } from '../dicom/dicomText';

/** The message shown for a failed check or installation. */
export function updateErrorText(error: unknown): string {
  const text = errorText(error);
  const lower = text.toLowerCase();
  if (lower.includes('signature')) return 'ไฟล์อัปเดตมีลายเซ็นไม่ถูกต้อง จึงไม่ได้ติดตั้ง';
  if (lower.includes('valid release json') || lower.includes('404') || lower.includes('status')) return 'ยังไม่มีไฟล์อัปเดตบน server';
  if (/request|connect|dns|network|offline|timed? ?out/.test(lower)) return 'เชื่อมต่อ server ไม่ได้ (ไม่มีอินเทอร์เน็ต?)';
  return text;
}

/** The items of release notes: split at " · " and at line breaks, without bullets. */
export function noteItems(notes: string): string[] {
  return notes
    .split(/\s·\s|[\r\n]+/)
    .map((piece) => piece.replace(/^\s*[-•*]\s+/, '').trim())
    .filter((piece) => piece !== '');
}

/** "2026-11-20" as 20/11/2026; nothing without a date. */
export function releaseDate(date: string | null): string {
  return date ? formatDicomDate(date.replace(/-/g, '')) : '';
}

/** The share downloaded in whole per cent, at most 100; null while the length is unknown. */
export function downloadPercent(done: number, total: number | null): number | null {
  if (total === null || total <= 0) return null;
  return Math.min(100, Math.round((done / total) * 100));
}
