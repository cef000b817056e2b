"""scripts/run and the set-up it does, each run on a copy of the scripts in a tree of its own:
- a port of the reference service or of the virtual printer that another program holds stops the
  run with a clear error naming it, before anything is set up or built;
- the set-up for running installs the build and run dependencies only, the set-up for testing the
  whole toolchain; scripts/run asks for the first, scripts/test for the second.

The package manager is the one part that cannot run here for real (it would change the machine):
`dpkg-query` answers that nothing is installed and `apt-get` writes down what it is asked for.

Usage: run_script_test.py [unittest names...]"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# What building and running the client cannot do without.
RUN_NEEDS = {"cmake", "g++", "ninja-build", "pkg-config", "libgtk-3-dev", "libwebkit2gtk-4.1-dev",
             "libasio-dev", "nlohmann-json3-dev", "libbrotli-dev", "libpng-dev", "libqrencode-dev",
             "libcurl4-openssl-dev", "libx11-dev", "libfreetype-dev", "fonts-noto-core",
             "fonts-dejavu-core", "at-spi2-core"}
# The test toolchain: none of it is needed to run the client.
TEST_ONLY = {"wine64", "wine", "g++-mingw-w64-x86-64-posix", "mingw-w64-tools",
             "libz-mingw-w64-dev", "binutils-mingw-w64-x86-64", "msitools", "wixl", "chromium",
             "clang", "libclang-rt-dev", "libgtest-dev", "libgmock-dev", "libbenchmark-dev",
             "xdotool", "webkit2gtk-driver", "openbox", "gdb", "imagemagick", "poppler-utils"}

STUBS = {
    "dpkg-query": "#!/bin/sh\nexit 1\n",
    "apt-get": '#!/bin/sh\necho "$*" >> "$APT_LOG"\n',
    "sudo": '#!/bin/sh\nexec "$@"\n',
}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ScriptCase(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="morvenline-run-script-")
        self.addCleanup(shutil.rmtree, self.tree, True)
        shutil.copytree(os.path.join(ROOT, "scripts"), os.path.join(self.tree, "scripts"))
        stubs = os.path.join(self.tree, "stubs")
        os.mkdir(stubs)
        for name, text in STUBS.items():
            path = os.path.join(stubs, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.apt_log = os.path.join(self.tree, "apt.log")
        self.env = dict(os.environ, PATH=stubs + os.pathsep + os.environ["PATH"],
                        APT_LOG=self.apt_log, DISPLAY=":99",
                        MORVENLINE_SERVICE_PORT=str(free_port()),
                        MORVENLINE_PRINTER_PORT=str(free_port()),
                        MORVENLINE_RECEIPTS=os.path.join(self.tree, "receipts"))
        self.env.pop("WAYLAND_DISPLAY", None)

    def script(self, *args, **env):
        return subprocess.run([os.path.join(self.tree, "scripts", args[0]), *args[1:]],
                              cwd=self.tree, env=dict(self.env, **env), capture_output=True,
                              text=True, timeout=120)

    def installed(self):
        """The packages apt-get was asked to install (and forgets them)."""
        if not os.path.exists(self.apt_log):
            return set()
        with open(self.apt_log) as f:
            lines = f.read().splitlines()
        os.remove(self.apt_log)
        packages = set()
        for line in lines:
            words = line.split()
            if "install" in words:
                packages |= {w for w in words[words.index("install") + 1:] if not w.startswith("-")}
        return packages


class TakenPortTest(ScriptCase):
    def test_a_taken_port_stops_the_run_with_a_clear_error_before_the_set_up_and_the_build(self):
        for variable, service in (("MORVENLINE_SERVICE_PORT", "reference service"),
                                  ("MORVENLINE_PRINTER_PORT", "virtual printer")):
            with self.subTest(service):
                holder = socket.socket()
                holder.bind(("127.0.0.1", 0))
                holder.listen(4)
                self.addCleanup(holder.close)
                port = holder.getsockname()[1]
                result = self.script("run", **{variable: str(port)})
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(f"port {port} on 127.0.0.1 is in use", lines[0])
                self.assertIn(f"the {service} must listen there", lines[0])
                self.assertIn(f"ss -ltnp 'sport = :{port}'", lines[0])
                self.assertIn(f"{variable}={port + 1} scripts/run", lines[0])
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.installed(), set(), "the set-up ran")
                self.assertFalse(os.path.exists(os.path.join(self.tree, "build")), "a build began")


class SetupSetsTest(ScriptCase):
    def test_running_installs_the_run_dependencies_and_testing_the_whole_toolchain(self):
        self.assertEqual(self.script("setup", "--run").returncode, 0)
        run = self.installed()
        self.assertLessEqual(RUN_NEEDS, run)
        self.assertEqual(run & TEST_ONLY, set())

        self.assertEqual(self.script("setup", "--test").returncode, 0)
        test = self.installed()
        self.assertLessEqual(run | TEST_ONLY, test)
        self.assertEqual(self.script("setup").returncode, 0)
        self.assertEqual(self.installed(), test, "the set-up without an option is the test one")

        bad = self.script("setup", "--everything")
        self.assertEqual(bad.returncode, 2)
        self.assertIn("usage: scripts/setup [--run | --test]", bad.stderr)
        self.assertEqual(self.installed(), set())

        # The scripts themselves. Here they go on to a build, which has no sources in this tree.
        self.script("run")
        self.assertEqual(self.installed(), run, "scripts/run")
        self.script("test", "--no-windows")
        self.assertEqual(self.installed(), test, "scripts/test")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
