// The PACS module in the page: the one download queue of the page, its
// `pacs:` image loader, the raise of the image being looked at, the queue's
// part of the frame's seams, and the export menu's send entry. A
// cancellation that nobody waited for is never reported as an error.

import { installFeatures } from '../app/features';
import { installSeams } from '../app/seams';
import { setImagingHooks } from '../imaging/imagingHooks';
import { registerDicom } from '../registry/admit';
import { hasOriginal, originalBytes } from '../registry/fileRegistry';
import { loadWithVoiFix } from '../registry/qmxLoader';
import { readReport } from '../reports/readReport';
import { invokeRaw } from '../shell/bridge';
import { setViewerServices } from '../viewport/viewerServices';
import { isPacsCancelled } from './downloadQueue';
import { pacsClient, sendNode } from './pacsClient';
import { createPacsQueue } from './pacsQueue';
import { sendSeriesToPacs } from './sendSeries';

/** The one download queue of this window's page. */
export const pageQueue = createPacsQueue({
  client: pacsClient,
  register: (id, bytes) => registerDicom(id, bytes),
  readReport,
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
});

/** The loader of `pacs:` ids: queue the file's download, then load it like a local file. */
function loadPacsImage(imageId: string, options: unknown) {
  const promise = pageQueue
    .requestPacsImage(imageId, pageQueue.priorityOfRequest(options))
    .then(() => loadWithVoiFix(imageId, options).promise);
  return { promise };
}

const quietCancellation = (event: PromiseRejectionEvent) => {
  if (!isPacsCancelled(event.reason)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
};

export function installPacs(): () => void {
  const stops = [
    setImagingHooks({ loadPacsImage, downloadsEnded: pageQueue.downloadsEnded }),
    setViewerServices({ bumpToView: pageQueue.bumpToView }),
    installSeams({
      resetPacsQueue: pageQueue.resetPacsQueue,
      dropPacsImages: pageQueue.dropPacsImages,
      setShownOrder: pageQueue.setShownOrder,
      prefetchFirst: pageQueue.prefetchFirst,
      onBackgroundProgress: pageQueue.onBackgroundProgress,
    }),
    installFeatures({
      sendSeries: (ctx) =>
        void sendSeriesToPacs(ctx, {
          sendNode,
          hasOriginal,
          originalBytes,
          send: (bytes, node) => invokeRaw('dimse_send', bytes, { node: JSON.stringify(node) }),
        }),
    }),
  ];
  window.addEventListener('unhandledrejection', quietCancellation, true);
  return () => {
    window.removeEventListener('unhandledrejection', quietCancellation, true);
    for (const stop of stops.reverse()) stop();
  };
}
