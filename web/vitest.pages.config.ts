import { defineConfig } from 'vitest/config';

// Page tests: a real Chromium against the static build and the reference service, both started by
// the global set-up on loopback ports chosen by the system.
export default defineConfig({
  test: {
    include: ['tests/pages/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/pages/support/global-setup.ts'],
    testTimeout: 60_000,
    hookTimeout: 240_000,
    fileParallelism: false,
    pool: 'forks',
    // A real browser waits on a real service: on a busy machine a page's rows can take longer
    // than the default second to arrive.
    expect: { poll: { timeout: 10_000 } },
  },
});
