// Where the page's own pixel decoding meets the imaging library (the DICOM
// image loader's decode worker, and its metadata), put in place at build time:
// - the loader's RLE decoder and its WebAssembly codecs (JPEG 2000, HTJ2K,
//   JPEG-LS, 8-bit JPEG, JPEG XL) are replaced by the page's (see
//   src/imaging/decode): every bit depth of RLE, and a fresh codec decoder
//   per frame (a kept one hands back the previous file's picture when a
//   codestream fails);
// - every decoded frame passes through `finishDecodedFrame` before the
//   loader scales it (size and length checks, signedness, colour to RGB);
// - colour JPEG baseline frames are decoded in the worker like every other
//   frame, not by the browser's image decoder (which applies its own guess
//   of the colour transform and bypasses the checks);
// - an enhanced object of one frame gets its functional groups (geometry,
//   pixel spacing, rescale) like one of many frames; the metadata skipped
//   them below two frames, so such an image had no position or rescale.
// Each text replacement must match the loader's text exactly, so that a
// changed loader fails the build instead of shipping without them.

import path from 'node:path';
import type { Plugin } from 'vite';
import { modulePath, patchModule } from './libraryPatches';
import type { LibraryPatch } from './libraryPatches';

const decodeDir = path.resolve(import.meta.dirname, '../src/imaging/decode');
const codecs = path.join(decodeDir, 'codecs.ts');
const libraryDir = '/@cornerstonejs/';
const workerFile = 'dicom-image-loader/dist/esm/decodeImageFrameWorker.js';
const virtualPrefix = '\0velumix-decoder:';

/** Decoder modules of the loader's worker → the page's decoder (a file, or an export of codecs.ts). */
const replaced: Record<string, { file: string } | { codec: string }> = {
  'shared/decoders/decodeRLE.js': { file: path.join(decodeDir, 'rle.ts') },
  'shared/decoders/decodeJPEG2000.js': { codec: 'decodeJpeg2000' },
  'shared/decoders/decodeHTJ2K.js': { codec: 'decodeHtj2k' },
  'shared/decoders/decodeJPEGLS.js': { codec: 'decodeJpegLs' },
  'shared/decoders/decodeJPEGBaseline8Bit.js': { codec: 'decodeJpegBaseline' },
  'shared/decoders/decodeJPEGXL.js': { codec: 'decodeJpegXl' },
};

/** The library file `file` (relative to @cornerstonejs/) as a patch's path pattern. */
const inLibrary = (file: string) => new RegExp(`${libraryDir}${file}$`.replace(/[.]/g, '\\.'));

const textFixes: LibraryPatch[] = [
  {
    file: inLibrary(workerFile),
    from: `    const decodedFrame = await decodePromise;`,
    to: `    const decodedFrame = __finishDecodedFrame(await decodePromise, imageFrame, transferSyntax, pixelData);`,
  },
  {
    file: inLibrary(workerFile),
    from: `import { expose } from 'comlink';`,
    to: `import { expose } from 'comlink';\nimport { finishDecodedFrame as __finishDecodedFrame } from ${JSON.stringify(path.join(decodeDir, 'finishFrame.ts'))};`,
  },
  {
    file: inLibrary('dicom-image-loader/dist/esm/imageLoader/decodeImageFrame.js'),
    from: `        case '1.2.840.10008.1.2.4.50':
            if (imageFrame.bitsAllocated === 8 &&
                (imageFrame.samplesPerPixel === 3 || imageFrame.samplesPerPixel === 4)) {
                return decodeJPEGBaseline8BitColor(imageFrame, pixelData, canvas);
            }
            return processDecodeTask(`,
    to: `        case '1.2.840.10008.1.2.4.50':
            return processDecodeTask(`,
  },
  {
    file: inLibrary('metadata/dist/esm/utilities/metadataProvider/combineFrameInstance.js'),
    from: `    if (NumberOfFrames < 2) {
        return instance;
    }`,
    to: `    if (NumberOfFrames < 2 && !(PerFrameFunctionalGroupsSequence && SharedFunctionalGroupsSequence)) {
        return instance;
    }`,
  },
];

/** A file of the imaging library, relative to @cornerstonejs/. */
const libraryFile = (id: string): string | undefined => {
  const normal = modulePath(id);
  const at = normal.lastIndexOf(libraryDir);
  return at < 0 ? undefined : normal.slice(at + libraryDir.length);
};

export function imagingSeams(): Plugin {
  return {
    name: 'velumix-imaging-seams',
    enforce: 'pre',
    resolveId(source, importer) {
      if (!importer || libraryFile(importer) !== workerFile || !source.startsWith('./')) return null;
      const target = replaced[path.posix.normalize(source)];
      if (!target) return null;
      return 'file' in target ? target.file : virtualPrefix + target.codec;
    },
    load(id) {
      if (!id.startsWith(virtualPrefix)) return null;
      return `export { ${id.slice(virtualPrefix.length)} as default } from ${JSON.stringify(codecs)};`;
    },
    transform(code, id) {
      const out = patchModule(modulePath(id), code, textFixes, 'the imaging seam');
      return out === null ? null : { code: out, map: null };
    },
  };
}
