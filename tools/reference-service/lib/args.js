// Command-line options of the service.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const USAGE = `usage: node tools/reference-service [--port N] [--printer-port N] [--users FILE] [--verbose]
  --port N          TCP port on 127.0.0.1 (0 picks a free one; default 8787)
  --printer-port N  port of the main receipt printer in the sample settings (default 9100)
  --users FILE      sign-in accounts and passwords (default users.json next to the service)
  --verbose         log every request to standard error`;

function parsePort(name, text, allowZero) {
  if (!/^\d+$/.test(text ?? '')) throw new Error(`${name} needs a port number`);
  const port = Number(text);
  if (port > 65535 || (!allowZero && port === 0)) throw new Error(`${name} out of range: ${text}`);
  return port;
}

// Gives { port, printerPort, usersFile, verbose, help } or throws an Error with the reason.
export function parseArgs(argv) {
  const options = {
    port: 8787,
    printerPort: 9100,
    usersFile: path.join(here, '..', 'users.json'),
    verbose: false,
    help: false,
  };
  for (let i = 0; i < argv.length; i++) {
    const [flag, inline] = argv[i].startsWith('--') ? argv[i].split(/=(.*)/s) : [argv[i]];
    const value = () => (inline !== undefined ? inline : argv[++i]);
    switch (flag) {
      case '--port':
        options.port = parsePort('--port', value(), true);
        break;
      case '--printer-port':
        options.printerPort = parsePort('--printer-port', value(), false);
        break;
      case '--users': {
        const file = value();
        if (!file) throw new Error('--users needs a file');
        options.usersFile = path.resolve(file);
        break;
      }
      case '--verbose':
        options.verbose = true;
        break;
      case '--help':
      case '-h':
        options.help = true;
        break;
      default:
        throw new Error(`unknown option: ${argv[i]}`);
    }
  }
  return options;
}
