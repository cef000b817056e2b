import { createReadStream, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, sep } from 'node:path';

// Serves a static build on 127.0.0.1 the way the desktop host serves its embedded files: the path
// without its trailing "/", then the path, path + ".html", path + "/index.html" and at last
// "index.html".

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.ttf': 'application/font-sfnt',
};

function isFile(path: string): boolean {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

export function resolveAsset(root: string, urlPath: string): string | null {
  let path = urlPath.endsWith('/') ? urlPath.slice(0, -1) : urlPath;
  try {
    path = decodeURIComponent(path);
  } catch {
    return null;
  }
  path = path === '' ? 'index.html' : path.replace(/^\//, '');
  const key = normalize(path.replace(/\\/g, '/'));
  if (key.startsWith('..') || key.includes(`${sep}..`)) return null;
  for (const candidate of [key, `${key}.html`, join(key, 'index.html'), 'index.html']) {
    const file = join(root, candidate);
    if (isFile(file)) return file;
  }
  return null;
}

export async function serveSite(root: string): Promise<{ url: string; server: Server }> {
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const file = resolveAsset(root, url.pathname);
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}`, server };
}
