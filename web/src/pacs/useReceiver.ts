// The window's receiver wiring: the native receiver follows the wanted
// state, the own AE title and the own port (inside the program only), and
// pushed images are taken on every `qmx-received` while the window lives.

import { useEffect } from 'react';
import { errorText } from '../app/errorText';
import type { AppCtx } from '../app/flows/context';
import type { PacsPrefs } from '../prefs/prefs';
import { receiverErrorPrefix, receiverWanted } from './receiving';

export function useReceiver(ctx: AppCtx, pacs: PacsPrefs): void {
  const { deps } = ctx;
  const wanted = receiverWanted(pacs);
  useEffect(() => {
    if (!deps.inShell) return;
    deps.seams.syncReceiver().catch((e) => ctx.status.showStatus(`${receiverErrorPrefix}${errorText(e)}`));
  }, [wanted, pacs.ownAet, pacs.ownPort, ctx, deps]);

  useEffect(() => {
    if (!deps.inShell) return;
    return deps.seams.watchReceived(ctx.open.ingestBuffers, (sops) => deps.sendLink({ type: 'received', sops }));
  }, [ctx, deps]);
}
