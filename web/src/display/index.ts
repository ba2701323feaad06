// What the page shows or hides as a whole, one source of truth each:
//   view flags (corner text, measurements, overlays)   getViewFlags, setViewFlags, useViewFlags
//   hidden names                                       isHidingNames, setHideNames, useHideNames
// Changes made in this window go to the paired window through the broadcast
// hooks the application installs; changes from the link are applied with
// `fromLink` and not sent back.
export * from './viewFlags';
export * from './hiddenNames';
