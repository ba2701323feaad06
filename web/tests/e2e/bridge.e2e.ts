// The command bridge, events and the capability in the real program.
import { afterEach, describe, expect, it } from 'vitest';
import { launch, removeDir, type Program } from './harness';

let program: Program | undefined;

afterEach(async () => {
  if (program) {
    await program.kill();
    removeDir(program.dataHome);
    program = undefined;
  }
});

describe('command bridge', () => {
  it('shows the main window with the page from the embedded files', async () => {
    program = await launch();
    expect(await program.windows()).toEqual(['main']);
    const page = await program.eval<{ title: string; label: string; notice: string }>(
      `return { title: document.title, label: window.__QMX__.label, notice: document.body.innerText };`,
    );
    expect(page.title).toBe('Velumix');
    expect(page.label).toBe('main');
    expect(page.notice).toContain('สำหรับดูประกอบเท่านั้น');
  });

  it('answers JSON, null, raw bytes and error texts', async () => {
    program = await launch();
    expect(await program.invoke('test_json')).toEqual({ ok: { text: 'ไทย', number: 42, list: [1, 2, 3] } });
    expect(await program.invoke('test_null')).toEqual({ ok: null });
    expect(await program.invoke('test_bytes', { size: 1000 })).toEqual({ bytes: 1000 });
    expect(await program.invoke('test_error')).toEqual({ error: 'ข้อผิดพลาดทดสอบ' });
    expect(await program.invoke('Take_opened')).toEqual({ error: 'Command Take_opened not found' });
    expect(await program.invoke('test_bytes', { size: -1 })).toEqual({
      error: 'invalid args `size` for command `test_bytes`: invalid value: integer `-1`, expected u64',
    });
  });

  it('carries 64 MiB intact each way', async () => {
    program = await launch();
    const result = await program.eval<{ down: boolean; upSize: number; upSum: number; sum: number }>(`
      const size = 64 * 1024 * 1024;
      const down = await window.__qmxBridge.invoke('test_bytes', { size });
      let same = down.length === size;
      for (let i = 0; same && i < size; i += 4093) same = down[i] === ((i * 7 + 3) & 255);
      same = same && down[size - 1] === (((size - 1) * 7 + 3) & 255);
      const up = new Uint8Array(size);
      for (let i = 0; i < size; i++) up[i] = (i * 13 + 5) & 255;
      let sum = 2166136261;
      for (let i = 0; i < size; i++) { sum ^= up[i]; sum = Math.imul(sum, 16777619) >>> 0; }
      const echo = await window.__qmxBridge.invokeRaw('test_echo', up, { node: '{"aet":"X"}' });
      return { down: same, upSize: echo.size, upSum: echo.sum, sum, node: echo.headers.node };
    `);
    expect(result.down).toBe(true);
    expect(result.upSize).toBe(64 * 1024 * 1024);
    expect(result.upSum).toBe(result.sum);
  });

  it('delivers an event to every window that listens', async () => {
    program = await launch();
    await program.openWindow('second');
    await program.waitReady('second');
    const listen = `window.__got = []; await window.__qmxBridge.listen('qmx-test', (e) => window.__got.push(e.payload)); return true;`;
    await program.eval(listen, 'main');
    await program.eval(listen, 'second');
    await program.eval(`await window.__qmxBridge.emit('qmx-test', { n: 1 }); return true;`, 'second');
    await program.invoke('test_emit', { event: 'qmx-test', payload: { n: 2 } });
    for (const label of ['main', 'second']) {
      await expect
        .poll(() => program!.eval('return window.__got;', label), { timeout: 5000 })
        .toEqual([{ n: 1 }, { n: 2 }]);
    }
  });

  it('refuses host commands outside the capability and windows outside it', async () => {
    program = await launch();
    const refused = await program.invoke('plugin:window|set_title', { title: 'x' });
    expect(refused.error).toContain('not allowed');
    expect(await program.invoke('plugin:window|title')).toEqual({ ok: 'Velumix' });
    // A file the program was never given cannot be read.
    const read = await program.invoke('plugin:fs|read_file', { path: '/etc/passwd' });
    expect(read.error).toContain('forbidden path');
    await program.openWindow('other');
    await program.waitReady('other');
    expect((await program.invoke('plugin:window|title', {}, 'other')).error).toContain('not allowed');
    // The program's own commands work from every window.
    expect(await program.invoke('take_opened', {}, 'other')).toEqual({ ok: [] });
  });

  it('refuses requests without the key or from a web view it did not make', async () => {
    program = await launch();
    const statuses = await program.eval<number[]>(`
      const q = window.__QMX__;
      const post = (headers) => fetch(q.ipc, { method: 'POST', headers, body: '{}' }).then((r) => r.status);
      return [await post({ 'x-qmx-cmd': 'test_null' }),
              await post({ 'x-qmx-cmd': 'test_null', 'x-qmx-key': 'x'.repeat(64) }),
              await post({ 'x-qmx-cmd': 'test_null', 'x-qmx-key': q.key })];
    `);
    expect(statuses).toEqual([403, 403, 200]);
    const key = await program.eval<string>('return window.__QMX__.key;');
    const foreign = await program.control.request({ op: 'foreign', key });
    expect(foreign.ok).toMatch(/^(failed|status 403)$/);
  });

  it('exits 0 when the last window closes', async () => {
    program = await launch();
    await program.closeWindow('main');
    expect(await program.waitExit()).toBe(0);
  });
});

describe('web process', () => {
  it('reloads the page when the web process dies', async () => {
    program = await launch();
    await program.eval(`window.__before = true; return true;`);
    await program.killPages();
    await program.waitReady();
    expect(await program.eval('return window.__before === undefined;')).toBe(true);
    expect(await program.invoke('test_null')).toEqual({ ok: null });
    expect(program.process.exitCode).toBeNull();
  });
});

describe('host commands of the page', () => {
  it('delivers dropped paths and lets the page read them', async () => {
    const { writeFileSync } = await import('node:fs');
    const path = await import('node:path');
    const dir = (await import('./harness')).tempDir('vx-e2e-drop-');
    writeFileSync(path.join(dir, 'dropped.dcm'), 'dropped!');
    // A large file travels as a sealed copy through shared memory: its bytes arrive unchanged.
    const large = Buffer.alloc(3 * 1024 * 1024 + 5);
    for (let i = 0; i < large.length; i++) large[i] = (i * 13 + (i >> 11)) & 255;
    writeFileSync(path.join(dir, 'large.bin'), large);
    program = await launch();
    await program.eval(`window.__drops = []; await window.__qmxBridge.listen('qmx-drag-drop', (e) => window.__drops.push(e.payload)); return true;`);
    const file = path.join(dir, 'dropped.dcm');
    expect((await program.invoke('plugin:fs|read_file', { path: file })).error).toContain('forbidden path');
    await program.drop('main', [dir]);
    await expect.poll(() => program!.eval('return window.__drops.map((d) => [d.type, d.paths]);')).toEqual([['drop', [dir]]]);
    expect(await program.invoke('plugin:fs|read_file', { path: file })).toEqual({ bytes: 8 });
    const read = await program.eval<{ size: number; same: boolean }>(`
      const got = await window.__qmxBridge.invoke('plugin:fs|read_file', { path: ${JSON.stringify(path.join(dir, 'large.bin'))} });
      let same = true;
      for (let i = 0; same && i < got.length; i++) same = got[i] === ((i * 13 + (i >> 11)) & 255);
      return { size: got.length, same };`);
    expect(read).toEqual({ size: large.length, same: true });
    removeDir(dir);
  });

  it('reads several files in one call, each refused or failed on its own', async () => {
    const { mkdirSync, writeFileSync } = await import('node:fs');
    const path = await import('node:path');
    const dir = (await import('./harness')).tempDir('vx-e2e-several-');
    const large = Buffer.alloc(700 * 1024 + 3);
    for (let i = 0; i < large.length; i++) large[i] = (i * 7 + (i >> 9)) & 255;
    writeFileSync(path.join(dir, 'small.dcm'), 'small');
    writeFileSync(path.join(dir, 'empty.dcm'), '');
    writeFileSync(path.join(dir, 'large.dcm'), large);
    mkdirSync(path.join(dir, 'folder'));
    const paths = ['small.dcm', 'missing.dcm', 'large.dcm', 'folder', 'empty.dcm'].map((name) => path.join(dir, name));
    paths.splice(2, 0, '/etc/passwd');
    program = await launch();
    const readAll = () =>
      program!.eval<unknown[]>(`
        const got = await window.__qmxBridge.invoke('plugin:fs|read_file', { paths: ${JSON.stringify(paths)} });
        return got.map((file) => {
          if ('error' in file) return file.error;
          const bytes = file.bytes();
          let sum = 0;
          for (let i = 0; i < bytes.length; i++) sum = (sum * 31 + bytes[i]) >>> 0;
          return [bytes.length, sum];
        });`);
    const sumOf = (bytes: Buffer) => bytes.reduce((sum, b) => (sum * 31 + b) >>> 0, 0);
    // Nothing was granted yet: every file is refused, none read.
    const refused = await readAll();
    expect(refused).toHaveLength(paths.length);
    for (const answer of refused) expect(answer).toEqual(expect.stringContaining('forbidden path'));
    await program.drop('main', [dir]);
    await expect.poll(() => program!.invoke('plugin:fs|read_file', { path: paths[0] })).toEqual({ bytes: 5 });
    const expected = [
      [5, sumOf(Buffer.from('small'))],
      expect.stringContaining('missing.dcm'),
      expect.stringContaining('forbidden path'),
      [large.length, sumOf(large)],
      expect.stringContaining('not a regular file'),
      [0, 0],
    ];
    // The first answer waits for the extension to store it; later ones do not.
    expect(await readAll()).toEqual(expected);
    expect(await readAll()).toEqual(expected);
    const tooMany = await program.invoke('plugin:fs|read_file', { paths: Array.from({ length: 65 }, () => paths[0]) });
    expect(tooMany.error).toContain('too many files at once');
    removeDir(dir);
  });

  it('hands out archive entries from where they wait on disk, and large ZIP members from memory files, each intact', async () => {
    const { execFileSync } = await import('node:child_process');
    const path = await import('node:path');
    const dir = (await import('./harness')).tempDir('vx-e2e-spilled-');
    const tar = path.join(dir, 'entries.tar');
    const zip = path.join(dir, 'members.zip');
    // Three DICOM-like entries large enough to be read from a file, each with bytes of its own.
    const sizes = [400 * 1024, 700 * 1024 + 3, 300 * 1024];
    const pattern = (n: number, i: number) => (i < 128 ? 0 : i < 132 ? 'DICM'.charCodeAt(i - 128) : (i * (n + 3) + (i >> 10)) & 255);
    execFileSync('python3', ['-c', `
import io, sys, tarfile, zipfile
with tarfile.open(sys.argv[1], 'w') as tar, zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:
    for n, size in enumerate(${JSON.stringify(sizes)}):
        data = bytes(0 if i < 128 else b'DICM'[i - 128] if i < 132 else (i * (n + 3) + (i >> 10)) & 255 for i in range(size))
        info = tarfile.TarInfo('e%d.dcm' % n)
        info.size = size
        tar.addfile(info, io.BytesIO(data))
        z.writestr('e%d.dcm' % n, data)`, tar, zip]);
    program = await launch();
    await program.drop('main', [dir]);
    // The page reads the dropped files first; its own reading is done before the entries are asked for again.
    await expect.poll(() => program!.eval('return window.__qmxApp.status();'), { timeout: 30_000 }).not.toBe('');
    await expect.poll(() => program!.eval('return window.__qmxApp.reading() === null;')).toBe(true);
    const got = await program.eval<unknown>(`
      const bridge = window.__qmxBridge;
      const same = (bytes, index) => {
        for (let i = 0; i < bytes.length; i++) if (bytes[i] !== (${pattern.toString()})(index, i)) return false;
        return true;
      };
      const path = ${JSON.stringify(tar)};
      const listing = await bridge.invoke('archive_open', { path, password: null, listed: 0 });
      const entries = [];
      for (const [index] of listing.files) {
        const bytes = new Uint8Array(await bridge.invoke('archive_entry', { path, index }));
        entries.push([bytes.length, same(bytes, index)]);
      }
      await bridge.invoke('archive_close', { path });
      const members = [];
      for (let index = 0; index < ${sizes.length}; index++) {
        const bytes = new Uint8Array(await bridge.invoke('zip_entry', { path: ${JSON.stringify(zip)}, index, password: null }));
        members.push([bytes.length, same(bytes, index)]);
      }
      return { entries, members };`);
    const intact = sizes.map((size) => [size, true]);
    expect(got).toEqual({ entries: intact, members: intact });
    removeDir(dir);
  });

  it('writes text to the clipboard', async () => {
    program = await launch();
    expect(await program.invoke('plugin:clipboard-manager|write_text', { text: 'W 400 · L 40 ไทย' })).toEqual({ ok: null });
    const { execFileSync } = await import('node:child_process');
    await expect
      .poll(() => execFileSync('xclip', ['-o', '-selection', 'clipboard'], { timeout: 5000 }).toString())
      .toBe('W 400 · L 40 ไทย');
  });
});
