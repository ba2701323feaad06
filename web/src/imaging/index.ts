// The imaging engine of the page (one Cornerstone3D rendering engine):
//   initImaging()                       one-time set-up (second call: nothing)
//   getEngine(), getStackToolGroup()    the engine `qmx-engine`, tool group `qmx-tools`
//   enableStackViewport(el, id)         a grid cell's element becomes a stack viewport
//   whenEngineMayStart(make)            runs a cell's set-up now, or after the first picture
//   disableStackViewport(id)            ... and stops being one
//   displayStack(vp, ids, start)        shows a series; resolves when the first image is drawn
//   loadFirstImage(id)                  the load displayStack starts with (a later one joins it)
//   updateStack(vp, ids, start)         the same series grown or re-sorted: view kept, and the image
//                                       too once the user touched it (else it goes to `start`)
//   stopFollowingStart(vp)              the user touched the viewport
//   reloadStack(vp)                     same ids again, presentation and window kept
//   resizeViewports()                   coalesced resize, zoom/rotation/flips kept
//   showReferenceLines(on, sourceId)    the cross-reference lines switch
//   teardownImaging()                   Close All
//   stackPresentation()                 WebGL, or the 2D canvas where OpenGL is a software rasterizer
// Modules built on the engine plug in through `setImagingHooks` (tools,
// measurement listeners, the PACS loader).

export { initImaging, isImagingReady, pacsScheme } from './initImaging';
export {
  disableStackViewport,
  enableStackViewport,
  existingEngine,
  getEngine,
  getStackToolGroup,
  resizeEngineNow,
  showReferenceLines,
  stopStackPrefetch,
  teardownImaging,
  whenEngineMayStart,
} from './engine';
export type { StackViewport } from './engine';
export { displayStack, loadFirstImage, reloadStack, stackLoading, stopFollowingStart, updateStack } from './stack';
export { resizeViewports } from './resize';
export { displayedViewports } from './displayed';
export { setStackPresentation, stackPresentation } from './presentation';
export type { StackPresentation } from './presentation';
export { setImagingHooks, imagingHooks, resetImagingHooks } from './imagingHooks';
export type { ImagingHooks } from './imagingHooks';
export * from './constants';
