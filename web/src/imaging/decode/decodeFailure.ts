// Why a frame could not be shown, in words a physician can read. The cell
// puts "เปิดภาพไม่ได้: " before the message; the codec's or the engine's
// own text, when there is one, follows in parentheses. The error's name
// survives the trip from a decode worker, so a message made here is known
// as ready to show wherever it arrives.

export const decodeFailureName = 'PixelDecodeError';

export const reasons = {
  damaged: 'ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้',
  short: 'ข้อมูลภาพในไฟล์ไม่ครบ (ไฟล์อาจถูกตัดหรือเสียหาย)',
  noFrame: (frame: number) => `ไม่พบข้อมูลภาพของเฟรม ${frame} ในไฟล์`,
  size: (coded: string, declared: string) => `ขนาดภาพในข้อมูลที่บีบอัด (${coded}) ไม่ตรงกับที่ไฟล์ระบุ (${declared})`,
  unsupported: 'ไม่รองรับรูปแบบข้อมูลภาพนี้',
  unknown: 'แสดงภาพนี้ไม่ได้',
  forgotten: 'ไม่มีข้อมูลของภาพนี้แล้ว (ปิดแล้วเปิดไฟล์ใหม่)',
} as const;

/** A failure whose message is ready to show: the reason, then the engine's text in parentheses. */
export function decodeFailure(reason: string, engineText?: string): Error {
  const detail = engineText?.trim();
  const error = new Error(detail ? `${reason} (${detail})` : reason);
  error.name = decodeFailureName;
  return error;
}

export function isDecodeFailure(value: unknown): value is Error {
  return (value as { name?: unknown } | null)?.name === decodeFailureName && typeof (value as { message?: unknown }).message === 'string';
}

/** The text inside a failure of any kind: an error's message, a text, a codec's error number, or what it wraps. */
export function engineTextOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  if (typeof failure === 'number') return `error ${failure}`;
  const inner = (failure as { error?: unknown; message?: unknown } | null)?.error ?? (failure as { message?: unknown } | null)?.message;
  if (inner !== undefined && inner !== failure) return engineTextOf(inner);
  return String(failure);
}

/** Any failure of loading a frame, as a failure ready to show (one of ours passes as it is). */
export function asDecodeFailure(failure: unknown): Error {
  const inner = (failure as { error?: unknown } | null)?.error;
  if (isDecodeFailure(failure)) return failure;
  if (isDecodeFailure(inner)) return inner;
  return decodeFailure(reasons.unknown, engineTextOf(failure));
}
