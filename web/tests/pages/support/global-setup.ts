import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { TestProject } from 'vitest/node';
import { passwords, startReferenceService } from './reference-service';
import { serveSite } from './static-site';

declare module 'vitest' {
  export interface ProvidedContext {
    siteUrl: string;
    serviceUrl: string;
    passwords: Record<string, string>;
    /** The installation settings this run's build was made with. */
    installation: { pictureHost: string; upiPayee: string; placeholderAddress: string };
  }
}

const webDir = join(import.meta.dirname, '..', '..', '..');

// One reference service and one static build for the whole run. The build is made for this run's
// service address (the base URL is compiled in), into a folder of its own, so web/build stays
// as it is.
export default async function setup(project: TestProject) {
  const service = await startReferenceService();
  const work = mkdtempSync(join(tmpdir(), 'morvenline-pages-'));
  const out = join(work, 'site');
  // SvelteKit's working folder for this build, unique to the run: builds of web/build or other
  // test runs going on at the same time keep their own.
  const kitDir = `.svelte-kit-pages-${process.pid}`;
  let site: Awaited<ReturnType<typeof serveSite>> | undefined;
  // Installation settings of their own, so that the tests see them reach the pages; the default
  // pictures lie on the reference service, which has no such files (pictures that fail to load).
  const installation = {
    pictureHost: `${service.url}images/defaults`,
    upiPayee: 'pagetests@okbank',
    placeholderAddress: '7 Test Lane, Chennai 600002',
  };
  try {
    const env = {
      ...process.env,
      PUBLIC_PROD_URL: service.url,
      PUBLIC_PICTURE_HOST: installation.pictureHost,
      PUBLIC_UPI_PAYEE: installation.upiPayee,
      PUBLIC_PLACEHOLDER_ADDRESS: installation.placeholderAddress,
      MORVENLINE_WEB_OUT: out,
      MORVENLINE_KIT_DIR: kitDir,
    };
    for (const step of [
      ['scripts/copy-fonts.mjs'],
      ['node_modules/vite/bin/vite.js', 'build', '--logLevel', 'warn'],
      ['scripts/finish-build.mjs'],
    ]) {
      execFileSync(process.execPath, step, { cwd: webDir, env, stdio: 'inherit' });
    }
    site = await serveSite(out);
  } catch (err) {
    await service.stop();
    rmSync(work, { recursive: true, force: true });
    throw err;
  } finally {
    rmSync(join(webDir, kitDir), { recursive: true, force: true });
  }
  project.provide('siteUrl', site.url);
  project.provide('serviceUrl', service.url);
  project.provide('passwords', passwords());
  project.provide('installation', installation);
  return async () => {
    site!.server.closeAllConnections();
    await new Promise((resolve) => site!.server.close(resolve));
    await service.stop();
    rmSync(work, { recursive: true, force: true });
  };
}
