// The twelve tools whose annotations are the page's measurements, in order.
export const measuredToolNames: readonly string[] = [
  'Length',
  'Angle',
  'CobbAngle',
  'CTR',
  'EllipticalROI',
  'Bidirectional',
  'Probe',
  'ArrowAnnotate',
  'Polygon',
  'Polyline',
  'Deviation',
  'Pencil',
];
