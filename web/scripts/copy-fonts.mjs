// Copies the local font files that the global style sheet names into static/fonts/ before a build.
// They come from npm packages, so the build needs no web-font service.
import { copyFileSync, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const webDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const fontsDir = join(webDir, 'static', 'fonts');

const fonts = [
  {
    from: join(
      dirname(require.resolve('@expo-google-fonts/baloo-thambi-2/package.json')),
      '700Bold',
      'BalooThambi2_700Bold.ttf',
    ),
    to: 'BalooThambi2-Bold.ttf',
  },
];

mkdirSync(fontsDir, { recursive: true });
for (const font of fonts) {
  copyFileSync(font.from, join(fontsDir, font.to));
}
