// Self-update through the real program against a local update endpoint.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { afterEach, expect, it } from 'vitest';
import { launch, removeDir, repoRoot, tempDir, type Program } from './harness';

let program: Program | undefined;
let server: ChildProcess | undefined;
const dirs: string[] = [];

afterEach(async () => {
  await program?.kill();
  if (program) removeDir(program.dataHome);
  program = undefined;
  server?.stdin?.end();
  server = undefined;
  for (const d of dirs.splice(0)) removeDir(d);
});

async function startEndpoint(root: string): Promise<number> {
  server = spawn('python3', [path.join(repoRoot, 'tests/update/fake_update_server.py'), root], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const line = await new Promise<string>((resolve) => createInterface({ input: server!.stdout! }).once('line', resolve));
  return Number(line.trim());
}

/** A signed installer that writes its arguments to a marker file, served by a local update endpoint. */
async function signedInstaller(prefix: string) {
  const root = tempDir(prefix);
  dirs.push(root);
  const marker = path.join(root, 'installer-ran.txt');
  const installer = path.join(root, 'velumix-installer.sh');
  execFileSync('minisign', ['-G', '-W', '-p', path.join(root, 'key.pub'), '-s', path.join(root, 'key.sec')], { stdio: 'ignore' });
  writeFileSync(installer, `#!/bin/sh\necho "$@" > "$VX_TEST_MARKER"\n`);
  execFileSync('minisign', ['-S', '-s', path.join(root, 'key.sec'), '-m', installer, '-t', 'velumix 1.5.0'], { stdio: 'ignore' });
  const port = await startEndpoint(root);
  return {
    root,
    installer,
    marker,
    port,
    signature: readFileSync(`${installer}.minisig`).toString('base64'),
    publish: (manifest: object) => writeFileSync(path.join(root, 'latest.json'), JSON.stringify(manifest)),
    env: {
      QMX_TEST_UPDATE_ENDPOINT: `http://127.0.0.1:${port}/files/latest.json`,
      QMX_TEST_UPDATE_PUBKEY: readFileSync(path.join(root, 'key.pub')).toString('base64'),
      VX_TEST_MARKER: marker,
    },
  };
}

it('checks, downloads, verifies and starts the installer, then exits 0', async () => {
  const release = await signedInstaller('vx-e2e-update-');
  release.publish({
    version: '1.5.0',
    notes: 'ปรับปรุงความเร็ว',
    pub_date: '2026-11-20T10:00:00+07:00',
    platforms: { 'linux-x86_64': { url: `http://127.0.0.1:${release.port}/files/velumix-installer.sh`, signature: release.signature } },
  });
  program = await launch({ env: release.env });
  expect(await program.invoke('update_check')).toEqual({
    ok: { version: '1.5.0', current: '1.4.5', notes: 'ปรับปรุงความเร็ว', date: '2026-11-20' },
  });
  void program
    .eval(`localStorage.setItem('before-update', 'now');
           addEventListener('pagehide', () => localStorage.setItem('before-update-pagehide', 'on the way out'));
           const c = new window.__qmxBridge.Channel(() => {}); await window.__qmxBridge.invoke('update_install', { progress: c }); return true;`)
    .catch(() => {});
  expect(await program.waitExit()).toBe(0);
  await expect.poll(() => existsSync(release.marker), { timeout: 10_000 }).toBe(true);
  // The run ended cleanly: the statistics say so.
  const store = JSON.parse(readFileSync(path.join(program.dataHome, 'com.quillam.desktop', 'improve.json'), 'utf8'));
  expect(store.running).toBe(false);
  // What the page stored on its way to the installer is there at the next start.
  program = await launch({ dataHome: program.dataHome });
  expect(await program.eval(`return [localStorage.getItem('before-update'), localStorage.getItem('before-update-pagehide')];`)).toEqual([
    'now',
    'on the way out',
  ]);
  // Ended in order, so that no helper process is left writing into the data folder.
  void program.invoke('quit_app').catch(() => {});
  expect(await program.waitExit()).toBe(0);
});

it('refuses a package whose signature does not verify and keeps running', async () => {
  const release = await signedInstaller('vx-e2e-update-bad-');
  writeFileSync(release.installer, `#!/bin/sh\necho tampered > "$VX_TEST_MARKER"\n`);
  release.publish({ version: '2.0.0', url: `http://127.0.0.1:${release.port}/files/velumix-installer.sh`, signature: release.signature });
  program = await launch({ env: release.env });
  expect((await program.invoke('update_check')).ok).toMatchObject({ version: '2.0.0' });
  const result = await program.eval<{ error?: string }>(
    `try { await window.__qmxBridge.invoke('update_install', { progress: new window.__qmxBridge.Channel() }); return {}; }
     catch (e) { return { error: String(e) }; }`,
  );
  expect(result.error).toContain('signature');
  expect(existsSync(release.marker)).toBe(false);
  const store = JSON.parse(readFileSync(path.join(program.dataHome, 'com.quillam.desktop', 'improve.json'), 'utf8'));
  expect(store.running).toBe(true);
  expect(program.process.exitCode).toBeNull();
});

it('an update found at start opens the prompt in the main window; pressing update installs the signed package', async () => {
  const release = await signedInstaller('vx-e2e-update-prompt-');
  release.publish({
    version: '1.5.0',
    notes: '- เร็วขึ้น · แก้ MPR',
    pub_date: '2026-11-20T10:00:00+07:00',
    url: `http://127.0.0.1:${release.port}/chunked/velumix-installer.sh`,
    signature: release.signature,
  });
  program = await launch({ env: release.env });
  const p = program;
  await expect
    .poll(() => p.eval<string | null>(`return document.querySelector('.update-prompt')?.textContent ?? null;`), { timeout: 20_000, interval: 200 })
    .toContain('เวอร์ชันใหม่1.5.0ที่ใช้อยู่1.4.5วันที่ออก20/11/2026');
  // The page below is inert; the Settings button carries the mark.
  expect(await p.eval(`return document.getElementById('root').inert;`)).toBe(true);
  expect(await p.eval(`return !!document.querySelector('.statusbar .badge-dot');`)).toBe(true);
  // A second window never checks by itself nor shows the prompt.
  await p.openWindow('p1');
  await p.waitReady('p1');
  expect(await p.eval(`return !!document.querySelector('.update-prompt');`, 'p1')).toBe(false);
  // (clicked after the answer: installing ends the page, and with it a pending answer)
  expect(await p.eval(`const b = document.querySelector('.update-prompt button.on'); if (b) setTimeout(() => b.click(), 20); return !!b;`)).toBe(true);
  expect(await p.waitExit()).toBe(0);
  await expect.poll(() => existsSync(release.marker), { timeout: 10_000 }).toBe(true);
  const checks = readFileSync(path.join(release.root, 'requests.log'), 'utf8').split('\n').filter((l) => l.startsWith('/files/latest.json'));
  expect(checks).toHaveLength(1);
});

it('the update tab checks when asked and installs the release it found', async () => {
  const release = await signedInstaller('vx-e2e-update-tab-');
  program = await launch({ env: release.env });
  const p = program;
  const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 20_000, interval: 200 });
  const requests = () =>
    existsSync(path.join(release.root, 'requests.log'))
      ? readFileSync(path.join(release.root, 'requests.log'), 'utf8').split('\n').filter((l) => l.startsWith('/files/latest.json'))
      : [];
  // The check at start finds nothing published: no prompt, nothing to show.
  await poll(async () => requests().length).toBe(1);
  release.publish({ version: '1.5.0', notes: '- เร็วขึ้น', url: `http://127.0.0.1:${release.port}/files/velumix-installer.sh`, signature: release.signature });

  const click = (selector: string, text: string) =>
    p.eval(`const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent === ${JSON.stringify(text)});
      if (!b) return false; b.click(); return true;`);
  expect(await click('.statusbar button', 'Settings')).toBe(true);
  await poll(() => click('.settings-tabs button', 'อัปเดต')).toBe(true);
  await poll(() => click('.update-tab button', 'เช็กอัปเดต')).toBe(true);
  await poll(() => p.eval<string | null>(`return document.querySelector('.update-box')?.textContent ?? null;`)).toContain('มีเวอร์ชันใหม่ 1.5.0 (ตอนนี้ 1.4.5)');
  expect(await p.eval(`return document.querySelector('.update-whatsnew li')?.textContent;`)).toBe('เร็วขึ้น');
  expect(await p.eval(`return !!document.querySelector('.update-prompt');`)).toBe(false);

  // (clicked after the answer: installing ends the page, and with it a pending answer)
  expect(
    await p.eval(`const b = [...document.querySelectorAll('.update-tab button')].find((e) => e.textContent === 'อัปเดตเลย');
      if (!b) return false; setTimeout(() => b.click(), 20); return true;`),
  ).toBe(true);
  expect(await p.waitExit()).toBe(0);
  await poll(async () => existsSync(release.marker)).toBe(true);
});

it('a download that only trickles ends in the error state, and its retry installs once', async () => {
  const release = await signedInstaller('vx-e2e-update-drip-');
  const manifest = (route: string) => ({
    version: '1.5.0',
    url: `http://127.0.0.1:${release.port}/${route}/velumix-installer.sh`,
    signature: release.signature,
  });
  release.publish(manifest('drip'));
  program = await launch({ env: release.env });
  const p = program;
  const poll = <T>(read: () => Promise<T>, timeout = 20_000) => expect.poll(read, { timeout, interval: 250 });
  const click = (text: string) =>
    p.eval(`const b = [...document.querySelectorAll('.settings-dialog button, .statusbar button, .update-tab button')].find((e) => e.textContent === ${JSON.stringify(text)});
      if (!b) return false; b.click(); return true;`);
  expect(await click('Settings')).toBe(true);
  await poll(() => p.eval(`const t = [...document.querySelectorAll('.settings-tabs button')].find((e) => e.textContent === 'อัปเดต'); t?.click(); return !!t;`)).toBe(true);
  await poll(() => click('เช็กอัปเดต')).toBe(true);
  await poll(() => click('อัปเดตเลย')).toBe(true);
  const box = () => p.eval<string>(`return document.querySelector('.update-box')?.textContent ?? '';`);
  await poll(box).toContain('กำลังดาวน์โหลดเวอร์ชัน 1.5.0');
  // 2 bytes a second of 10,000,000: the program gives up on its own, the page offers a retry.
  const started = Date.now();
  await poll(box, 60_000).toContain('อัปเดตไม่สำเร็จ: ');
  expect(Date.now() - started).toBeLessThan(45_000);
  expect(await box()).toContain('ลองอีกครั้ง');

  // The retry checks again and installs what is published now, once.
  release.publish(manifest('files'));
  expect(await p.eval(`const b = [...document.querySelectorAll('.update-tab button')].find((e) => e.textContent === 'ลองอีกครั้ง');
      if (!b) return false; setTimeout(() => b.click(), 20); return true;`)).toBe(true);
  expect(await p.waitExit()).toBe(0);
  await poll(async () => existsSync(release.marker)).toBe(true);
  const downloads = readFileSync(path.join(release.root, 'requests.log'), 'utf8').split('\n').filter((l) => l.includes('velumix-installer.sh'));
  expect(downloads.map((l) => l.split('/')[1])).toEqual(['drip', 'files']);
});
