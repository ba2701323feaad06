import { defineConfig } from 'vitest/config';

// Benchmarks print figures; they assert nothing about speed.
export default defineConfig({
  test: { root: import.meta.dirname, include: ['**/*.bench.ts'], testTimeout: 600_000, hookTimeout: 120_000 },
});
