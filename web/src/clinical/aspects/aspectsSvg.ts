// The two-level ASPECTS diagram as SVG text, for the panel and for the
// summary image: the ganglionic level (C, L, IC, I, M1-M3) and the level
// above it (M4-M6), each a brain outline with the regions of one hemisphere.
// The patient's right hemisphere is drawn on the image's left half, as on an
// axial CT; for the left hemisphere the regions are mirrored and the labels
// moved, not mirrored, so they stay readable.

import type { AspectsRegion, AspectsSide } from './regions';

type Pt = [number, number];

const f = (v: number) => v.toFixed(1);
const centre: Pt = [110, 80];

function onEllipse(angle: number, rx: number, ry: number): Pt {
  const a = (angle * Math.PI) / 180;
  return [centre[0] + rx * Math.cos(a), centre[1] - ry * Math.sin(a)];
}

function arcPoints(a0: number, a1: number, rx: number, ry: number, n: number): Pt[] {
  return Array.from({ length: n }, (_, i) => onEllipse(a0 + ((a1 - a0) * i) / (n - 1), rx, ry));
}

const polygonPath = (points: Pt[]) => `M${points.map(([x, y]) => `${f(x)},${f(y)}`).join(' L')} Z`;

function bandPath(a0: number, a1: number, outer: Pt, inner: Pt, n: number): string {
  return polygonPath([...arcPoints(a0, a1, outer[0], outer[1], n), ...arcPoints(a1, a0, inner[0], inner[1], n)]);
}

const cortical = (a0: number, a1: number) => bandPath(a0, a1, [100, 72], [80, 56], 13);
const insular = (a0: number, a1: number) => bandPath(a0, a1, [75, 52], [69, 47], 11);

function ovalPath(cx: number, cy: number, rx: number, ry: number): string {
  const arc = (x: number) => `A${f(rx)},${f(ry)} 0 1,0 ${f(x)},${f(cy)}`;
  return `M${f(cx - rx)},${f(cy)} ${arc(cx + rx)} ${arc(cx - rx)} Z`;
}

interface RegionShape {
  region: AspectsRegion;
  path: string;
  label: Pt;
}

const labelAt = (angle: number) => onEllipse(angle, 90, 64);

interface Level {
  x: number;
  title: string;
  regions: RegionShape[];
  outlines: string[];
}

const levels: Level[] = [
  {
    x: 14,
    title: 'ระดับ basal ganglia',
    regions: [
      { region: 'M1', path: cortical(115, 150), label: labelAt(132) },
      { region: 'M2', path: cortical(150, 210), label: labelAt(180) },
      { region: 'M3', path: cortical(210, 245), label: labelAt(228) },
      { region: 'I', path: insular(155, 205), label: onEllipse(180, 61, 42) },
      { region: 'L', path: ovalPath(63, 84, 8, 14), label: [63, 84] },
      {
        region: 'IC',
        path: polygonPath([[72, 64], [77, 62], [90, 84], [79, 108], [74, 106], [83, 84]]),
        label: [84, 97],
      },
      { region: 'C', path: ovalPath(87, 55, 7, 9), label: [87, 55] },
    ],
    outlines: [ovalPath(99, 55, 5, 9), ovalPath(97, 92, 10, 12)],
  },
  {
    x: 262,
    title: 'เหนือ basal ganglia',
    regions: [
      { region: 'M4', path: cortical(105, 145), label: labelAt(125) },
      { region: 'M5', path: cortical(145, 215), label: labelAt(180) },
      { region: 'M6', path: cortical(215, 255), label: labelAt(235) },
    ],
    outlines: [ovalPath(100, 78, 5, 22)],
  },
];

function levelSvg(level: Level, side: AspectsSide, marked: ReadonlySet<AspectsRegion>): string {
  const mirror = side === 'L';
  const regionPaths = level.regions.map(({ region, path }) => {
    const [fill, stroke] = marked.has(region) ? ['#e5484d', '#ff9a9c'] : ['#2c3340', '#8a94a3'];
    return `<path data-region="${region}" d="${path}" fill="${fill}" stroke="${stroke}" stroke-width="1.2" style="cursor:pointer"/>`;
  });
  const labels = level.regions.map(({ region, label: [x, y] }) => {
    const lx = mirror ? 220 - x : x;
    return `<text x="${f(lx)}" y="${f(y + 3.5)}" text-anchor="middle" font-size="9.5" font-weight="bold" fill="#ffffff" pointer-events="none">${region}</text>`;
  });
  return [
    `<g transform="translate(${level.x},24)">`,
    `<text x="110.0" y="-8.0" text-anchor="middle" font-size="11" fill="#c9ced6">${level.title}</text>`,
    `<path d="${ovalPath(110, 80, 100, 72)}" fill="#1b1e24" stroke="#5c6470" stroke-width="1.5"/>`,
    `<line x1="110.0" y1="8.0" x2="110.0" y2="152.0" stroke="#5c6470" stroke-dasharray="3 3"/>`,
    `<g${mirror ? ' transform="translate(220,0) scale(-1,1)"' : ''}>`,
    ...level.outlines.map((d) => `<path d="${d}" fill="none" stroke="#4a525e"/>`),
    ...regionPaths,
    '</g>',
    ...labels,
    `<text x="-12.0" y="84.0" font-size="11" font-weight="bold" fill="#e8c46a">R</text>`,
    `<text x="216.0" y="84.0" font-size="11" font-weight="bold" fill="#e8c46a">L</text>`,
    '</g>',
  ].join('');
}

export function aspectsSvg(side: AspectsSide, marked: ReadonlySet<AspectsRegion>): string {
  return [
    '<svg xmlns="http://www.w3.org/2000/svg" width="494" height="190" viewBox="0 0 494 190" ',
    'font-family="-apple-system, Helvetica, &quot;Segoe UI&quot;, sans-serif">',
    ...levels.map((level) => levelSvg(level, side, marked)),
    '</svg>',
  ].join('');
}
