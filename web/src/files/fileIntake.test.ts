import { describe, expect, it, vi } from 'vitest';
import { isPasswordError, readDicomSources, toArrayBuffer } from './fileIntake';
import type { ArchiveListing, IntakeIo } from './fileIntake';
import { ArchiveBudget, budgetMessage } from './intakeBudget';

/** A member's content: its text, or its size in bytes. */
type Member = string | number;

interface FakeArchive {
  entries: Member[];
  password?: string;
  error?: string;
  truncated?: boolean;
  /** The unpacking lists its entries only once this settles (it tells what is past the limit before). */
  held?: Promise<void>;
}

/** A native side in memory: plain files, ZIP members (optionally encrypted) and archives. */
function fakeIo(options: {
  files?: Record<string, string | Error>;
  zips?: Record<string, { members: Member[]; password?: string }>;
  archives?: Record<string, FakeArchive>;
  clock?: () => number;
  /** Several plain files per call; 'refused' when the bridge cannot. */
  grouped?: 'answered' | 'refused';
}) {
  const log: string[] = [];
  /** Members the native side read ("read"), or left unread past the page's limit ("over"), with the limit. */
  const reads: string[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  let limitsInFlight = 0;
  let maxLimitsInFlight = 0;
  /** A member as the native side answers it: not read past the page's limit. */
  const member = async (what: string, content: Member, limit: number | undefined, answer: (c: string) => Uint8Array) => {
    limitsInFlight += limit ?? 0;
    maxLimitsInFlight = Math.max(maxLimitsInFlight, limitsInFlight);
    try {
      return await tick(() => {
        const size = typeof content === 'number' ? content : answer(content).length;
        if (limit !== undefined && size > limit) {
          reads.push(`over ${what} ${limit}`);
          throw `ENTRY_OVER_LIMIT ${size}`;
        }
        reads.push(`read ${what} ${limit}`);
        return typeof content === 'number' ? new Uint8Array(content) : answer(content);
      });
    } finally {
      limitsInFlight -= limit ?? 0;
    }
  };
  const tick = async <T>(work: () => T): Promise<T> => {
    inFlight += 1;
    maxInFlight = Math.max(maxInFlight, inFlight);
    await new Promise((r) => setTimeout(r, 1));
    inFlight -= 1;
    return work();
  };
  const bytes = (text: string) => new TextEncoder().encode(text);
  const entryBytes = (path: string, entry: string) => bytes(`${path}:${entry}`);
  const plain = (path: string) => {
    const content = options.files?.[path];
    if (content === undefined) throw new Error(`forbidden path: ${path}`);
    if (content instanceof Error) throw content;
    return bytes(content);
  };
  const io: IntakeIo = {
    readFile: (path) =>
      tick(() => {
        log.push(`file ${path}`);
        return plain(path);
      }),
    readFiles: options.grouped
      ? (paths) =>
          tick(() => {
            log.push(`files ${paths.length}`);
            if (options.grouped === 'refused') throw new Error('read_file: one file at a time');
            return paths.map((path) => {
              try {
                const content = plain(path);
                return { bytes: () => content };
              } catch (error) {
                return { error: String(error) };
              }
            });
          })
      : undefined,
    zipEntry: async (path, index, password, limit) => {
      const zip = options.zips![path];
      await tick(() => {
        log.push(`zip ${path}#${index} ${password}`);
        if (zip.password !== undefined && password === null) throw 'ZIP_PASSWORD';
        if (zip.password !== undefined && password !== zip.password) throw 'ZIP_WRONG_PASSWORD';
      });
      return member(`${path}#${index}`, zip.members[index], limit, bytes);
    },
    archiveOpen: async (path, password, listed, limit, onOverLimit) => {
      const archive = options.archives![path];
      const listing = await tick((): ArchiveListing => {
        log.push(`open ${path} ${password} ${listed}`);
        if (archive.error) throw archive.error;
        if (archive.password !== undefined && password === null) throw 'ZIP_PASSWORD';
        if (archive.password !== undefined && password !== archive.password) throw 'ZIP_WRONG_PASSWORD';
        // an entry given by its size is named by its index
        const files = archive.entries.map((entry, i): [number, string] => [i, typeof entry === 'number' ? String(i) : entry]);
        if (limit === undefined) return { files, truncated: archive.truncated === true };
        // entries are kept in archive order while they fit in the limit
        let kept = 0;
        const overLimit: number[] = [];
        archive.entries.forEach((entry, i) => {
          const size = typeof entry === 'number' ? entry : entryBytes(path, entry).length;
          if (kept + size > limit) overLimit.push(i);
          else kept += size;
        });
        return { files, truncated: archive.truncated === true, overLimit };
      });
      for (const index of listing.overLimit ?? []) onOverLimit?.(index);
      await archive.held;
      return listing;
    },
    archiveEntry: (path, index, limit) => member(`${path}#${index}`, options.archives![path].entries[index], limit, (e) => entryBytes(path, e)),
    archiveClose: async (path) => {
      log.push(`close ${path}`);
      throw new Error('closing failed');
    },
    now: options.clock ?? (() => 0),
  };
  return { io, log, reads, maxInFlight: () => maxInFlight, maxLimitsInFlight: () => maxLimitsInFlight };
}

function collect() {
  const names: string[] = [];
  const progress: Array<[number, number, string?]> = [];
  return {
    names,
    progress,
    onFile: async (file: { name: string; data: Uint8Array }) => void names.push(file.name),
    onProgress: (done: number, total: number, unpacking?: string) =>
      void progress.push(unpacking === undefined ? [done, total] : [done, total, unpacking]),
  };
}

describe('readDicomSources', () => {
  it('reads files, ZIP members and an archive, growing the total by what the archive lists', async () => {
    let clock = 0;
    const { io, log } = fakeIo({
      files: { '/d/a.dcm': 'a', '/d/b.dcm': 'b', '/d/c.dcm': 'c' },
      zips: { '/d/x.zip': { members: ['m0', 'm1'] } },
      archives: { '/d/y.rar': { entries: ['s/1.dcm', 's/2.dcm', 's/3.dcm', 's/4.dcm', 's/5.dcm'] } },
      clock: () => (clock += 1000),
    });
    const seen = collect();
    const files = ['/d/a.dcm', '/d/b.dcm', '/d/c.dcm', '/d/x.zip::zip::0::zip::one.dcm', '/d/x.zip::zip::1::zip::two.dcm'];
    const result = await readDicomSources(files, ['/d/y.rar'], seen.onFile, seen.onProgress, undefined, io);
    expect(result).toEqual({ failed: [], problems: [], truncated: false });
    expect(seen.names.sort()).toEqual(['a.dcm', 'b.dcm', 'c.dcm', 'one.dcm', 's/1.dcm', 's/2.dcm', 's/3.dcm', 's/4.dcm', 's/5.dcm', 'two.dcm']);
    expect(seen.progress.slice(4, 7)).toEqual([[5, 6], [5, 6, 'y.rar'], [5, 10]]);
    expect(seen.progress.at(-1)).toEqual([10, 10]);
    expect(log).toContain('open /d/y.rar null 5');
    expect(log.at(-1)).toBe('close /d/y.rar');
  });

  it('gives plain files, read one by one or in groups, a way to read the same path again, and archive members none', async () => {
    for (const grouped of [undefined, 'answered'] as const) {
      const { io } = fakeIo({
        files: { '/d/a.dcm': 'a', '/d/b.dcm': 'b' },
        zips: { '/d/x.zip': { members: ['m0'] } },
        archives: { '/d/y.rar': { entries: ['s/1.dcm'] } },
        grouped,
      });
      const got = new Map<string, { data: Uint8Array; reread?: () => Promise<Uint8Array> }>();
      const files = ['/d/a.dcm', '/d/b.dcm', '/d/x.zip::zip::0::zip::one.dcm'];
      await readDicomSources(files, ['/d/y.rar'], async (file) => void got.set(file.name, file), () => {}, undefined, io);
      for (const name of ['a.dcm', 'b.dcm']) {
        const file = got.get(name)!;
        expect(await file.reread!()).toEqual(file.data);
      }
      expect(got.get('one.dcm')!.reread).toBeUndefined();
      expect(got.get('s/1.dcm')!.reread).toBeUndefined();
    }
  });

  it('keeps four reads in flight and reports progress at most every 100 ms, and the last step', async () => {
    const files = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`/f/${i}.dcm`, String(i)]));
    const { io, maxInFlight } = fakeIo({ files, clock: () => 50 });
    const seen = collect();
    await readDicomSources(Object.keys(files), [], seen.onFile, seen.onProgress, undefined, io);
    expect(maxInFlight()).toBe(4);
    expect(seen.progress).toEqual([[12, 12]]);
  });

  it('counts a file whose read or admission fails and goes on', async () => {
    const { io } = fakeIo({ files: { '/a.dcm': 'a', '/bad.dcm': new Error('denied'), '/c.dcm': 'c' } });
    const seen = collect();
    const onFile = async (file: { name: string; data: Uint8Array }) => {
      if (file.name === 'c.dcm') throw new Error('not admitted');
      await seen.onFile(file);
    };
    const result = await readDicomSources(['/a.dcm', '/bad.dcm', '/c.dcm'], [], onFile, seen.onProgress, undefined, io);
    expect(result.failed.sort()).toEqual(['bad.dcm', 'c.dcm']);
    expect(seen.names).toEqual(['a.dcm']);
  });

  it.each([
    ['answered', 0],
    ['refused', 42],
  ] as const)('reads plain files a group per call (bridge %s); an unreadable or refused file fails alone', async (grouped, oneByOne) => {
    const paths = Array.from({ length: 42 }, (_, i) => `/f/${i}.dcm`);
    const files: Record<string, string | Error> = Object.fromEntries(paths.map((p, i) => [p, `bytes ${i}`]));
    files['/f/7.dcm'] = new Error('failed to read file /f/7.dcm');
    delete files['/f/30.dcm'];
    const { io, log } = fakeIo({ files, zips: { '/z.zip': { members: ['member'] } }, grouped });
    const got: string[] = [];
    const onFile = async (file: { name: string; data: Uint8Array }) => void got.push(`${file.name}=${new TextDecoder().decode(file.data)}`);
    const sources = [...paths.slice(0, 20), '/z.zip::zip::0::zip::m.dcm', ...paths.slice(20)];
    const result = await readDicomSources(sources, [], onFile, () => {}, undefined, io);
    expect(result.failed.sort()).toEqual(['30.dcm', '7.dcm']);
    const expected = paths.map((_, i) => `${i}.dcm=bytes ${i}`).filter((_, i) => i !== 7 && i !== 30);
    expect(got.sort()).toEqual([...expected, 'm.dcm=member'].sort());
    expect(log.filter((l) => l.startsWith('files '))).toEqual(['files 4', 'files 16', 'files 16', 'files 6']);
    expect(log.filter((l) => l.startsWith('file /f/')).length).toBe(oneByOne);
  });

  const encryptedZip = ['/z.zip::zip::0::zip::a.dcm', '/z.zip::zip::1::zip::b.dcm', '/z.zip::zip::2::zip::c.dcm', '/z.zip::zip::3::zip::d.dcm'];

  it.each([
    ['the right password', ['secret'], [false], 0],
    ['a wrong password, then the right one', ['nope', 'secret'], [false, true], 0],
    ['Cancel', [null], [false], 4],
    ['a wrong password, then Cancel', ['nope', null], [false, true], 4],
  ])('asks once for an encrypted ZIP read four at a time: %s', async (_case, answers, wrongFlags, failures) => {
    const { io } = fakeIo({ zips: { '/z.zip': { members: ['a', 'b', 'c', 'd'], password: 'secret' } } });
    const asked: Array<[string, boolean]> = [];
    const queue = [...answers];
    const askPassword = async (name: string, wrong: boolean) => {
      asked.push([name, wrong]);
      await new Promise((r) => setTimeout(r, 5));
      return queue.shift() ?? null;
    };
    const seen = collect();
    const result = await readDicomSources(encryptedZip, [], seen.onFile, seen.onProgress, askPassword, io);
    expect(asked).toEqual(wrongFlags.map((wrong) => ['z.zip', wrong]));
    expect(result.failed).toHaveLength(failures);
    expect(result.problems).toEqual([]);
  });

  it('asks per reading: a later reading starts without an answer and lets the native side remember', async () => {
    const { io, log } = fakeIo({ zips: { '/z.zip': { members: ['a', 'b', 'c', 'd'] } } });
    const seen = collect();
    await readDicomSources(encryptedZip.slice(0, 1), [], seen.onFile, seen.onProgress, async () => 'unused', io);
    expect(log).toEqual(['zip /z.zip#0 null']);
  });

  const cases: Array<[string, FakeArchive, string | null, string[], string[]]> = [
    ['a failure of its own', { entries: [], error: 'ไฟล์เสีย: not a RAR archive' }, null, ['ไฟล์เสีย: not a RAR archive'], []],
    ['a cancelled password', { entries: ['1.dcm'], password: 'pw' }, null, [], []],
    ['a password', { entries: ['1.dcm'], password: 'pw' }, 'pw', [], ['1.dcm']],
  ];
  it.each(cases)('an archive with %s', async (_case, archive, answer, problems, names) => {
    const ask = async () => answer;
    const { io, log } = fakeIo({ archives: { '/p/a.rar': archive } });
    const seen = collect();
    const result = await readDicomSources([], ['/p/a.rar'], seen.onFile, seen.onProgress, ask, io);
    expect(result.problems).toEqual(problems);
    expect(result.failed).toEqual(names.length ? [] : ['a.rar']);
    expect(seen.names).toEqual(names);
    expect(log.filter((l) => l.startsWith('close'))).toEqual(names.length ? ['close /p/a.rar'] : []);
    expect(seen.progress.at(-1)).toEqual([1, 1]);
  });

  it('reports a truncated archive listing and counts what was listed before', async () => {
    const { io, log } = fakeIo({
      files: { '/a.dcm': 'a' },
      archives: { '/one.tgz': { entries: ['x', 'y'], truncated: true }, '/two.tar': { entries: ['z'] } },
    });
    const seen = collect();
    const result = await readDicomSources(['/a.dcm'], ['/one.tgz', '/two.tar'], seen.onFile, seen.onProgress, undefined, io);
    expect(result.truncated).toBe(true);
    expect(log.filter((l) => l.startsWith('open'))).toEqual(['open /one.tgz null 1', 'open /two.tar null 3']);
  });
});

describe('what a reading takes from archives', () => {
  const KiB = 1024;
  const budget = () => new ArchiveBudget(1024 * KiB, 256 * KiB);
  const zipMembers = (sizes: number[]) => sizes.map((_, i) => `/z.zip::zip::${i}::zip::m${i}.dcm`);

  it('reads members four at a time within their room, and one larger alone after them', async () => {
    const { io, reads, maxLimitsInFlight } = fakeIo({ zips: { '/z.zip': { members: [100 * KiB, 100 * KiB, 600 * KiB, 100 * KiB, 100 * KiB] } } });
    const seen = collect();
    const result = await readDicomSources(zipMembers([0, 0, 0, 0, 0]), [], seen.onFile, seen.onProgress, undefined, io, budget());
    expect(result).toEqual({ failed: [], problems: [], truncated: false });
    expect(seen.names.at(-1)).toBe('m2.dcm');
    // the fifth read gets what the four before it left: 1024 − 4 × 100 KiB
    expect(reads.filter((l) => l.includes('#2 '))).toEqual(['over /z.zip#2 262144', `read /z.zip#2 ${1024 * KiB - 4 * 100 * KiB}`]);
    expect(maxLimitsInFlight()).toBeLessThanOrEqual(1024 * KiB);
    expect(seen.progress.at(-1)).toEqual([5, 5]);
  });

  it.each<[string, Member[], string[], string[]]>([
    // 400 + 400 taken; the third does not fit what is left
    ['an archive whose entries pass the budget', [400 * KiB, 400 * KiB, 400 * KiB], ['2'], ['a.tgz ใหญ่เกินไป: ข้อมูลข้างในเกิน 1 MB']],
    ['one entry as large as the budget', [1024 * KiB], [], []],
    ['one entry a byte larger', [1024 * KiB + 1], ['0'], ['a.tgz ใหญ่เกินไป: ข้อมูลข้างในเกิน 1 MB']],
    ['many small entries past the budget', Array.from({ length: 12 }, () => 100 * KiB), ['10', '11'], ['a.tgz ใหญ่เกินไป: ข้อมูลข้างในเกิน 1 MB']],
  ])('%s', async (_case, entries, refused, problems) => {
    const { io, reads, maxLimitsInFlight } = fakeIo({ archives: { '/p/a.tgz': { entries } } });
    const seen = collect();
    const result = await readDicomSources([], ['/p/a.tgz'], seen.onFile, seen.onProgress, undefined, io, budget());
    expect(result.failed.sort()).toEqual(refused);
    expect(result.problems).toEqual(problems);
    expect(seen.names.length + refused.length).toBe(entries.length);
    // nothing refused crossed the bridge, and what was asked for at once fitted the budget
    expect(reads.filter((l) => refused.some((r) => l.startsWith(`read /p/a.tgz#${r} `)))).toEqual([]);
    expect(maxLimitsInFlight()).toBeLessThanOrEqual(1024 * KiB);
    expect(seen.progress.at(-1)).toEqual([entries.length, entries.length]);
  });

  it('tells an archive past the budget while it is still unpacking, and asks for none of what is past it', async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    // 600 KiB kept, the next 600 KiB past the 1024 KiB budget, the last 100 KiB still fits
    const { io, reads } = fakeIo({ archives: { '/p/a.tgz': { entries: [600 * KiB, 600 * KiB, 100 * KiB], held } } });
    const progress: Array<[number, number, string | undefined, readonly string[] | undefined]> = [];
    const onProgress = (done: number, total: number, unpacking?: string, problems?: readonly string[]) =>
      void progress.push([done, total, unpacking, problems]);
    const seen = collect();
    const reading = readDicomSources([], ['/p/a.tgz'], seen.onFile, onProgress, undefined, io, budget());
    const message = budgetMessage('a.tgz', 1024 * KiB);
    // said while the archive is still unpacking
    await vi.waitFor(() => expect(progress).toEqual([[0, 1, 'a.tgz', undefined], [0, 1, 'a.tgz', [message]]]));
    release();
    const result = await reading;
    expect(result).toEqual({ failed: ['1'], problems: [message], truncated: false });
    expect(reads.sort()).toEqual(['over /p/a.tgz#0 262144', `read /p/a.tgz#0 ${1024 * KiB - 100 * KiB}`, 'read /p/a.tgz#2 262144']);
    expect(seen.names.sort()).toEqual(['0', '2']);
    // every later report says it again, the last one included
    expect(progress.slice(2).every(([, , , problems]) => problems?.join() === message)).toBe(true);
    expect(progress.at(-1)).toEqual([3, 3, undefined, [message]]);
  });

  it('refuses a ZIP member that cannot fit, and says so, before the larger members are read', async () => {
    const { io, reads } = fakeIo({ zips: { '/z.zip': { members: [600 * KiB, 600 * KiB, 200 * KiB] } } });
    const events: string[] = [];
    const onFile = async (file: { name: string }) => void events.push(`admitted ${file.name}`);
    const onProgress = (_done: number, _total: number, _unpacking?: string, problems?: readonly string[]) => {
      if (problems && !events.includes('told')) events.push('told');
    };
    const result = await readDicomSources(zipMembers([0, 0, 0]), [], onFile, onProgress, undefined, io, budget());
    // the small one is read beside the others; of the two large ones only the first fits what is left
    expect(events).toEqual(['admitted m2.dcm', 'told', 'admitted m0.dcm']);
    expect(result).toEqual({ failed: ['m1.dcm'], problems: [budgetMessage('z.zip', 1024 * KiB)], truncated: false });
    expect(reads.filter((l) => l.startsWith('read'))).toEqual(['read /z.zip#2 262144', `read /z.zip#0 ${1024 * KiB - 200 * KiB}`]);
    // the one that cannot fit is not asked for again
    expect(reads.filter((l) => l.includes('#1 '))).toEqual(['over /z.zip#1 262144']);
  });

  it('keeps one budget for every archive of a reading, and names each archive it cut once', async () => {
    const { io } = fakeIo({
      zips: { '/z.zip': { members: [300 * KiB, 300 * KiB, 300 * KiB] } },
      archives: { '/p/a.tgz': { entries: [300 * KiB, 300 * KiB] } },
      files: { '/plain.dcm': 'plain' },
    });
    const seen = collect();
    const result = await readDicomSources(['/plain.dcm', ...zipMembers([0, 0, 0])], ['/p/a.tgz'], seen.onFile, seen.onProgress, undefined, io, budget());
    expect(result.failed.sort()).toEqual(['0', '1']);
    expect(result.problems).toEqual([budgetMessage('a.tgz', 1024 * KiB)]);
    expect(seen.names.sort()).toEqual(['m0.dcm', 'm1.dcm', 'm2.dcm', 'plain.dcm']);
  });

  it('reads without limits what the budget leaves alone: plain files', async () => {
    const { io, log } = fakeIo({ files: { '/big.dcm': 'x'.repeat(2048 * KiB) } });
    const seen = collect();
    expect(await readDicomSources(['/big.dcm'], [], seen.onFile, seen.onProgress, undefined, io, budget())).toEqual({
      failed: [],
      problems: [],
      truncated: false,
    });
    expect(log).toEqual(['file /big.dcm']);
  });
});

describe('helpers', () => {
  it('takes the buffer of a whole view and copies a part of one', () => {
    const whole = new Uint8Array([1, 2, 3]);
    expect(toArrayBuffer(whole)).toBe(whole.buffer);
    const part = new Uint8Array(whole.buffer, 1, 1);
    expect([...new Uint8Array(toArrayBuffer(part))]).toEqual([2]);
  });

  it.each([
    ['ZIP_PASSWORD', true],
    ['ZIP_WRONG_PASSWORD', true],
    [new Error('ZIP_PASSWORD'), true],
    ['ZIP_PASSWORD ', false],
    ['รหัสผ่าน', false],
  ])('%s is a password error: %s', (error, expected) => {
    expect(isPasswordError(error)).toBe(expected);
  });
});
