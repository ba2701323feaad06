// The wheel's steps of one viewport, each shown in a frame of its own. A
// wheel turned faster than the screen can draw would otherwise set several
// images between two frames and show only the last, skipping slices the
// reader never sees. Here a step goes to the viewport only once the image of
// the step before is drawn: every slice the wheel passes is shown, in order,
// and the viewport ends where the wheel put it. Steps beyond an end of the
// stack are dropped as they come, so that a turn back counts from the end.
// A step whose drawing does not come lets the next go after a while: a
// moment when its image is still loading (the wheel may run ahead of the
// loading), a second when it is there (a slow frame, or a viewport that
// draws nothing). The screen never falls far behind the hand, though: when
// more steps wait than the recent frames could draw within `maxLagMs`, the
// oldest of them are passed over, so the image stops soon after the wheel
// does (on a slow machine it shows fewer slices of a fast turn, as many as
// it can draw).

export type Direction = 1 | -1;

/**
 * Moves the viewport one image: false when it is at the end in that
 * direction, else whether the image it moved to is there to be drawn.
 */
export type Move = (direction: Direction) => false | { loaded: boolean };

/** How many images lie beyond the viewport's image in that direction. */
export type Room = (direction: Direction) => number;

/** How long a step waits for its image to be drawn before the next goes anyway: loading, and there. */
export const loadingWaitMs = 100;
export const drawingWaitMs = 1000;
/** How far the image may trail the wheel, in the time the recent frames took to draw. */
export const maxLagMs = 300;

export class WheelSteps {
  private pending = 0;
  private waiting = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  /** When the step on its way was given, and the recent time a drawn step took (smoothed). */
  private givenAt = 0;
  private frameMs = 0;

  constructor(
    private readonly move: Move,
    private readonly room: Room,
    private readonly now: () => number = () => performance.now(),
  ) {}

  /** Steps the wheel turned (negative: the other way); the first goes at once when none is on its way. */
  add(steps: number): void {
    this.pending = Math.max(-this.room(-1), Math.min(this.room(1), this.pending + steps));
    if (!this.waiting) this.next();
  }

  /** The viewport drew: the next step may go. */
  drawn(): void {
    if (!this.waiting) return;
    const took = this.now() - this.givenAt;
    this.frameMs = this.frameMs === 0 ? took : 0.7 * this.frameMs + 0.3 * took;
    this.release();
  }

  private release(): void {
    if (!this.waiting) return;
    this.waiting = false;
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    this.next();
  }

  /** Steps not yet given to the viewport. */
  get waitingSteps(): number {
    return this.pending;
  }

  cancel(): void {
    this.pending = 0;
    this.waiting = false;
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  /** Steps that may wait: what the recent frames draw within `maxLagMs` (all of them until a frame was timed). */
  private get mayWait(): number {
    return this.frameMs > 0 ? Math.max(1, Math.floor(maxLagMs / this.frameMs)) : Infinity;
  }

  private next(): void {
    while (this.pending !== 0) {
      const direction: Direction = this.pending > 0 ? 1 : -1;
      // passed over: the viewport moves on without waiting for these images to be drawn
      while (Math.abs(this.pending) > this.mayWait && this.move(direction)) this.pending -= direction;
      if (this.pending === 0) return;
      this.pending -= direction;
      const moved = this.move(direction);
      if (moved) {
        this.givenAt = this.now();
        this.waiting = true;
        this.timer = setTimeout(() => this.release(), moved.loaded ? drawingWaitMs : loadingWaitMs);
        return;
      }
      this.pending = 0;
    }
  }
}
