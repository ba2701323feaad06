// Before a compressed frame is decoded: the frame its own header declares
// must not exceed the image its attributes describe, since the decoder
// allocates for the header's size (a 2 KB file could ask for gigabytes).

import { decodeFailure, reasons } from '../imaging/decode/decodeFailure';
import { declaredFrame, exceedsImage, type DeclaredFrame, type ImageShape } from './codestreams';

function described(frame: DeclaredFrame, image: ImageShape, shown: DeclaredFrame): string {
  const size = `${shown.width} × ${shown.height}`;
  if (frame.width > image.columns || frame.height > image.rows) return size;
  return `${size}, ${shown.components ?? '?'} × ${shown.bits ?? '?'} บิต`;
}

/** Throws the decode failure "size" when the frame's header asks for more than the image holds. */
export function refuseLargerFrame(bytes: Uint8Array, transferSyntax: string, image: ImageShape): void {
  const declared = declaredFrame(bytes, transferSyntax);
  if (!declared || !exceedsImage(declared, image)) return;
  const attributes = { width: image.columns, height: image.rows, components: image.samplesPerPixel, bits: image.bitsAllocated };
  throw decodeFailure(reasons.size(described(declared, image, declared), described(declared, image, attributes)));
}
