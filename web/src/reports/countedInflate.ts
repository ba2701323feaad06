// Inflates a stream with the browser's DecompressionStream a step at a
// time, so that what a few kilobytes inflate to is counted as it comes and
// never arrives whole: the browser turns each piece it is given into one
// piece of output, and deflate can make a thousand times its input.

/** Compressed bytes given to the inflater at a time: one step's output stays within about 1,000 times this. */
export const inflateStepBytes = 16 * 1024;

/**
 * Inflates `bytes` (`format` as DecompressionStream names it), telling
 * `counted` the output's size as it grows; what `counted` throws ends the
 * inflating and is thrown on. Undefined where the browser cannot inflate
 * them (an unknown format, damaged data).
 */
export async function inflateCounted(format: CompressionFormat, bytes: Uint8Array, counted: (bytes: number) => void): Promise<Uint8Array | undefined> {
  let inflater: DecompressionStream;
  try {
    inflater = new DecompressionStream(format);
  } catch {
    return undefined;
  }
  const writer = inflater.writable.getWriter();
  const reader = inflater.readable.getReader();
  // Each step is written once the one before has been read.
  const writing = (async () => {
    for (let at = 0; at < bytes.length; at += inflateStepBytes) await writer.write(bytes.subarray(at, at + inflateStepBytes) as Uint8Array<ArrayBuffer>);
    await writer.close();
  })();
  writing.catch(() => {});
  const chunks: Uint8Array[] = [];
  let total = 0;
  let refusal: { reason: unknown } | undefined;
  try {
    for (let read = await reader.read(); !read.done; read = await reader.read()) {
      chunks.push(read.value);
      total += read.value.byteLength;
      try {
        counted(total);
      } catch (reason) {
        refusal = { reason };
        break;
      }
    }
    if (!refusal) await writing;
  } catch {
    return undefined;
  }
  if (refusal) {
    void reader.cancel().catch(() => {});
    throw refusal.reason;
  }
  if (chunks.length === 1) return chunks[0];
  const whole = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    whole.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return whole;
}
