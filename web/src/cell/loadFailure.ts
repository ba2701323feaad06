// The failure a cell shows over its image: "เปิดภาพไม่ได้: " and the reason,
// for the series it was given (the stack could not be shown) and for the
// image the user moved to (it could not be loaded). A picture that stays
// on screen while another one failed must not pass for that one.

import { Enums, eventTarget } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { decodeFailure, engineTextOf, reasons } from '../imaging/decode/decodeFailure';

export const failurePrefix = 'เปิดภาพไม่ได้: ';

/** A load given up on purpose (Close All, another series) is no failure. */
export function isCancelled(failure: unknown): boolean {
  return (failure as { cancelled?: unknown } | null)?.cancelled === true;
}

const thai = /[\u0e00-\u0e7f]/;

/**
 * The cell's text for a failure. The page's own failures are in Thai; an
 * engine's text (English) never stands alone: it follows a Thai reason in
 * parentheses.
 */
export function failureText(failure: unknown): string {
  const message = engineTextOf(failure);
  return `${failurePrefix}${thai.test(message) ? message : decodeFailure(reasons.unknown, message).message}`;
}

/**
 * Calls `onFailure` with the text when the image the viewport is moving to
 * fails to load; gives the function that stops listening.
 */
export function watchLoadFailures(viewport: Types.IStackViewport, onFailure: (text: string) => void): () => void {
  const failed = (event: Event) => {
    const detail = (event as CustomEvent<{ imageId?: string; error?: unknown }>).detail;
    if (!detail?.imageId || isCancelled(detail.error)) return;
    const target = viewport.getImageIds()[viewport.getTargetImageIdIndex()];
    if (detail.imageId === target) onFailure(failureText(detail.error));
  };
  eventTarget.addEventListener(Enums.Events.IMAGE_LOAD_FAILED, failed);
  return () => eventTarget.removeEventListener(Enums.Events.IMAGE_LOAD_FAILED, failed);
}
