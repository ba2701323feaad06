import { describe, expect, it } from 'vitest';
import { cornerEllipse } from './CornerEllipticalROITool';
import { indexOf } from './targets';
import type { TargetImage } from './targets';
import { isSavedTool } from '../../measure/record';
import { measuredToolNames, measuredTools, toolConfigFor } from './measuredTools';

describe('measured tools', () => {
  it('are the twelve in their order, each class under its name', () => {
    expect(measuredTools.map((t) => t.toolName)).toEqual([...measuredToolNames]);
    expect(measuredToolNames.every(isSavedTool)).toBe(true);
    expect(new Set(measuredToolNames).size).toBe(12);
    expect(toolConfigFor('Polyline')).toMatchObject({ allowOpenSplines: true, spline: { type: 'LINEAR' } });
    expect(toolConfigFor('Angle')).toBeUndefined();
  });

  it('draws an ellipse from corner to corner', () => {
    expect(cornerEllipse([10, 10], [50, 30])).toEqual({
      centre: [30, 20],
      halfX: 20,
      halfY: 10,
      handles: [
        [30, 10],
        [30, 30],
        [10, 20],
        [50, 20],
      ],
    });
    expect(cornerEllipse([50, 30], [10, 10]).centre).toEqual([30, 20]);
  });

  it('reads a point between pixels as drawn, so that distances are not rounded to whole pixels', () => {
    // 0.5 mm pixels, the first pixel's centre at the world origin.
    const image = { imageData: { worldToIndex: (p: number[]) => p.map((v) => v / 0.5) } } as TargetImage;
    expect(indexOf(image, [11.99, 7.25, 0])).toEqual([23.98, 14.5]);
    expect(indexOf(image, [Number.NaN, 0, 0])).toBeUndefined();
  });
});
