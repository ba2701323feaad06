// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { handleShortcut } from './keyMap';
import type { KeyEnvironment, ShortcutActions } from './keyMap';
import { toolOfKeyCode } from './toolKeys';

/** Records every call; `withImage` runs nothing and says it ran; MPR is not shown unless answered. */
function recorder(answers: Partial<Record<keyof ShortcutActions, boolean>> = {}) {
  const calls: unknown[][] = [];
  const record =
    (name: keyof ShortcutActions) =>
    (...args: unknown[]) => {
      calls.push([name, ...args.map((a) => (typeof a === 'function' ? 'fn' : a))]);
      return answers[name] ?? name !== 'escapeMpr';
    };
  const actions = Object.fromEntries(
    ['selectTool', 'withImage', 'deleteMeasurement', 'applyPreset', 'toggleCine', 'toggleSidebar', 'stepSeries', 'view', 'askWindow', 'escapeMpr'].map((n) => [
      n,
      record(n as keyof ShortcutActions),
    ]),
  ) as unknown as ShortcutActions;
  const env: KeyEnvironment = {
    toolOfKeyCode: (code) => toolOfKeyCode(code, { keys: { length: 'k' } }),
    defaultTool: () => 'scroll',
    toggleHideNames: () => void calls.push(['hideNames']),
    touched: vi.fn(),
  };
  return { calls, actions, env };
}

type Mods = { shift?: boolean; ctrl?: boolean; alt?: boolean; meta?: boolean; repeat?: boolean; target?: EventTarget | null };

function press(code: string, mods: Mods = {}, answers?: Partial<Record<keyof ShortcutActions, boolean>>) {
  const r = recorder(answers);
  const handled = handleShortcut(
    {
      code,
      shiftKey: !!mods.shift,
      ctrlKey: !!mods.ctrl,
      altKey: !!mods.alt,
      metaKey: !!mods.meta,
      repeat: !!mods.repeat,
      target: mods.target ?? document.body,
    },
    r.actions,
    r.env,
  );
  return { handled, calls: r.calls };
}

const field = () => document.createElement('input');
const inTagBrowser = () => {
  const panel = document.createElement('div');
  panel.className = 'tags-panel';
  const cell = document.createElement('span');
  panel.append(cell);
  return cell;
};

describe('keyboard map', () => {
  it.each<[string, string, Mods, unknown[][], boolean]>([
    ['F12', 'F12', {}, [['view', 'text']], true],
    ['Ctrl+F12', 'F12', { ctrl: true }, [['view', 'lines']], true],
    ['Shift+F12', 'F12', { shift: true }, [['view', 'patient']], true],
    ['Alt+F12', 'F12', { alt: true }, [['view', 'measurements']], true],
    ['Ctrl+Shift+F12', 'F12', { ctrl: true, shift: true }, [['view', 'overlays']], true],
    ['Ctrl+Alt+F12 is nothing', 'F12', { ctrl: true, alt: true }, [], false],
    ['Meta+F12 is nothing', 'F12', { meta: true }, [], false],
    ['Ctrl+Alt+T', 'KeyT', { ctrl: true, alt: true }, [['view', 'tags']], true],
    ['F12 in a text field', 'F12', { target: field() }, [['view', 'text']], true],
    ['a held F12 repeats nothing', 'F12', { repeat: true }, [], true],
    ['Ctrl+S is the browser’s', 'KeyS', { ctrl: true }, [], false],
    ['H typed in a text field', 'KeyH', { target: field() }, [], false],
    ['a letter in the tag browser', 'KeyI', { target: inTagBrowser() }, [], false],
    ['Shift+Z', 'KeyZ', { shift: true }, [['withImage', 'fn']], true],
    ['Shift+W', 'KeyW', { shift: true }, [['askWindow']], true],
    ['W selects the W/L tool', 'KeyW', {}, [['selectTool', 'wl']], true],
    ['K selects Length after reassignment', 'KeyK', {}, [['selectTool', 'length']], true],
    ['L no longer selects Length', 'KeyL', {}, [], false],
    ['digit 5', 'Digit5', {}, [['applyPreset', 5]], true],
    ['numpad 9 with Shift', 'Numpad9', { shift: true }, [['applyPreset', 9]], true],
    ['Space', 'Space', {}, [['toggleCine']], true],
    ['Escape', 'Escape', {}, [['escapeMpr'], ['selectTool', 'scroll']], true],
    ['Escape in a text field', 'Escape', { target: field() }, [['escapeMpr']], false],
    ['S', 'KeyS', {}, [['toggleSidebar']], true],
    ['H', 'KeyH', {}, [['hideNames']], true],
    ['I', 'KeyI', {}, [['withImage', 'fn']], true],
    ['Shift+R', 'KeyR', { shift: true }, [['withImage', 'fn']], true],
    ['Home', 'Home', {}, [['withImage', 'fn']], true],
    ['0', 'Digit0', {}, [['withImage', 'fn']], true],
    ['Delete', 'Delete', {}, [['deleteMeasurement']], true],
    ['a held Delete deletes once', 'Delete', { repeat: true }, [], true],
    ['Backspace', 'Backspace', {}, [['deleteMeasurement']], true],
    ['Down', 'ArrowDown', {}, [['withImage', 'fn']], true],
    ['Page Up', 'PageUp', {}, [['withImage', 'fn']], true],
    ['Right', 'ArrowRight', {}, [['stepSeries', 1]], true],
    ['Left', 'ArrowLeft', {}, [['stepSeries', -1]], true],
    ['an unmapped key', 'KeyY', {}, [], false],
  ])('%s', (_name, code, mods, calls, handled) => {
    expect(press(code, mods)).toEqual({ handled, calls });
  });

  it.each<[string, string, Mods, keyof ShortcutActions]>([
    ['a digit without a preset', 'Digit5', {}, 'applyPreset'],
    ['Space without cine', 'Space', {}, 'toggleCine'],
    ['S with nothing to show', 'KeyS', {}, 'toggleSidebar'],
    ['Right at the last series', 'ArrowRight', {}, 'stepSeries'],
    ['Shift+W without an image', 'KeyW', { shift: true }, 'askWindow'],
    ['I without an image', 'KeyI', {}, 'withImage'],
  ])('leaves the key to the browser when the action did nothing: %s', (_name, code, mods, action) => {
    expect(press(code, mods, { [action]: false }).handled).toBe(false);
  });

  it.each<[string, Mods, unknown[][], boolean]>([
    ['closes MPR (or ends a drawing there) and picks no tool', {}, [['escapeMpr']], true],
    ['does so from a select of the MPR header too', { target: document.createElement('select') }, [['escapeMpr']], true],
    ['with Ctrl is the browser’s', { ctrl: true }, [], false],
  ])('Escape while MPR is shown %s', (_name, mods, calls, handled) => {
    expect(press('Escape', mods, { escapeMpr: true })).toEqual({ handled, calls });
  });

  it('matches the physical key whatever layout typed it', () => {
    // What a Thai layout gives for the key that carries S, D and 1 on an English keyboard.
    const thai = [
      { key: 'ห', code: 'KeyS' },
      { key: 'ก', code: 'KeyD' },
      { key: 'ๅ', code: 'Digit1' },
    ];
    expect(thai.map(({ code }) => press(code).calls)).toEqual([[['toggleSidebar']], [['selectTool', 'deviation']], [['applyPreset', 1]]]);
  });

  it('makes the viewport a key acts on the one the paired window follows', () => {
    const r = recorder();
    const viewport = {};
    r.actions.withImage = (run) => {
      try {
        run(viewport as never);
      } catch {
        // the view operations need a real viewport
      }
      return true;
    };
    handleShortcut({ code: 'ArrowDown', shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, repeat: false, target: null }, r.actions, r.env);
    handleShortcut({ code: 'KeyZ', shiftKey: true, ctrlKey: false, altKey: false, metaKey: false, repeat: false, target: null }, r.actions, r.env);
    expect(r.env.touched).toHaveBeenCalledTimes(2);
    expect(r.env.touched).toHaveBeenCalledWith(viewport);
  });
});
