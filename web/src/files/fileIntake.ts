// The page's side of opening files: the pickers, the folder scan, and the
// reading of plain files (a group per bridge call), ZIP members and other
// archives, four files at a time, with one password question per archive
// and throttled progress.

import { errorText } from '../app/errorText';
import { Channel, invoke, severalFilesAtOnce, type SharedFile } from '../shell/bridge';
import { baseName } from '../shell/platform';
import type { NamedBuffer } from '../registry/admit';
import { groupedReads } from './groupedReads';
import { ArchiveBudget, budgetMessage, OverBudget, ReadAlone, readWithin } from './intakeBudget';

export const zipMemberMark = '::zip::';
export const parallelReads = 4;
export const progressInterval = 100;

/** What the folder scan found under the given paths. */
export interface ScanResult {
  files: string[];
  archives: string[];
  truncated: boolean;
}

/** The outcome of one reading. */
export interface ReadResult {
  failed: string[];
  problems: string[];
  truncated: boolean;
}

export interface ReadingProgress {
  done: number;
  total: number;
  unpacking?: string;
}

export interface SourceFile {
  name: string;
  read: () => Promise<Uint8Array>;
  /** Reads the file again later (a plain file: the same path). */
  reread?: () => Promise<Uint8Array>;
  /** A member of this archive (or ZIP), read within the reading's budget: `read` is then unused. */
  archive?: { path: string; read: (limit: number) => Promise<Uint8Array> };
}

export interface ArchiveListing {
  files: [number, string][];
  truncated: boolean;
  /** Listed entries that did not fit in the `limit` the archive was opened with: their bytes were not kept. */
  overLimit?: number[];
}

export type OnFile = (file: NamedBuffer) => Promise<unknown>;
/**
 * Progress of a reading. Once a problem was found, every report (and one
 * right when it is found) carries all found so far, to be told while the
 * reading goes on: the summary at its end repeats them.
 */
export type OnProgress = (done: number, total: number, unpacking?: string, problems?: readonly string[]) => void;
export type AskPassword = (name: string, wrong: boolean) => Promise<string | null>;

/** The native reads the intake needs; tests put their own in place. */
export interface IntakeIo {
  readFile(path: string): Promise<Uint8Array>;
  /** Several plain files in one call, when the bridge can (rejects when it cannot). */
  readFiles?(paths: string[]): Promise<SharedFile[]>;
  /** A member; with `limit`, one larger fails with "ENTRY_OVER_LIMIT" and is not read. */
  zipEntry(path: string, index: number, password: string | null, limit?: number): Promise<Uint8Array>;
  /**
   * Unpacks an archive. With `limit` (what the reading can still take),
   * entries past it are listed in `overLimit` unread, and each is told to
   * `onOverLimit` as soon as the unpacking meets it.
   */
  archiveOpen(
    path: string,
    password: string | null,
    listed: number,
    limit?: number,
    onOverLimit?: (index: number) => void,
  ): Promise<ArchiveListing>;
  /** An entry; with `limit`, one larger fails with "ENTRY_OVER_LIMIT" and stays. */
  archiveEntry(path: string, index: number, limit?: number): Promise<Uint8Array>;
  archiveClose(path: string): Promise<unknown>;
  now(): number;
}

function bytesOf(answer: unknown, what: string): Uint8Array {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new Error(`${what}: no bytes in the answer`);
}

export const shellIo: IntakeIo = {
  readFile: async (path) => bytesOf(await invoke('plugin:fs|read_file', { path }), 'read_file'),
  readFiles: async (paths) => {
    if (!severalFilesAtOnce()) throw new Error('read_file: one file at a time');
    const answer = await invoke('plugin:fs|read_file', { paths });
    if (!Array.isArray(answer) || answer.length !== paths.length) throw new Error('read_file: no files in the answer');
    return answer as SharedFile[];
  },
  zipEntry: async (path, index, password, limit) => bytesOf(await invoke('zip_entry', { path, index, password, limit }), 'zip_entry'),
  archiveOpen: async (path, password, listed, limit, onOverLimit) => {
    const progress = new Channel<{ overLimit?: number }>((message) => {
      if (typeof message.overLimit === 'number') onOverLimit?.(message.overLimit);
    });
    try {
      return await invoke<ArchiveListing>('archive_open', { path, password, listed, limit, progress });
    } finally {
      progress.close();
    }
  },
  archiveEntry: async (path, index, limit) => bytesOf(await invoke('archive_entry', { path, index, limit }), 'archive_entry'),
  archiveClose: (path) => invoke('archive_close', { path }),
  now: () => Date.now(),
};

function dialogPaths(answer: unknown): string[] {
  if (typeof answer === 'string') return answer === '' ? [] : [answer];
  if (Array.isArray(answer)) return answer.filter((p): p is string => typeof p === 'string' && p !== '');
  return [];
}

export async function pickDicomFiles(): Promise<string[]> {
  const answer = await invoke('plugin:dialog|open', {
    options: { title: 'เลือกไฟล์ DICOM', multiple: true, directory: false },
  });
  return dialogPaths(answer);
}

export async function pickDicomFolder(): Promise<string[]> {
  const answer = await invoke('plugin:dialog|open', {
    options: { title: 'เลือกโฟลเดอร์ หรือแผ่น CD/USB', multiple: false, directory: true, recursive: true },
  });
  return dialogPaths(answer).slice(0, 1);
}

export function findDicomFiles(paths: string[]): Promise<ScanResult> {
  return invoke<ScanResult>('find_dicom_files', { paths });
}

/** The view's own buffer when the view covers it exactly, else a copy of the viewed bytes. */
export function toArrayBuffer(view: Uint8Array): ArrayBuffer {
  if (view.byteOffset === 0 && view.byteLength === view.buffer.byteLength && view.buffer instanceof ArrayBuffer) {
    return view.buffer;
  }
  return view.slice().buffer as ArrayBuffer;
}

export function isPasswordError(error: unknown): boolean {
  const text = errorText(error);
  return text === 'ZIP_PASSWORD' || text === 'ZIP_WRONG_PASSWORD';
}

/** One answer of the user to a password question, pending or settled. */
interface PasswordAnswer {
  promise: Promise<string | null>;
  settled: boolean;
  value: string | null;
}

export async function readDicomSources(
  files: string[],
  archives: string[],
  onFile: OnFile,
  onProgress: OnProgress,
  askPassword: AskPassword = async () => null,
  io: IntakeIo = shellIo,
  budget: ArchiveBudget = new ArchiveBudget(),
): Promise<ReadResult> {
  const failed: string[] = [];
  const problems: string[] = [];
  let truncated = false;
  let listed = files.length;
  let total = files.length + archives.length;
  let done = 0;
  let lastReport = 0;
  const memory = new Map<string, PasswordAnswer>();

  const ask = (path: string, wrong: boolean): PasswordAnswer => {
    const answer: PasswordAnswer = { promise: Promise.resolve(null), settled: false, value: null };
    answer.promise = askPassword(baseName(path), wrong).then(
      (value) => Object.assign(answer, { settled: true, value }).value,
      () => Object.assign(answer, { settled: true, value: null }).value,
    );
    memory.set(path, answer);
    return answer;
  };

  // Runs an operation that may need the password of `path`. The user is
  // asked once per path, again after a wrong password, never after Cancel;
  // reads of one path that fail together share one question.
  const withPassword = async <T>(path: string, operation: (password: string | null) => Promise<T>): Promise<T> => {
    let used = memory.get(path);
    let password = used ? await used.promise : null;
    for (;;) {
      try {
        return await operation(password);
      } catch (error) {
        if (!isPasswordError(error)) throw error;
        const now = memory.get(path);
        if (now && now !== used) {
          used = now;
          password = await now.promise;
          if (password === null) throw error;
          continue;
        }
        if (now && now.settled && now.value === null) throw error;
        used = ask(path, errorText(error) === 'ZIP_WRONG_PASSWORD');
        password = await used.promise;
        if (password === null) throw error;
      }
    }
  };

  let unpacking: string | undefined;
  const report = () => onProgress(done, total, unpacking, problems.length > 0 ? [...problems] : undefined);
  const step = () => {
    done += 1;
    const now = io.now();
    if (done === total || now - lastReport > progressInterval) {
      report();
      lastReport = now;
    }
  };

  // A problem is told as soon as it is found (the summary repeats it).
  const tell = (problem: string) => {
    problems.push(problem);
    report();
  };

  // Members of archives are read within one budget for the reading; one
  // larger than a read beside others is read alone after the list.
  const overBudget = new Set<string>();
  const tellOverBudget = (archive: string) => {
    if (!overBudget.has(archive)) tell(budgetMessage(archive, budget.total));
    overBudget.add(archive);
  };
  const refuse = (item: SourceFile) => {
    failed.push(item.name);
    tellOverBudget(baseName(item.archive!.path));
  };
  const take = async (item: SourceFile, bytes: Uint8Array) => {
    await onFile({ name: item.name, data: new Uint8Array(toArrayBuffer(bytes)), ...(item.reread ? { reread: item.reread } : {}) });
  };

  const readList = async (items: SourceFile[]) => {
    let next = 0;
    const alone: { index: number; item: SourceFile; size?: number }[] = [];
    const worker = async () => {
      while (next < items.length) {
        const index = next++;
        const item = items[index];
        try {
          const bytes = item.archive ? await readWithin(budget, item.archive.read, false) : await item.read();
          if (bytes instanceof ReadAlone) {
            alone.push({ index, item, size: bytes.size });
            continue;
          }
          await take(item, bytes);
        } catch (error) {
          if (error instanceof OverBudget) refuse(item);
          else failed.push(item.name);
        }
        step();
      }
    };
    await Promise.all(Array.from({ length: Math.min(parallelReads, items.length) }, worker));
    // The larger members are kept in list order while their sizes fit what
    // is left; one that cannot fit is refused, and told, before any is read.
    let room = budget.free;
    const fitting = alone
      .sort((a, b) => a.index - b.index)
      .filter(({ item, size = 0 }) => {
        if (size <= room) {
          room -= size;
          return true;
        }
        refuse(item);
        step();
        return false;
      });
    for (const { item } of fitting) {
      try {
        const bytes = await readWithin(budget, item.archive!.read, true);
        if (!(bytes instanceof ReadAlone)) await take(item, bytes);
      } catch (error) {
        if (error instanceof OverBudget) refuse(item);
        else failed.push(item.name);
      }
      step();
    }
  };

  const plainFiles = files.filter((source) => !source.includes(zipMemberMark));
  const readPlain = groupedReads(plainFiles, io);
  let plainIndex = 0;
  await readList(
    files.map((source): SourceFile => {
      const parts = source.split(zipMemberMark);
      const name = baseName(parts[parts.length - 1]);
      if (parts.length < 2) {
        const index = plainIndex++;
        return { name, read: () => readPlain(index), reread: () => io.readFile(source) };
      }
      const [zipPath, index] = parts;
      const read = (limit?: number) => withPassword(zipPath, (password) => io.zipEntry(zipPath, Number(index), password, limit));
      return { name, read, archive: { path: zipPath, read } };
    }),
  );

  for (const archive of archives) {
    const name = baseName(archive);
    unpacking = name;
    report();
    let listing: ArchiveListing | undefined;
    try {
      // The native side keeps no more than the reading can still take, and
      // says so as it meets the first entry past it.
      listing = await withPassword(archive, (password) =>
        io.archiveOpen(archive, password, listed, budget.free, () => tellOverBudget(name)),
      );
    } catch (error) {
      failed.push(name);
      if (!isPasswordError(error)) tell(errorText(error));
    }
    unpacking = undefined;
    if (listing) total += listing.files.length - 1;
    else done += 1;
    lastReport = io.now();
    report();
    if (!listing) continue;
    truncated ||= listing.truncated === true;
    listed += listing.files.length;
    const overLimit = new Set(listing.overLimit ?? []);
    try {
      for (const [, entryName] of listing.files.filter(([index]) => overLimit.has(index))) {
        failed.push(entryName);
        tellOverBudget(name);
        step();
      }
      await readList(
        listing.files
          .filter(([index]) => !overLimit.has(index))
          .map(([index, entryName]) => {
            const read = (limit?: number) => io.archiveEntry(archive, index, limit);
            return { name: entryName, read, archive: { path: archive, read } };
          }),
      );
    } finally {
      await io.archiveClose(archive).catch(() => {});
    }
  }

  return { failed, problems, truncated };
}
