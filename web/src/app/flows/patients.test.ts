import { afterEach, describe, expect, it } from 'vitest';
import { clearImages } from '../../registry/fileRegistry';
import { folder, makeWindow } from '../../testing/appHarness';
import type { TestWindow } from '../../testing/appHarness';
import { makeSeries, makeStudy } from '../../testing/studies';
import { patientCountOf } from '../state/derived';
import { patientQuestion } from './patients';

afterEach(() => clearImages());

const firstPatient = folder('studies/ct-2024');
const otherPatient = folder('thai/latin1.dcm');

async function openFirstThenOther(w: TestWindow, answer: string | null) {
  await w.ctx.open.openPaths([firstPatient]);
  const pending = w.ctx.open.openPaths([otherPatient]);
  const prompt = await w.answer(answer);
  await pending;
  return prompt;
}

const studyKeys = (w: TestWindow) => w.state().studies.map((s) => s.patientName);

describe('files of another patient', () => {
  it('asks, and "ปิดคนเดิม" closes the first patient', async () => {
    const w = makeWindow();
    const prompt = await openFirstThenOther(w, 'close');
    expect(prompt.choices?.map((c) => c.value)).toEqual(['together', 'close']);
    expect(prompt.label.split('\n')[0]).toBe('ไฟล์ที่เปิดเป็นของคนไข้อีกคน (HN หรือชื่อไม่ตรงกัน)');
    expect(studyKeys(w)).toEqual(['Müller Jürgen']);
    expect(w.state().others).toEqual([]);
    expect(w.state().statusText.startsWith('ปิดภาพของคนไข้คนก่อนแล้ว')).toBe(true);
    expect([...w.store.held.imagesBySop.values()].every((r) => r.patientName === 'Müller Jürgen')).toBe(true);
    expect(w.cellKeys()[0]).toBe(w.state().studies[0].series[0].key);
    expect(w.store.held.replay.paths).toEqual([[otherPatient]]);
    expect(w.sent.filter((m) => m.type === 'patient-choice')).toEqual([
      { type: 'patient-choice', id: 'open-1', choice: 'close' },
      { type: 'patient-choice', id: 'open-2', choice: 'close' },
    ]);
  });

  it('"เปิดเทียบกัน" shows both patients side by side', async () => {
    const w = makeWindow();
    await openFirstThenOther(w, 'together');
    expect(patientCountOf(w.state())).toBe(2);
    expect(new Set(studyKeys(w)).size).toBe(2);
    expect(w.counted).toContain('use.together');
    const other = w.state().studies.find((s) => s.patientName === 'Müller Jürgen')!;
    // The 1 × 2 grid was full: the new patient goes beside the active cell 0.
    expect(w.cellKeys()[1]).toBe(other.series[0].key);
    expect(w.state().active).toBe(1);
  });

  it('Cancel keeps the first patient and forgets the new one', async () => {
    const w = makeWindow();
    await w.ctx.open.openPaths([firstPatient]);
    const before = w.cellKeys();
    const pending = w.ctx.open.openPaths([otherPatient]);
    await w.answer(null);
    await pending;
    expect(w.state().statusText).toBe('ไม่ได้เปิดไฟล์ใหม่: คนไข้คนเดิมยังอยู่');
    expect(w.state().others).toEqual([]);
    expect([...w.store.held.imagesBySop.values()].some((r) => r.patientName === 'Müller Jürgen')).toBe(false);
    expect(w.cellKeys()).toEqual(before);
    expect(w.store.held.replay.paths).toEqual([[firstPatient]]);
    expect(w.sent.at(-1)).toEqual({ type: 'patient-choice', id: 'open-2', choice: 'cancel' });
  });

  it('re-opening a patient that is open but not shown switches to it and still tells what could not be read', async () => {
    const w = makeWindow();
    await w.ctx.open.openPaths([firstPatient, otherPatient]);
    expect(w.state().others).toHaveLength(1);
    const hidden = w.state().others[0][0];
    const shownBefore = w.state().studies[0].key;
    const hiddenFile = hidden.patientName === 'Müller Jürgen' ? otherPatient : firstPatient;
    await w.ctx.open.openPaths([hiddenFile, '/nowhere/lost.dcm']);
    expect(w.state().studies.map((s) => s.key)).toContain(hidden.key);
    expect(w.state().others.flat().map((s) => s.key)).toContain(shownBefore);
    expect(w.state().statusText).toBe('อ่านไม่ได้ 1 ไฟล์');
    expect(w.sent.at(-2)).toEqual({ type: 'show-patient', study: hidden.key });
  });
});

describe('the question text', () => {
  const shown = makeStudy('s1', '20240101', [makeSeries('CT')], { patientName: 'นาย สมชาย^ใจดี', patientId: '0012345', patientBirthDate: '19800101' });
  const cases: Array<[string, Partial<Parameters<typeof makeStudy>[3]>, boolean, number, string[]]> = [
    [
      'same name and birth date, another HN',
      { patientName: 'สมชาย^ใจดี', patientId: '77', patientBirthDate: '19800101' },
      false,
      1,
      ['ไฟล์ที่เปิดมี HN ไม่ตรงกัน แต่ชื่อและวันเกิดตรงกัน', '', 'เปิดอยู่: นาย สมชาย^ใจดี · HN 0012345 · เกิด 01/01/1980', 'เปิดใหม่: สมชาย^ใจดี · HN 77 · เกิด 01/01/1980'],
    ],
    [
      'the same HN and another birth date, two other patients',
      { patientName: 'B', patientId: '12345', patientBirthDate: '19900202' },
      false,
      2,
      ['ไฟล์ที่เปิดมี HN ตรงกัน แต่วันเกิดไม่ตรงกัน', '', 'เปิดอยู่: นาย สมชาย^ใจดี · HN 0012345 · เกิด 01/01/1980', 'เปิดใหม่: B · HN 12345 · เกิด 02/02/1990 และอีก 1 คน', '⚠ วันเกิดไม่ตรงกัน'],
    ],
    [
      'another patient without name, HN or full birth date',
      { patientName: '', patientId: '', patientBirthDate: '1990' },
      false,
      1,
      ['ไฟล์ที่เปิดเป็นของคนไข้อีกคน (HN หรือชื่อไม่ตรงกัน)', '', 'เปิดอยู่: นาย สมชาย^ใจดี · HN 0012345 · เกิด 01/01/1980', 'เปิดใหม่: (ไม่มีชื่อ) · HN –'],
    ],
    [
      'names hidden',
      { patientName: 'X', patientId: '9', patientBirthDate: '' },
      true,
      1,
      ['ไฟล์ที่เปิดเป็นของคนไข้อีกคน (HN หรือชื่อไม่ตรงกัน)', '', 'เปิดอยู่: ซ่อนชื่อ · HN •••••', 'เปิดใหม่: ซ่อนชื่อ · HN •••••'],
    ],
  ];
  it.each(cases)('%s', (_name, incoming, hidden, groups, lines) => {
    const theirs = Array.from({ length: groups }, (_, i) => [makeStudy(`n${i}`, '20240202', [makeSeries('CT')], incoming)]);
    const text = patientQuestion({ mine: [shown], theirs, newKeys: new Set(['n0', 'n1']) }, hidden);
    expect(text.split('\n')).toEqual([...lines, '', 'ถ้าแน่ใจว่าเป็นคนเดียวกัน เช่น CD จาก รพ. อื่น เลือก “เปิดเทียบกัน” (ยังมีป้ายแดงเตือน)']);
  });
});

describe('closing', () => {
  it('closing the only study is Close All with the layout kept', async () => {
    const w = makeWindow({ layout: [2, 2] });
    await w.ctx.open.openPaths([folder('studies/dx-2023/chest.dcm')]);
    w.ctx.placement.changeLayout({ key: '1x3', label: '1×3', title: '', icon: '', rows: 1, cols: 3 });
    const generation = w.state().generation;
    w.ctx.patients.closeStudy(w.state().studies[0].key);
    expect(w.state().studies).toEqual([]);
    expect(w.state().layout.key).toBe('1x3');
    expect(w.cellKeys()).toEqual([null, null, null]);
    expect(w.state().generation).toBe(generation + 1);
    expect(w.store.held.imagesBySop.size).toBe(0);
    expect(w.invoked).toContain('dimse_forget');
  });

  it('closing the shown patient\'s last study shows the next patient', async () => {
    const w = makeWindow();
    await w.ctx.open.openPaths([folder('studies/dx-2023/chest.dcm'), otherPatient]);
    const [shown] = w.state().studies;
    const next = w.state().others[0][0];
    w.ctx.patients.closeStudy(shown.key);
    expect(w.state().studies.map((s) => s.key)).toEqual([next.key]);
    expect(w.state().others).toEqual([]);
    expect(w.cellKeys()[0]).toBe(next.series[0].key);
    expect(w.state().statusText).toBe('ปิดคนไข้คนก่อนแล้ว · แสดงคนถัดไปที่เปิดไว้');
    expect(w.store.held.replay.closed).toEqual([shown.key]);
  });

  it.each([
    ['with only a PACS list on screen, drops the list', false, true],
    ['with studies open, keeps the list', true, false],
  ])('Close All %s', async (_name, withStudies, dropped) => {
    const w = makeWindow();
    if (withStudies) await w.ctx.open.openPaths([folder('studies/dx-2023/chest.dcm')]);
    w.store.set({ pacsList: { hn: '000012345', loading: false, studies: [] } });
    w.ctx.patients.closeAllAndTell();
    expect(w.state().pacsList === null).toBe(dropped);
    expect(w.sent.at(-1)).toEqual({ type: 'close-all', list: dropped });
    expect(w.state().studies).toEqual([]);
  });

  it('Close All during a batch drops the batch queued before it; one queued after it runs', async () => {
    const w = makeWindow();
    let release!: () => void;
    const running = new Promise<void>((r) => (release = r));
    const read: string[] = [];
    const reader = (name: string, path: string) => async (admitOne: (f: { name: string; data: Uint8Array }) => Promise<void>) => {
      read.push(name);
      if (name === 'A') await running;
      const { fixture } = await import('../../testing/fixtures');
      await admitOne({ name, data: fixture(path) });
      return { failed: [] };
    };
    const a = w.ctx.ingest.queueIngest(reader('A', 'studies/dx-2023/chest.dcm'));
    const b = w.ctx.ingest.queueIngest(reader('B', 'thai/latin1.dcm'));
    await new Promise((r) => setTimeout(r, 10));
    w.ctx.patients.closeAllAndTell();
    const c = w.ctx.ingest.queueIngest(reader('C', 'studies/cr-2024/chest.dcm'));
    release();
    await Promise.all([a, b, c]);
    expect(read).toEqual(['A', 'C']);
    expect(w.state().studies.map((s) => s.key)).toHaveLength(2);
    expect(w.state().others).toEqual([]);
  });
});
