// Looks in a free text for the HN, a birth date or a name word of the given
// patients, so that feedback never carries a patient's identity.

export interface PatientRecord {
  patientName: string;
  patientId: string;
  /** YYYYMMDD */
  patientBirthDate: string;
}

export interface FeedbackHit {
  what: 'HN' | 'วันเกิด' | 'ชื่อ';
  word?: string;
}

export const nameTitles = new Set([
  'mr', 'mrs', 'ms', 'miss', 'dr', 'master', 'baby',
  'นาย', 'นาง', 'นางสาว', 'น.ส.', 'นส', 'ด.ช.', 'ด.ญ.', 'เด็กชาย', 'เด็กหญิง', 'หญิง', 'พระ', 'คุณ',
]);

/** Thai titles stripped from the start of a name word, tried in this order. */
const titlePrefixes = ['นางสาว', 'นาง', 'นาย', 'น.ส.', 'ด.ช.', 'ด.ญ.', 'เด็กชาย', 'เด็กหญิง', 'คุณ'];

/** NFC, Thai digits as ASCII digits, lower case. */
export function normalizeText(s: string): string {
  return s
    .normalize('NFC')
    .replace(/[๐-๙]/g, (d) => String(d.charCodeAt(0) - 0x0e50))
    .toLowerCase();
}

function stripWord(part: string): string {
  let word = part;
  const title = titlePrefixes.find((t) => word.startsWith(t));
  if (title) word = word.slice(title.length);
  return word.replace(/^[.\-_]+|[.\-_]+$/g, '');
}

/** The words of a name that identify its patient. */
export function nameWords(name: string): string[] {
  const outer = normalizeText(name).split(/[\^=\s,/()]+/);
  const parts = [...outer, ...outer.flatMap((p) => p.split(/[._\-;:'"]+/))];
  const words: string[] = [];
  for (const part of parts) {
    const word = stripWord(part);
    if ([...word].length < 3 || nameTitles.has(word) || /^[0-9]+$/.test(word)) continue;
    if (!words.includes(word)) words.push(word);
  }
  return words;
}

/** Latin words match whole; Thai words and digits match anywhere. */
export function containsWord(text: string, word: string): boolean {
  if (!/^[a-z][a-z.'-]*$/.test(word)) return text.includes(word);
  for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
    const before = at === 0 ? '' : text[at - 1];
    const after = text[at + word.length] ?? '';
    if (!/[a-z]/.test(before) && !/[a-z]/.test(after)) return true;
  }
  return false;
}

/** The written forms of a birth date: both calendars, both orders, with and without zeros. */
export function birthDateForms(date: string): string[] {
  const m = /^(\d{4})(\d{2})(\d{2})$/.exec(date ?? '');
  if (!m) return [];
  const year = Number(m[1]);
  const forms = new Set<string>();
  for (const y of [String(year), String(year + 543)]) {
    for (const d of new Set([m[3], String(Number(m[3]))])) {
      for (const mo of new Set([m[2], String(Number(m[2]))])) {
        for (const sep of ['/', '-', '.', ' ']) {
          forms.add([d, mo, y].join(sep));
          forms.add([y, mo, d].join(sep));
        }
        for (const joined of [d + mo + y, y + mo + d]) if (joined.length === 8) forms.add(joined);
      }
    }
  }
  return [...forms];
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function containsNumber(text: string, digits: string, leadingZeros: boolean): boolean {
  const zeros = leadingZeros ? '0*' : '';
  return new RegExp(`(^|[^0-9])${zeros}${escapeRegExp(digits)}($|[^0-9])`).test(text);
}

/** The first patient detail found in the text, or null. */
export function checkPatientText(text: string, patients: PatientRecord[]): FeedbackHit | null {
  const n = normalizeText(text);
  const r = n.replace(/([0-9])[ \-/.]+(?=[0-9])/g, '$1');
  const alnum = n.replace(/[^0-9a-z]/g, '');
  for (const patient of patients) {
    const id = normalizeText(patient.patientId ?? '').replace(/[^0-9a-z]/g, '').replace(/^0+/, '');
    if (id.length >= 4) {
      const found = /^[0-9]+$/.test(id) ? containsNumber(r, id, true) || containsNumber(n, id, true) : alnum.includes(id);
      if (found) return { what: 'HN' };
    }
    if (birthDateForms(patient.patientBirthDate).some((form) => containsNumber(n, form, false))) return { what: 'วันเกิด' };
    const word = nameWords(patient.patientName ?? '').find((w) => containsWord(n, w));
    if (word) return { what: 'ชื่อ', word };
  }
  return null;
}

/** Runs of five or more digits (spaces or hyphens allowed between them) that the user must confirm. */
export function digitRuns(text: string): string[] {
  const runs = normalizeText(text).match(/[0-9](?:[ -]?[0-9]){4,}/g) ?? [];
  return [...new Set(runs)];
}
