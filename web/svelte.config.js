import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// The static build is embedded in the desktop executable, which answers every path that is not a
// file with index.html. MORVENLINE_WEB_OUT lets the page tests build a copy into a folder of their
// own without touching web/build.
const out = process.env.MORVENLINE_WEB_OUT || 'build';
// The page tests build with a working folder of their own too, so that a build of web/build
// running at the same time cannot pull files from under them.
const kitDir = process.env.MORVENLINE_KIT_DIR || '.svelte-kit';

// Build stamp of /_app/version.json: milliseconds since 1970. SOURCE_DATE_EPOCH (seconds) pins it
// for reproducible builds. The stamp also names the router's global object, so it is fixed once
// per build in the environment, which the build's worker threads inherit.
const epoch = Number(process.env.SOURCE_DATE_EPOCH);
process.env.MORVENLINE_BUILD_STAMP ??=
  Number.isFinite(epoch) && epoch > 0 ? String(epoch * 1000) : String(Date.now());
const stamp = process.env.MORVENLINE_BUILD_STAMP;

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    outDir: kitDir,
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
