import { describe, expect, it, vi } from 'vitest';
import type { ScanResult } from '../files/fileIntake';

const scanOf = (files: string[]): ScanResult => ({ files, archives: [], truncated: false });

/** startFiles with the program having handed over `items`; `scans` counts every scan asked for. */
async function started(items: string[]) {
  vi.resetModules();
  vi.doMock('../shell/deepLinks', async (original) => ({
    ...(await original<typeof import('../shell/deepLinks')>()),
    takeOpenedEarly: () => Promise.resolve(items),
  }));
  const module = await import('./startFiles');
  vi.doUnmock('../shell/deepLinks');
  const scans: string[][] = [];
  const scan = (paths: string[]) => {
    scans.push(paths);
    return Promise.resolve(scanOf(paths.map((p) => `${p}/${scans.length}.dcm`)));
  };
  module.startOpeningEarly(scan);
  await new Promise((r) => setTimeout(r, 0));
  return { ...module, scan, scans };
}

describe('scanning the started-with files early', () => {
  it('gives the early scan to the first open of the same paths, once', async () => {
    const { scanDicomFiles, scan, scans } = await started(['/ct', 'velumix://hn/42']);
    expect(scans).toEqual([['/ct']]);
    expect(await scanDicomFiles(['/ct'], scan)).toEqual(scanOf(['/ct/1.dcm']));
    expect(await scanDicomFiles(['/ct'], scan)).toEqual(scanOf(['/ct/2.dcm']));
    expect(scans).toEqual([['/ct'], ['/ct']]);
  });

  it.each([
    ['other paths', ['/ct'], ['/mr']],
    ['the same paths in another order', ['/a', '/b'], ['/b', '/a']],
  ])('scans anew for %s and drops the early scan', async (_name, handed, opened) => {
    const { scanDicomFiles, scan, scans } = await started(handed);
    await scanDicomFiles(opened, scan);
    await scanDicomFiles(handed, scan);
    expect(scans).toEqual([handed, opened, handed]);
  });

  it('scans nothing early when only links were handed over', async () => {
    const { scans } = await started(['velumix://hn/42']);
    expect(scans).toEqual([]);
  });
});
