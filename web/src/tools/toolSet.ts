// The tools the page registers with the imaging tools library, and which of
// them join the stack tool group. The viewing tools are here from the start;
// other modules add theirs (the measured tools, the linked cursor, auto size,
// bleed volume) with `addToolSetEntries`, at boot, before imaging is set up.
// A tool bar tool whose tool is not in the set is shown disabled.

import {
  CrosshairsTool,
  MagnifyTool,
  PanTool,
  TrackballRotateTool,
  ZoomTool,
} from '@cornerstonejs/tools';
import { SteppedScrollTool } from '../viewport/steppedScrollTool';
import { CrossReferenceLinesTool } from './click/CrossReferenceLinesTool';
import { FineWindowLevelTool } from './fineWindowLevel';
import { toolTable } from './toolTable';

/** A tool class as the tools library registers it (under its static `toolName`). */
export type ToolClass = { toolName: string; new (...args: never[]): unknown };

export interface ToolSetEntry {
  /** The class registered with the tools library; its static `toolName` names the tool. */
  toolClass: ToolClass;
  /** Added to the stack tool group `qmx-tools` (default true; false for tools of other groups). */
  stack?: boolean;
  /** Given when the tool is added to a group (`toolConfigFor`). */
  configuration?: Record<string, unknown>;
  /**
   * A measured tool: passive in the stack group, so that its measurements can
   * be picked and edited with the left button whatever tool it holds; a
   * completed measurement of it turns the measurement display on.
   */
  measured?: boolean;
  /**
   * Run when the tool stops holding the left button; the tool is then
   * disabled, not made passive (the linked cursor clears its marks here).
   */
  onRelease?(): void;
}

const viewingTools: ToolSetEntry[] = [
  { toolClass: FineWindowLevelTool },
  { toolClass: PanTool },
  { toolClass: ZoomTool },
  { toolClass: SteppedScrollTool },
  { toolClass: MagnifyTool },
  { toolClass: CrossReferenceLinesTool },
  { toolClass: CrosshairsTool, stack: false },
  { toolClass: TrackballRotateTool, stack: false },
];

let added: ToolSetEntry[] = [];
const listeners = new Set<(entries: ToolSetEntry[]) => void>();

/** Every tool of the set, the viewing tools first, then the added ones in the order added. */
export function toolSetEntries(): ToolSetEntry[] {
  return [...viewingTools, ...added];
}

/** Adds a module's tools; gives the function that takes them out of the set again. */
export function addToolSetEntries(entries: ToolSetEntry[]): () => void {
  const mine = [...entries];
  added = [...added, ...mine];
  for (const listener of listeners) listener(mine);
  return () => {
    added = added.filter((e) => !mine.includes(e));
  };
}

/** Told of entries added later (the set-up registers their classes at once). */
export function onToolSetEntries(listener: (entries: ToolSetEntry[]) => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export const nameOf = (entry: ToolSetEntry) => entry.toolClass.toolName;

export function entryOf(toolName: string): ToolSetEntry | undefined {
  return toolSetEntries().find((e) => nameOf(e) === toolName);
}

/** The names of the measured tools, in set order. */
export function measuredToolNames(): string[] {
  return toolSetEntries().filter((e) => e.measured).map(nameOf);
}

/** The configuration a tool gets when it is added to a group (the MPR group uses it too). */
export function toolConfigFor(toolName: string): Record<string, unknown> | undefined {
  return entryOf(toolName)?.configuration;
}

/** Whether the tool bar tool `id` has its tool in the set (else its button is disabled). */
export function isToolAvailable(id: string): boolean {
  const row = toolTable.find((t) => t.id === id);
  return !!row && !!entryOf(row.toolName);
}

/** Only the viewing tools again (tests). */
export function resetToolSet(): void {
  added = [];
}
