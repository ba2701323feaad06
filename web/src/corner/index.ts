// The corner text of a viewport:
//   cornerTextOf(viewport, ww, wl)     what the grid cell lays out in its corners
//   measurementTrust                   how far a measured length can be trusted
//   displayScale                       device pixels per image pixel
//   metadataOf(imageId)                naturalised metadata of an image
// `installCornerText` puts them in the grid cell's services.
import { setViewerServices } from '../viewport/viewerServices';
import { cornerTextOf } from './cornerText';
import { displayScale } from './imageReads';

export { cornerTextOf, measurementTrust, filterLabel } from './cornerText';
export { displayScale, metadataOf } from './imageReads';
export type { Trust, TrustLevel } from './trust';

/** Gives the grid cell its corner text and display scale; returns the uninstall. */
export function installCornerText(): () => void {
  return setViewerServices({ cornerTextOf, displayScale });
}
