// What the page loads to show its frame and a study's first image: none of
// the code of the features that wait until they are first used. Each feature
// is found in the built files by a text of its own code.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { openPageInChromium, type PageInChromium } from '../bench/pageInChromium';
import { distDir } from './chromium';

const laterFeatures: [feature: string, text: string][] = [
  ['the PDF reader', 'PDFDocumentProxy'],
  ['the MP4 writer', "Cannot add more video chunks than specified in 'fastStart'"],
  ['the picture and file export', 'บันทึกไฟล์ DICOM แล้ว'],
  ['the MPR and 3D view', 'รอสร้าง volume'],
  ['the surface export', 'vtkImageMarchingCubes'],
];

const assets = path.join(distDir, 'assets');
const scripts = readdirSync(assets).filter((f) => /\.m?js$/.test(f));
const holding = (text: string) => scripts.filter((f) => readFileSync(path.join(assets, f), 'utf8').includes(text));

let opened: PageInChromium;
let loaded: string[];

beforeAll(async () => {
  opened = await openPageInChromium();
  const { page } = opened;
  await page.evaluate(
    (paths) => (window as unknown as { __qmxDeliver(m: unknown): void }).__qmxDeliver({ event: 'qmx-drag-drop', payload: { type: 'drop', paths, position: { x: 10, y: 10 } } }),
    [path.join(fixtureDir, 'studies/ct-2022')],
  );
  await page.waitForFunction(() => {
    const app = (window as unknown as { __qmxApp: { images(): unknown[]; settled(): boolean } }).__qmxApp;
    return app.images().some((id) => typeof id === 'string') && app.settled();
  });
  loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name.replace(/^.*\//, '')));
});

afterAll(async () => {
  await opened?.close();
});

it('shows a study after loading the imaging code itself', () => {
  expect(loaded.some((f) => f.startsWith('decodeImageFrameWorker'))).toBe(true);
});

it.each(laterFeatures)('leaves %s out until it is used', (_, text) => {
  const files = holding(text);
  expect(files.length).toBeGreaterThan(0);
  expect(files.filter((f) => loaded.includes(f))).toEqual([]);
});
