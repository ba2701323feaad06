// How long the page's main thread was unable to answer: a timer that asks to
// run every 4 ms records each gap between two of its runs (a long task, a
// long render or layout in between), with WebKit lacking the long-task
// observer. The page also notes when the first of its viewports' renders
// after a moment came, and the last one (renders that keep coming are work
// still being spread over frames), in wall-clock time.
import type { Program } from '../e2e/harness';

export interface Gaps {
  /** The longest time (ms) the main thread did not answer. */
  longestMs: number;
  /** Gaps over 200 ms. */
  over200: number;
  /** Milliseconds spent in gaps over 50 ms. */
  blockedMs: number;
  /** The gaps over 100 ms, in order (ms). */
  long: number[];
  /** Wall-clock times (ms since 1970) of the first and the latest engine render inside `within` since the probe started. */
  firstRenderAt: number | null;
  lastRenderAt: number | null;
}

/** Starts the probe in the page, counting the renders of viewports inside the elements that match `within`. */
export function startGapProbe(p: Program, within: string): Promise<void> {
  return p.eval(`
    const probe = { last: performance.now(), gaps: [], firstRender: null, lastRender: null, running: true };
    window.__gapProbe?.stop();
    probe.onRender = (event) => {
      if (!event.target.closest?.(${JSON.stringify(within)})) return;
      const at = performance.timeOrigin + performance.now();
      probe.firstRender ??= at;
      probe.lastRender = at;
    };
    document.addEventListener('CORNERSTONE_IMAGE_RENDERED', probe.onRender, true);
    const tick = () => {
      if (!probe.running) return;
      const now = performance.now();
      if (now - probe.last > 50) probe.gaps.push(now - probe.last);
      probe.last = now;
      setTimeout(tick, 4);
    };
    probe.stop = () => { probe.running = false; document.removeEventListener('CORNERSTONE_IMAGE_RENDERED', probe.onRender, true); };
    window.__gapProbe = probe;
    setTimeout(tick, 4);
    return true;`);
}

/** What the probe saw so far. */
export function readGaps(p: Program): Promise<Gaps> {
  return p.eval<Gaps>(`const g = window.__gapProbe.gaps;
    return { longestMs: Math.max(0, ...g), over200: g.filter((x) => x > 200).length, blockedMs: g.reduce((a, b) => a + b, 0), long: g.filter((x) => x > 100).map(Math.round),
      firstRenderAt: window.__gapProbe.firstRender, lastRenderAt: window.__gapProbe.lastRender };`);
}

export const stopGapProbe = (p: Program) => p.eval(`window.__gapProbe?.stop(); return true;`);
