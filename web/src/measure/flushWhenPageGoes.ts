// An edit of the last 300 ms is written before the page goes away: when it
// hides or unloads, and before it asks to quit, restart or install an update.

import { onPageEnding } from '../shell/bridge';

export function flushWhenPageGoes(flush: () => void): () => void {
  const run = () => flush();
  const hidden = () => {
    if (document.visibilityState === 'hidden') flush();
  };
  const removeEnding = onPageEnding(run);
  window.addEventListener('pagehide', run);
  window.addEventListener('beforeunload', run);
  document.addEventListener('visibilitychange', hidden);
  return () => {
    removeEnding();
    window.removeEventListener('pagehide', run);
    window.removeEventListener('beforeunload', run);
    document.removeEventListener('visibilitychange', hidden);
  };
}
