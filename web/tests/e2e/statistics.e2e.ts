// The statistics and feedback screens in the real program, against the local
// stand-in for the statistics service: the consent card, the privacy tab's
// preview of what the service then receives, and feedback that names a
// patient open in another window.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import makeFixtures, { fixtureDir } from '../dicomFixtures.globalSetup';
import { launch, removeDir, repoRoot, tempDir, type Program } from './harness';

let program: Program | undefined;
let service: ChildProcess | undefined;
const dirs: string[] = [];

beforeAll(() => makeFixtures());

afterEach(async () => {
  await program?.kill();
  if (program) removeDir(program.dataHome);
  program = undefined;
  service?.kill();
  service = undefined;
  for (const d of dirs.splice(0)) removeDir(d);
});

const poll = <T>(read: () => Promise<T>, timeout = 30_000) => expect.poll(read, { timeout, interval: 200 });
const storeFile = (p: Program) => path.join(p.dataHome, 'com.quillam.desktop', 'improve.json');

/** Starts the statistics stand-in with a fresh test authority; gives the environment that points the program at it. */
async function startService(mode: string): Promise<{ env: Record<string, string>; log: string }> {
  const dir = tempDir('vx-e2e-stats-');
  dirs.push(dir);
  execFileSync('sh', [path.join(repoRoot, 'tests/improve/make_test_certs.sh'), dir]);
  const log = path.join(dir, 'log');
  service = spawn('python3', [path.join(repoRoot, 'tests/improve/fake_service.py'), path.join(dir, 'server.pem'), path.join(dir, 'server.key'), log], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const port = Number(await new Promise<string>((resolve) => createInterface({ input: service!.stdout! }).once('line', resolve)));
  return { env: { QMX_TEST_STATS_URL: `https://127.0.0.1:${port}/${mode}`, QMX_TEST_STATS_CA: path.join(dir, 'ca.pem') }, log };
}

const received = (log: string) =>
  existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(JSON.parse(l).body)) : [];

/** improve.json of a user who agreed a month ago and has a finished month waiting. */
function agreedStore(dataHome: string): void {
  const today = Math.floor((Date.now() / 1000 + 25_200) / 86_400);
  const dir = path.join(dataHome, 'com.quillam.desktop');
  mkdirSync(dir, { recursive: true });
  writeFileSync(
    path.join(dir, 'improve.json'),
    JSON.stringify({
      told: { notice: '1', day: '2025-01-01', at: today - 60 },
      answer: { on: true, notice: '1', day: '2025-01-01' },
      running: false,
      last_day: '',
      id: '0123456789abcdef0123456789abcdef',
      months: { '2025-01': { version: '1.4.5', counts: { start: 4, 'use.tags': 2 }, errors: { 'TypeError@app.js:10:20': 1 } } },
      sent: null,
      tried: false,
      forget: [],
    }),
  );
}

const click = (p: Program, selector: string, text: string) =>
  p.eval(
    `const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent === ${JSON.stringify(text)});
     if (!b) return false; b.click(); return true;`,
  );

describe('statistics screens', () => {
  it('the consent card is recorded after 3 s of focused display, and the answer is stored', async () => {
    program = await launch({ privateDisplay: true });
    const p = program;
    await poll(() => p.eval(`return !!document.querySelector('.improve-card');`)).toBe(true);
    await poll(async () => JSON.parse(readFileSync(storeFile(p), 'utf8')).told?.notice ?? null).toBe('1');
    expect(await p.eval(`return !!document.querySelector('.improve-card');`)).toBe(true);
    expect(await click(p, '.improve-card button', 'รับทราบ')).toBe(true);
    await poll(() => p.eval(`return !!document.querySelector('.improve-card');`)).toBe(false);
    expect(JSON.parse(readFileSync(storeFile(p), 'utf8')).answer.on).toBe(true);
  });

  it('the privacy tab previews exactly what the statistics service then receives', async () => {
    const { env, log } = await startService('ok');
    const dataHome = tempDir('vx-e2e-data-');
    agreedStore(dataHome);
    program = await launch({ env, dataHome });
    const p = program;
    expect(await click(p, '.statusbar button', 'Settings')).toBe(true);
    await poll(() => click(p, '.settings-tabs button', 'ความเป็นส่วนตัว')).toBe(true);
    await poll(() => click(p, '.settings button', 'ดูข้อมูลที่จะส่ง')).toBe(true);
    await poll(() => p.eval<string | null>(`return document.querySelector('.improve-preview')?.textContent ?? null;`)).not.toBeNull();
    const shown = await p.eval<string>(`return document.querySelector('.improve-preview').textContent;`);
    const preview = shown.split(/\n(?=\{)/).map((r) => JSON.parse(r));
    // Every stored month, this one too; only finished months go out.
    const finished = preview.filter((r: { month: string }) => r.month === '2025-01');
    expect(finished).toEqual([expect.objectContaining({ action: 'usage', counts: { start: 4, 'use.tags': 2 }, errors: { 'TypeError@app.js:10:20': 1 } })]);
    // The main window sends 30 s after start; ask for it now.
    await p.invoke('improve_send');
    await poll(async () => received(log).length).toBe(1);
    expect(received(log)).toEqual(finished);
    await poll(() => p.eval<string>(`return document.querySelector('.privacy-state').textContent;`)).toContain('ส่งล่าสุด: เดือน 01/2025');
  });

  it('feedback naming a patient open only in another pair’s window is refused; a clean one is sent', async () => {
    const { env, log } = await startService('ref-ticket');
    program = await launch({ env });
    const p = program;
    await p.openWindow('p1');
    await p.waitReady('p1');
    await p.acceptTerms('p1');
    await p.drop('p1', [path.join(fixtureDir, 'studies/mr-2023')]);
    await poll(() => p.eval<number>(`return window.__qmxApp.studies().length;`, 'p1')).toBe(1);
    expect(await p.eval<number>(`return window.__qmxApp.studies().length;`)).toBe(0);

    const typeFeedback = (text: string) =>
      p.eval(`const area = document.querySelector('.feedback textarea');
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, ${JSON.stringify(text)});
        area.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => setTimeout(r, 50));
        document.querySelector('.feedback button[type=submit]').click();
        return true;`);
    expect(await click(p, '.statusbar button', 'ส่งความเห็น')).toBe(true);
    await poll(() => p.eval(`return !!document.querySelector('.feedback textarea');`)).toBe(true);
    await typeFeedback('ภาพของสมชายเปิดไม่ขึ้น');
    await poll(() => p.eval<string | null>(`return document.querySelector('.feedback [role=alert]')?.textContent ?? null;`)).toBe(
      'ข้อความนี้มีชื่อของคนไข้ที่เปิดอยู่ในหน้าต่างอื่น (คำว่า “สมชาย”) ลบออกก่อนจึงจะส่งได้',
    );
    expect(received(log)).toEqual([]);

    await typeFeedback('ภาพเปิดไม่ขึ้น');
    await poll(() => p.eval<string | null>(`return document.querySelector('.feedback-sent')?.textContent ?? null;`)).toBe(
      'ส่งแล้ว ขอบคุณครับ · เลขอ้างอิง ticket202500',
    );
    expect(received(log)).toEqual([expect.objectContaining({ action: 'feedback', kind: 'problem', text: 'ภาพเปิดไม่ขึ้น' })]);
  });
});
