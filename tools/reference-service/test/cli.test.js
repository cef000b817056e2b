import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { call, serviceDir, startServiceProcess } from '../testing/service-process.js';

test('the folder starts the service on 127.0.0.1, and SIGTERM ends it', async () => {
  const svc = await startServiceProcess([], { entry: serviceDir });
  try {
    assert.equal((await call(svc.baseUrl, 'GET', 'opendata/restaurants')).status, 200);
  } finally {
    await svc.stop();
  }
  assert.equal(svc.child.exitCode, 0);
});

test('a port that is in use ends the service with an error', async () => {
  const first = await startServiceProcess();
  try {
    const second = spawnSync(
      process.execPath,
      [path.join(serviceDir, 'server.js'), '--port', String(first.port)],
      {
        encoding: 'utf8',
        timeout: 20000,
      },
    );
    assert.equal(second.status, 1);
    assert.match(second.stderr, /EADDRINUSE/);
  } finally {
    await first.stop();
  }
});

for (const [args, reason] of [
  [['--port', 'http'], /--port needs a port number/],
  [['--port', '70000'], /--port out of range/],
  [['--printer-port', '0'], /--printer-port out of range/],
  [['--users', '/nonexistent/users.json'], /cannot read accounts file/],
  [['--colour'], /unknown option: --colour/],
]) {
  test(`refuses ${args.join(' ')}`, () => {
    const run = spawnSync(process.execPath, [path.join(serviceDir, 'server.js'), ...args], {
      encoding: 'utf8',
      timeout: 20000,
    });
    assert.notEqual(run.status, 0);
    assert.equal(run.stdout, '');
    assert.match(run.stderr, reason);
  });
}
