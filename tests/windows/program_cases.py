"""morvenline.exe under Wine, where no WebView2 runtime is installed: the start-up shows the "Error"
dialog with the runtime's download page, and once it is dismissed ends with exit code 101 and the
fatal report on standard error, leaving no window. Then the same program installed from its MSI,
started from where its Start-menu shortcut points, and uninstalled; the MSI replaced by a rebuild
of the same version and by the next version, one product installed each time. Without Wine: the
executable as shipped (a stripped GUI program with the Common Controls 6 manifest and no MinGW
runtime DLL to import) and the MSI's tables (msiinfo).

    program_cases.py MORVENLINE_EXE MORVENLINE_MSI REBUILD_MSI NEXT_MSI OBJDUMP
                                                          (scripts/windows-lane runs it)

PROGRAM_CASES="Installer InstallerTables.test_..." in the environment runs only those.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from wine_desktop import WineDesktop, wait_until, windows_path

EXE = os.path.abspath(sys.argv[1])
MSI = os.path.abspath(sys.argv[2])
REBUILD_MSI = os.path.abspath(sys.argv[3])
NEXT_MSI = os.path.abspath(sys.argv[4])
OBJDUMP = sys.argv[5]
MINGW_RUNTIME_DLLS = {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}
APP_USER_MODEL_ID = "com.morvenline.pc"
APP_USER_MODEL_ID_KEY = "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5"  # System.AppUserModel.ID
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
        # The browser starts on its own time (Wine's winebrowser, then ours): a loaded machine
        # once took longer than the key presses.
        wait_until(desktop.opened_addresses, 20, 0.2)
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


def version_block_of(path):
    """The file version in a PE file's version block ("1.0.1.0"), or None."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    while at != -1 and at % 4:
        at = data.find(struct.pack("<I", 0xFEEF04BD), at + 1)
    if at == -1:
        return None
    most, least = struct.unpack_from("<II", data, at + 8)
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


class ShippedExecutable(unittest.TestCase):
    """morvenline.exe as the MSI takes it: read from the file, no Wine needed."""

    def test_a_stripped_gui_program_with_the_common_controls_manifest_and_no_mingw_runtime(self):
        dump = subprocess.run([OBJDUMP, "-p", EXE], check=True, capture_output=True,
                              text=True).stdout
        self.assertRegex(dump, r"Subsystem\s+00000002\s+\(Windows GUI\)")
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertIn("kernel32.dll", imported)
        self.assertEqual(imported & MINGW_RUNTIME_DLLS, set(), "a MinGW runtime DLL is imported")
        self.assertIn("SetCurrentProcessExplicitAppUserModelID", dump)
        with open(EXE, "rb") as f:
            data = f.read()
        # No symbol table: the COFF header's symbol count is 0.
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.assertEqual(data[pe:pe + 4], b"PE\0\0")
        self.assertEqual(struct.unpack_from("<I", data, pe + 4 + 12)[0], 0, "symbols left in")
        manifest = re.search(rb"<assembly .*?</assembly>", data, re.S)
        self.assertIsNotNone(manifest, "no manifest")
        dependency = re.search(rb"<assemblyIdentity[^>]*>", manifest.group(), re.S).group()
        self.assertIn(b'name="Microsoft.Windows.Common-Controls"', dependency)
        self.assertIn(b'version="6.0.0.0"', dependency)


def msi_table(msi, table):
    """The rows of an MSI table, each a dict of its columns (msiinfo export)."""
    text = subprocess.run(["msiinfo", "export", msi, table], check=True, capture_output=True,
                          text=True).stdout.replace("\r\n", "\n")
    lines = text.rstrip("\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def msi_property(msi, name):
    return {row["Property"]: row["Value"] for row in msi_table(msi, "Property")}.get(name)


class InstallerTables(unittest.TestCase):
    """What Windows Installer's validation (ICE38, ICE43, ...) and an upgrade read in the MSI."""

    def test_the_shortcuts_component_has_a_registry_key_path_under_hkmu(self):
        components = {row["Component"]: row for row in msi_table(MSI, "Component")}
        registry = {row["Registry"]: row for row in msi_table(MSI, "Registry")}
        shortcuts = msi_table(MSI, "Shortcut")
        self.assertEqual([s["Name"] for s in shortcuts], ["Morvenline"])
        for shortcut in shortcuts:
            component = components[shortcut["Component_"]]
            self.assertTrue(int(component["Attributes"]) & 4, "the key path is not a registry value")
            key = registry[component["KeyPath"]]
            self.assertEqual(key["Root"], "-1", "not under HKMU")  # 2 would be HKLM
            self.assertEqual(key["Key"], "Software\\Morvenline")

    def test_every_file_with_a_version_block_has_its_version_in_the_file_table(self):
        files = {row["FileName"]: row for row in msi_table(MSI, "File")}
        folder = os.path.dirname(EXE)
        self.assertEqual(sorted(files), INSTALLED)
        version = msi_property(MSI, "ProductVersion")
        self.assertEqual(files["morvenline.exe"]["Version"], version + ".0")
        for name, row in files.items():
            self.assertEqual(row["Version"] or None, version_block_of(os.path.join(folder, name)),
                             name)
        self.assertRegex(files["WebView2Loader.dll"]["Version"], r"^\d+\.\d+\.\d+\.\d+$")

    def test_a_rebuild_of_the_same_version_replaces_the_installed_one(self):
        version = msi_property(MSI, "ProductVersion")
        upgrades = [row for row in msi_table(MSI, "Upgrade")
                    if row["ActionProperty"] == "WIX_UPGRADE_DETECTED"]
        self.assertEqual(len(upgrades), 1, upgrades)
        self.assertEqual(upgrades[0]["UpgradeCode"], msi_property(MSI, "UpgradeCode"))
        self.assertEqual(upgrades[0]["VersionMax"], version)
        self.assertTrue(int(upgrades[0]["Attributes"]) & 512, "the same version is not taken")
        actions = {row["Action"] for row in msi_table(MSI, "InstallExecuteSequence")}
        self.assertIn("RemoveExistingProducts", actions)
        self.assertIn("FindRelatedProducts", actions)
        # Each build its own product, all of one upgrade code.
        codes = {msi: msi_property(msi, "ProductCode") for msi in (MSI, REBUILD_MSI, NEXT_MSI)}
        self.assertEqual(len(set(codes.values())), 3, codes)
        self.assertEqual({msi_property(msi, "UpgradeCode") for msi in codes}, {upgrades[0]["UpgradeCode"]})
        self.assertEqual(msi_property(REBUILD_MSI, "ProductVersion"), version)

    def test_the_shortcut_carries_the_programs_app_user_model_id(self):
        rows = msi_table(MSI, "MsiShortcutProperty")
        self.assertEqual([(r["Shortcut_"], r["PropertyKey"], r["PropVariantValue"]) for r in rows],
                         [(msi_table(MSI, "Shortcut")[0]["Shortcut"], APP_USER_MODEL_ID_KEY,
                           APP_USER_MODEL_ID)])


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

    def installed_products(self):
        """(product code, name) of every installed product named Morvenline."""
        code, output = desktop.run("uninstaller", "--list")
        self.assertEqual(code, 0, output)
        found = re.findall(r"^(\{[0-9A-F-]+\})\|\|\|(.*?)\r?$", output, re.M | re.I)
        return [(product.upper(), name) for product, name in found if name == "Morvenline"]

    def remove_every_installation(self):
        """What an interrupted run left."""
        for product, _ in self.installed_products():
            desktop.run("msiexec", "/x", product, "/qn")

    def machine_key_exists(self):
        code, _ = desktop.run("reg", "query", "HKLM\\Software\\Morvenline")
        return code == 0

    def test_the_msi_installs_the_program_which_starts_to_the_dialog_and_uninstalls(self):
        self.remove_every_installation()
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
        self.assertFalse(self.machine_key_exists(), "HKLM\\Software\\Morvenline is left")
        self.assertEqual(self.installed_products(), [])

    def test_a_rebuild_and_then_the_next_version_each_replace_the_installed_product(self):
        self.remove_every_installation()
        before = self.named_after_the_program()
        for msi in (MSI, REBUILD_MSI, NEXT_MSI):
            code, output = desktop.run("msiexec", "/i", msi, "/qn")
            self.assertEqual(code, 0, f"{os.path.basename(msi)}: {output}")
            self.assertEqual(self.installed_products(),
                             [(msi_property(msi, "ProductCode"), "Morvenline")],
                             os.path.basename(msi))
            self.assertEqual(sorted(os.listdir(self.program_files())), INSTALLED)
            self.assertEqual(len(self.shortcuts()), 1, self.shortcuts())
            self.assertTrue(self.machine_key_exists(), "no key path of the shortcut's component")

        code, output = desktop.run("msiexec", "/x", NEXT_MSI, "/qn")
        self.assertEqual(code, 0, output)
        self.assertEqual(self.installed_products(), [])
        self.assertFalse(os.path.exists(self.program_files()))
        self.assertEqual(self.shortcuts(), [])
        self.assertFalse(self.machine_key_exists(), "HKLM\\Software\\Morvenline is left")
        self.assertEqual(sorted(self.named_after_the_program() - before), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + os.environ.get("PROGRAM_CASES", "").split())
