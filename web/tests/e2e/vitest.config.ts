import { defineConfig } from 'vitest/config';

// End-to-end tests of the real program under a virtual display; run through
// scripts/with-display.sh (see scripts/test.sh).
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.e2e.ts'],
    // The DICOM fixtures are made once, before any journey starts: journeys
    // running side by side would otherwise make them at the same time.
    globalSetup: ['../dicomFixtures.globalSetup.ts'],
    testTimeout: 120_000,
    hookTimeout: 60_000,
    maxWorkers: 4,
  },
});
