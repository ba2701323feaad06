// The window's settings, feedback and privacy screens and the statistics
// card, shown from the flags of the window's state; and this window's part
// in the feedback check across windows.
import { useEffect, useMemo } from 'react';
import type { AppCtx } from '../app/flows/context';
import type { ShownState } from '../app/state/appState';
import { isStartScreen } from '../app/state/derived';
import { feedbackLink } from '../feedback/elsewhere';
import { FeedbackDialog } from '../feedback/FeedbackDialog';
import { openPatients } from '../feedback/openPatients';
import { ImproveCard } from '../improve/ImproveCard';
import { isMainWindow } from '../improve/improveClient';
import { PrivacyNotice } from '../improve/PrivacyNotice';
import { inShell, invoke, windowLabel } from '../shell/bridge';
import { listenLink, sendLink } from '../shell/windowLink';
import { SettingsDialog } from './SettingsDialog';
import './tabs';
import './settings.css';

export function WindowDialogs({ ctx, s }: { ctx: AppCtx; s: ShownState }) {
  const { store } = ctx;
  const patients = () => openPatients(store.state);
  const link = useMemo(
    () =>
      feedbackLink({
        sendLink,
        label: windowLabel,
        openWindows: async () => (inShell ? ((await invoke('window_labels')) as string[]) : null),
        patients: () => openPatients(store.state),
        randomId: () => Math.random().toString(36).slice(2),
      }),
    [store],
  );
  useEffect(() => listenLink((message) => link.handle(message)).stop, [link]);

  const openFeedback = () => store.set({ settingsOpen: false, feedbackOpen: true });
  const openPrivacy = () => store.set({ privacyOpen: true });
  const cardShown = isMainWindow() && isStartScreen(s) && !s.settingsOpen && !s.feedbackOpen;

  return (
    <>
      {cardShown && <ImproveCard onPrivacy={openPrivacy} />}
      {s.settingsOpen && (
        <SettingsDialog
          key={s.settingsTab}
          tab={s.settingsTab}
          onClose={() => store.set({ settingsOpen: false })}
          onFeedback={openFeedback}
          onPrivacy={openPrivacy}
        />
      )}
      {s.feedbackOpen && (
        <FeedbackDialog
          patients={patients}
          elsewhere={link.askElsewhere}
          onPrivacy={openPrivacy}
          onClose={() => store.set({ feedbackOpen: false })}
        />
      )}
      {s.privacyOpen && <PrivacyNotice onClose={() => store.set({ privacyOpen: false })} />}
    </>
  );
}
