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

interface TextFix {
  file: string;
  from: string;
  to: string;
}

const textFixes: TextFix[] = [
  {
    file: workerFile,
    from: `    const decodedFrame = await decodePromise;`,
    to: `    const decodedFrame = __finishDecodedFrame(await decodePromise, imageFrame, transferSyntax, pixelData);`,
  },
  {
    file: workerFile,
    from: `import { expose } from 'comlink';`,
    to: `import { expose } from 'comlink';\nimport { finishDecodedFrame as __finishDecodedFrame } from ${JSON.stringify(path.join(decodeDir, 'finishFrame.ts'))};`,
  },
  {
    file: 'dicom-image-loader/dist/esm/imageLoader/decodeImageFrame.js',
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
    file: 'metadata/dist/esm/utilities/metadataProvider/combineFrameInstance.js',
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
  const normal = id.split('?')[0].replace(/\\/g, '/');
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
      const file = libraryFile(id);
      if (!file) return null;
      let out = code;
      for (const fix of textFixes) {
        if (fix.file !== file) continue;
        if (!out.includes(fix.from)) throw new Error(`${file}: the imaging seam no longer applies; check the library version`);
        out = out.replace(fix.from, fix.to);
      }
      return out === code ? null : { code: out, map: null };
    },
  };
}
