// Bridge throughput for raw bytes each way, beside a warm-disk read and a
// memory copy of the same size, in the real program.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { it } from 'vitest';
import { launch, removeDir, tempDir } from '../e2e/harness';

const MiB = 1024 * 1024;

function median(values: number[]): number {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

it('bridge throughput', async () => {
  const size = 64 * MiB;
  const dir = tempDir('vx-bench-');
  const file = path.join(dir, 'blob.bin');
  writeFileSync(file, Buffer.alloc(size, 7));
  execFileSync('cat', [file], { maxBuffer: size * 2 }); // warm the cache
  const disk: number[] = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    execFileSync('dd', [`if=${file}`, 'of=/dev/null', 'bs=4M'], { stdio: 'ignore' });
    disk.push(size / MiB / ((performance.now() - t0) / 1000));
  }
  const copy: number[] = [];
  const src = Buffer.alloc(size, 1);
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    Buffer.from(src);
    copy.push(size / MiB / ((performance.now() - t0) / 1000));
  }

  const program = await launch({ args: [file] });
  try {
    await program.invoke('take_opened');
    const figures = await program.eval<Record<string, number>>(`
      const b = window.__qmxBridge;
      const size = ${size};
      const rate = (bytes, ms) => bytes / 1048576 / (ms / 1000);
      const med = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
      const down = [], up = [], read = [], small = [];
      const payload = new Uint8Array(size);
      for (let i = 0; i < 5; i++) {
        let t = performance.now(); await b.invoke('test_bytes', { size }); down.push(rate(size, performance.now() - t));
        t = performance.now(); await b.invokeRaw('test_sink', payload); up.push(rate(size, performance.now() - t));
        t = performance.now(); await b.invoke('plugin:fs|read_file', { path: ${JSON.stringify(file)} }); read.push(rate(size, performance.now() - t));
        t = performance.now();
        const each = 512 * 1024, n = 128;
        let next = 0;
        await Promise.all(Array.from({ length: 4 }, async () => { while (next++ < n) await b.invoke('test_bytes', { size: each }); }));
        small.push(rate(each * n, performance.now() - t));
      }
      return { down: med(down), up: med(up), read: med(read), small: med(small) };
    `);
    const line = (name: string, v: number) => `  ${name.padEnd(44)} ${v.toFixed(0).padStart(6)} MiB/s`;
    console.log(
      [
        `bridge throughput, 64 MiB, median of 5 (${os.cpus().length} cores)`,
        line('native -> page (raw answer)', figures.down),
        line('page -> native (raw body)', figures.up),
        line('file read through the host (64 MiB file)', figures.read),
        line('512 KiB answers, 4 at a time', figures.small),
        line('warm-disk read (dd)', median(disk)),
        line('memory copy (Buffer)', median(copy)),
      ].join('\n'),
    );
  } finally {
    await program.kill();
    removeDir(program.dataHome);
    removeDir(dir);
  }
});
