#!/usr/bin/env node
// `node tools/reference-service --port 8787` lands here through package.json "main".
import { main } from './server.js';

main(process.argv.slice(2));
