"""The web interface's build on a fresh clone (no SvelteKit working folder yet) prints no warning:
it makes the TypeScript configuration its tsconfig.json extends before it builds. Run on a copy
of web/ (its packages linked in), with the output in the copy.

Usage: web_build_test.py [unittest names...]"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

WEB = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "web"))
LEFT_OUT = {"node_modules", "build", ".svelte-kit", "test-results"}


class WebBuildTest(unittest.TestCase):
    def test_a_build_from_a_fresh_clone_prints_no_warning(self):
        if not os.path.isdir(os.path.join(WEB, "node_modules")):
            self.skipTest("web/node_modules is missing (scripts/npm-install web)")
        tree = tempfile.mkdtemp(prefix="morvenline-web-build-")
        self.addCleanup(shutil.rmtree, tree, True)
        copy = os.path.join(tree, "web")
        shutil.copytree(WEB, copy, ignore=lambda folder, names: [
            n for n in names if folder == WEB and (n in LEFT_OUT or n.startswith(".svelte-kit"))])
        os.symlink(os.path.join(WEB, "node_modules"), os.path.join(copy, "node_modules"))
        env = dict(os.environ, NO_COLOR="1")
        env.pop("MORVENLINE_KIT_DIR", None)
        env.pop("MORVENLINE_WEB_OUT", None)
        result = subprocess.run(["npm", "run", "build"], cwd=copy, env=env, capture_output=True,
                                text=True, timeout=600)
        output = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, output[-3000:])
        self.assertTrue(os.path.isfile(os.path.join(copy, "build", "index.html")), output[-3000:])
        warnings = [line for line in output.splitlines()
                    if "[WARNING]" in line or "Cannot find base config file" in line]
        self.assertEqual(warnings, [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
