// Checks shared by the preferences store and the PACS settings tab.

/** 1 to 16 characters from space to "~" except the backslash, not only spaces. */
export function isAeTitle(text: unknown): text is string {
  if (typeof text !== 'string' || text.length < 1 || text.length > 16) return false;
  if (!/^[\x20-\x5b\x5d-\x7e]+$/.test(text)) return false;
  return text.trim() !== '';
}

/** 1 to 253 characters, each an ASCII letter, a digit, ".", ":" or "-". */
export function isHostName(text: unknown): text is string {
  return typeof text === 'string' && text.length >= 1 && text.length <= 253 && /^[A-Za-z0-9.:-]+$/.test(text);
}

/** An integer from 1 to 65535. */
export function isPort(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= 65535;
}
