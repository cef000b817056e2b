import { spawn, type ChildProcess } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const repoRoot = join(import.meta.dirname, '..', '..', '..', '..');
export const serviceDir = join(repoRoot, 'tools', 'reference-service');

export interface RunningService {
  url: string;
  child: ChildProcess;
  stop(): Promise<void>;
}

/** Starts the reference service on a port the system chooses and waits for its first line. */
export async function startReferenceService(): Promise<RunningService> {
  const child = spawn(process.execPath, [join(serviceDir, 'server.js'), '--port', '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr!.on('data', (d) => (stderr += d));
  const first = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('reference service did not start')), 30_000);
    createInterface({ input: child.stdout! }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`reference service exited with ${code}: ${stderr}`));
    });
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(first);
  if (!match) {
    child.kill('SIGKILL');
    throw new Error(`unexpected first line of the reference service: ${first}`);
  }
  child.stdout!.resume();
  return {
    url: match[1],
    child,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once('exit', () => resolve());
        child.kill('SIGTERM');
      }),
  };
}

export function passwords(): Record<string, string> {
  const accounts = JSON.parse(readFileSync(join(serviceDir, 'users.json'), 'utf8')) as Record<
    string,
    { password: string }
  >;
  return Object.fromEntries(Object.entries(accounts).map(([user, a]) => [user, a.password]));
}

/** The service's control endpoint. */
export async function control(serviceUrl: string, path: string, body?: unknown): Promise<void> {
  const response = await fetch(`${serviceUrl}__control/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`control ${path}: ${response.status} ${await response.text()}`);
}

/** Drops the failure the control endpoint still holds for the next call, if any. */
export async function dropFailure(serviceUrl: string): Promise<void> {
  const response = await fetch(`${serviceUrl}__control/fail-next`, { method: 'DELETE' });
  if (!response.ok) throw new Error(`dropping the failure: ${response.status}`);
}
