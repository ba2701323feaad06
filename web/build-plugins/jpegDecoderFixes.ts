// Two faults of the DICOM image loader's JPEG decoding, mended at build time
// (the decoded values were plainly wrong):
// - JPEG Extended (12-bit) images came out 15 too high: the JavaScript
//   decoder scaled the 8-bit level shift and rounding term by the bit-depth
//   ratio instead of using 2^(P−1). The exact shift is put in.
// - 8-bit images of the extended, spectral-selection and progressive
//   processes went to that JavaScript decoder, which decodes progressive
//   scans wrongly; they go to the libjpeg-turbo codec like baseline images.

import type { Plugin } from 'vite';
import { libraryPatches, type LibraryPatch } from './libraryPatches';

const fixes: LibraryPatch[] = [
  {
    file: /@cornerstonejs\/dicom-image-loader\/dist\/esm\/codecs\/jpeg\.js$/,
    from: `        q =
            q <= -2056 / component.bitConversion
                ? 0
                : q >= 2024 / component.bitConversion
                    ? 255 / component.bitConversion
                    : (q + 2056 / component.bitConversion) >> 4;`,
    to: `        var maxSample = Math.round(255 / component.bitConversion);
        var shift = (maxSample + 1) * 8 + 8;
        q =
            q <= -shift
                ? 0
                : q >= maxSample * 16 - shift
                    ? maxSample
                    : (q + shift) >> 4;`,
  },
  {
    file: /@cornerstonejs\/dicom-image-loader\/dist\/esm\/decodeImageFrameWorker\.js$/,
    from: `        case '1.2.840.10008.1.2.4.55':
            decodePromise = decodeJPEGBaseline12Bit(imageFrame, pixelData);`,
    to: `        case '1.2.840.10008.1.2.4.55':
            decodePromise = imageFrame.bitsAllocated <= 8
                ? decodeJPEGBaseline8Bit(pixelData, { ...imageFrame })
                : decodeJPEGBaseline12Bit(imageFrame, pixelData);`,
  },
];

export function jpegDecoderFixes(): Plugin {
  return libraryPatches('velumix-jpeg-decoder-fixes', 'the JPEG decoder fix', fixes);
}
