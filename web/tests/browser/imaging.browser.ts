// The imaging engine in Chromium, on the built imaging test page.
import { afterAll, beforeAll } from 'vitest';
import { openImagingPage, type ImagingPage } from './chromium';
import { imagingSuite } from '../imaging/imagingSuite';

let opened: ImagingPage;

beforeAll(async () => {
  opened = await openImagingPage();
});

afterAll(async () => {
  await opened?.close();
  if (opened?.errors.length) throw new Error(`page errors: ${opened.errors.join('\n')}`);
});

imagingSuite(() => ({
  run: <T>(body: string, arg?: unknown) =>
    opened.page.evaluate(
      ([text, value]) => new Function('h', 'arg', `return (async () => { ${text} })();`)((window as unknown as { __imaging: unknown }).__imaging, value),
      [body, arg] as const,
    ) as Promise<T>,
}));
