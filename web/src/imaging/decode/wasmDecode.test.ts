// The fresh-decoder rule with the real OpenJPEG codec (in Node): a damaged
// codestream decoded after a good one fails with the codec's own words and
// gives nothing of the earlier picture.
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { fixture } from '../../testing/fixtures';
import { imaging } from '../../registry/imaging';
import { frameOf, headerOf } from './frames';
import { codecLoader, decodeWithFreshDecoder } from './wasmDecode';
import type { Codec, CodecModule, WasmDecoder } from './wasmDecode';

const require = createRequire(import.meta.url);

const openJpeg: Codec = {
  name: 'JPEG 2000',
  load: codecLoader(require('@cornerstonejs/codec-openjpeg/decodewasmjs'), require.resolve('@cornerstonejs/codec-openjpeg/decodewasm')),
  make: (module: CodecModule) => new (module.J2KDecoder as new () => WasmDecoder)(),
};

let ids = 0;
async function codestreamOf(path: string) {
  const id = `qmx:wasm-${ids++}`;
  const bytes = fixture(path);
  await imaging().parseMetadata(id, bytes.buffer as ArrayBuffer);
  const natural = imaging().naturalized(id)!;
  return { header: headerOf(natural), bytes: frameOf(natural, 0).bytes };
}

describe('decoding with a fresh decoder per frame', () => {
  it('fails on a damaged codestream decoded after a good one, in the codec’s words, without the earlier picture', async () => {
    const good = await codestreamOf('toolkit/j2k-ct.dcm');
    const damaged = await codestreamOf('toolkit/j2k-damaged-nm.dcm');
    const first = await decodeWithFreshDecoder(openJpeg, good.bytes, good.header);
    expect([first.columns, first.rows, first.pixelData.length]).toEqual([32, 32, 1024]);
    await expect(decodeWithFreshDecoder(openJpeg, damaged.bytes, damaged.header)).rejects.toThrow(
      /^ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้ \(JPEG 2000: .*(segment too long|[Ff]ailed to decode).*\)$/,
    );
    // and the good one still decodes the same afterwards
    const again = await decodeWithFreshDecoder(openJpeg, good.bytes, good.header);
    expect(Array.from(again.pixelData)).toEqual(Array.from(first.pixelData));
  });

  it('fails when the codestream has another number of components than the header', async () => {
    const good = await codestreamOf('toolkit/j2k-ct.dcm');
    await expect(decodeWithFreshDecoder(openJpeg, good.bytes, { ...good.header, samplesPerPixel: 3 })).rejects.toThrow(
      'ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้ (JPEG 2000: 1 components, the header says 3)',
    );
  });

  it('fails on bytes that are no codestream', async () => {
    const good = await codestreamOf('toolkit/j2k-ct.dcm');
    await expect(decodeWithFreshDecoder(openJpeg, Uint8Array.of(1, 2, 3, 4), good.header)).rejects.toThrow(/^ข้อมูลภาพที่บีบอัดไว้เสียหาย/);
  });
});
