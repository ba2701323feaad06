import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { decodedPixelsMoved } from './build-plugins/decodedPixelsMoved';
import { imagingSeams } from './build-plugins/imagingSeams';
import { jpegDecoderFixes } from './build-plugins/jpegDecoderFixes';
import { pdfjsAssets } from './build-plugins/pdfjsAssets';
import { reportWorkerBudget } from './build-plugins/reportWorkerBudget';
import { unusedLibraryParts } from './build-plugins/unusedLibraryParts';
import { workersOnDemand } from './build-plugins/workersOnDemand';

const outDir = process.env.VELUMIX_DIST_OUT ?? '../build/dist';

// The open-source notices of what the page ships with, written beside it.
const thirdPartyNotices = {
  name: 'third-party-notices',
  apply: 'build' as const,
  closeBundle() {
    execFileSync('node', ['scripts/third-party-notices.mjs', path.resolve(outDir, 'THIRD-PARTY-NOTICES.txt')]);
  },
};

// The built page is embedded into the program and served from its own
// origin, so every asset is addressed by absolute path.
export default defineConfig({
  base: '/',
  plugins: [react(), jpegDecoderFixes(), imagingSeams(), decodedPixelsMoved(), unusedLibraryParts(), workersOnDemand(), pdfjsAssets(), thirdPartyNotices],
  // Node's `events` for a library behind the imaging engine (see the shim).
  resolve: { alias: { events: path.resolve(import.meta.dirname, 'src/shims/events.ts') } },
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 8000,
    sourcemap: false,
    rolldownOptions: {
      input: {
        main: path.resolve(import.meta.dirname, 'index.html'),
        // The imaging test page (the engine and registry for the page's browser
        // and program tests), only in test builds.
        ...(process.env.VELUMIX_TEST_PAGES === '1'
          ? { 'imaging-test': path.resolve(import.meta.dirname, 'imaging-test.html') }
          : {}),
      },
    },
  },
  worker: { format: 'es', plugins: () => [jpegDecoderFixes(), imagingSeams(), decodedPixelsMoved(), reportWorkerBudget()] },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'tests/unit/**/*.test.ts'],
    passWithNoTests: true,
    globalSetup: ['tests/dicomFixtures.globalSetup.ts'],
  },
});
