// Registering the page's tools with the tools library (once per page load)
// and setting up the stack tool group `qmx-tools` whenever the engine makes
// it: tools added, the wheel scrolling, the drags of the preferences,
// measured tools passive and the left button's default tool active.

import { eventTarget } from '@cornerstonejs/core';
import { addTool, annotation, Enums } from '@cornerstonejs/tools';
import type { Types as ToolTypes } from '@cornerstonejs/tools';
import { setViewFlags } from '../display';
import { getPrefs } from '../prefs/prefsStore';
import { arrowTextConfiguration } from './arrowPrompt';
import { applyDragBindings, defaultLeftToolName } from './bindings';
import { measuredToolNames, nameOf, onToolSetEntries, toolSetEntries } from './toolSet';
import type { ToolSetEntry } from './toolSet';

/** The annotation look of every tool: thin lines, bold when selected, no line from a text box. */
export const annotationStyles = {
  lineWidth: '1',
  lineWidthSelected: '2',
  textBoxFontSize: '15px',
  textBoxLinkLineWidth: '0',
};

/** Registers a tool class (the library keeps the first class of a name). */
function registerClass(entry: ToolSetEntry): void {
  addTool(entry.toolClass as never);
}

/** A completed measurement turns the measurement display on and is the one selected. */
function onAnnotationCompleted(event: Event): void {
  const completed = (event as CustomEvent<{ annotation?: { annotationUID?: string; metadata?: { toolName?: string } } }>).detail?.annotation;
  const toolName = completed?.metadata?.toolName;
  if (!completed?.annotationUID || !toolName || !measuredToolNames().includes(toolName)) return;
  setViewFlags({ measurements: true });
  annotation.selection.setAnnotationSelected(completed.annotationUID, true, false);
}

let registered = false;

export function registerTools(): void {
  if (registered) return;
  registered = true;
  for (const entry of toolSetEntries()) registerClass(entry);
  onToolSetEntries((entries) => entries.forEach(registerClass));
  eventTarget.addEventListener(Enums.Events.ANNOTATION_COMPLETED, onAnnotationCompleted);
  const styles = annotation.config.style.getDefaultToolStyles();
  annotation.config.style.setDefaultToolStyles({ ...styles, global: { ...styles.global, ...annotationStyles } });
}

export function setupStackTools(group: ToolTypes.IToolGroup): void {
  const entries = toolSetEntries().filter((e) => e.stack !== false);
  for (const entry of entries) group.addTool(nameOf(entry), entry.configuration);
  if (group.hasTool('ArrowAnnotate')) group.setToolConfiguration('ArrowAnnotate', arrowTextConfiguration);
  group.setToolActive('StackScroll', { bindings: [{ mouseButton: Enums.MouseBindings.Wheel }] });
  const prefs = getPrefs();
  applyDragBindings(group, prefs);
  for (const entry of entries) if (entry.measured) group.setToolPassive(nameOf(entry));
  const left = defaultLeftToolName(prefs.left);
  group.setToolActive(group.hasTool(left) ? left : 'StackScroll', { bindings: [{ mouseButton: Enums.MouseBindings.Primary }] });
}
