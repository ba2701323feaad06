// Shows the pages of a PDF report in a container: a box per page at its
// scaled size, and a canvas (sized in device pixels) with a selectable text
// layer only for the pages in view and a few around them; a page scrolled
// away gives its canvas and pdf.js's data back. The documents are
// untrusted: pdf.js runs in a worker of the report's own (ended with the
// view) under the report's budget, without scripting (no sandbox is loaded,
// no forms or annotations layer is built, XFA off), and the page's content
// security policy forbids generated code.

import { getDocument, PDFWorker, TextLayer } from 'pdfjs-dist';
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from 'pdfjs-dist';
import { budgetHitOf, budgetMessage, canvasSize, reportLimits, ReportTooLarge, type ReportLimits } from './reportBudget';

/** Where the page's build puts pdf.js's WebAssembly decoders and standard fonts. */
export function pdfAssetUrls(base = document.baseURI): { wasmUrl: string; standardFontDataUrl: string } {
  return { wasmUrl: new URL('pdfjs-wasm/', base).href, standardFontDataUrl: new URL('pdfjs-fonts/', base).href };
}

/** The width pages are drawn at: the container's width less 24 px, times the zoom step. */
export function targetWidth(containerWidth: number, zoom: number): number {
  return Math.floor((containerWidth - 24) * zoom);
}

/** Pages drawn before and after those in view. */
export const aroundPages = 2;

export interface PdfPagesOptions {
  zoom: number;
  onPageCount(count: number): void;
  /** The first failure: opening, laying out or drawing, or a limit of the report passed. */
  onError(error: unknown): void;
  limits?: ReportLimits;
}

interface Drawn {
  canvas: HTMLCanvasElement;
  text: HTMLElement;
  render?: RenderTask;
  textLayer?: TextLayer;
  /** Settles when drawing ended, however it ended. */
  finished: Promise<void>;
}

interface PageBox {
  number: number;
  box: HTMLElement;
  scale: number;
  drawn?: Drawn;
}

function isCancelled(error: unknown): boolean {
  return (error as { name?: string } | null)?.name === 'RenderingCancelledException' || (error as { name?: string } | null)?.name === 'AbortException';
}

/** Pages asked of the worker ahead of the one laid out, so a long document is laid out without a round trip per page. */
const pagesAskedAhead = 32;

/** The page reader for a walk in order: asks for up to `pagesAskedAhead` pages ahead of the one taken. */
function pagesAhead(doc: PDFDocumentProxy): (number: number) => Promise<PDFPageProxy> {
  const asked = new Map<number, Promise<PDFPageProxy>>();
  let next = 1;
  return (number) => {
    for (; next <= Math.min(doc.numPages, number + pagesAskedAhead); next++) {
      const page = doc.getPage(next);
      page.catch(() => {});
      asked.set(next, page);
    }
    const page = asked.get(number) ?? doc.getPage(number);
    asked.delete(number);
    return page;
  };
}

/** A worker of this report's own, with the budget installed; pdf.js talks to it through its port. */
function reportWorker(): Worker {
  return new Worker(new URL('./reportWorker.ts', import.meta.url), { type: 'module' });
}

/** Shows the document's pages in `container`; gives the function that ends the view and frees what it holds. */
export function showPdfPages(bytes: Uint8Array, container: HTMLElement, options: PdfPagesOptions): () => void {
  const limits = options.limits ?? reportLimits;
  const scroller = container.parentElement;
  let ended = false;
  const worker = reportWorker();
  // pdf.js's typings leave out the port it takes
  const port = new PDFWorker({ port: worker as never });
  const task = getDocument({
    data: bytes.slice(),
    worker: port,
    ...pdfAssetUrls(),
    enableXfa: false,
    stopAtErrors: false,
    maxImageSize: limits.imagePixels,
    canvasMaxAreaInBytes: limits.imagePixels * 4,
  });
  const boxes: PageBox[] = [];
  const near = new Set<PageBox>();
  const byBox = new Map<Element, PageBox>();
  let observer: IntersectionObserver | undefined;
  let doc: PDFDocumentProxy | undefined;
  let drawing = false;

  const release = (page: PageBox) => {
    const drawn = page.drawn;
    if (!drawn) return;
    page.drawn = undefined;
    drawn.render?.cancel();
    drawn.textLayer?.cancel();
    drawn.canvas.width = 0;
    drawn.canvas.height = 0;
    drawn.canvas.remove();
    drawn.text.remove();
    void drawn.finished.then(() => {
      if (!ended) void doc?.getPage(page.number).then((p) => p.cleanup());
    });
  };

  const end = () => {
    if (ended) return;
    ended = true;
    observer?.disconnect();
    for (const page of boxes) release(page);
    void task.destroy().catch(() => {});
    port.destroy();
    worker.terminate();
  };

  const fail = (error: unknown) => {
    if (ended) return;
    end();
    container.replaceChildren();
    options.onError(error);
  };

  worker.addEventListener('message', (event) => {
    const hit = budgetHitOf(event.data);
    if (hit) fail(new ReportTooLarge(budgetMessage(hit, limits)));
  });

  const draw = async (page: PageBox, pdfPage: PDFPageProxy) => {
    const viewport = pdfPage.getViewport({ scale: page.scale });
    const size = canvasSize(Math.floor(viewport.width), Math.floor(viewport.height), window.devicePixelRatio || 1, limits.canvasPixels);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    canvas.setAttribute('aria-label', `หน้า ${page.number}`);
    canvas.setAttribute('role', 'img');
    const text = document.createElement('div');
    text.className = 'textLayer';
    page.box.append(canvas, text);
    let finish = () => {};
    const drawn: Drawn = { canvas, text, finished: new Promise<void>((resolve) => (finish = resolve)) };
    page.drawn = drawn;
    let watchdog: ReturnType<typeof setTimeout> | undefined;
    try {
      drawn.render = pdfPage.render({ canvas, viewport: pdfPage.getViewport({ scale: page.scale * size.ratio }) });
      // The clock runs from when the page is asked for; bombs are known sooner by the worker's counts.
      watchdog = setTimeout(() => {
        if (page.drawn === drawn) fail(new ReportTooLarge(budgetMessage({ slowPage: page.number }, limits)));
      }, limits.pageDrawMs);
      await drawn.render.promise;
      clearTimeout(watchdog);
      if (page.drawn !== drawn) return;
      drawn.textLayer = new TextLayer({ textContentSource: pdfPage.streamTextContent(), container: text, viewport });
      await drawn.textLayer.render();
    } catch (error) {
      if (page.drawn === drawn && !isCancelled(error)) throw error;
    } finally {
      clearTimeout(watchdog);
      finish();
    }
  };

  // Pages near the view are drawn one at a time, the first of them first.
  const drawNext = async () => {
    if (drawing || ended || !doc) return;
    const next = [...near].filter((p) => !p.drawn).sort((a, b) => a.number - b.number)[0];
    if (!next) return;
    drawing = true;
    try {
      await draw(next, await doc.getPage(next.number));
    } catch (error) {
      fail(error);
    } finally {
      drawing = false;
    }
    void drawNext();
  };

  // The pages in view, and `aroundPages` before and after them, are kept
  // drawn; every other page is released.
  const inView = new Set<PageBox>();
  const settleNear = () => {
    const numbers = [...inView].map((p) => p.number);
    const first = Math.min(...numbers) - aroundPages;
    const last = Math.max(...numbers) + aroundPages;
    near.clear();
    for (const page of boxes) {
      if (page.number >= first && page.number <= last) near.add(page);
      else release(page);
    }
    void drawNext();
  };
  observer =
    typeof IntersectionObserver === 'undefined'
      ? undefined
      : new IntersectionObserver(
          (entries) => {
            for (const entry of entries) {
              const page = byBox.get(entry.target);
              if (!page) continue;
              if (entry.isIntersecting) inView.add(page);
              else inView.delete(page);
            }
            settleNear();
          },
          { root: scroller },
        );

  // Lays out a box per page, in order, at the page's scaled size.
  void (async () => {
    try {
      doc = await task.promise;
      if (ended) return;
      if (doc.numPages > limits.pages) throw new ReportTooLarge(budgetMessage({ pages: doc.numPages }, limits));
      options.onPageCount(doc.numPages);
      const width = targetWidth(container.clientWidth, options.zoom);
      const pageAt = pagesAhead(doc);
      for (let number = 1; number <= doc.numPages && !ended; number++) {
        const pdfPage = await pageAt(number);
        if (ended) return;
        const scale = width / pdfPage.getViewport({ scale: 1 }).width;
        const viewport = pdfPage.getViewport({ scale });
        const box = document.createElement('div');
        box.className = 'report-page';
        box.style.width = `${Math.floor(viewport.width)}px`;
        box.style.height = `${Math.floor(viewport.height)}px`;
        box.style.setProperty('--total-scale-factor', String(scale));
        container.append(box);
        const page: PageBox = { number, box, scale };
        boxes.push(page);
        byBox.set(box, page);
        if (observer) observer.observe(box);
        else inView.add(page);
        settleNear();
      }
    } catch (error) {
      fail(error);
    }
  })();

  return end;
}
