// What a grid cell is given: the series it shows (with the image to start
// at), the subtraction state of its cell, and the callbacks through which it
// tells the application what happens.

import type { Types } from '@cornerstonejs/core';
import type { Series } from '../study/types';

/** A series shown in a cell; `start` is the index of the first image to show (0 when absent). */
export type CellSeries = Series & { start?: number };

/** The application's subtraction state for one cell (the rest belongs to the subtraction module). */
export interface DsaState {
  /** The cell the subtraction applies to. */
  cell: number;
  /** 0-based frame index of the mask. */
  mask: number;
  dx: number;
  dy: number;
  [more: string]: unknown;
}

/** An action of the subtraction bar: set the mask, find the shift, switch off, or shift by a pixel. */
export type DsaAction = 'mask' | 'auto' | 'off' | [dx: number, dy: number];

export interface CellCallbacks {
  /** The stack viewport once it exists; undefined when the cell goes away. */
  onViewport(index: number, viewport: Types.IStackViewport | undefined): void;
  /** Every new displayed image (its id), undefined when the cell goes away. */
  onImage(index: number, imageId: string | undefined): void;
  /** Every press inside the cell, and a side-button press over images. */
  onActivate(index: number): void;
  /** A context-menu click, at the client point of the release. */
  onMenu(index: number, x: number, y: number): void;
  /** A double click in the viewport while a series is shown. */
  onMaximize(index: number): void;
  /** The W/L line of the corner text was pressed. */
  onWindow(index: number): void;
  /** "เปิดภาพไม่ได้: {message}" when a series cannot be loaded. */
  onError(text: string): void;
  onDsa(action: DsaAction): void;
  onCineFps(step: number): void;
  onCineStop(): void;
}
