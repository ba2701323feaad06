// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { ProgressBar } from './ProgressBar';

let mounted: Mounted | undefined;
afterEach(() => mounted?.unmount());

describe('ProgressBar', () => {
  it.each([
    // done, total, failed, fill width, count text
    [0, 0, 0, '0%', '0% · 0/0'],
    [5, 0, 0, '0%', '0% · 5/0'],
    [1, 3, 0, '33%', '33% · 1/3'],
    [2, 3, 0, '67%', '67% · 2/3'],
    [12, 10, 0, '100%', '100% · 12/10'],
    [4, 10, 3, '40%', '40% · 4/10 · ไม่สำเร็จ 3'],
  ])('done %d of %d with %d failures fills %s and reads %j', (done, total, failed, width, text) => {
    mounted = mount(<ProgressBar label="กำลังโหลด" done={done} total={total} failed={failed} />);
    const bar = mounted.host.querySelector('.progress')!;
    expect((bar.querySelector('.progress-fill') as HTMLElement).style.width).toBe(width);
    expect(bar.querySelector('.progress-count')!.textContent).toBe(text);
    expect(!!bar.querySelector('.progress-failed')).toBe(failed > 0);
    mounted.unmount();
    mounted = undefined;
  });

  it('is one labelled progress bar group, large when asked', () => {
    mounted = mount(<ProgressBar label="อ่านไฟล์" done={2} total={8} title="tip" large />);
    const bar = mounted.host.firstElementChild as HTMLElement;
    expect(bar.className).toBe('progress large');
    expect([bar.getAttribute('role'), bar.getAttribute('aria-label'), bar.getAttribute('aria-valuemin'), bar.getAttribute('aria-valuemax'), bar.getAttribute('aria-valuenow'), bar.title]).toEqual([
      'progressbar',
      'อ่านไฟล์',
      '0',
      '8',
      '2',
      'tip',
    ]);
    expect([...bar.children].map((c) => c.className)).toEqual(['progress-label', 'progress-track', 'progress-count']);
    expect(bar.querySelector('.progress-label')!.textContent).toBe('อ่านไฟล์');
  });
});
