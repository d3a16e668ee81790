import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

// No React plugin: esbuild compiles the JSX itself (automatic runtime), which
// is all the build needs; fast refresh is a development nicety we do without.
export default defineConfig({
  esbuild: { jsx: 'automatic' },
  plugins: [tailwindcss()],
  server: { port: 1420, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true },
  test: {
    // Whole-roast tables take a few seconds on a loaded machine; a hang still fails.
    testTimeout: 30_000,
    projects: [
      // Plain modules run in node; components render into happy-dom.
      { extends: true, test: { name: 'logic', environment: 'node', include: ['src/**/*.test.ts'] } },
      {
        extends: true,
        test: { name: 'components', environment: 'happy-dom', include: ['src/**/*.test.tsx'], setupFiles: ['src/componentTestSetup.ts'] },
      },
    ],
  },
});
