// Start-up, hand-over of files and links to the page, restart, windows of
// patient pairs and the window link, in the real program.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { Control, launch, laterStart, Program, removeDir, tempDir } from './harness';

const programs: Program[] = [];
const dirs: string[] = [];

afterEach(async () => {
  for (const p of programs.splice(0)) {
    await p.kill();
    removeDir(p.dataHome);
  }
  for (const d of dirs.splice(0)) removeDir(d);
});

async function start(options = {}): Promise<Program> {
  const p = await launch(options);
  programs.push(p);
  return p;
}

/** Polls with room for a busy machine: the page loads the imaging library before it takes anything. */
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 20_000 });

/** Waits until the application component of a window has mounted. */
async function appReady(p: Program, label = 'main'): Promise<void> {
  await poll(() => p.eval('return !!window.__qmxApp;', label)).toBe(true);
}

const opened = (p: Program, label = 'main') => p.eval<string[][]>('return window.__qmxApp.opened();', label);

describe('hand-over', () => {
  it('hands launch arguments and a later start to the page, each item once', async () => {
    const dir = tempDir('vx-e2e-files-');
    dirs.push(dir);
    writeFileSync(path.join(dir, 'a.dcm'), 'x');
    mkdirSync(path.join(dir, 'study'));
    const p = await start({ args: [path.join(dir, 'study'), 'velumix://hn/0012', 'no-such-file'], cwd: dir });
    await appReady(p);
    // The page took the items at start: the folder is opened, the link's HN is in the HN box.
    await poll(() => opened(p)).toEqual([[path.join(dir, 'study')]]);
    await poll(() => p.eval('return window.__qmxApp.hn();')).toBe('12');
    await poll(() => p.eval('return window.__qmxApp.status();')).toBe('ไม่พบภาพ DICOM ใหม่');
    expect(await p.invoke('take_opened')).toEqual({ ok: [] });

    await p.eval(`window.__opened = 0; await window.__qmxBridge.listen('qmx-opened', () => window.__opened++); return true;`);
    const code = await laterStart(p, ['a.dcm', 'missing.dcm', 'velumix://hn/2?study=1.2'], dir);
    expect(code).toBe(0);
    await poll(() => p.eval('return window.__opened;')).toBe(1);
    await poll(() => opened(p)).toEqual([[path.join(dir, 'study')], [path.join(dir, 'a.dcm')]]);
    await poll(() => p.eval('return window.__qmxApp.hn();')).toBe('2');
    await poll(() => p.eval('return window.__qmxApp.status();')).toBe('ไม่พบภาพ DICOM ใหม่');
    expect(await p.invoke('take_opened')).toEqual({ ok: [] });
    // A later start with nothing usable only brings the window forward: no event.
    expect(await laterStart(p, ['missing.dcm'], dir)).toBe(0);
    await new Promise((r) => setTimeout(r, 300));
    expect(await p.eval('return window.__opened;')).toBe(1);
    expect(await opened(p)).toHaveLength(2);
    expect(await p.windows()).toEqual(['main']);
  });

  it('lets the page read what was handed over, and nothing else', async () => {
    const dir = tempDir('vx-e2e-read-');
    dirs.push(dir);
    writeFileSync(path.join(dir, 'given.dcm'), 'given');
    writeFileSync(path.join(dir, 'other.dcm'), 'other');
    // The terms screen holds the application back, so nothing is taken yet.
    const p = await start({ args: [path.join(dir, 'given.dcm')], acceptTerms: false });
    await poll(() => p.eval(`return !!document.querySelector('.eula-card');`)).toBe(true);
    const before = await p.invoke('plugin:fs|read_file', { path: path.join(dir, 'given.dcm') });
    expect(before.error).toContain('forbidden path');
    await p.acceptTerms();
    await appReady(p);
    await poll(() => opened(p)).toEqual([[path.join(dir, 'given.dcm')]]);
    expect(await p.invoke('plugin:fs|read_file', { path: path.join(dir, 'given.dcm') })).toEqual({ bytes: 5 });
    expect((await p.invoke('plugin:fs|read_file', { path: path.join(dir, 'other.dcm') })).error).toContain('forbidden path');
  });
});

describe('stopping', () => {
  it('quit_app ends the program with code 0', async () => {
    const p = await start();
    void p.invoke('quit_app').catch(() => {});
    expect(await p.waitExit()).toBe(0);
  });

  it('SIGTERM, as a desktop session sends it, quits as quit_app does', async () => {
    const p = await start();
    p.process.kill('SIGTERM');
    expect(await p.waitExit(5_000)).toBe(0);
    const store = JSON.parse(readFileSync(path.join(p.dataHome, 'com.quillam.desktop', 'improve.json'), 'utf8'));
    expect(store.running).toBe(false);  // a clean exit, not a crash
  });

  it('a fatal error ends the whole process with code 7', async () => {
    const p = await start();
    void p.invoke('test_fatal').catch(() => {});
    expect(await p.waitExit()).toBe(7);
    expect(p.output).toContain('fatal error requested by a test');
  });

  it('restart_app starts the program again with the same arguments', async () => {
    const dir = tempDir('vx-e2e-restart-');
    dirs.push(dir);
    writeFileSync(path.join(dir, 'a.dcm'), 'x');
    const socket = path.join(dir, 'control.sock');
    const p = await start({ args: [path.join(dir, 'a.dcm')], env: { QMX_TEST_CONTROL: socket } });
    void p.invoke('restart_app').catch(() => {});
    expect(await p.waitExit()).toBe(0);
    const control = await Control.connect(socket, Date.now() + 30_000);
    const again = new Program(p.process, control, p.dataHome, p.appId);
    try {
      await again.waitReady();
      await appReady(again);
      await poll(() => opened(again)).toEqual([[path.join(dir, 'a.dcm')]]);
    } finally {
      void again.invoke('quit_app').catch(() => {});
      await new Promise((r) => setTimeout(r, 500));
      control.close();
    }
  });
});

describe('windows of patient pairs', () => {
  it('opens pairs up to the limit, links pages by pair and says bye for a closed window', async () => {
    const p = await start();
    expect(await p.invoke('new_window')).toEqual({ ok: null });
    expect(await p.invoke('new_window')).toEqual({ ok: null });
    expect(await p.invoke('new_window')).toEqual({
      error: 'เปิดได้ไม่เกิน 3 คนไข้พร้อมกัน: ปิดหน้าต่างที่อ่านเสร็จแล้วก่อน',
    });
    expect(await p.invoke('second_window')).toEqual({ ok: null });
    expect((await p.windows()).sort()).toEqual(['main', 'p1', 'p2', 'second']);
    // Every page's application linked first: a page that greets later asks the others whether
    // names are hidden, and their answers would reach every window. A page's application asks
    // for its link when it mounts, before this test's listener below asks for its own, so once
    // that listener is ready the page has greeted.
    for (const label of ['main', 'second', 'p1', 'p2']) {
      await p.waitReady(label);
      await appReady(p, label);
    }
    expect(await p.invoke('plugin:window|title', {}, 'p1')).toEqual({ ok: 'Velumix (คนไข้อีกคน 2)' });
    expect(await p.invoke('plugin:window|title', {}, 'second')).toEqual({ ok: 'Velumix' });

    // Only the test's own message types: the pages' applications talk on the link as well.
    const listen = `window.__link = []; const l = window.__qmxLink.listenLink((m) => { if (['tool', 'hidden', 'bye'].includes(m.type)) window.__link.push(m); }); await l.ready; return window.__qmxLink.pairNumber;`;
    expect(await p.eval(listen, 'main')).toBe(0);
    expect(await p.eval(listen, 'second')).toBe(0);
    expect(await p.eval(listen, 'p1')).toBe(1);
    expect(await p.eval(listen, 'p2')).toBe(2);
    await p.eval(`window.__qmxLink.sendLink({ type: 'tool', id: 'zoom' }); window.__qmxLink.sendLink({ type: 'hidden', on: true }); return true;`);
    await expect.poll(() => p.eval('return window.__link;', 'second')).toEqual([
      { type: 'tool', id: 'zoom' },
      { type: 'hidden', on: true },
    ]);
    await expect.poll(() => p.eval('return window.__link;', 'p1')).toEqual([{ type: 'hidden', on: true }]);
    expect(await p.eval('return window.__link;', 'main')).toEqual([]);

    await p.closeWindow('second');
    await expect.poll(() => p.eval('return window.__link;', 'main')).toEqual([{ type: 'bye' }]);
    await new Promise((r) => setTimeout(r, 300));
    expect(await p.eval('return window.__link;', 'p1')).toEqual([{ type: 'hidden', on: true }]);
  });
});

describe('statistics across runs', () => {
  const store = (p: Program) =>
    JSON.parse(readFileSync(path.join(p.dataHome, 'com.quillam.desktop', 'improve.json'), 'utf8')) as {
      running: boolean;
      months: Record<string, { counts: Record<string, number>; errors: Record<string, number> }>;
    };

  it('clears running on quit, keeps it after a fatal error and counts the unclean exit next time', async () => {
    const first = await start();
    expect(store(first).running).toBe(true);
    expect((await first.invoke('improve_set', { on: true })).ok).toMatchObject({ on: true });
    void first.invoke('quit_app').catch(() => {});
    expect(await first.waitExit()).toBe(0);
    expect(store(first).running).toBe(false);

    const second = await start({ dataHome: first.dataHome });
    expect(store(second).running).toBe(true);
    void second.invoke('test_fatal').catch(() => {});
    expect(await second.waitExit()).toBe(7);
    const afterFatal = store(second);
    expect(afterFatal.running).toBe(true);
    const errors = Object.values(afterFatal.months).flatMap((m) => Object.keys(m.errors));
    expect(errors.some((key) => /^Panic@test_commands\.cpp:\d+:\d+$/.test(key))).toBe(true);

    const third = await start({ dataHome: first.dataHome });
    const counts = Object.values(store(third).months).map((m) => m.counts.unclean ?? 0);
    expect(counts.reduce((a, b) => a + b, 0)).toBe(1);
  });
});
