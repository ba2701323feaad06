// Plain files read a group at a time: one bridge call opens a whole group,
// and the next group is asked for while this one is registered, so a file
// costs the page a small step instead of a round trip of its own. The first
// group is small: the first image waits for it.

import type { SharedFile } from '../shell/bridge';
import type { IntakeIo } from './fileIntake';

export const filesFirstRead = 4;
export const filesPerRead = 16;

interface Group {
  from: number;
  files: Promise<SharedFile[] | null>;
  left: number;
}

const groupOf = (index: number) => (index < filesFirstRead ? 0 : 1 + Math.floor((index - filesFirstRead) / filesPerRead));
const groupStart = (group: number) => (group === 0 ? 0 : filesFirstRead + (group - 1) * filesPerRead);

/**
 * The reader of the `index`th of `paths`, to be asked in order of index. A
 * file that cannot be read fails alone; a group the bridge could not answer
 * is read file by file.
 */
export function groupedReads(paths: string[], io: IntakeIo): (index: number) => Promise<Uint8Array> {
  const readFiles = io.readFiles;
  if (!readFiles) return (index) => io.readFile(paths[index]);
  const groups = new Map<number, Group>();
  let nextGroup = 0;
  const startUpTo = (last: number) => {
    for (; nextGroup <= last && groupStart(nextGroup) < paths.length; nextGroup++) {
      const from = groupStart(nextGroup);
      const slice = paths.slice(from, groupStart(nextGroup + 1));
      groups.set(nextGroup, { from, files: readFiles(slice).catch(() => null), left: slice.length });
    }
  };
  return async (index) => {
    const number = groupOf(index);
    startUpTo(number + 1);
    const group = groups.get(number);
    if (!group) return io.readFile(paths[index]);
    if (--group.left === 0) groups.delete(number);
    const file = (await group.files)?.[index - group.from];
    if (!file) return io.readFile(paths[index]);
    if ('error' in file) throw new Error(file.error);
    return file.bytes();
  };
}
