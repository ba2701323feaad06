// Runs the inspect command's TypeScript through Vite's module runner.
//   npm run inspect -- <folder>
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';

const folder = process.argv[2];
if (!folder) {
  console.error('usage: npm run inspect -- <folder>');
  process.exit(2);
}
const entry = fileURLToPath(new URL('../src/cli/inspect.ts', import.meta.url));
const { module } = await runnerImport(entry, { configFile: false, logLevel: 'error' });
console.log(await module.inspect(folder));
process.exit(0);
