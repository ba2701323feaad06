// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { click, fire, key, mount, press } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { LayoutPicker } from './LayoutPicker';
import { layoutOf, layouts } from './layouts';
import type { Layout } from './layouts';

let mounted: Mounted | undefined;
afterEach(() => mounted?.unmount());

function picker(layout: Layout) {
  const onLayout = vi.fn();
  mounted = mount(<LayoutPicker layout={layout} onLayout={onLayout} />);
  const host = mounted.host;
  const button = host.querySelector('button[aria-label="เลือกจำนวนช่องเอง"]') as HTMLButtonElement;
  const squares = () => [...document.querySelectorAll('.layout-squares button')] as HTMLButtonElement[];
  const highlighted = () => squares().filter((s) => s.className === 'in').map((s) => s.getAttribute('aria-label'));
  return { host, button, squares, highlighted, onLayout };
}

const hover = (el: Element) => fire(el, new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body }));

describe('layout picker', () => {
  it('opens 24 squares in 4 rows of 6, the current size highlighted', () => {
    const p = picker(layoutOf(1, 3));
    expect([p.button.className, p.button.title, p.button.getAttribute('aria-expanded')]).toEqual(['', 'เลือกจำนวนช่องเอง เช่น 2×6', 'false']);
    click(p.button);
    expect(p.button.getAttribute('aria-expanded')).toBe('true');
    expect(document.querySelector('.context-menu.layout-picker')!.getAttribute('aria-label')).toBe('เลือกจำนวนช่อง');
    expect(p.squares().map((s) => s.getAttribute('aria-label'))).toEqual(
      ['1', '2', '3', '4'].flatMap((r) => ['1', '2', '3', '4', '5', '6'].map((c) => `${r}×${c}`)),
    );
    expect(p.highlighted()).toEqual(['1×1', '1×2', '1×3']);
    expect(document.querySelector('.layout-size')!.textContent).toBe('1 แถว × 3 คอลัมน์ · 3 ช่อง');
  });

  it('highlights the block under the mouse and forgets it when the mouse leaves', () => {
    const p = picker(layoutOf(1, 1));
    click(p.button);
    hover(p.squares()[7]);
    expect(p.highlighted()).toEqual(['1×1', '1×2', '2×1', '2×2']);
    expect(document.querySelector('.layout-size')!.textContent).toBe('2 แถว × 2 คอลัมน์ · 4 ช่อง');
    fire(document.querySelector('.layout-squares')!, new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body }));
    expect(p.highlighted()).toEqual(['1×1']);
  });

  it.each([
    [7, layouts[4]],
    [0, layouts[0]],
    [23, layoutOf(4, 6)],
  ])('a click on square %d closes and gives its layout', (n, expected) => {
    const p = picker(layoutOf(1, 2));
    click(p.button);
    click(p.squares()[n]);
    expect(p.onLayout).toHaveBeenCalledWith(expected);
    expect(p.squares()).toEqual([]);
  });

  it('marks a custom current layout and names it in the tooltip', () => {
    const p = picker(layoutOf(4, 6));
    expect([p.button.className, p.button.title]).toEqual(['on', '4×6 · เลือกจำนวนช่องเอง เช่น 2×6']);
  });

  it.each([
    ['a press outside', () => press(document.body)],
    ['Escape', () => key(document.body, { key: 'Escape' })],
  ])('closes without a choice on %s', (_how, close) => {
    const p = picker(layoutOf(2, 2));
    click(p.button);
    hover(p.squares()[23]);
    close();
    expect(p.squares()).toEqual([]);
    expect(p.onLayout).not.toHaveBeenCalled();
    click(p.button);
    expect(p.highlighted()).toEqual(['1×1', '1×2', '2×1', '2×2']);
  });
});
