// The settings dialog in the real program: Escape, the keys tab, the
// privacy notice and the About tab's notices of what the program really
// links and ships.
import { afterEach, expect, it } from 'vitest';
import { launch, removeDir, type Program } from './harness';

let program: Program | undefined;

afterEach(async () => {
  await program?.kill();
  if (program) removeDir(program.dataHome);
  program = undefined;
});

const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000, interval: 200 });
const click = (p: Program, selector: string, text: string) =>
  p.eval(
    `const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent === ${JSON.stringify(text)});
     if (!b) return false; b.click(); return true;`,
  );

it('opens from the status bar, edits a tool key, shows the notices, and closes on Escape', async () => {
  program = await launch();
  const p = program;
  expect(await click(p, '.statusbar button', 'Settings')).toBe(true);
  await poll(() => p.eval(`return [...document.querySelectorAll('.settings-tabs [role=tab]')].map((t) => t.textContent);`)).toEqual([
    'เมาส์', 'ปุ่มลัด', 'PACS', 'อัปเดต', 'ความเป็นส่วนตัว', 'เกี่ยวกับ',
  ]);

  expect(await click(p, '.settings-tabs button', 'ปุ่มลัด')).toBe(true);
  const key = await p.eval<string>(`const field = document.querySelector('input[aria-label="ปุ่มลัดของ Length"]');
    field.focus();
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ก', code: 'KeyG', bubbles: true, cancelable: true }));
    await new Promise((r) => setTimeout(r, 100));
    return field.value + '|' + document.querySelector('.settings-warn').textContent + '|' + JSON.parse(localStorage.getItem('qmx.prefs')).keys.polygon;`);
  expect(key).toBe('G|G ย้ายมาจาก Polygon (Polygon ไม่มีปุ่มลัดแล้ว)|');

  expect(await click(p, '.settings-tabs button', 'เกี่ยวกับ')).toBe(true);
  expect(await click(p, '.about button', 'ดูสัญญาอนุญาตโอเพนซอร์สทั้งหมด')).toBe(true);
  await poll(() => p.eval<number>(`return document.querySelector('pre.notices').textContent.length;`)).toBeGreaterThan(100_000);
  const notices = await p.eval<string>(`return document.querySelector('pre.notices').textContent;`);
  for (const part of ['Native library package: libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libdcmtk17', 'libzip4', 'libunrar5', 'Thai font:', 'react 19.3.1', 'dicom-parser']) {
    expect(notices).toContain(part);
  }

  await p.eval(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return true;`);
  await poll(() => p.eval(`return !!document.querySelector('.modal.settings');`)).toBe(false);
});

it('the privacy tab opens the privacy notice over the settings; Escape closes the notice first', async () => {
  program = await launch();
  const p = program;
  expect(await click(p, '.statusbar button', 'Settings')).toBe(true);
  await poll(() => click(p, '.settings-tabs button', 'ความเป็นส่วนตัว')).toBe(true);
  await poll(() => click(p, '.settings button', 'ประกาศความเป็นส่วนตัว')).toBe(true);
  await poll(() =>
    p.eval<string | null>(`return document.querySelector('.privacy-card iframe')?.contentDocument?.querySelector('h1')?.textContent ?? null;`),
  ).toBe('ประกาศความเป็นส่วนตัว (Privacy Notice)');

  const escape = () => p.eval(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return true;`);
  await escape();
  await poll(() => p.eval(`return !!document.querySelector('.privacy-card');`)).toBe(false);
  expect(await p.eval(`return !!document.querySelector('.modal.settings');`)).toBe(true);
  await escape();
  await poll(() => p.eval(`return !!document.querySelector('.modal.settings');`)).toBe(false);
});
