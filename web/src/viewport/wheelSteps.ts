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
// draws nothing).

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

export class WheelSteps {
  private pending = 0;
  private waiting = false;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly move: Move,
    private readonly room: Room,
  ) {}

  /** Steps the wheel turned (negative: the other way); the first goes at once when none is on its way. */
  add(steps: number): void {
    this.pending = Math.max(-this.room(-1), Math.min(this.room(1), this.pending + steps));
    if (!this.waiting) this.next();
  }

  /** The viewport drew: the next step may go. */
  drawn(): void {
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

  private next(): void {
    while (this.pending !== 0) {
      const direction: Direction = this.pending > 0 ? 1 : -1;
      this.pending -= direction;
      const moved = this.move(direction);
      if (moved) {
        this.waiting = true;
        this.timer = setTimeout(() => this.drawn(), moved.loaded ? drawingWaitMs : loadingWaitMs);
        return;
      }
      this.pending = 0;
    }
  }
}
