// Prints the static build's size by kind of file, raw and Brotli-compressed (as the desktop
// host embeds it), with the compressed-to-raw ratio. Usage: node scripts/bundle-size.mjs [dir]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, relative } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const root = process.argv[2] || join(import.meta.dirname, '..', 'build');
const kinds = new Map();
let files = 0;

/** @param {string} dir */
function walk(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path);
    else {
      const data = readFileSync(path);
      const packed = brotliCompressSync(data, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
      }).length;
      const kind = extname(name) || relative(root, path);
      const k = kinds.get(kind) ?? { files: 0, raw: 0, packed: 0 };
      k.files += 1;
      k.raw += data.length;
      k.packed += packed;
      kinds.set(kind, k);
      files += 1;
    }
  }
}

walk(root);
const rows = [...kinds].sort((a, b) => b[1].raw - a[1].raw);
const total = rows.reduce((t, [, k]) => ({ raw: t.raw + k.raw, packed: t.packed + k.packed }), {
  raw: 0,
  packed: 0,
});
console.log(
  'kind'.padEnd(8),
  'files'.padStart(5),
  'raw'.padStart(10),
  'brotli'.padStart(10),
  'ratio',
);
for (const [kind, k] of rows) {
  console.log(
    kind.padEnd(8),
    String(k.files).padStart(5),
    String(k.raw).padStart(10),
    String(k.packed).padStart(10),
    (k.packed / k.raw).toFixed(3),
  );
}
console.log(
  'total'.padEnd(8),
  String(files).padStart(5),
  String(total.raw).padStart(10),
  String(total.packed).padStart(10),
  (total.packed / total.raw).toFixed(3),
);
