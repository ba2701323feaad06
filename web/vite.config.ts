import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The built page is embedded into the program and served from its own
// origin, so every asset is addressed by absolute path.
export default defineConfig({
  base: '/',
  plugins: [react()],
  build: {
    outDir: process.env.VELUMIX_DIST_OUT ?? '../build/dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 8000,
    sourcemap: false,
  },
  worker: { format: 'es' },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    passWithNoTests: true,
  },
});
