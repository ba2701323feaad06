// What registering a file costs the page's thread in the registry's own
// scans of its pixels: the high-bit scan, the clearing of high bits (for
// files that have some), and the comparison of the imaging library's frame
// with the file's pixel bytes. 500 generated 512 × 512
// 16-bit files whose pixels start at each 2-byte place within eight bytes;
// each file scanned, its frame copied (as the library does), then compared,
// in the byte kernel and in the script's loops, side by side.
//   cd web && npx vitest run --config tests/bench/vitest.config.ts registryScans
import { it } from 'vitest';
import { nativePixelData } from '../../src/dicom/parse';
import { sameBytes, sameBytesByWords } from '../../src/registry/fnv1a';
import { anyAbove, anyAboveByWords, clearAbove, clearAboveBySamples } from '../../src/registry/highBits';
import { syntheticDicom } from '../../src/testing/syntheticDicom';

const ways = {
  kernel: { scan: anyAbove, compare: sameBytes, clear: clearAbove },
  script: { scan: anyAboveByWords, compare: sameBytesByWords, clear: clearAboveBySamples },
};

it('scans and compares 500 files', () => {
  const files = Array.from({ length: 500 }, (_, i) => {
    let x = i + 1;
    const pixels = Uint16Array.from({ length: 512 * 512 }, () => {
      x ^= x << 13;
      x ^= x >>> 17;
      x ^= x << 5;
      return x & 0xfff;
    });
    const bytes = syntheticDicom({ rows: 512, columns: 512, pixels, bitsStored: 12, patientName: 'A'.repeat(2 * (i % 4) + 2) });
    const element = nativePixelData(bytes)!;
    return { bytes, start: element.dataOffset, end: element.dataOffset + element.length };
  });
  for (let round = 1; round <= 4; round++) {
    for (const [name, way] of Object.entries(ways)) {
      let scan = 0;
      let compare = 0;
      let clear = 0;
      for (const { bytes, start, end } of files) {
        let t = performance.now();
        if (way.scan(bytes, start, end, 0xfff)) throw new Error('a stray high bit');
        scan += performance.now() - t;
        const frame = bytes.slice(start, end);
        t = performance.now();
        if (!way.compare(frame, bytes.subarray(start, end))) throw new Error('the frame differs');
        compare += performance.now() - t;
        // as if the file's stored bits were 11: about half its samples change
        t = performance.now();
        way.clear(frame, 0, frame.length, 0x7ff);
        clear += performance.now() - t;
      }
      console.log(`round ${round} ${name}: high-bit scan ${(scan / files.length).toFixed(3)} ms/file, compare ${(compare / files.length).toFixed(3)} ms/file, clearing ${(clear / files.length).toFixed(3)} ms/file`);
    }
  }
});
