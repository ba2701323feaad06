// The tabs of the settings dialog. Each module registers its own tab; the
// dialog shows the registered tabs by their place. Places: mouse 10,
// keys 20, pacs 30, update 40, privacy 50, about 60.
import type { ReactNode } from 'react';

export interface SettingsTabContext {
  /** Switches the dialog to another tab. */
  showTab(key: string): void;
  onFeedback(): void;
  onPrivacy(): void;
}

export interface SettingsTab {
  key: string;
  label: string;
  place: number;
  render(context: SettingsTabContext): ReactNode;
  /** The tab's mark and tooltip, when it has something to tell (a hook: called while rendering). */
  useMark?(): { title: string } | null;
}

const tabs = new Map<string, SettingsTab>();

/** Adds a tab, or replaces the one with the same key. */
export function registerSettingsTab(tab: SettingsTab): void {
  tabs.set(tab.key, tab);
}

export function settingsTabs(): SettingsTab[] {
  return [...tabs.values()].sort((a, b) => a.place - b.place);
}
