// Region growing for the auto size tool: from a clicked pixel, the
// connected pixels of about the same (smoothed) grey value, refined to the
// half-way level between the region and its surroundings.

export type GrowResult = 'leak' | 'small' | { region: Uint8Array; pixels: number };

/** Each pixel becomes the mean of itself and its neighbours in the 3 × 3 block that exist. */
export function boxSmooth(pixels: ArrayLike<number>, columns: number, rows: number): Float32Array {
  const out = new Float32Array(columns * rows);
  for (let y = 0; y < rows; y++) {
    for (let x = 0; x < columns; x++) {
      let sum = 0;
      let n = 0;
      for (let dy = -1; dy <= 1; dy++) {
        const yy = y + dy;
        if (yy < 0 || yy >= rows) continue;
        for (let dx = -1; dx <= 1; dx++) {
          const xx = x + dx;
          if (xx < 0 || xx >= columns) continue;
          sum += pixels[yy * columns + xx];
          n++;
        }
      }
      out[y * columns + x] = sum / n;
    }
  }
  return out;
}

/** 4-connected fill from the seed; "leak" when it grows too large or too far, "small" under 6 pixels. */
export function floodFill(
  columns: number,
  rows: number,
  x: number,
  y: number,
  accept: (index: number) => boolean,
): 'leak' | 'small' | { region: Uint8Array; pixels: number } {
  const limit = Math.max(400, 0.12 * columns * rows);
  const reach = 0.3 * Math.max(columns, rows);
  const region = new Uint8Array(columns * rows);
  const stack = [y * columns + x];
  region[stack[0]] = 1;
  let count = 0;
  while (stack.length > 0) {
    const index = stack.pop() as number;
    count++;
    const px = index % columns;
    const py = (index - px) / columns;
    if (count > limit || Math.abs(px - x) > reach || Math.abs(py - y) > reach) return 'leak';
    const push = (nx: number, ny: number) => {
      if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) return;
      const n = ny * columns + nx;
      if (region[n] || !accept(n)) return;
      region[n] = 1;
      stack.push(n);
    };
    push(px + 1, py);
    push(px - 1, py);
    push(px, py + 1);
    push(px, py - 1);
  }
  if (count < 6) return 'small';
  return { region, pixels: count };
}

const probeDistance = 3;

export function growRegion(pixels: ArrayLike<number>, columns: number, rows: number, x: number, y: number, tolerance: number): GrowResult {
  const smooth = boxSmooth(pixels, columns, rows);
  const v = smooth[y * columns + x];
  const first = floodFill(columns, rows, x, y, (i) => Math.abs(smooth[i] - v) <= tolerance);
  if (typeof first === 'string') return first;
  const inside = (px: number, py: number) => px >= 0 && py >= 0 && px < columns && py < rows;
  const { region } = first;
  let sum = 0;
  let count = 0;
  for (let py = 0; py < rows; py++) {
    for (let px = 0; px < columns; px++) {
      if (!region[py * columns + px] || !isEdge(region, columns, rows, px, py)) continue;
      for (const [dx, dy] of [
        [-probeDistance, 0],
        [probeDistance, 0],
        [0, -probeDistance],
        [0, probeDistance],
      ]) {
        const qx = px + dx;
        const qy = py + dy;
        if (inside(qx, qy) && !region[qy * columns + qx]) {
          sum += smooth[qy * columns + qx];
          count++;
        }
      }
    }
  }
  if (count === 0) return first;
  const m = sum / count;
  const h = (v + m) / 2;
  const refined = floodFill(columns, rows, x, y, v > m ? (i) => smooth[i] >= h : (i) => smooth[i] <= h);
  return typeof refined === 'string' ? first : refined;
}

/** On the image border, or with one of its four neighbours outside the region. */
export function isEdge(region: Uint8Array, columns: number, rows: number, x: number, y: number): boolean {
  if (x === 0 || y === 0 || x === columns - 1 || y === rows - 1) return true;
  const i = y * columns + x;
  return !region[i - 1] || !region[i + 1] || !region[i - columns] || !region[i + columns];
}
