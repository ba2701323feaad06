import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { jpegDecoderFixes } from './build-plugins/jpegDecoderFixes';

// The built page is embedded into the program and served from its own
// origin, so every asset is addressed by absolute path.
export default defineConfig({
  base: '/',
  plugins: [react(), jpegDecoderFixes()],
  // Node's `events` for a library behind the imaging engine (see the shim).
  resolve: { alias: { events: resolve(import.meta.dirname, 'src/shims/events.ts') } },
  build: {
    outDir: process.env.VELUMIX_DIST_OUT ?? '../build/dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 8000,
    sourcemap: false,
    rolldownOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        // The imaging test page: the engine and registry for the page's browser and program tests.
        'imaging-test': resolve(import.meta.dirname, 'imaging-test.html'),
      },
    },
  },
  worker: { format: 'es', plugins: () => [jpegDecoderFixes()] },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'tests/unit/**/*.test.ts'],
    passWithNoTests: true,
    globalSetup: ['tests/dicomFixtures.globalSetup.ts'],
  },
});
