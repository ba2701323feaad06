// The imaging engine in the real program (WebKitGTK), on the embedded
// imaging test page served from the program's own origin: decoders and
// codecs load under its content security policy, and pixels stay exact.
import { afterAll, beforeAll } from 'vitest';
import { imagingSuite } from '../imaging/imagingSuite';
import { launch, removeDir, type Program } from './harness';
import { openImagingPage } from './imagingPage';

let program: Program;

beforeAll(async () => {
  program = await launch();
  await openImagingPage(program);
});

afterAll(async () => {
  if (!program) return;
  await program.kill();
  removeDir(program.dataHome);
});

imagingSuite(() => ({
  run: <T>(body: string, arg?: unknown) => program.eval<T>(`const h = window.__imaging; const arg = ${JSON.stringify(arg ?? null)};\n${body}`),
}));
