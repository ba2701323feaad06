import { defineConfig } from 'vitest/config';

// The built page in Debian's Chromium (the engine of the Windows web view),
// driven by playwright-core; never a downloaded browser.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.browser.ts'],
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
