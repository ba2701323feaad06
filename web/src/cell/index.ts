// The grid cell:
//   ViewportCell (inputs in cellTypes: series with start, dsa, callbacks)
//   CornerText, SliceBar, CineBar, DsaBar, CornerData
// What the cell needs of later modules (corner text, sync, cursor, tools,
// calibration, bleed, PACS queue) comes through viewport/viewerServices.
export { ViewportCell, emptyCellHint } from './ViewportCell';
export type { ViewportCellProps } from './ViewportCell';
export type { CellCallbacks, CellSeries, DsaAction, DsaState } from './cellTypes';
export type { CornerData } from './cornerData';
export { CornerText } from './CornerText';
export { SliceBar } from './SliceBar';
export { CineBar } from './CineBar';
export { DsaBar } from './DsaBar';
