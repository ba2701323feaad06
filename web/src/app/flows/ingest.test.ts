import { afterEach, describe, expect, it } from 'vitest';
import { clearImages } from '../../registry/fileRegistry';
import { fixture, fixtureDir } from '../../testing/fixtures';

const fixtureAt = (path: string) => fixture(path.slice(fixtureDir.length + 1));
import { fixtureScan, folder, makeWindow } from '../../testing/appHarness';
import type { ScanResult } from '../../files/fileIntake';
import { summaryText } from './ingest';

afterEach(() => clearImages());

const ct2022 = folder('studies/ct-2022');

describe('summary of a batch', () => {
  // Fixture sets as the folder scan and the native reads would give them.
  const cases: Array<{ name: string; first?: string[]; paths: string[]; scan?: Partial<ScanResult>; io?: 'refuse-one' | 'bad-archive'; text: string }> = [
    { name: 'new images', paths: [ct2022], text: '' },
    { name: 'the same folder again', first: [ct2022], paths: [ct2022], text: 'ไม่พบภาพ DICOM ใหม่ · ข้าม 18 ภาพที่เปิดอยู่แล้ว' },
    {
      name: 'files that are no images beside new ones',
      paths: [folder('broken/short.bin'), folder('broken/dicm-elsewhere.bin'), folder('reports/not-a-report.dcm'), folder('studies/dx-2023/chest.dcm')],
      text: 'ข้าม 3 ไฟล์ที่ไม่ใช่ภาพ',
    },
    { name: 'a report and an image', paths: [folder('reports/pdf.dcm'), folder('studies/cr-2024/chest.dcm')], text: 'มีคนไข้อีก 1 คน (เปิดทีละคน): เลือกได้ที่มุมซ้ายบนของแถบ' },
    { name: 'an unreadable file', paths: [folder('studies/dx-2023/chest.dcm'), '/nowhere/gone.dcm'], io: 'refuse-one', text: 'อ่านไม่ได้ 1 ไฟล์' },
    {
      name: 'a truncated scan with nothing new',
      first: [folder('studies/dx-2023/chest.dcm')],
      paths: [folder('studies/dx-2023/chest.dcm')],
      scan: { truncated: true },
      text: 'โฟลเดอร์ใหญ่เกินไป ค้นหาไม่ครบ: ลองเลือกโฟลเดอร์ที่เจาะจงกว่านี้ · ไม่พบภาพ DICOM ใหม่ · ข้าม 1 ภาพที่เปิดอยู่แล้ว',
    },
    {
      name: 'an archive that is no archive',
      paths: [folder('studies/dx-2023/chest.dcm')],
      scan: { archives: ['/media/cd/fake.rar'] },
      io: 'bad-archive',
      text: 'อ่านไม่ได้ 1 ไฟล์ · ไฟล์เสียหรือไม่ใช่ RAR: Bad archive',
    },
    { name: 'a duplicate inside one batch', paths: [folder('studies/dx-2023/chest.dcm'), folder('studies/dx-2023/chest.dcm')], text: 'ข้าม 1 ภาพที่เปิดอยู่แล้ว' },
  ];

  it.each(cases)('$name', async ({ first, paths, scan, io, text }) => {
    let opens = 0;
    const w = makeWindow({
      scan: async (list) => ({ ...(await fixtureScan(list)), ...(++opens === (first ? 2 : 1) ? scan : {}) }),
      io: {
        ...(io === 'refuse-one'
          ? { readFile: async (p: string) => (p.startsWith('/nowhere') ? Promise.reject('forbidden path: /nowhere/gone.dcm') : fixtureAt(p)) }
          : {}),
        ...(io === 'bad-archive' ? { archiveOpen: () => Promise.reject('ไฟล์เสียหรือไม่ใช่ RAR: Bad archive') } : {}),
      },
    });
    if (first) await w.ctx.open.openPaths(first);
    await w.ctx.open.openPaths(paths);
    expect(w.state().statusText).toBe(text);
    expect(w.state().reading).toBeNull();
  });

  it('puts the findings in their order', () => {
    expect(
      summaryText({
        gone: true,
        otherPatients: 2,
        received: false,
        truncated: true,
        nothingNew: true,
        duplicates: 3,
        nonImages: 4,
        failed: 5,
        problems: ['p1', 'p2'],
        restored: 6,
      }),
    ).toBe(
      'ปิดภาพของคนไข้คนก่อนแล้ว · มีคนไข้อีก 2 คน (เปิดทีละคน): เลือกได้ที่มุมซ้ายบนของแถบ · โฟลเดอร์ใหญ่เกินไป ค้นหาไม่ครบ: ลองเลือกโฟลเดอร์ที่เจาะจงกว่านี้ · ไม่พบภาพ DICOM ใหม่ · ข้าม 3 ภาพที่เปิดอยู่แล้ว · ข้าม 4 ไฟล์ที่ไม่ใช่ภาพ · อ่านไม่ได้ 5 ไฟล์ · p1 · p2 · มีเส้นวัดที่บันทึกไว้ 6 เส้น',
    );
  });
});
