// The viewport grid:
//   Layout, layouts (the five fixed ones), layoutOf(rows, cols), defaultLayout(),
//   cellViewportId(generation, index, empty), cellPlace, layoutUsageKey
//   ViewportGrid  {layout, start, cells, active, generation, cine, priors,
//                  otherPatients, maximized, dsa, on...}: the cells (ViewportCell)
//   LayoutPicker  {layout, onLayout}: custom layouts up to 4 × 6
//   SeriesThumb   {imageIds}: a series' thumbnail
export * from './layouts';
export { ViewportGrid, gridClasses } from './ViewportGrid';
export type { ViewportGridProps } from './ViewportGrid';
export { LayoutPicker } from './LayoutPicker';
export type { LayoutPickerProps } from './LayoutPicker';
export { SeriesThumb } from './SeriesThumb';
export { middleIndex } from './thumbChoice';
