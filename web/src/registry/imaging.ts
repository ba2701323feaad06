// The seam between the registry and the imaging library (Cornerstone3D):
// its metadata store, its image cache and its loader from naturalised
// metadata. The engine set-up registers the `qmx` loader and owns
// everything else of the library; the registry reaches it only here, and
// tests or tools may put another implementation in place.

import { cache, utilities as coreUtilities } from '@cornerstonejs/core';
import { metaData, registerDefaultProviders, utilities as metadataUtilities } from '@cornerstonejs/metadata';
import { loadFrameImage } from '../imaging/decode/loadFrame';
import type { ScaledImage } from '../imaging/linearWindow';
import { baseImageId, frameIndexOf } from './imageIds';
import { frameSourceFor } from './heldFrames';

/** Naturalised metadata of one object (DICOM keywords as field names). */
export type Naturalized = Record<string, unknown>;

export interface ImagePlane {
  rowCosines?: number[] | null;
  columnCosines?: number[] | null;
  imagePositionPatient?: number[] | null;
}

/** What the registry needs of a decoded image of the library. */
export interface DecodedImage extends ScaledImage {
  rows: number;
  columns: number;
  color: boolean;
  minPixelValue: number;
  maxPixelValue: number;
  invert?: boolean;
  photometricInterpretation?: string;
  voiLUTFunction?: string;
  /** The window the engine starts from: the file's first one, else one over the smallest to largest value. */
  windowCenter?: number | number[];
  windowWidth?: number | number[];
  getPixelData(): ArrayLike<number> & { [index: number]: number; length: number };
}

export interface ImageLoadObject {
  promise: Promise<DecodedImage>;
  cancelFn?: () => void;
  decache?: () => void;
}

export interface ImagingLibrary {
  /** Parses a Part 10 file into naturalised metadata under the id. */
  parseMetadata(imageId: string, file: ArrayBuffer): Promise<void>;
  naturalized(imageId: string): Naturalized | undefined;
  imagePlane(imageId: string): ImagePlane | undefined;
  /** Whether the file gives a Window Center and Width for this image (or frame). */
  hasFileWindow(imageId: string): boolean;
  /** Starts the library's load of an image from its naturalised metadata. */
  loadImage(imageId: string, options: unknown): ImageLoadObject;
  /** The decoded image still held by the image cache, if any. */
  cachedImage(imageId: string): DecodedImage | undefined;
  hasImageLoadObject(imageId: string): boolean;
  removeImage(imageId: string): void;
  purgeImageCache(): void;
  /** Drops every metadata entry whose id has one of the base ids. */
  forgetMetadata(baseIds: ReadonlySet<string>): void;
  /** Clears the metadata cache and the calibrated pixel spacings. */
  clearMetadata(): void;
}

let providersReady = false;

/**
 * Registers the library's default metadata providers once. The engine
 * set-up calls this instead of registering them itself.
 */
export function ensureMetadataProviders(): void {
  if (providersReady) return;
  providersReady = true;
  registerDefaultProviders();
}

type CacheMaps = { mapCacheData: Map<string, Map<string, unknown>> };

/**
 * Runs a set-up step of the imaging library that empties its metadata store
 * (the DICOM image loader's registration does) and puts back every entry the
 * store held: files registered before the engine first started keep their
 * metadata, and their images still decode.
 */
export function keepingMetadata(setUp: () => void): void {
  const maps = (metadataUtilities.CacheData as unknown as CacheMaps).mapCacheData;
  const held = [...maps].map(([type, entries]) => [type, new Map(entries)] as const);
  setUp();
  for (const [type, entries] of held) {
    let now = maps.get(type);
    if (!now) maps.set(type, (now = new Map()));
    for (const [id, value] of entries) if (!now.has(id)) now.set(id, value);
  }
}

export const cornerstoneImaging: ImagingLibrary = {
  async parseMetadata(imageId, file) {
    ensureMetadataProviders();
    await metadataUtilities.addDicomPart10Instance(imageId, file);
  },
  naturalized(imageId) {
    ensureMetadataProviders();
    return metaData.get('naturalized', imageId) as Naturalized | undefined;
  },
  imagePlane(imageId) {
    ensureMetadataProviders();
    return metaData.get('imagePlaneModule', imageId) as ImagePlane | undefined;
  },
  hasFileWindow(imageId) {
    ensureMetadataProviders();
    const voi = metaData.get('voiLutModule', imageId) as { windowCenter?: unknown; windowWidth?: unknown } | undefined;
    return Boolean(voi?.windowCenter && voi?.windowWidth);
  },
  loadImage(imageId, options) {
    ensureMetadataProviders();
    const natural = metaData.get('naturalized', imageId) as Naturalized | undefined;
    const source = natural && frameSourceFor(imageId, natural);
    return loadFrameImage(imageId, natural, frameIndexOf(imageId), options as Record<string, unknown>, source) as unknown as ImageLoadObject;
  },
  cachedImage(imageId) {
    return cache.getImage(imageId) as unknown as DecodedImage | undefined;
  },
  hasImageLoadObject(imageId) {
    return cache.getImageLoadObject(imageId) !== undefined;
  },
  removeImage(imageId) {
    cache.removeImageLoadObject(imageId, { force: true });
  },
  purgeImageCache() {
    cache.purgeCache();
  },
  forgetMetadata(baseIds) {
    const maps = (metadataUtilities.CacheData as unknown as CacheMaps).mapCacheData;
    for (const entries of maps.values()) {
      for (const id of [...entries.keys()]) if (baseIds.has(baseImageId(id))) entries.delete(id);
    }
  },
  clearMetadata() {
    metadataUtilities.CacheData.clearCacheData();
    coreUtilities.calibratedPixelSpacingMetadataProvider.clear();
  },
};

let library: ImagingLibrary = cornerstoneImaging;

export function imaging(): ImagingLibrary {
  return library;
}

/** Puts another imaging library in place (tests, tools); gives back the previous one. */
export function setImagingLibrary(next: ImagingLibrary): ImagingLibrary {
  const previous = library;
  library = next;
  return previous;
}
