"""morvenline.exe under Wine, where no WebView2 runtime is installed: the start-up shows the "Error"
dialog with the runtime's download page, and once it is dismissed ends with exit code 101 and the
fatal report on standard error, leaving no window. Then the same program installed from its MSI,
started from where its Start-menu shortcut points, and uninstalled.

    program_cases.py MORVENLINE_EXE MORVENLINE_MSI      (scripts/windows-lane runs it)
"""

import os
import re
import shutil
import sys
import tempfile
import unittest

from wine_desktop import WineDesktop, windows_path

EXE = os.path.abspath(sys.argv[1])
MSI = os.path.abspath(sys.argv[2])
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
FATAL = "fatal: error while running the application: "
INSTALLED = ["WebView2Loader-LICENSE.txt", "WebView2Loader.dll", "morvenline.exe"]

desktop = None


def setUpModule():
    global desktop
    desktop = WineDesktop()


def tearDownModule():
    desktop.stop()


class ProgramCase(unittest.TestCase):
    def start_to_the_dialog(self, *args, cwd=None):
        """Starts the program and waits for its "Error" dialog, the one window on the display."""
        program = desktop.start(*args, cwd=cwd)
        self.addCleanup(program.stop)
        dialog = desktop.wait_for_window("Error")
        self.assertIsNotNone(dialog, f"no window titled Error; exit {program.poll()}, "
                                     f"standard error: {program.stderr()!r}")
        # No application window beside it: start-up waits for the user in the dialog.
        self.assertEqual([title for _, title in desktop.visible_windows()], ["Error"])
        self.assertIsNone(program.poll())
        return program, dialog

    def assert_ends_with_101(self, program, dialog, detail):
        self.assertEqual(program.wait(30), 101, program.stderr())
        self.assertTrue(desktop.wait_until_gone(dialog))
        self.assertEqual(desktop.visible_windows(), [])
        # The fatal report, one line, and nothing else.
        lines = program.stderr().strip().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(FATAL), lines)
        self.assertIn(detail, lines[0])
        self.assertEqual(program.stdout(), "")


class MissingRuntime(ProgramCase):
    def test_without_a_runtime_the_dialog_is_dismissed_and_the_program_ends_with_101(self):
        program, dialog = self.start_to_the_dialog(EXE, cwd=os.path.dirname(EXE))
        desktop.picture("missing-runtime-dialog.png")
        desktop.press(dialog, "Return")  # its one button, OK, has the focus
        self.assert_ends_with_101(program, dialog, "no WebView2 runtime is installed")

    def test_the_link_opens_the_download_page_in_the_default_browser(self):
        program, dialog = self.start_to_the_dialog(EXE, cwd=os.path.dirname(EXE))
        desktop.press(dialog, "Tab", "Return")  # the link
        self.assertEqual(desktop.opened_addresses(), [DOWNLOAD_PAGE])
        self.assertIsNone(program.poll(), "the dialog stays open after the link")
        desktop.press(dialog, "Tab", "Return")  # back to OK
        self.assert_ends_with_101(program, dialog, "no WebView2 runtime is installed")

    def test_without_its_loader_beside_it_the_program_shows_the_same_dialog(self):
        # Only the executable, in a folder of its own: a WebView2Loader.dll elsewhere on the search
        # path is not taken.
        alone = tempfile.mkdtemp(prefix="morvenline-alone-")
        self.addCleanup(shutil.rmtree, alone, True)
        shutil.copy(EXE, alone)
        program, dialog = self.start_to_the_dialog(os.path.join(alone, "morvenline.exe"),
                                                   cwd=os.path.dirname(EXE))
        desktop.press(dialog, "Return")
        self.assert_ends_with_101(program, dialog, "WebView2Loader.dll")


class Installer(ProgramCase):
    def program_files(self):
        return os.path.join(desktop.prefix, "drive_c", "Program Files", "Morvenline")

    def shortcuts(self):
        """Every "Morvenline.lnk" in the prefix's Start menus (Wine puts an installation for all
        users into the user's own)."""
        found = []
        for root, _, files in os.walk(os.path.join(desktop.prefix, "drive_c")):
            if "Start Menu" in root and "Morvenline.lnk" in files:
                found.append(os.path.join(root, "Morvenline.lnk"))
        return found

    def named_after_the_program(self):
        """Files and folders of the prefix named after the program (the per-user data folders of
        "com.morvenline.pc" that other suites made among them)."""
        found = set()
        for root, folders, files in os.walk(os.path.join(desktop.prefix, "drive_c")):
            found |= {os.path.join(root, n) for n in folders + files if "morvenline" in n.lower()}
        return found

    def test_the_msi_installs_the_program_which_starts_to_the_dialog_and_uninstalls(self):
        desktop.run("msiexec", "/x", MSI, "/qn")  # what an interrupted run left
        before = self.named_after_the_program()
        self.assertFalse(os.path.exists(self.program_files()))
        self.assertEqual(self.shortcuts(), [])

        code, output = desktop.run("msiexec", "/i", MSI, "/qn")
        self.assertEqual(code, 0, output)
        self.assertEqual(sorted(os.listdir(self.program_files())), INSTALLED)
        for name in INSTALLED:
            with open(os.path.join(self.program_files(), name), "rb") as installed, \
                    open(os.path.join(os.path.dirname(EXE), name), "rb") as built:
                self.assertEqual(installed.read(), built.read(), name)
        shortcuts = self.shortcuts()
        self.assertEqual(len(shortcuts), 1, shortcuts)
        with open(shortcuts[0], "rb") as f:
            target = re.search(rb"[A-Z]:\\[ -~]*?\\morvenline\.exe", f.read())
        self.assertIsNotNone(target, "the shortcut names no morvenline.exe")
        target = target.group().decode()
        self.assertEqual(target.lower(), "c:\\program files\\morvenline\\morvenline.exe")

        # Started as the shortcut starts it: from its installed place.
        installed = windows_path(desktop.prefix, target)
        program, dialog = self.start_to_the_dialog(target, cwd=os.path.dirname(installed))
        desktop.press(dialog, "Return")
        self.assert_ends_with_101(program, dialog, "no WebView2 runtime is installed")

        code, output = desktop.run("msiexec", "/x", MSI, "/qn")
        self.assertEqual(code, 0, output)
        self.assertFalse(os.path.exists(self.program_files()))
        self.assertEqual(self.shortcuts(), [])
        self.assertEqual(sorted(self.named_after_the_program() - before), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
