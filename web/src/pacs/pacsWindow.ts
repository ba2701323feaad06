// The PACS part of one window: its HN search, its opening of PACS studies
// and priors, its receiver and pushed images, and the pushed images the
// paired window tells of. Installed into the frame's seams when the
// window's application mounts; taken out again when it unmounts.

import type { AppCtx } from '../app/flows/context';
import { installSeams } from '../app/seams';
import { getPrefs } from '../prefs/prefsStore';
import { listen } from '../shell/bridge';
import type { LinkMessage } from '../shell/windowLink';
import { pageQueue } from './installPacs';
import { pacsClient } from './pacsClient';
import { pacsOpenFlow } from './pacsOpen';
import { pacsSearchFlow } from './pacsSearch';
import { receivingFlow } from './receiving';
import type { Ingest } from './receiving';

const isTextList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

export function pacsWindow(ctx: AppCtx) {
  const search = pacsSearchFlow(ctx, pacsClient);
  const open = pacsOpenFlow(ctx, pageQueue);
  const receiving = receivingFlow(ctx, () => getPrefs().pacs);

  const handleLink = (message: LinkMessage) => {
    if (message.type === 'received' && isTextList(message.sops)) void receiving.takeReceived(message.sops, true);
  };

  /** Takes pushed images on every `qmx-received` until stopped. */
  const watchReceived = (ingest: Ingest, tell: (sops: string[]) => void) => {
    let stopped = false;
    let unlisten: (() => void) | undefined;
    void listen('qmx-received', () => void receiving.onReceived(ingest, tell).catch(() => {})).then((stop) => {
      if (stopped) stop();
      else unlisten = stop;
    });
    return () => {
      stopped = true;
      unlisten?.();
    };
  };

  return { search, open, receiving, handleLink, watchReceived };
}

/** Installs the window's PACS part into the frame's seams; gives the uninstall. */
export function installPacsWindow(ctx: AppCtx): () => void {
  const w = pacsWindow(ctx);
  return installSeams({
    searchHn: w.search.searchHn,
    openPacsStudy: w.open.openPacsStudy,
    syncReceiver: w.receiving.syncReceiver,
    watchReceived: w.watchReceived,
    handleLink: w.handleLink,
  });
}
