import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from '../app/App';
import { installPageModules } from '../app/pageModules';
import { startOpeningEarly } from '../app/startFiles';
import { EulaGate } from '../eula/EulaGate';
import { isEulaAccepted } from '../eula/eula';
import { catchErrors } from '../improve/improveClient';
import { markMacTitleBar, suppressBrowserKeys } from './browserKeys';
import { ErrorBoundary } from './ErrorBoundary';
import { listenSideButtons } from './sideButtons';
import { watchExtendedDesktop } from './extendedDesktop';
import { inShell } from './platform';
import { UpdatePromptHost } from '../updater/UpdatePromptHost';
import './windowLink';

const DESKTOP_PROBE_WAIT_MS = 1000;

/** The boot sequence, run once per page load after every module has loaded. */
export async function boot(): Promise<void> {
  if (isEulaAccepted()) startOpeningEarly();
  markMacTitleBar();
  suppressBrowserKeys();
  listenSideButtons();
  catchErrors();
  installPageModules();
  if (inShell) {
    await Promise.race([watchExtendedDesktop(), new Promise((r) => setTimeout(r, DESKTOP_PROBE_WAIT_MS))]);
  }
  const root = document.getElementById('root');
  if (!root) return;
  createRoot(root).render(
    <StrictMode>
      <ErrorBoundary>
        <EulaGate after={<UpdatePromptHost />}>
          <App />
        </EulaGate>
      </ErrorBoundary>
    </StrictMode>,
  );
}
