// Completes the static build after SvelteKit: the public environment module /_app/env.js and the
// splash shell, which is the sign-in shell under a second name (one file, two paths).
import { copyFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadEnv } from 'vite';

const webDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = resolve(webDir, process.env.MORVENLINE_WEB_OUT || 'build');

const env = loadEnv('production', webDir, 'PUBLIC_');
const prodUrl = env.PUBLIC_PROD_URL;
if (!prodUrl || !prodUrl.endsWith('/')) {
  console.error(
    `PUBLIC_PROD_URL must be the service base URL ending in "/"; got ${JSON.stringify(prodUrl)}`,
  );
  process.exit(1);
}
const devUrl = env.PUBLIC_DEV_URL || prodUrl;

writeFileSync(
  join(out, '_app', 'env.js'),
  `export const PUBLIC_PROD_URL = ${JSON.stringify(prodUrl)};\n` +
    `export const PUBLIC_DEV_URL = ${JSON.stringify(devUrl)};\n` +
    'export const env = { PUBLIC_PROD_URL, PUBLIC_DEV_URL };\n',
);
copyFileSync(join(out, 'login.html'), join(out, 'splashscreen.html'));
