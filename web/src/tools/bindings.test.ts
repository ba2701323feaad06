import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { annotation, Enums, ToolGroupManager } from '@cornerstonejs/tools';
import { eventTarget } from '@cornerstonejs/core';
import { getViewFlags, resetViewFlags, setViewFlags } from '../display';
import type { Types as ToolTypes } from '@cornerstonejs/tools';
import { LengthTool } from '@cornerstonejs/tools';
import { setPrefs, resetPrefs } from '../prefs/prefsStore';
import type { DragTool, LeftTool } from '../prefs/prefs';
import { applyDragBindings, setPrimaryTool } from './bindings';
import { addToolSetEntries, isToolAvailable, resetToolSet } from './toolSet';
import { registerTools, setupStackTools } from './toolSetup';

const { MouseBindings: B, KeyboardBindings: K } = Enums;

/** The tool an input reaches, by the library's rule: the first active tool bound to that button and modifier. */
function toolFor(group: ToolTypes.IToolGroup, button: number, modifierKey?: number): string | undefined {
  const options = (group as unknown as { toolOptions: Record<string, { mode: string; bindings: { mouseButton?: number; modifierKey?: number }[] }> }).toolOptions;
  return Object.keys(options).find(
    (name) => options[name].mode === Enums.ToolModes.Active && options[name].bindings.some((b) => b.mouseButton === button && b.modifierKey === modifierKey),
  );
}

let groups = 0;
function newGroup(prefs: { left?: LeftTool; right?: DragTool; middle?: DragTool } = {}) {
  setPrefs({ left: 'scroll', right: 'zoom', middle: 'wl', ...prefs });
  const group = ToolGroupManager.createToolGroup(`test-${++groups}`)!;
  setupStackTools(group);
  return group;
}

beforeAll(() => {
  addToolSetEntries([{ toolClass: LengthTool, measured: true }]);
  registerTools();
});

afterEach(() => resetPrefs('buttons'));

describe('mouse bindings of the stack tool group', () => {
  it.each([
    ['defaults', {}, { left: 'StackScroll', right: 'Zoom', middle: 'WindowLevel' }],
    ['W/L on both drags', { right: 'wl', middle: 'wl' }, { left: 'StackScroll', right: 'WindowLevel', middle: 'WindowLevel' }],
    ['pan left, zoom middle', { left: 'pan', right: 'wl', middle: 'zoom' }, { left: 'Pan', right: 'WindowLevel', middle: 'Zoom' }],
    ['zoom on the left and the right', { left: 'zoom', right: 'zoom', middle: 'pan' }, { left: 'Zoom', right: 'Zoom', middle: 'Pan' }],
    ['a left tool the page lacks falls back to scroll', { left: 'cursor' }, { left: 'StackScroll', right: 'Zoom', middle: 'WindowLevel' }],
  ] as const)('%s', (_name, prefs, expected) => {
    const group = newGroup(prefs);
    expect(toolFor(group, B.Primary)).toBe(expected.left);
    expect(toolFor(group, B.Secondary)).toBe(expected.right);
    expect(toolFor(group, B.Auxiliary)).toBe(expected.middle);
    expect(toolFor(group, B.Wheel)).toBe('StackScroll');
  });

  it.each([
    ['Ctrl + left (context menu)', B.Primary, K.Ctrl],
    ['Shift + left', B.Primary, K.Shift],
    ['Ctrl + wheel (the cell zooms)', B.Wheel, K.Ctrl],
    ['Alt + right', B.Secondary, K.Alt],
  ])('%s reaches no tool', (_name, button, modifier) => {
    expect(toolFor(newGroup(), button, modifier)).toBeUndefined();
  });

  it('leaves measured tools passive, so existing measurements stay editable', () => {
    const group = newGroup();
    expect(group.getToolOptions('Length').mode).toBe(Enums.ToolModes.Passive);
  });

  it('re-applies the drags without touching the left tool; W/L on both buttons leaves zoom on none', () => {
    const group = newGroup();
    setPrimaryTool(group, 'Length');
    applyDragBindings(group, { right: 'wl', middle: 'wl' });
    expect([toolFor(group, B.Primary), toolFor(group, B.Secondary), toolFor(group, B.Auxiliary)]).toEqual(['Length', 'WindowLevel', 'WindowLevel']);
    expect(Object.values(B).filter((b) => typeof b === 'number' && toolFor(group, b) === 'Zoom')).toEqual([]);
  });

  it('moves the left button between tools; the previous keeps its drag button', () => {
    const group = newGroup();
    setPrimaryTool(group, 'Zoom');
    expect([toolFor(group, B.Primary), toolFor(group, B.Secondary)]).toEqual(['Zoom', 'Zoom']);
    setPrimaryTool(group, 'Pan');
    expect([toolFor(group, B.Primary), toolFor(group, B.Secondary)]).toEqual(['Pan', 'Zoom']);
    setPrimaryTool(group, 'NoSuchTool');
    expect(toolFor(group, B.Primary)).toBe('Pan');
  });

  it('disables a released tool that asks for it and runs its release', () => {
    class CursorTool extends LengthTool {
      static toolName = 'LinkedCursor';
    }
    let released = 0;
    const remove = addToolSetEntries([{ toolClass: CursorTool, onRelease: () => released++ }]);
    registerTools();
    const group = newGroup({ left: 'cursor' });
    expect(toolFor(group, B.Primary)).toBe('LinkedCursor');
    setPrimaryTool(group, 'Length');
    expect(released).toBe(1);
    expect(group.getToolOptions('LinkedCursor').mode).toBe(Enums.ToolModes.Disabled);
    remove();
  });
});

describe('a completed measurement', () => {
  afterEach(() => resetViewFlags());
  it.each([
    ['of a measured tool shows the measurements again and is the one selected', 'Length', false, ['m2']],
    ['of another tool changes nothing', 'Crosshairs', true, ['m1']],
  ])('%s', (_name, toolName, hidden, selected) => {
    setViewFlags({ measurements: false });
    annotation.selection.setAnnotationSelected('m1', true, false);
    eventTarget.dispatchEvent(new CustomEvent(Enums.Events.ANNOTATION_COMPLETED, { detail: { annotation: { annotationUID: 'm2', metadata: { toolName } } } }));
    expect(getViewFlags().measurements).toBe(!hidden);
    expect(annotation.selection.getAnnotationsSelected()).toEqual(selected);
  });
});

describe('tool availability', () => {
  afterEach(() => resetToolSet());
  it('offers the viewing tools and the tools other modules added, nothing else', () => {
    resetToolSet();
    expect(['scroll', 'wl', 'pan', 'zoom', 'magnify'].filter(isToolAvailable)).toHaveLength(5);
    expect(isToolAvailable('length')).toBe(false);
    addToolSetEntries([{ toolClass: LengthTool, measured: true }]);
    expect(isToolAvailable('length')).toBe(true);
    expect(isToolAvailable('cursor')).toBe(false);
  });
});
