// Actions of the window as a whole: new and second windows, settings, the
// study bar switch, the tag browser, the open buttons and handed-over files and links.

import type { PatientLink } from '../../shell/deepLinks';
import { errorText } from '../errorText';
import { withoutLeadingZeros } from '../state/derived';
import type { AppCtx } from './context';

export type WindowKeyAction = 'new-window' | 'second-window' | 'settings' | null;

/** What a key press means to the window: only with the platform modifier alone, never with Alt. */
export function windowKeyAction(
  e: Pick<KeyboardEvent, 'code' | 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'repeat'>,
  mac: boolean,
): { action: WindowKeyAction; prevent: boolean } {
  const modifier = mac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
  if (!modifier || e.altKey) return { action: null, prevent: false };
  if (e.code === 'KeyN') {
    if (e.repeat) return { action: null, prevent: true };
    return { action: e.shiftKey ? 'second-window' : 'new-window', prevent: true };
  }
  if (e.code === 'Comma' && !mac && !e.shiftKey) return { action: 'settings', prevent: true };
  return { action: null, prevent: false };
}

export function commandsFlow(ctx: AppCtx) {
  const { store } = ctx;
  const { counters, seams } = ctx.deps;

  const openNewWindowAction = () => {
    counters.countUse('window-new');
    ctx.deps.openNewWindow().catch((e) => ctx.status.showStatus(errorText(e)));
  };

  const openSecondWindowAction = () => {
    counters.countUse('window-second');
    ctx.deps.openSecondWindow().catch((e) => ctx.status.showStatus(`เปิดหน้าต่างที่ 2 ไม่ได้: ${errorText(e)}`));
  };

  const openSettings = (tab = 'mouse') => store.set({ settingsTab: tab, settingsOpen: true });

  /** The study bar's switch; nothing (false) while there are neither studies nor a PACS list. */
  const toggleSidebar = (): boolean => {
    if (store.state.studies.length === 0 && !store.state.pacsList) return false;
    store.set((s) => ({ sidebarOpen: !s.sidebarOpen }));
    return true;
  };

  const toggleTags = () => store.set((s) => ({ report: null, tags: !s.tags }));

  /** A handed-over patient link: search the HN, then open the named study from the answer. */
  const openDeepLink = async ({ hn, study }: PatientLink) => {
    counters.countOpen('link');
    store.set({ hn: withoutLeadingZeros(hn) });
    await seams.searchHn(hn);
    if (!study) return;
    const list = store.state.pacsList;
    // A newer search replaced the list, or this one failed: its own error shows in the list.
    if (!list || list.hn !== hn.padStart(9, '0') || list.error !== undefined) return;
    const item = list.studies.find((s) => s.studyUid === study);
    if (item) await seams.openPacsStudy(item, {});
    else ctx.status.showStatus('ไม่พบการตรวจที่ลิงก์ระบุใน PACS · เลือกจากรายการแทน');
  };

  /** Files and links handed over to the program. */
  const onOpened = (paths: string[], links: PatientLink[]) => {
    if (paths.length > 0) {
      counters.countOpen('system');
      void ctx.open.openPaths(paths);
    }
    const last = links.at(-1);
    if (last) void openDeepLink(last);
  };

  return { openNewWindowAction, openSecondWindowAction, openSettings, toggleSidebar, toggleTags, openDeepLink, onOpened };
}

export type CommandsFlow = ReturnType<typeof commandsFlow>;
