// Opening by path (pickers, drops, the command line, the paired window),
// browser files and in-memory objects: each becomes one ingest batch.

import type { NamedBuffer } from '../../registry/admit';
import type { AppCtx } from './context';
import type { Reader } from './ingest';
import { joinFindings } from './status';

export const passwordLabel = (name: string, wrong: boolean) => `${wrong ? 'รหัสผ่านไม่ถูกต้อง · ' : ''}รหัสผ่านของไฟล์ ${name}`;

export function openFlow(ctx: AppCtx) {
  const { store } = ctx;

  /** Opens files, folders and archives by path; a new open is repeated by the paired window. */
  const openPaths = (paths: string[], fromLink = false, id?: string, replay = false): Promise<void> => {
    if (paths.length === 0) return Promise.resolve();
    const batch = [...paths];
    store.held.replay.paths.push(batch);
    if (!fromLink) {
      id = ctx.deps.randomId();
      ctx.deps.sendLink({ type: 'open-paths', paths: batch, id });
    }
    const reader: Reader = async (admitOne) => {
      const scan = await ctx.deps.findDicomFiles(batch);
      const read = await ctx.deps.readDicomSources(
        scan.files,
        scan.archives,
        admitOne,
        (done, total, unpacking, problems) =>
          store.set({
            reading: unpacking === undefined ? { done, total } : { done, total, unpacking },
            // what is wrong is said while the rest is read; the summary says it again
            ...(problems ? { statusText: joinFindings([...problems]) } : {}),
          }),
        (name, wrong) => ctx.questions.askPassword(passwordLabel(name, wrong)),
      );
      return { failed: read.failed, problems: read.problems, truncated: scan.truncated || read.truncated };
    };
    return ctx.ingest.queueIngest(reader, fromLink, { paths: batch, id, replay });
  };

  /** Paths the user picked or dropped. */
  const openPickedPaths = (paths: string[]): Promise<void> => {
    if (paths.length > 0) ctx.deps.counters.countOpen('files');
    return openPaths(paths);
  };

  /** Reads named objects one after another in the given order, counting them as they go. */
  const inOrderReader =
    (count: number, nth: (i: number) => Promise<NamedBuffer>): Reader =>
    async (admitOne) => {
      for (let i = 0; i < count; i++) {
        await admitOne(await nth(i));
        store.set({ reading: { done: i + 1, total: count } });
      }
      return { failed: [] };
    };

  /** Browser files (the file input outside the program, browser drops); the paired window is not told. */
  const openFileObjects = (files: File[]): Promise<void> => {
    if (files.length === 0) return Promise.resolve();
    const list = [...files];
    return ctx.ingest.queueIngest(
      inOrderReader(list.length, async (i) => ({ name: list[i].name, data: new Uint8Array(await list[i].arrayBuffer()) })),
    );
  };

  /** In-memory objects: images pushed by a PACS, images the page made. */
  const ingestBuffers = (buffers: NamedBuffer[], fromLink = false, received = false): Promise<void> => {
    const list = [...buffers];
    return ctx.ingest.queueIngest(inOrderReader(list.length, async (i) => list[i]), fromLink, { received });
  };

  return { openPaths, openPickedPaths, openFileObjects, ingestBuffers };
}

export type OpenFlow = ReturnType<typeof openFlow>;
