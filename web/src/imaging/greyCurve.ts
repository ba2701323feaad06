// The grey a stored value is drawn with, as the WebGL path draws it: the
// window (VOI range lower..upper) maps linearly onto black..white for the
// linear VOI LUT functions (LINEAR and LINEAR_EXACT differ only in how the
// range is made from centre and width), and along the logistic curve
// 1 / (1 + e^(−4 (x − c) / w)) for SIGMOID, with c and w taken back from the
// range and the curve held at the ends of its 1024 sampled nodes, as the
// renderer's sampled transfer function does. Inversion turns it upside down.

export interface GreyWindow {
  lower: number;
  upper: number;
  sigmoid: boolean;
  invert: boolean;
}

/** Nodes of the renderer's sampled sigmoid: y from 1/1026 to 1024/1026... (1024 of them). */
const sigmoidNodes = 1024;
const sigmoidLow = 1 / (sigmoidNodes + 2);
const sigmoidHigh = sigmoidNodes / (sigmoidNodes + 2);

/** The share of white (0..1) of a value. */
function whiteShare(value: number, w: GreyWindow): number {
  let share: number;
  if (w.sigmoid) {
    const width = Math.abs(w.upper - w.lower) + 1;
    const centre = (w.lower + w.upper + 1) / 2;
    share = 1 / (1 + Math.exp((-4 * (value - centre)) / width));
    share = Math.min(sigmoidHigh, Math.max(sigmoidLow, share));
  } else {
    const span = w.upper - w.lower;
    share = span > 0 ? (value - w.lower) / span : value >= w.upper ? 1 : 0;
    share = Math.min(1, Math.max(0, share));
  }
  return w.invert ? 1 - share : share;
}

/** The 8-bit grey of a value. */
export function greyOf(value: number, w: GreyWindow): number {
  return Math.round(whiteShare(value, w) * 255);
}
