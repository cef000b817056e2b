#!/usr/bin/env node
// Entry: `node tools/reference-service/server.js --port <p>`. Prints
// "listening on http://127.0.0.1:<port>/" as its first line once it accepts connections.
import { realpathSync } from 'node:fs';
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { createHandler } from './lib/app.js';
import { USAGE, parseArgs } from './lib/args.js';
import { loadAccounts } from './lib/auth.js';
import { pictureUrl } from './lib/images.js';
import { createStore } from './lib/store.js';

export const HOST = '127.0.0.1';

// Starts the service; resolves with { server, baseUrl, store } once it listens.
export function startService({ port = 0, printerPort = 9100, accounts, verbose = false }) {
  const server = http.createServer();
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => {
      server.off('error', reject);
      const baseUrl = `http://${HOST}:${server.address().port}/`;
      const store = createStore({ accounts, printerPort, picture: (name) => pictureUrl(baseUrl, name) });
      const log = verbose ? (line) => console.error(line) : undefined;
      server.on('request', createHandler(store, { log }));
      resolve({ server, baseUrl, store });
    });
  });
}

export async function main(argv) {
  let options;
  try {
    options = parseArgs(argv);
  } catch (err) {
    console.error(`reference-service: ${err.message}\n${USAGE}`);
    process.exit(2);
  }
  if (options.help) {
    console.log(USAGE);
    return;
  }
  let service;
  try {
    const accounts = loadAccounts(options.usersFile);
    service = await startService({ ...options, accounts });
  } catch (err) {
    console.error(`reference-service: ${err.message}`);
    process.exit(1);
  }
  console.log(`listening on ${service.baseUrl}`);
  const stop = () => {
    service.server.close(() => process.exit(0));
    service.server.closeAllConnections();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

function isEntry() {
  try {
    return realpathSync(process.argv[1]) === realpathSync(fileURLToPath(import.meta.url));
  } catch {
    return false;
  }
}

if (isEntry()) main(process.argv.slice(2));
