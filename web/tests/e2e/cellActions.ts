// What several journeys do on the main window as a user would: pick an entry
// of the tool bar's More menu, press a button of the study bar's tools, and
// scroll a cell's stack with the wheel.
import type { Program } from './harness';
import { poll } from './programSession';

/** Opens the More menu and chooses an entry by its label; false when it is missing or disabled. */
export const chooseMore = (p: Program, label: string) =>
  p.eval<boolean>(
    `document.querySelector('button[aria-haspopup=menu][title^="เครื่องมือวัดเพิ่มเติม"]').click();
     await new Promise((r) => setTimeout(r, 50));
     const item = [...document.querySelectorAll('[role=menu] button')].find((b) => [...b.querySelectorAll('span')].some((s) => s.textContent === ${JSON.stringify(label)}));
     if (!item || item.disabled) return false;
     item.click();
     return true;`,
  );

/** Clicks the enabled button of the study bar's tools with this label; false while there is none. */
export const clickBarTool = (p: Program, label: string) =>
  p.eval<boolean>(
    `const b = [...document.querySelectorAll('.bar-tools button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === ${JSON.stringify(label)});
     if (!b || b.disabled) return false;
     b.click();
     return true;`,
  );

/** Scrolls cell 0 with the wheel, one slice a turn, to the slice at `index`; the slice is drawn when this returns. */
export async function scrollTo(p: Program, index: number, win = 'main'): Promise<void> {
  const now = (await p.eval<{ index: number }>('return window.__qmxApp.view(0);', win)).index;
  await p.eval(
    `const el = document.querySelector('.cell[data-cell="0"] .viewport');
     const r = el.getBoundingClientRect();
     for (let i = 0; i < ${Math.abs(index - now)}; i++) {
       el.querySelector('canvas').dispatchEvent(new WheelEvent('wheel', { deltaY: ${index > now ? 100 : -100}, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true }));
       await new Promise((r) => setTimeout(r, 50));
     }
     return true;`,
    win,
  );
  await poll(() => p.eval<{ index: number }>('return window.__qmxApp.view(0);', win).then((v) => v.index)).toBe(index);
  // drawn before anything is drawn on it
  await p.eval('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;', win);
}
