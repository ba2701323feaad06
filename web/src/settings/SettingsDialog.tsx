// The settings dialog: the registered tabs, each change stored at once.
// Escape closes it unless the update prompt or the privacy notice is up.
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useWindowEscape } from '../dialogs/windowEscape';
import { isUpdatePromptOpen } from '../updater';
import { settingsTabs, type SettingsTab, type SettingsTabContext } from './settingsTabs';
import './settings.css';

export interface SettingsDialogProps {
  onClose(): void;
  tab?: string;
  onFeedback(): void;
  onPrivacy(): void;
}

/** Whether Escape belongs to something shown over the settings. */
export function escapeTakenElsewhere(): boolean {
  return isUpdatePromptOpen() || document.querySelector('.privacy-card') !== null;
}

function TabButton({ tab, current, onSelect }: { tab: SettingsTab; current: boolean; onSelect(): void }) {
  const mark = tab.useMark?.() ?? null;
  return (
    <button
      type="button"
      role="tab"
      aria-selected={current}
      className={current ? 'on' : undefined}
      title={mark?.title}
      onClick={onSelect}
    >
      {tab.label}
      {mark && <span className="badge-dot" />}
    </button>
  );
}

export function SettingsDialog({ onClose, tab = 'mouse', onFeedback, onPrivacy }: SettingsDialogProps) {
  const tabs = settingsTabs();
  const [currentKey, setCurrentKey] = useState(tab);
  const current = tabs.find((t) => t.key === currentKey) ?? tabs[0];
  const close = useRef<HTMLButtonElement>(null);

  useEffect(() => close.current?.focus(), []);

  useWindowEscape(() => {
    if (escapeTakenElsewhere()) return false;
    onClose();
    return true;
  });

  const context: SettingsTabContext = { showTab: setCurrentKey, onFeedback, onPrivacy };
  const onBackdrop = (e: MouseEvent) => {
    if (e.target === e.currentTarget) onClose();
  };

  return (
    <div className="modal-backdrop" onMouseDown={onBackdrop}>
      <div className="modal settings" role="dialog" aria-label="Settings" onMouseDown={(e) => e.stopPropagation()}>
        <div className="settings-tabs" role="tablist">
          {tabs.map((t) => (
            <TabButton key={t.key} tab={t} current={t === current} onSelect={() => setCurrentKey(t.key)} />
          ))}
        </div>
        <div className="settings-content" role="tabpanel">
          {current?.render(context)}
        </div>
        <div className="modal-actions">
          <button ref={close} type="button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
