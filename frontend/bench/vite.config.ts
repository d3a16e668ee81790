// Builds the benchmark page on its own; run through tests/bench/roasting_bench.mjs.
import { defineConfig } from 'vite';

export default defineConfig({
  root: __dirname,
  esbuild: { jsx: 'automatic' },
  build: { outDir: 'dist', emptyOutDir: true },
  logLevel: 'warn',
});
