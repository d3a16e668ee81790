import { defineConfig } from 'vitest/config';

// No React plugin: esbuild compiles the JSX itself (automatic runtime), which
// is all the build needs; fast refresh is a development nicety we do without.
export default defineConfig({
  esbuild: { jsx: 'automatic' },
  server: { port: 1420, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true },
  test: { environment: 'node', include: ['src/**/*.test.ts'] },
});
