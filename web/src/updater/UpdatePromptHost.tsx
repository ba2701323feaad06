// Mounted beside the application once the terms are accepted: runs the
// main window's check schedule and shows the start prompt while it is open.
import { useEffect } from 'react';
import { usePrefs } from '../prefs/usePrefs';
import { inShell, windowLabel } from '../shell/bridge';
import { updater, useUpdatePromptOpen, useUpdateState } from './index';
import { checkPeriodMs, firstCheckDelayMs, type Updater } from './updater';
import { UpdatePrompt } from './UpdatePrompt';
import '../settings/settings.css';

/** Starts the check schedule; gives the function that stops it. */
export function startCheckSchedule(u: Pick<Updater, 'checkForUpdate' | 'promptDeadline'>): () => void {
  let stopped = false;
  const first = setTimeout(() => {
    void u.promptDeadline().then((deadline) => {
      if (!stopped) void u.checkForUpdate({ quiet: true, deadline });
    });
  }, firstCheckDelayMs);
  const every = setInterval(() => void u.checkForUpdate({ quiet: true }), checkPeriodMs);
  return () => {
    stopped = true;
    clearTimeout(first);
    clearInterval(every);
  };
}

export function UpdatePromptHost() {
  const { autoUpdate } = usePrefs();
  const state = useUpdateState();
  const open = useUpdatePromptOpen();
  const scheduled = inShell && windowLabel === 'main';

  // The deadline is fixed when the host first mounts, whatever autoUpdate says.
  useEffect(() => {
    if (scheduled) void updater.promptDeadline();
  }, [scheduled]);

  useEffect(() => {
    if (!scheduled || !autoUpdate) return;
    return startCheckSchedule(updater);
  }, [scheduled, autoUpdate]);

  if (!open) return null;
  return (
    <UpdatePrompt
      state={state}
      onInstall={() => void updater.installUpdate()}
      onRetry={() => void updater.retryUpdate()}
      onClose={updater.closePrompt}
    />
  );
}
