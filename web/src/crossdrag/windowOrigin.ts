// Where this window's client area lies on the desktop, and the conversions
// between pointer positions and desktop points that a drag between the two
// windows of a pair needs. Desktop points are the host's physical pixels
// (logical points on a Mac).

import { inShell, invoke } from '../shell/bridge';
import { isMac } from '../shell/platform';

export interface ScreenPoint {
  x: number;
  y: number;
}

export interface Origin extends ScreenPoint {
  scale: number;
}

/** What the host says of the window: inner position and scale factor. */
export interface WindowQuery {
  position(): Promise<ScreenPoint>;
  scale(): Promise<number>;
}

const hostQuery: WindowQuery = {
  position: () => invoke<ScreenPoint>('plugin:window|inner_position'),
  scale: () => invoke<number>('plugin:window|scale_factor'),
};

/** The origin from the host's answers: divided by the scale on a Mac, scaled elsewhere. */
export function originFromHost(position: ScreenPoint, scale: number, mac: boolean): Origin {
  if (mac) return { x: position.x / scale, y: position.y / scale, scale: 1 };
  return { x: position.x, y: position.y, scale };
}

export class WindowOrigin {
  private origin: Origin;

  constructor(
    private readonly shell: boolean = inShell,
    private readonly query: WindowQuery = hostQuery,
    private readonly mac: boolean = isMac,
  ) {
    this.origin = this.browserOrigin();
  }

  private browserOrigin(): Origin {
    return typeof window === 'undefined' ? { x: 0, y: 0, scale: 1 } : { x: window.screenX, y: window.screenY, scale: 1 };
  }

  get current(): Origin {
    return this.origin;
  }

  /** Asks where the window is now; a failing query leaves the last origin. */
  async refresh(): Promise<void> {
    if (!this.shell) {
      this.origin = this.browserOrigin();
      return;
    }
    try {
      const [position, scale] = await Promise.all([this.query.position(), this.query.scale()]);
      if (Number.isFinite(position?.x) && Number.isFinite(position?.y) && Number.isFinite(scale) && scale > 0) {
        this.origin = originFromHost(position, scale, this.mac);
      }
    } catch {
      // keep the last origin
    }
  }

  /** The desktop point of a client position. */
  toScreen(clientX: number, clientY: number): ScreenPoint {
    const { x, y, scale } = this.origin;
    return { x: x + clientX * scale, y: y + clientY * scale };
  }

  /** The client position of a desktop point. */
  toClient(point: ScreenPoint): ScreenPoint {
    const { x, y, scale } = this.origin;
    return { x: (point.x - x) / scale, y: (point.y - y) / scale };
  }
}

/** The one origin of this page's window. */
export const windowOrigin = new WindowOrigin();
