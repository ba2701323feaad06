import { describe, expect, it } from 'vitest';
import type { Types } from '@cornerstonejs/core';
import { scrollStep, stepCounter, windowDragStep, zoomDragFactor } from './dragMode';
import { applyFilter, currentFilter, filterChoices } from './filters';
import { nextRotation } from './viewOps';
import { setViewerServices, resetViewerServices } from './viewerServices';
import { clampZoom, panBy, zoomAt, zoomBy, zoomOneToOne } from './zoomPan';

/** A flat camera: world x, y = focal point + (canvas point − centre) / zoom. */
function cameraViewport(zoom = 1) {
  const state = { zoom, focal: [0, 0, 0] as number[], position: [0, 0, 10] as number[], renders: 0 };
  const centre = [100, 50];
  const viewport = {
    getZoom: () => state.zoom,
    setZoom: (z: number) => {
      state.zoom = z;
    },
    canvasToWorld: ([x, y]: Types.Point2) => [state.focal[0] + (x - centre[0]) / state.zoom, state.focal[1] + (y - centre[1]) / state.zoom, 0],
    getCamera: () => ({ focalPoint: [...state.focal], position: [...state.position] }),
    setCamera: (c: { focalPoint: number[]; position: number[] }) => {
      state.focal = c.focalPoint;
      state.position = c.position;
    },
    render: () => {
      state.renders++;
    },
  };
  return { viewport: viewport as unknown as Types.IStackViewport, state };
}

describe('rotation', () => {
  it.each([
    [0, -90, 270],
    [0, 90, 90],
    [270, 90, 0],
    [90, -270, 180],
    [0, 720, 0],
    [45, -90, 315],
  ])('%d turned by %d is %d', (rotation, degrees, result) => {
    expect(nextRotation(rotation, degrees)).toBe(result);
  });

  it('four quarter turns give 0 again', () => {
    let r = 0;
    for (let i = 0; i < 4; i++) r = nextRotation(r, 90);
    expect(r).toBe(0);
  });
});

describe('filters', () => {
  function filterViewport(sharpening = 0, smoothing = 0) {
    const state = { sharpening, smoothing, renders: 0 };
    return {
      state,
      viewport: {
        getProperties: () => ({ sharpening: state.sharpening, smoothing: state.smoothing }),
        setProperties: (p: { sharpening: number; smoothing: number }) => Object.assign(state, p),
        render: () => state.renders++,
      },
    };
  }

  it.each(filterChoices.map((c) => [c.key, c.sharpening, c.smoothing]))('%s sets sharpening %d and smoothing %d and reads back', (key, sharpening, smoothing) => {
    const { viewport, state } = filterViewport(0.25, 1);
    applyFilter(viewport, key as string);
    expect([state.sharpening, state.smoothing]).toEqual([sharpening, smoothing]);
    expect(currentFilter(viewport)).toBe(key);
  });

  it.each([
    [2, 0, 'sharpen2'],
    [1, 0, 'sharpen'],
    [0.1, 9, 'sharpen'],
    [0, 5, 'smooth'],
    [0, 5.5, 'smooth2'],
    [0, 0, 'none'],
  ])('sharpening %d and smoothing %d read as %s', (sharpening, smoothing, key) => {
    expect(currentFilter(filterViewport(sharpening, smoothing).viewport)).toBe(key);
  });

  it('takes an unknown key as none', () => {
    const { viewport, state } = filterViewport(1.5, 0);
    applyFilter(viewport, 'emboss');
    expect(currentFilter(viewport)).toBe('none');
    expect(state.renders).toBe(1);
  });
});

describe('zoom and pan', () => {
  it.each([
    [0.01, 0.05],
    [0.05, 0.05],
    [1, 1],
    [20, 20],
    [25, 20],
  ])('clamps %d to %d', (zoom, clamped) => {
    expect(clampZoom(zoom)).toBe(clamped);
  });

  it('never leaves 0.05 to 20, whatever the factor', () => {
    const { viewport, state } = cameraViewport(10);
    zoomBy(viewport, 5);
    expect(state.zoom).toBe(20);
    zoomAt(viewport, 1e-6, [10, 10]);
    expect(state.zoom).toBe(0.05);
  });

  it('keeps the point under the pointer in place when zooming about it', () => {
    const { viewport, state } = cameraViewport(1);
    const before = viewport.canvasToWorld([160, 20]);
    zoomAt(viewport, 2.5, [160, 20]);
    expect(state.zoom).toBe(2.5);
    const after = viewport.canvasToWorld([160, 20]);
    expect(after[0]).toBeCloseTo(before[0], 10);
    expect(after[1]).toBeCloseTo(before[1], 10);
    expect(state.position).toEqual([state.focal[0], state.focal[1], 10]);
  });

  it('moves the image with the pan by the given canvas pixels', () => {
    const { viewport } = cameraViewport(2);
    const world = viewport.canvasToWorld([30, 40]);
    panBy(viewport, 12, -8);
    const moved = viewport.canvasToWorld([42, 32]);
    expect(moved[0]).toBeCloseTo(world[0], 10);
    expect(moved[1]).toBeCloseTo(world[1], 10);
  });

  it('one to one divides the zoom by the display scale, and does nothing without one', () => {
    const { viewport, state } = cameraViewport(1);
    zoomOneToOne(viewport);
    expect(state.zoom).toBe(1);
    setViewerServices({ displayScale: () => 0.5 });
    try {
      zoomOneToOne(viewport);
      expect(state.zoom).toBe(2);
      setViewerServices({ displayScale: () => 0.001 });
      zoomOneToOne(viewport);
      expect(state.zoom).toBe(20);
    } finally {
      resetViewerServices();
    }
  });
});

describe('side-button drags', () => {
  it.each([
    // element height, images, step
    [480, 3, 60],
    [480, 8, 60],
    [480, 240, 2],
    [480, 1000, 2],
    [800, 100, 8],
  ])('a scroll drag over %d px and %d images steps every %d px', (height, images, step) => {
    expect(scrollStep(height, images)).toBe(step);
  });

  it('scrolls by whole steps and keeps the rest of the movement', () => {
    const steps = stepCounter(10);
    expect([steps(4), steps(4), steps(4), steps(25), steps(-3), steps(-30)]).toEqual([0, 0, 1, 2, 0, -2]);
  });

  it.each([
    // smallest, largest, width, step
    [-1024, 3071, 400, 1.6],
    [0, 255, 400, 0.2490234375],
    [0, 1, 400, 0.1],
    [undefined, undefined, 4000, 1],
    [0, 4095, 10, 0.19995117],
  ])('a W/L drag over values %s to %s at width %d steps by %d', (smallest, largest, width, step) => {
    expect(windowDragStep(smallest, largest, width)).toBeCloseTo(step, 6);
  });

  it('zooms in when dragging down and out when dragging up, slower on tall canvases', () => {
    expect(zoomDragFactor(10, 100)).toBeCloseTo(Math.exp(0.075), 10);
    expect(zoomDragFactor(-10, 600)).toBeCloseTo(Math.exp(-0.025), 10);
    expect(zoomDragFactor(0, 600)).toBe(1);
  });
});
