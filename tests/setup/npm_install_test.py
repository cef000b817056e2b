"""scripts/npm-install when the npm registry cannot be reached: it says what it fetches and stops
with a clear error instead of waiting in silence.

Runs on a copy of the web interface's package.json and lock in a temporary folder, with an empty
npm cache, against a registry address on loopback: one nobody listens on, and one that accepts
connections and never answers.

Usage: npm_install_test.py [unittest names...]"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
INSTALL = os.path.join(ROOT, "scripts", "npm-install")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NpmInstallTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="npm-install-test-")
        self.project = os.path.join(self.folder, "web")
        os.makedirs(self.project)
        for name in ("package.json", "package-lock.json"):
            shutil.copy(os.path.join(ROOT, "web", name), self.project)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def install(self, registry, limit=None):
        env = dict(os.environ, HOME=self.folder, npm_config_registry=registry,
                   npm_config_cache=os.path.join(self.folder, "cache"),
                   npm_config_userconfig=os.path.join(self.folder, "npmrc"))
        if limit is not None:
            env["NPM_CI_LIMIT"] = str(limit)
        # The generous bound is the test's own guard against a hang, not a measurement.
        return subprocess.run([INSTALL, self.project], cwd=self.folder, env=env,
                              capture_output=True, text=True, timeout=200)

    def assert_clear_failure(self, run, says):
        self.assertEqual(run.returncode, 1, run.stderr[-2000:])
        self.assertIn(f"setup: fetching the npm packages of {self.project} (", run.stdout)
        self.assertIn("packages in", run.stdout)
        last = run.stderr.strip().splitlines()[-1]
        self.assertIn(f"setup: could not fetch the npm packages of {self.project}", last)
        self.assertIn(says, last)
        self.assertTrue(last.endswith("is the npm registry reachable?"), last)
        # npm writes this last: without it the next set-up installs again.
        self.assertFalse(os.path.exists(os.path.join(self.project, "node_modules",
                                                     ".package-lock.json")))

    def test_a_refused_registry_ends_with_a_clear_error(self):
        run = self.install(f"http://127.0.0.1:{free_port()}/")
        self.assert_clear_failure(run, "(npm gave up after ")

    def test_a_registry_that_never_answers_is_given_up_at_the_limit(self):
        with socket.socket() as silent:
            silent.bind(("127.0.0.1", 0))
            silent.listen(64)
            run = self.install(f"http://127.0.0.1:{silent.getsockname()[1]}/", limit=5)
        self.assert_clear_failure(run, "within 5 s")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
