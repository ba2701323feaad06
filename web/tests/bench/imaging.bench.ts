// Time from handing a generated 500-slice CT (512 × 512, 16-bit) to the page
// until its first image is drawn, and how fast the engine renders the stack
// when a script sets each image and waits for its render, in Chromium and in
// the real program. The render rate is the page's own: no input, and no
// frame counted on the screen (a wheel through the application, counted on
// the screen, is scripts/bench/scroll-bench.sh). Figures only; nothing is
// asserted.
import os from 'node:os';
import { it } from 'vitest';
import { openBrowser, serve } from '../browser/chromium';
import { launch, removeDir } from '../e2e/harness';
import { openImagingPage } from '../e2e/imagingPage';

const slices = Number(process.env.VELUMIX_BENCH_SLICES ?? 500);
const size = 512;

interface Figures {
  slices: number;
  admitMs: number;
  firstImageMs: number;
  displayMs: number;
  coldFps: number;
  warmFps: number;
  hardwareConcurrency: number;
}

function machine(): string {
  const cpus = os.cpus();
  return `${cpus[0]?.model ?? 'unknown CPU'} · ${cpus.length} threads · ${(os.totalmem() / 2 ** 30).toFixed(1)} GiB RAM · ${os.platform()} ${os.release()}`;
}

function report(where: string, f: Figures): string {
  return [
    `${where}: ${f.slices} slices of ${size} × ${size} (page sees ${f.hardwareConcurrency} threads)`,
    `  handed over → first image drawn   ${f.firstImageMs.toFixed(0).padStart(7)} ms`,
    `    of which admitting the files    ${f.admitMs.toFixed(0).padStart(7)} ms`,
    `    of which showing the stack      ${f.displayMs.toFixed(0).padStart(7)} ms`,
    `  scripted image changes rendered in the page (not screen frames), first pass ${f.coldFps.toFixed(1).padStart(7)} renders/s`,
    `  the same, again (cached)                                                  ${f.warmFps.toFixed(1).padStart(7)} renders/s`,
  ].join('\n');
}

const call = `return window.__imaging.bench(${slices}, ${size});`;

it('first image and scroll rate in Chromium', async () => {
  const served = await serve();
  const browser = await openBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(`${served.url}imaging-test.html`);
    await page.waitForFunction(() => '__imaging' in window);
    const figures = (await page.evaluate(new Function(call) as () => Promise<Figures>)) as Figures;
    console.log(`${machine()}\n${report('Chromium (SwiftShader)', figures)}`);
  } finally {
    await browser.close();
    await served.close();
  }
});

it('first image and scroll rate in the program', async () => {
  const program = await launch();
  try {
    await openImagingPage(program);
    const figures = await program.eval<Figures>(call);
    console.log(`${machine()}\n${report('program (WebKitGTK, Mesa)', figures)}`);
  } finally {
    await program.kill();
    removeDir(program.dataHome);
  }
});
