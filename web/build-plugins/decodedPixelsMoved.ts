// The DICOM image loader made three copies of every decoded frame on its way
// to the image cache, half a megabyte and more per CT slice each:
// - the decoding worker copied the pixels it had just been sent into a new
//   array before scaling them, even when that array had the same width;
// - it sent its result back as a copy, leaving its own array behind;
// - the page copied the result again into an array of the type the pixel
//   range needs, even when it already was one.
// The garbage stayed in the workers' heaps long after loading had ended. Now
// the pixels a worker was sent are scaled where they lie when the target
// type has the same integer width (the same values either way: a 16-bit
// integer array takes another's values modulo 2^16), the worker hands its
// result over, and an array of the right type that fills its buffer is kept.
// A loader that asks for it (`transferPixelData`) hands the encoded frame's
// buffer to the worker instead of a copy; the loader's own option was read
// but never passed on.

import type { Plugin } from 'vite';
import { libraryPatches, type LibraryPatch } from './libraryPatches';

const worker = /@cornerstonejs\/dicom-image-loader\/dist\/esm\/decodeImageFrameWorker\.js$/;

const patches: LibraryPatch[] = [
  {
    file: /@cornerstonejs\/dicom-image-loader\/dist\/esm\/imageLoader\/decodeImageFrame\.js$/,
    from: `    return webWorkerManager.executeTask('dicomImageLoader', 'decodeTask', {
        imageFrame,
        transferSyntax,
        pixelData,
        options,
        decodeConfig,
    }, {`,
    to: `    const task = {
        imageFrame,
        transferSyntax,
        pixelData,
        options,
        decodeConfig,
    };
    return webWorkerManager.executeTask('dicomImageLoader', 'decodeTask', transferList ? handOverTask(task, transferList) : task, {`,
  },
  {
    file: /@cornerstonejs\/dicom-image-loader\/dist\/esm\/imageLoader\/decodeImageFrame\.js$/,
    from: `import { getWebWorkerManager } from '@cornerstonejs/core';`,
    to: `import { getWebWorkerManager } from '@cornerstonejs/core';
import { transfer as handOverTask } from 'comlink';`,
  },
  {
    file: worker,
    from: `import decodeLittleEndian from './shared/decoders/decodeLittleEndian.js';`,
    to: `import decodeLittleEndian from './shared/decoders/decodeLittleEndian.js';
import { transfer as handOver } from 'comlink';
// The buffers this worker was sent: its own, so their pixels may be scaled in place.
const receivedBuffers = new WeakSet();
const integerArrays = [Uint8Array, Int8Array, Uint16Array, Int16Array, Uint32Array, Int32Array];
function reusableAs(source, TypedArrayConstructor) {
    return (receivedBuffers.has(source.buffer) &&
        source.byteOffset === 0 &&
        source.byteLength === source.buffer.byteLength &&
        integerArrays.includes(source.constructor) &&
        integerArrays.includes(TypedArrayConstructor) &&
        source.BYTES_PER_ELEMENT === TypedArrayConstructor.BYTES_PER_ELEMENT);
}`,
  },
  {
    file: worker,
    from: `function _getDefaultPixelDataArray(min, max, imageFrame) {
    const TypedArrayConstructor = getPixelDataTypeFromMinMax(min, max);
`,
    to: `function _getDefaultPixelDataArray(min, max, imageFrame) {
    const TypedArrayConstructor = getPixelDataTypeFromMinMax(min, max);
    if (reusableAs(imageFrame.pixelData, TypedArrayConstructor)) {
        return imageFrame.pixelData instanceof TypedArrayConstructor
            ? imageFrame.pixelData
            : new TypedArrayConstructor(imageFrame.pixelData.buffer);
    }
`,
  },
  {
    file: worker,
    from: `        return decodeImageFrame(imageFrame, transferSyntax, pixelData, decodeConfig, options, callbackFn);`,
    to: `        if (pixelData && pixelData.buffer instanceof ArrayBuffer) {
            receivedBuffers.add(pixelData.buffer);
        }
        return decodeImageFrame(imageFrame, transferSyntax, pixelData, decodeConfig, options, callbackFn).then((frame) => {
            const pixels = frame && frame.pixelData;
            const whole = pixels &&
                pixels.buffer instanceof ArrayBuffer &&
                pixels.byteOffset === 0 &&
                pixels.byteLength === pixels.buffer.byteLength;
            return whole ? handOver(frame, [pixels.buffer]) : frame;
        });`,
  },
  {
    file: /@cornerstonejs\/dicom-image-loader\/dist\/esm\/imageLoader\/setPixelDataType\.js$/,
    from: `    if (TypedArray) {
        const typedArray = new TypedArray(imageFrame.pixelData);`,
    to: `    const pixels = imageFrame.pixelData;
    if (TypedArray &&
        pixels instanceof TypedArray &&
        pixels.byteOffset === 0 &&
        pixels.byteLength === pixels.buffer.byteLength) {
        return;
    }
    if (TypedArray) {
        const typedArray = new TypedArray(imageFrame.pixelData);`,
  },
];

export function decodedPixelsMoved(): Plugin {
  return libraryPatches('velumix-decoded-pixels-moved', 'the decoded-pixels hand-over', patches);
}
