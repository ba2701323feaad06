// An MP4's movie, track and media headers carry the time the writer was
// made (seconds since 1904). Two writers fed the same frames a moment apart
// write the same file but for those times: this copy has them zeroed.

const containers = new Set(['moov', 'trak', 'mdia']);
const stamped = new Set(['mvhd', 'tkhd', 'mdhd']);

export function withoutClockTimes(file: Uint8Array): Uint8Array {
  const out = file.slice();
  const view = new DataView(out.buffer);
  const walk = (from: number, to: number) => {
    let at = from;
    while (at + 8 <= to) {
      let size = view.getUint32(at);
      let header = 8;
      if (size === 1) {
        size = Number(view.getBigUint64(at + 8));
        header = 16;
      } else if (size === 0) {
        size = to - at;
      }
      if (size < header || at + size > to) return;
      const type = String.fromCharCode(...out.subarray(at + 4, at + 8));
      if (containers.has(type)) walk(at + header, at + size);
      if (stamped.has(type)) {
        // version, flags, then creation and modification time: 4 bytes each in version 0, 8 in version 1
        const width = out[at + header] === 1 ? 8 : 4;
        out.fill(0, at + header + 4, at + header + 4 + 2 * width);
      }
      at += size;
    }
  };
  walk(0, out.length);
  return out;
}
