// Exact values on every graphics stack. Sixteen-bit images are drawn from
// 16-bit normalized textures where the platform filters those, else from
// 32-bit float textures; a platform that filters neither (no
// EXT_texture_norm16 linear filtering, no OES_texture_float_linear) leaves a
// float texture with linear filtering incomplete, and an image whose values
// reach beyond ±2048 (most CT) would draw black. There the stack viewports
// sample their images nearest instead: exact values, visible pixels when
// magnified.

import { detectRenderingCapabilities, Enums } from '@cornerstonejs/core';

let nearest: boolean | undefined;

export function needsNearestSampling(): boolean {
  if (nearest === undefined) {
    const capabilities = detectRenderingCapabilities({ useCache: false });
    nearest = capabilities.webgl && !capabilities.floatLinear && !capabilities.norm16Linear;
  }
  return nearest;
}

interface Sampled {
  setProperties(properties: { interpolationType: Enums.InterpolationType }): void;
}

/** Switches a stack viewport to nearest sampling where linear sampling would not draw exactly. */
export function keepExact(viewport: Sampled): void {
  if (needsNearestSampling()) viewport.setProperties({ interpolationType: Enums.InterpolationType.NEAREST });
}
