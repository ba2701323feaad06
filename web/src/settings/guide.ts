// The online user guide: through the program in its window, else a new tab.
import { inShell, invoke } from '../shell/bridge';

/** The guide's address (a build setting). */
export const guideUrl: string = import.meta.env.VITE_GUIDE_URL ?? 'https://www.velumix.invalid/guide/velumix-guide.pdf';

export function openGuide(): void {
  if (inShell) invoke('open_guide').catch(() => {});
  else window.open(guideUrl, '_blank', 'noopener');
}
