// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { click, mount } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { ContextMenu } from './ContextMenu';
import type { ContextMenuProps } from './ContextMenu';
import { clampMenu, nextFocus, placeUnder } from './placement';

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

function open(patch: Partial<ContextMenuProps> = {}) {
  const props = {
    pos: { x: 100, y: 80 },
    tool: 'length',
    onSelectTool: vi.fn<(id: string) => void>(),
    onInvert: vi.fn<() => void>(),
    onReset: vi.fn<() => void>(),
    onWindow: vi.fn<() => void>(),
    onOneToOne: vi.fn<() => void>(),
    onClose: vi.fn<() => void>(),
  };
  mounted = mount(<ContextMenu {...props} {...patch} />);
  const menu = document.querySelector('.context-menu') as HTMLElement;
  const buttons = () => [...menu.querySelectorAll('button')];
  const key = (k: string) => act(() => void menu.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })));
  return { props, menu, buttons, key };
}

describe('context menu placement', () => {
  it.each([
    ['inside the window', { x: 100, y: 80 }, { x: 100, y: 80 }],
    ['near the bottom-right corner', { x: 790, y: 590 }, { x: 596, y: 196 }],
    ['past the top-left', { x: -20, y: 2 }, { x: 4, y: 4 }],
  ])('%s', (_name, pos, expected) => {
    expect(clampMenu(pos, { width: 200, height: 400 }, { width: 800, height: 600 })).toEqual(expected);
  });

  it('keeps a menu taller than the window at the top margin', () => {
    expect(clampMenu({ x: 10, y: 300 }, { width: 200, height: 700 }, { width: 800, height: 600 })).toEqual({ x: 10, y: 4 });
  });

  // A pop-up of 200 × 300 hanging from a button, in a window of 800 × 600.
  it.each([
    ['below the button', { left: 100, top: 10, right: 140, bottom: 40 }, 'start', 300, { x: 100, y: 44 }],
    ['pushed in from the right edge', { left: 750, top: 10, right: 790, bottom: 40 }, 'start', 300, { x: 596, y: 44 }],
    ['lined up with the right edge', { left: 750, top: 10, right: 790, bottom: 40 }, 'end', 300, { x: 590, y: 44 }],
    ['above a button near the bottom', { left: 100, top: 500, right: 140, bottom: 530 }, 'start', 300, { x: 100, y: 196 }],
    ['moved up where it fits neither below nor above', { left: 100, top: 10, right: 140, bottom: 40 }, 'start', 580, { x: 100, y: 16 }],
    ['scrolling when taller than the window', { left: 100, top: 10, right: 140, bottom: 40 }, 'start', 700, { x: 100, y: 4, maxHeight: 592 }],
  ] as const)('hangs %s', (_name, anchor, align, height, expected) => {
    expect(placeUnder(anchor, { width: 200, height }, { width: 800, height: 600 }, align)).toEqual(expected);
  });

  it.each([
    [-1, 1, 0],
    [-1, -1, 22],
    [22, 1, 0],
    [0, -1, 22],
    [5, 1, 6],
  ])('from %i by %i focuses %i of 23', (current, step, expected) => {
    expect(nextFocus(current, 23, step as 1 | -1)).toBe(expected);
  });
});

describe('context menu', () => {
  it('lists every tool with its key, the chosen one marked, then the commands', () => {
    const m = open();
    const items = [...m.menu.children].map((e) => [e.getAttribute('role'), e.textContent]);
    expect(items.slice(0, 3)).toEqual([
      ['menuitemradio', 'ScrollEsc'],
      ['menuitemradio', 'CursorX'],
      ['menuitemradio', 'W/LW'],
    ]);
    expect(items.find(([, t]) => t?.startsWith('Pan'))).toEqual(['menuitemradio', 'Pan (grab)P']);
    expect(items.slice(-5)).toEqual([
      ['separator', ''],
      ['menuitem', 'InvertI'],
      ['menuitem', 'กำหนด W/L เอง…⇧W'],
      ['menuitem', 'Reset viewHome'],
      ['menuitem', 'Zoom 1:1 (100%)⇧Z'],
    ]);
    expect(m.menu.querySelectorAll('[aria-checked="true"]').length).toBe(1);
    expect(m.menu.querySelector('[aria-checked="true"]')?.textContent).toBe('LengthL');
  });

  it('disables the tools that are not there and skips them with the arrow keys', () => {
    const m = open({ isToolAvailable: (id) => id !== 'cursor' });
    const cursor = m.buttons().find((b) => b.textContent?.startsWith('Cursor'))!;
    expect(cursor.disabled).toBe(true);
    m.key('ArrowDown');
    m.key('ArrowDown');
    expect(document.activeElement?.textContent).toBe('W/LW');
  });

  it('offers calibration removal only when given', () => {
    const onRemoveCalibration = vi.fn();
    const m = open({ onRemoveCalibration });
    const last = m.buttons().at(-1)!;
    expect(last.textContent).toBe('Remove calibration');
    click(last);
    expect([onRemoveCalibration.mock.calls.length, m.props.onClose.mock.calls.length]).toEqual([1, 1]);
  });

  it('runs an item, then closes', () => {
    const m = open();
    click(m.buttons().find((b) => b.textContent?.startsWith('Angle'))!);
    click(m.buttons().find((b) => b.textContent?.startsWith('Reset'))!);
    expect(m.props.onSelectTool).toHaveBeenCalledWith('angle');
    expect([m.props.onReset.mock.calls.length, m.props.onClose.mock.calls.length]).toEqual([1, 2]);
  });

  it('moves the focus with the arrow keys, round the ends, and keeps keys from the viewer', () => {
    const m = open();
    const seen = vi.fn();
    window.addEventListener('keydown', seen);
    const focused = () => m.buttons().indexOf(document.activeElement as HTMLButtonElement);
    const count = m.buttons().length;
    m.key('ArrowUp');
    expect(focused()).toBe(count - 1);
    m.key('ArrowDown');
    expect(focused()).toBe(0);
    m.key('ArrowUp');
    expect(focused()).toBe(count - 1);
    m.key('Escape');
    window.removeEventListener('keydown', seen);
    expect(seen).not.toHaveBeenCalled();
    expect(m.props.onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on a press or a wheel turn outside, a resize and the window losing focus', () => {
    const m = open();
    const outside = document.createElement('div');
    document.body.append(outside);
    act(() => void outside.dispatchEvent(new Event('pointerdown', { bubbles: true })));
    const wheel = new WheelEvent('wheel', { bubbles: true, cancelable: true });
    act(() => void outside.dispatchEvent(wheel));
    act(() => void window.dispatchEvent(new Event('resize')));
    act(() => void window.dispatchEvent(new Event('blur')));
    act(() => void m.buttons()[0].dispatchEvent(new Event('pointerdown', { bubbles: true })));
    expect(m.props.onClose).toHaveBeenCalledTimes(4);
    expect(wheel.defaultPrevented).toBe(true);
    outside.remove();
  });
});
