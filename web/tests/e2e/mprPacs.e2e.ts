// MPR of a series opened from the PACS, in the real program against the
// gateway stand-in in a private network: every image of the series is
// downloaded first behind the progress overlay, then the planes open on the
// whole volume.
import type { ChildProcess } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import makeFixtures from '../dicomFixtures.globalSetup';
import { removeDir, tempDir, type Program } from './harness';
import { fixtureStudyFiles, launchInside, openListed, searchHn, startGateway, usePacsPrefs } from './pacsPeers';
import type { FixtureFile } from './pacsPeers';
import { PrivateNet } from './privateNet';
import { app, poll } from './programSession';

let net: PrivateNet;
let dir: string;
let files: FixtureFile[];
let gateway: ChildProcess | undefined;
let program: Program | undefined;

beforeAll(async () => {
  makeFixtures();
  net = await PrivateNet.open();
  dir = tempDir('vx-e2e-mpr-pacs-');
  files = fixtureStudyFiles(dir, ['studies/ct-2024']);
});

afterAll(async () => {
  await program?.kill();
  if (program) removeDir(program.dataHome);
  gateway?.kill('SIGKILL');
  net?.close();
  removeDir(dir);
});

describe('MPR of a PACS series', () => {
  it('downloads the whole series behind the overlay, then opens the planes on it', async () => {
    // Each image comes a little late, so the overlay is seen.
    const gw = await startGateway(net, files, { hold: 0.3 });
    gateway = gw.gateway;
    program = await launchInside(net);
    const p = program;
    await usePacsPrefs(p, { source: 'gateway', gateway: gw.address });
    await searchHn(p, '12345');
    const study = files[0].study;
    await poll(() => app<{ studies: string[] } | null>(p, 'pacs()').then((l) => l?.studies.length)).toBe(1);
    expect(await openListed(p, study)).toBe(true);
    await poll(() => app<string[]>(p, 'images()').then((ids) => ids.some((id) => id?.startsWith('pacs:')))).toBe(true);

    // The first cell whose series the MPR button takes.
    const mprButton = `[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'MPR')`;
    const cells = await app<(string | null)[]>(p, 'cells()');
    let chosen = -1;
    for (let cell = 0; cell < cells.length && chosen < 0; cell++) {
      if (!cells[cell]) continue;
      await p.eval(`document.querySelector('.cell[data-cell="${cell}"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true })); return true;`);
      await new Promise((r) => setTimeout(r, 200));
      if (!(await p.eval<boolean>(`return ${mprButton}.disabled;`))) chosen = cell;
    }
    expect(chosen).toBeGreaterThanOrEqual(0);
    const series = cells[chosen]!;
    const sops = files.filter((f) => series.startsWith(f.series)).map((f) => f.sop);

    // What the overlay said, seen as it comes and goes.
    await p.eval(`window.__overlaySaid = [];
      new MutationObserver(() => {
        const overlay = document.querySelector('.busy-overlay');
        if (overlay) window.__overlaySaid.push(overlay.textContent);
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
      ${mprButton}.click(); return true;`);
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.mpr-view');`)).toBe(true);
    const said = await p.eval<string[]>('return window.__overlaySaid;');
    expect(said.some((text) => text.includes('กำลังโหลดภาพทั้ง series สำหรับ MPR'))).toBe(true);
    // Every image of the series had come before the view was built.
    expect(sops.every((sop) => gw.imageRequests().includes(sop))).toBe(true);
    const total = await p.eval<string>(`return document.querySelector('.mpr-title').textContent;`);
    const count = Number(/· (\d+) ภาพ/.exec(total)?.[1]);
    await poll(() => p.eval<string>(`return document.querySelector('.mpr-view').dataset.loaded;`)).toBe(`${count}/${count}`);
    expect(await p.eval<boolean>(`return !!document.querySelector('.busy-overlay');`)).toBe(false);
  });
});
