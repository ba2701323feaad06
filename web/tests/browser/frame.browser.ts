// The application frame in Chromium outside the program: opening browser
// files, the drop zone, the status bar and the tool bar on narrow windows.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { appInChromium } from './chromium';

const { openApp: openPage } = appInChromium();

const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000 });
const study = (name: string) => path.join(fixtureDir, 'studies/ct-2022', name);
const ctFiles = ['1-001.dcm', '1-002.dcm', '1-003.dcm', '2-001.dcm', '2-002.dcm', '2-003.dcm'].map(study);
const status = (page: Page) => page.evaluate(() => (window as unknown as { __qmxApp: { status(): string } }).__qmxApp.status());
const cells = (page: Page) => page.evaluate(() => (window as unknown as { __qmxApp: { cells(): (string | null)[] } }).__qmxApp.cells());

describe('the frame in a browser', () => {
  it('opens files picked with the file input, in order, and the same files again find nothing new', async () => {
    const { page, errors } = await openPage();
    expect(await page.textContent('.stage .empty')).toContain('ลากไฟล์ หรือโฟลเดอร์ DICOM (เช่น แผ่น CD) มาวางที่นี่');
    expect(await page.isVisible('.statusbar [aria-label=Sidebar]')).toBe(false);
    await page.setInputFiles('input[type=file]', [...ctFiles, path.join(fixtureDir, 'broken/short.bin')]);
    await poll(() => cells(page)).toEqual([expect.any(String), expect.any(String)]);
    expect(await status(page)).toBe('ข้าม 1 ไฟล์ที่ไม่ใช่ภาพ');
    expect(await page.isVisible('.statusbar [aria-label=Sidebar]')).toBe(true);
    expect(await page.locator('.stage .empty').count()).toBe(0);
    await page.setInputFiles('input[type=file]', ctFiles);
    await poll(() => status(page)).toBe('ไม่พบภาพ DICOM ใหม่ · ข้าม 6 ภาพที่เปิดอยู่แล้ว');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('shows the drop zone while files are dragged over and opens what is dropped', async () => {
    const { page } = await openPage();
    const bytes = [...(await import('node:fs')).readFileSync(study('1-001.dcm'))];
    const drag = (type: string) =>
      page.evaluate(
        ({ type, bytes }) => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([new Uint8Array(bytes)], '1-001.dcm'));
          window.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
        },
        { type, bytes },
      );
    await drag('dragover');
    await page.waitForSelector('.dropzone');
    expect(await page.textContent('.dropzone')).toBe('ปล่อยเพื่อเปิด');
    await drag('dragleave');
    await page.waitForSelector('.dropzone', { state: 'detached' });
    await drag('dragover');
    await drag('drop');
    await page.waitForSelector('.dropzone', { state: 'detached' });
    await poll(() => cells(page).then((c) => c[0] !== null)).toBe(true);
    await page.close();
  });

  it('keeps the right part of the status bar in a narrow window and cuts a long message', async () => {
    const { page } = await openPage(760, 600);
    await page.setInputFiles('input[type=file]', ctFiles);
    await poll(() => cells(page).then((c) => c[0] !== null)).toBe(true);
    await page.setInputFiles('input[type=file]', [...ctFiles, path.join(fixtureDir, 'broken/short.bin'), path.join(fixtureDir, 'broken/dicm-elsewhere.bin')]);
    await poll(() => status(page)).toBe('ไม่พบภาพ DICOM ใหม่ · ข้าม 6 ภาพที่เปิดอยู่แล้ว · ข้าม 2 ไฟล์ที่ไม่ใช่ภาพ');
    const box = await page.evaluate(() => {
      const right = document.querySelector('.status-right')!.getBoundingClientRect();
      const message = document.querySelector('.statusbar .message') as HTMLElement;
      return { right: right.right, width: window.innerWidth, cut: message.scrollWidth > message.clientWidth, title: message.title };
    });
    expect(box.right).toBeLessThanOrEqual(box.width);
    expect(box.cut).toBe(true);
    expect(box.title).toBe('ไม่พบภาพ DICOM ใหม่ · ข้าม 6 ภาพที่เปิดอยู่แล้ว · ข้าม 2 ไฟล์ที่ไม่ใช่ภาพ');
    await page.close();
  });

  it('wraps the tool bar onto a second row on a narrow window', async () => {
    const { page } = await openPage(700, 600);
    const layout = await page.evaluate(() => ({
      // the lowest button of the bar lies a whole button below the highest
      rows: (() => {
        const boxes = [...document.querySelectorAll('.toolbar button')].map((b) => b.getBoundingClientRect());
        return Math.max(...boxes.map((r) => r.top)) - Math.min(...boxes.map((r) => r.top)) >= Math.min(...boxes.map((r) => r.height)) ? 2 : 1;
      })(),
      overflow: document.documentElement.scrollWidth > window.innerWidth,
      stage: document.querySelector('.stage')!.getBoundingClientRect().height,
    }));
    expect(layout.rows).toBeGreaterThan(1);
    expect(layout.overflow).toBe(false);
    expect(layout.stage).toBeGreaterThan(0);
    await page.close();
  });
});
