"""What grew between two heap profiles of one process (tests/soak/heap_profile):

    heap_profile_diff.py EARLIER LATER [N=12]

The N allocation stacks whose bytes in use grew the most, then the growth summed by the first
library (or source file of ours) on each stack that is not the allocator, GLib or GObject."""

import re
import sys
from collections import Counter


def parse(path):
    with open(path, errors="replace") as f:
        text = f.read()
    stacks = {}
    for block in text.split("\n\n"):
        lines = block.strip().split("\n")
        head = re.match(r"(\d+) byte\(s\) \(\d+%\) in (\d+) allocation", lines[0])
        if not head:
            continue
        key = "\n".join(re.sub(r"^\s*#\d+ 0x[0-9a-f]+ ", "", line)[:160] for line in lines[1:])
        stacks[key] = (int(head.group(1)), int(head.group(2)))
    return stacks


def owner(stack):
    for line in stack.split("\n"):
        if any(part in line for part in ("asan_", "libsanitizer", "libglib-2.0", "libgobject-2.0")):
            continue
        ours = re.search(r"/(src/[^:]+)", line)
        if ours:
            return ours.group(1)
        library = re.search(r"/([^/]+\.so[.0-9]*)\+", line)
        if library:
            return library.group(1)
    return "?"


def main():
    earlier, later = parse(sys.argv[1]), parse(sys.argv[2])
    shown = int(sys.argv[3]) if len(sys.argv) > 3 else 12
    rows = []
    for stack in set(earlier) | set(later):
        (bytes_a, count_a), (bytes_b, count_b) = earlier.get(stack, (0, 0)), later.get(stack, (0, 0))
        rows.append((bytes_b - bytes_a, count_b - count_a, bytes_a, bytes_b, stack))
    rows.sort(key=lambda row: row[0], reverse=True)
    for grown, count, bytes_a, bytes_b, stack in rows[:shown]:
        print(f"{grown:+} bytes ({count:+} allocations): {bytes_a} -> {bytes_b}")
        for line in stack.split("\n")[:16]:
            if "asan_malloc" not in line and "asan_new" not in line:
                print("     ", line)
    by_owner = Counter()
    for grown, _, _, _, stack in rows:
        by_owner[owner(stack)] += grown
    print("\ngrowth by owner:")
    for name, grown in by_owner.most_common():
        if grown:
            print(f"  {grown:+12} {name}")


if __name__ == "__main__":
    main()
