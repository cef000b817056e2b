import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// The static build is embedded in the desktop executable, which answers every path that is not a
// file with index.html. MORVENLINE_WEB_OUT lets the page tests build a copy into a folder of their
// own without touching web/build.
const out = process.env.MORVENLINE_WEB_OUT || 'build';

// Build stamp of /_app/version.json: milliseconds since 1970. SOURCE_DATE_EPOCH (seconds) pins it
// for reproducible builds.
const epoch = Number(process.env.SOURCE_DATE_EPOCH);
const stamp = Number.isFinite(epoch) && epoch > 0 ? String(epoch * 1000) : String(Date.now());

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    adapter: adapter({
      pages: out,
      assets: out,
      fallback: 'index.html',
      precompress: false,
      strict: true,
    }),
    paths: { base: '', relative: true },
    prerender: {
      // Only the sign-in shell is pre-rendered (the splash shell is the same file); "/" and every
      // other path are served by the fallback shell.
      entries: ['/login'],
      crawl: false,
      handleHttpError: 'fail',
    },
    router: { type: 'pathname' },
    version: { name: stamp, pollInterval: 0 },
    output: { bundleStrategy: 'split' },
  },
};

export default config;
