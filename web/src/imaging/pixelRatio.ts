// Watches the device pixel ratio (a window moved to a screen with another
// ratio): a media query for the current ratio, re-armed after every change,
// and a check on every pointer move and press. A changed ratio resizes the
// engine at once, keeping every camera.

let lastRatio = typeof window !== 'undefined' ? window.devicePixelRatio : 1;
let watching = false;

export function ratioQuery(ratio: number): string {
  return `(resolution: ${ratio}dppx), (-webkit-device-pixel-ratio: ${ratio})`;
}

/** Starts the watch once; `resize` resizes the engine immediately, keeping cameras. */
export function watchPixelRatio(resize: () => void): void {
  if (watching || typeof window === 'undefined') return;
  watching = true;
  lastRatio = window.devicePixelRatio;
  const check = () => {
    if (window.devicePixelRatio === lastRatio) return;
    lastRatio = window.devicePixelRatio;
    resize();
  };
  const arm = () => {
    const query = window.matchMedia?.(ratioQuery(window.devicePixelRatio));
    query?.addEventListener(
      'change',
      () => {
        check();
        arm();
      },
      { once: true },
    );
  };
  arm();
  window.addEventListener('pointermove', check, true);
  window.addEventListener('pointerdown', check, true);
}
