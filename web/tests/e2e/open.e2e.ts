// Opening files in the real program: a folder named at start, the same
// folder dropped again, a ZIP with a password, and files of another patient.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { launch, removeDir, type Program } from './harness';
import { answerText, app, poll, programSession } from './programSession';

const { start, folder } = programSession();
const study = path.join(fixtureDir, 'studies/ct-2022');

/** Counts the question dialogs the page shows from now on. */
const countQuestions = (p: Program) =>
  p.eval(`window.__questions = 0;
    new MutationObserver((changes) => {
      for (const c of changes) for (const n of c.addedNodes) if (n.nodeType === 1 && n.querySelector?.('.modal')) window.__questions++;
    }).observe(document.body, { childList: true, subtree: true });
    return true;`);

describe('opening files', () => {
  it('opens a folder named at start into the grid; the same folder dropped again finds nothing new', async () => {
    const p = await start([study]);
    await poll(() => app<(string | null)[]>(p, 'cells()')).toEqual([expect.any(String), expect.any(String)]);
    await poll(() => app<(string | null)[]>(p, 'images()').then((ids) => typeof ids[0])).toBe('string');
    expect(await app(p, 'status()')).toBe('');
    expect(await p.eval(`return document.querySelectorAll('.grid .cell').length;`)).toBe(2);

    await p.drop('main', [study]);
    await poll(() => app(p, 'status()')).toBe('ไม่พบภาพ DICOM ใหม่ · ข้าม 18 ภาพที่เปิดอยู่แล้ว');
  });

  it('keeps a folder dropped while the page still loads and opens it once the page is up', async () => {
    const p = await launch({ waitReady: false });
    try {
      await p.drop('main', [study]);
      await p.waitReady();
      await p.acceptTerms();
      await poll(() => app<(string | null)[]>(p, 'cells()')).toEqual([expect.any(String), expect.any(String)]);
    } finally {
      await p.kill();
      removeDir(p.dataHome);
    }
  });

  it('asks once for the password of a ZIP, in a masked field', async () => {
    const dir = folder('vx-e2e-zip-');
    const zip = path.join(dir, 'images.zip');
    const members = ['1-001.dcm', '1-002.dcm', '1-003.dcm', '1-004.dcm', '1-005.dcm', '1-006.dcm'].map((f) => path.join(study, f));
    execFileSync('zip', ['-q', '-j', '-P', 'secret', zip, ...members]);
    const p = await start([]);
    await countQuestions(p);
    await p.drop('main', [zip]);
    await poll(() => app(p, 'prompt()')).toEqual({ label: 'รหัสผ่านของไฟล์ images.zip', masked: true, choices: null });
    expect(await p.eval(`return document.querySelector('.modal input').type;`)).toBe('password');
    await answerText(p, 'secret');
    await poll(() => app<(string | null)[]>(p, 'cells()').then((cells) => cells[0] !== null)).toBe(true);
    await poll(() => app(p, 'reading()')).toBeNull();
    expect(await app(p, 'status()')).toBe('');
    expect(await p.eval('return window.__questions;')).toBe(1);
  });

  it('asks which patient to show when files of another patient come', async () => {
    const p = await start([study]);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((cells) => cells[0] !== null)).toBe(true);
    await p.drop('main', [path.join(fixtureDir, 'thai/latin1.dcm')]);
    await poll(() => app<{ choices: string[] } | null>(p, 'prompt()').then((q) => q?.choices)).toEqual(['together', 'close']);
    expect(await p.eval(`return document.querySelector('.modal-question').textContent.split('\\n')[0];`)).toBe(
      'ไฟล์ที่เปิดเป็นของคนไข้อีกคน (HN หรือชื่อไม่ตรงกัน)',
    );
    await p.eval(`[...document.querySelectorAll('.modal button')].find((b) => b.textContent === 'ปิดคนเดิม').click(); return true;`);
    await poll(() => app<string>(p, 'status()').then((s) => s.split(' · ')[0])).toBe('ปิดภาพของคนไข้คนก่อนแล้ว');
    expect(await app(p, 'studies().map((s) => s.patientId)')).toEqual(['HN004']);
  });
});
