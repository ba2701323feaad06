// The embedded imaging test page, opened in a window of the real program.
import type { Program } from './harness';

/** Opens the imaging test page in the main window and waits for it. */
export async function openImagingPage(p: Program): Promise<void> {
  await p.eval(`setTimeout(() => { location.href = 'qmx://app/imaging-test.html'; }, 0); return true;`);
  const deadline = Date.now() + 30_000;
  for (;;) {
    await new Promise((r) => setTimeout(r, 100));
    try {
      if (await p.eval<boolean>('return !!window.__imaging;')) return;
    } catch {
      // the page is loading
    }
    if (Date.now() > deadline) throw new Error(`the imaging test page did not load\n${p.output}`);
  }
}
