// The updater of this page, over the program's bridge, and the hooks the
// screens use. Outside the program it asks nothing.
import { useSyncExternalStore } from 'react';
import { Channel, inShell, invoke } from '../shell/bridge';
import { createUpdater, type DownloadProgress, type UpdateState } from './updater';
import { updateErrorText } from './updateText';

export { updateInfoOf, isUpdateBusy } from './updater';
export type { UpdateInfo, UpdateState } from './updater';

export const updater = createUpdater({
  inShell,
  invoke: (command, args) => invoke(command, args),
  channel: (onMessage) => new Channel<DownloadProgress>(onMessage),
  now: () => Date.now(),
  errorText: updateErrorText,
});

export const checkForUpdate = updater.checkForUpdate;
export const installUpdate = updater.installUpdate;
export const retryUpdate = updater.retryUpdate;
/** While the start prompt is open, other dialogs leave Escape to it. */
export const isUpdatePromptOpen = updater.isPromptOpen;

export function useUpdateState(): UpdateState {
  return useSyncExternalStore(updater.subscribe, updater.getState);
}

export function useUpdatePromptOpen(): boolean {
  return useSyncExternalStore(updater.subscribe, updater.isPromptOpen);
}
