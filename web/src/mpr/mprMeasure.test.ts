// Which measurements the MPR Delete may take: those drawn in a plane's
// direction, in its frame of reference, on the slice it shows now.
import { describe, expect, it } from 'vitest';
import type { Ann } from '../measure/annotationLibrary';
import { liesOnSlice } from './mprMeasure';
import type { PlaneSlice } from './mprMeasure';

const axialAt10: PlaneSlice = { frameOfReference: 'for-1', normal: [0, 0, 1], point: [5, 5, 10], halfSpacing: 0.5 };

const ann = (first: number[], normal: number[] = [0, 0, -1], frame = 'for-1'): Ann => ({
  metadata: { toolName: 'Length', FrameOfReferenceUID: frame, viewPlaneNormal: normal },
  data: { handles: { points: [first, [first[0] + 10, first[1], first[2]]] } },
});

describe('a measurement on the current slice of a plane', () => {
  it.each([
    ['on the slice (opposite normal)', ann([20, 30, 10]), true],
    ['within half a slice', ann([20, 30, 10.4]), true],
    ['on the next slice', ann([20, 30, 11]), false],
    ['drawn in the coronal plane', ann([20, 10, 10], [0, 1, 0]), false],
    ['of another frame of reference', ann([20, 30, 10], [0, 0, 1], 'for-2'), false],
    ['without a direction', { ...ann([20, 30, 10]), metadata: { toolName: 'Length', FrameOfReferenceUID: 'for-1' } }, false],
  ])('%s: %s', (_, a, on) => expect(liesOnSlice(a, axialAt10)).toBe(on));
});
