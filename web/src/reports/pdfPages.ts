// Renders the pages of a PDF report one after another into a container:
// a canvas sized in device pixels and a selectable text layer per page.
// The documents are untrusted: pdf.js runs in its worker without scripting
// (no sandbox is loaded, no forms or annotations layer is built, XFA off),
// and the page's content security policy forbids generated code.

import { getDocument, GlobalWorkerOptions, TextLayer } from 'pdfjs-dist';
import pdfWorker from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

GlobalWorkerOptions.workerSrc = pdfWorker;

/** Where the page's build puts pdf.js's WebAssembly decoders and standard fonts. */
export function pdfAssetUrls(base = document.baseURI): { wasmUrl: string; standardFontDataUrl: string } {
  return { wasmUrl: new URL('pdfjs-wasm/', base).href, standardFontDataUrl: new URL('pdfjs-fonts/', base).href };
}

export interface PdfRun {
  /** Settles when every page is drawn, the run was stopped, or it failed (rejects). */
  done: Promise<void>;
  stop(): void;
}

/** The width pages are drawn at: the container's width less 24 px, times the zoom step. */
export function targetWidth(containerWidth: number, zoom: number): number {
  return Math.floor((containerWidth - 24) * zoom);
}

export function renderPdfPages(bytes: Uint8Array, container: HTMLElement, zoom: number, onPageCount: (count: number) => void): PdfRun {
  let stopped = false;
  const task = getDocument({ data: bytes.slice(), ...pdfAssetUrls(), enableXfa: false, stopAtErrors: false });
  const done = (async () => {
    try {
      const doc = await task.promise;
      if (stopped) return;
      onPageCount(doc.numPages);
      const width = targetWidth(container.clientWidth, zoom);
      const ratio = window.devicePixelRatio || 1;
      for (let n = 1; n <= doc.numPages && !stopped; n++) {
        const page = await doc.getPage(n);
        if (stopped) return;
        const scale = width / page.getViewport({ scale: 1 }).width;
        const viewport = page.getViewport({ scale });
        const box = document.createElement('div');
        box.className = 'report-page';
        box.style.width = `${Math.floor(viewport.width)}px`;
        box.style.height = `${Math.floor(viewport.height)}px`;
        box.style.setProperty('--total-scale-factor', String(scale));
        const canvas = document.createElement('canvas');
        canvas.width = Math.floor(Math.floor(viewport.width) * ratio);
        canvas.height = Math.floor(Math.floor(viewport.height) * ratio);
        canvas.setAttribute('aria-label', `หน้า ${n}`);
        canvas.setAttribute('role', 'img');
        const text = document.createElement('div');
        text.className = 'textLayer';
        box.append(canvas, text);
        container.append(box);
        await page.render({ canvas, viewport: page.getViewport({ scale: scale * ratio }) }).promise;
        if (stopped) return;
        await new TextLayer({ textContentSource: page.streamTextContent(), container: text, viewport }).render();
      }
    } finally {
      void task.destroy();
    }
  })();
  return {
    done,
    stop: () => {
      stopped = true;
    },
  };
}
