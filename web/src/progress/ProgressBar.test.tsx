// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { ProgressBar, fillGrowMs, shinePassMs } from './ProgressBar';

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

  it('shines when the count moves, at most once per pass, and never while it stands still', () => {
    let now = 1000;
    const clock = vi.spyOn(performance, 'now').mockImplementation(() => now);
    const bar = (done: number) => <ProgressBar label="อ่านไฟล์" done={done} total={10} large />;
    mounted = mount(bar(0));
    const shine = () => mounted!.host.querySelector('.progress-shine');
    expect(shine()).toBeNull(); // nothing moves while nothing happened
    mounted.render(bar(1));
    const first = shine();
    expect(first).not.toBeNull();
    now += shinePassMs / 2;
    mounted.render(bar(2));
    expect(shine()).toBe(first); // the running pass is not restarted
    now += shinePassMs;
    mounted.render(bar(2));
    expect(shine()).toBe(first); // the same count: no new pass
    mounted.render(bar(3));
    expect(shine()).not.toBe(first);
    clock.mockRestore();
  });

  it('grows the fill into a new width by a scale from the width on screen, and not when motion is unwanted', () => {
    const grown: { keyframes: Keyframe[]; duration: unknown }[] = [];
    const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
    proto.animate = function (keyframes: Keyframe[], options: { duration: number }) {
      grown.push({ keyframes, duration: options.duration });
      return { cancel() {} };
    };
    proto.getAnimations = () => [];
    const onScreen = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const width = this.className === 'progress-track' ? 200 : 50; // the fill shows a quarter
      return { width } as DOMRect;
    });
    let reduced = false;
    vi.stubGlobal('matchMedia', () => ({ matches: reduced }));
    try {
      const bar = (done: number) => <ProgressBar label="อ่านไฟล์" done={done} total={100} />;
      mounted = mount(bar(0));
      mounted.render(bar(0));
      expect(grown).toEqual([]); // nothing changed
      mounted.render(bar(50));
      expect(grown).toEqual([{ keyframes: [{ transform: 'scaleX(0.5)' }, { transform: 'none' }], duration: fillGrowMs }]);
      expect((mounted.host.querySelector('.progress-fill') as HTMLElement).style.width).toBe('50%');
      reduced = true;
      mounted.render(bar(80));
      expect(grown).toHaveLength(1);
    } finally {
      delete proto.animate;
      delete proto.getAnimations;
      onScreen.mockRestore();
      vi.unstubAllGlobals();
    }
  });
});
