// The page's own image ids: `qmx:<n>` for a loaded file, `<base>?frame=<k>`
// for frame k (from 1) of a multi-frame object. Every registry operation
// works on the base id, the part before the first "?".

export const localScheme = 'qmx';

/** The part of an image id before the first "?". */
export function baseImageId(imageId: string): string {
  const query = imageId.indexOf('?');
  return query < 0 ? imageId : imageId.slice(0, query);
}

/** The ids of an object: the id alone, or one frame id per frame from 1. */
export function objectImageIds(imageId: string, numberOfFrames: number): string[] {
  if (!(numberOfFrames > 1)) return [imageId];
  const ids: string[] = [];
  for (let frame = 1; frame <= numberOfFrames; frame++) ids.push(`${imageId}?frame=${frame}`);
  return ids;
}

/** Zero-based frame index of an image id: the number after "frame=" less one, 0 without it. */
export function frameIndexOf(imageId: string): number {
  const match = /[?&]frame=(\d+)/.exec(imageId);
  if (!match) return 0;
  return Math.max(0, Number(match[1]) - 1);
}

export function isFrameId(imageId: string): boolean {
  return imageId.includes('?frame=');
}

let localCounter = 0;

/** The next `qmx:<n>` id. The counter only grows during a page load. */
export function nextLocalId(): string {
  return `${localScheme}:${localCounter++}`;
}
