"""Completes the tables of an MSI that wixl made, where wixl leaves out what Windows Installer reads:

- File: the version of each file that has a version block (morvenline.exe, the engine's loader),
  read from the file itself, so that a repair or an upgrade compares versions, not dates.
- Registry: wixl writes its own number (4) for Root="HKMU"; Windows Installer's is -1 (the
  installation's own hive: HKLM for all users, HKCU for one).
- Upgrade: the row that finds older installations also finds one of the same version
  (VersionMax inclusive), so a rebuild of the same version replaces the installed one.
- MsiShortcutProperty (new): each shortcut carries the program's Application User Model ID, the
  one the process sets for itself, so that the taskbar groups the program with its shortcut.

    msi_tables.py MSI FILES_FOLDER APP_USER_MODEL_ID

Uses msiinfo and msibuild (msitools).
"""

import os
import struct
import subprocess
import sys
import tempfile

# wixl's number for Root="HKMU", and Windows Installer's.
WIXL_HKMU = "4"
MSI_HKMU = "-1"
VERSION_MAX_INCLUSIVE = 512  # msidbUpgradeAttributesVersionMaxInclusive
# The property key System.AppUserModel.ID.
APP_USER_MODEL_ID_KEY = "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5"
FIXED_FILE_INFO_SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def file_version(path):
    """The file version of a PE file's version block ("1.0.1.0"), or None when it has none."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        return None
    at = data.find(FIXED_FILE_INFO_SIGNATURE)
    while at != -1 and at % 4:
        at = data.find(FIXED_FILE_INFO_SIGNATURE, at + 1)
    if at == -1:
        return None
    # VS_FIXEDFILEINFO: signature, structure version, file version (most, least significant).
    most, least = struct.unpack_from("<II", data, at + 8)
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def export(msi, table):
    """A table as the three header lines of its .idt text and its rows (lists of fields)."""
    text = subprocess.run(["msiinfo", "export", msi, table], check=True, capture_output=True,
                          text=True).stdout
    lines = text.rstrip("\r\n").replace("\r\n", "\n").split("\n")
    return lines[:3], [line.split("\t") for line in lines[3:] if line]


def import_table(msi, folder, table, header, rows):
    path = os.path.join(folder, table + ".idt")
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in header))
        f.write("".join("\t".join(row) + "\r\n" for row in rows))
    subprocess.run(["msibuild", msi, "-i", path], check=True)


def complete(msi, files_folder, app_user_model_id):
    with tempfile.TemporaryDirectory(prefix="msi-tables-") as folder:
        header, rows = export(msi, "File")
        columns = header[0].split("\t")
        name, version = columns.index("FileName"), columns.index("Version")
        for row in rows:
            found = file_version(os.path.join(files_folder, row[name].split("|")[-1]))
            if found:
                row[version] = found
        import_table(msi, folder, "File", header, rows)

        header, rows = export(msi, "Registry")
        root = header[0].split("\t").index("Root")
        for row in rows:
            if row[root] == WIXL_HKMU:
                row[root] = MSI_HKMU
        import_table(msi, folder, "Registry", header, rows)

        header, rows = export(msi, "Upgrade")
        columns = header[0].split("\t")
        attributes, action = columns.index("Attributes"), columns.index("ActionProperty")
        for row in rows:
            if row[action] == "WIX_UPGRADE_DETECTED":
                row[attributes] = str(int(row[attributes]) | VERSION_MAX_INCLUSIVE)
        import_table(msi, folder, "Upgrade", header, rows)

        _, shortcuts = export(msi, "Shortcut")
        import_table(msi, folder, "MsiShortcutProperty",
                     ["MsiShortcutProperty\tShortcut_\tPropertyKey\tPropVariantValue",
                      "s72\ts72\ts0\ts0",
                      "MsiShortcutProperty\tMsiShortcutProperty"],
                     [[f"AppUserModelId{i}", shortcut[0], APP_USER_MODEL_ID_KEY, app_user_model_id]
                      for i, shortcut in enumerate(shortcuts)])


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    complete(*sys.argv[1:])
