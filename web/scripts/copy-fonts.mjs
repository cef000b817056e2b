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

// 'Noto Sans Tamil' for the receipts: the Tamil and Latin parts of each weight they use.
const notoTamilFiles = join(
  dirname(require.resolve('@fontsource/noto-sans-tamil/package.json')),
  'files',
);
for (const weight of [400, 600, 700, 900]) {
  for (const subset of ['tamil', 'latin']) {
    fonts.push({
      from: join(notoTamilFiles, `noto-sans-tamil-${subset}-${weight}-normal.woff2`),
      to: `NotoSansTamil-${subset}-${weight}.woff2`,
    });
  }
}

mkdirSync(fontsDir, { recursive: true });
for (const font of fonts) {
  copyFileSync(font.from, join(fontsDir, font.to));
}
