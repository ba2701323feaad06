// What one reading may take from archives. A ZIP member or an archive entry
// is made by inflating, so a few kilobytes on disk can stand for gigabytes;
// everything the page takes in it holds at once (the registry keeps every
// file's bytes), so one reading takes at most `archiveBudgetBytes` from
// archives. Each member is asked for within the room it has reserved (the
// program answers ENTRY_OVER_LIMIT without reading a larger one): members
// are read four at a time within `parallelMemberBytes` each, and a larger
// one waits to be read alone with all the room that is left. Plain files are
// read as they are on disk.

import { errorText } from '../app/errorText';

const MiB = 1024 * 1024;

/** What one reading takes from archives at most: what one archive entry may hold. */
export const archiveBudgetBytes = 512 * MiB;
/** The room of each member read beside others. */
export const parallelMemberBytes = 64 * MiB;
/** The program's answer to a member larger than the limit it was asked within. */
export const overLimitCode = 'ENTRY_OVER_LIMIT';

export const isOverLimit = (error: unknown) => {
  const text = errorText(error);
  return text === overLimitCode || text.startsWith(`${overLimitCode} `);
};

/** The member's size, where the over-limit answer gives it ("ENTRY_OVER_LIMIT 524288000"). */
export function overLimitSize(error: unknown): number | undefined {
  const size = /^ENTRY_OVER_LIMIT (\d+)$/.exec(errorText(error))?.[1];
  return size === undefined ? undefined : Number(size);
}

/** The Part's message for an archive whose contents pass a limit. */
export function budgetMessage(archiveName: string, limit = archiveBudgetBytes): string {
  const size = limit < 1024 * MiB ? `${Math.floor(limit / MiB)} MB` : `${Math.floor(limit / (1024 * MiB))} GB`;
  return `${archiveName} ใหญ่เกินไป: ข้อมูลข้างในเกิน ${size}`;
}

/** Bytes taken from archives in one reading, and the room reserved by reads in flight. */
export class ArchiveBudget {
  private taken = 0;
  private reserved = 0;
  private waiting: (() => void)[] = [];

  constructor(
    readonly total = archiveBudgetBytes,
    /** The room of a member read beside others. */
    readonly perRead = parallelMemberBytes,
  ) {}

  get free(): number {
    return this.total - this.taken - this.reserved;
  }

  /**
   * Reserves up to `want` bytes. While reads in flight hold all that is
   * left it waits for one of them to end; 0 means nothing is left at all.
   */
  async reserve(want: number): Promise<number> {
    for (;;) {
      const room = Math.min(want, this.free);
      if (room > 0 || this.reserved === 0) {
        const granted = Math.max(room, 0);
        this.reserved += granted;
        return granted;
      }
      await new Promise<void>((resolve) => this.waiting.push(resolve));
    }
  }

  /** Ends a reservation; `bytes` of it were taken. */
  settle(reservation: number, bytes: number): void {
    this.reserved -= reservation;
    this.taken += bytes;
    for (const wake of this.waiting.splice(0)) wake();
  }
}

/** A member to be read again alone, with all the room left; its size where the program said it. */
export class ReadAlone {
  constructor(readonly size?: number) {}
}

/** A member refused because the reading's budget cannot hold it. */
export class OverBudget extends Error {}

/**
 * Reads one member within the budget: beside others (`alone` false) it is
 * asked for within `parallelMemberBytes` and a larger one gives `ReadAlone`;
 * alone it gets all the room left and a larger one is refused.
 */
export async function readWithin(
  budget: ArchiveBudget,
  read: (limit: number) => Promise<Uint8Array>,
  alone: boolean,
): Promise<Uint8Array | ReadAlone> {
  const reservation = await budget.reserve(alone ? budget.free : budget.perRead);
  if (reservation === 0) throw new OverBudget();
  let bytes: Uint8Array | undefined;
  try {
    bytes = await read(reservation);
  } catch (error) {
    if (!isOverLimit(error)) throw error;
    if (!alone) return new ReadAlone(overLimitSize(error));
    throw new OverBudget();
  } finally {
    budget.settle(reservation, bytes?.length ?? 0);
  }
  return bytes;
}
