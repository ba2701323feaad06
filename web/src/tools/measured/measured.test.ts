import { describe, expect, it } from 'vitest';
import { cornerEllipse } from './CornerEllipticalROITool';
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
});
