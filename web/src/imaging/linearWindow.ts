// The linear window of the values an image shows, in the image's own value
// steps. A window of width W and level L covers the values from
// L − s/2 − (W − s)/2 to L − s/2 + (W − s)/2, where s is one step of the
// values: 1 for stored integers shown as they are or shifted (CT with its
// rescale slope of 1), the scaling factor where the loader turned stored
// integers into other units (an RT dose in gray by its Dose Grid Scaling,
// a rescale slope other than 1, a PET image in SUV).
//
// With s = 1 this is the DICOM linear window: W 400 · L 40 covers −160 to
// 239. A dose grid of 20 µGy whose values run from 0.80 to 1.25 Gy reads
// W 0.45 · L 1.03; with the integer offsets it would read W 1.45 · L 1.53,
// which a reader takes for 0.80 to 2.25 Gy.

export interface VoiRange {
  lower: number;
  upper: number;
}

export interface WindowValues {
  ww: number;
  wl: number;
}

/** What a decoded image tells of how its stored integers were scaled. */
export interface ScaledImage {
  preScale?: {
    scaled?: boolean;
    scalingParameters?: { modality?: string; rescaleSlope?: number; suvbw?: number; doseGridScaling?: number };
  };
}

const finite = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

/**
 * One step of the image's values: the factor its stored integers were
 * scaled by, as the loader scaled them (Dose Grid Scaling alone for an RT
 * dose, the rescale slope times the SUV factor for PET, else the rescale
 * slope); 1 for an image shown in its stored values or without one.
 */
export function valueStep(image: ScaledImage | undefined): number {
  const scaling = image?.preScale?.scaled ? image.preScale.scalingParameters : undefined;
  if (!scaling) return 1;
  const { modality, rescaleSlope, suvbw, doseGridScaling } = scaling;
  let step = finite(rescaleSlope) ? rescaleSlope : 1;
  if (modality === 'RTDOSE' && finite(doseGridScaling)) step = doseGridScaling;
  else if (modality === 'PT' && finite(suvbw)) step *= suvbw;
  step = Math.abs(step);
  return finite(step) && step > 0 ? step : 1;
}

/** The values a window covers; a width below one step is taken as one step, so the range never turns over. */
export function windowToRange(ww: number, wl: number, step = 1): VoiRange {
  const width = Math.max(step, ww);
  return { lower: wl - step / 2 - (width - step) / 2, upper: wl - step / 2 + (width - step) / 2 };
}

/** The window that covers a range of values. */
export function rangeToWindow({ lower, upper }: VoiRange, step = 1): WindowValues {
  return { ww: Math.abs(upper - lower) + step, wl: (lower + upper + step) / 2 };
}

/**
 * Decimals for the numbers of a window: enough for two significant digits
 * of its width, so integer-valued windows (CT, MR) show as integers and a
 * window of 0.46 Gy shows hundredths.
 */
export function windowDecimals(width: number): number {
  if (!(width > 0) || !Number.isFinite(width)) return 0;
  return Math.min(6, Math.max(0, 1 - Math.floor(Math.log10(width))));
}
