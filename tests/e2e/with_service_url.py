"""Copies a finished web build into another folder with the cloud service's base URL replaced.

The web build bakes the service's base URL in at build time (the public environment module and the
chunk that imports it). The end-to-end executable needs the same pages pointed at the reference
service the tests start, so this writes a copy with every occurrence of the built URL swapped.

Usage: with_service_url.py <web build> <out folder> <base URL> <stamp file>"""

import os
import re
import shutil
import sys


def built_url(build):
    with open(os.path.join(build, "_app", "env.js"), encoding="utf-8") as f:
        found = re.search(r'PUBLIC_PROD_URL = "([^"]+)"', f.read())
    if not found:
        sys.exit(f"{build}/_app/env.js names no PUBLIC_PROD_URL")
    return found.group(1)


def main():
    build, out, url, stamp = sys.argv[1:5]
    if not url.endswith("/"):
        sys.exit(f"the base URL must end in '/': {url}")
    old = built_url(build).encode()
    new = url.encode()
    if os.path.isdir(out):
        shutil.rmtree(out)
    replaced = 0
    for folder, _, files in os.walk(build):
        target = os.path.join(out, os.path.relpath(folder, build))
        os.makedirs(target, exist_ok=True)
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            if name.endswith((".js", ".html", ".json", ".css")) and old in data:
                data = data.replace(old, new)
                replaced += 1
            with open(os.path.join(target, name), "wb") as f:
                f.write(data)
    if replaced == 0:
        sys.exit(f"no file of {build} holds {old.decode()}")
    with open(stamp, "w", encoding="utf-8") as f:
        f.write(f"{url} in {replaced} files\n")


if __name__ == "__main__":
    main()
