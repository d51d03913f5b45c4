#!/usr/bin/env python3
"""Fails when an include runs against the layering.

The folders stand on each other from the bottom up; a file may include from its own folder and
from the folders below it, never from one above or beside it:

    platform/            the layer that stands where Win32 stood (hosts, media, vwin32, printing, os)
    core/                the shared record, statuses, the payload format, what the job reports
    payload/             the payload's parts: header, decoder, checksum, geometry, packing
    records/             the record stream and what the restorer does with it
    disk/  print/        writing diskettes; printing the texts (side by side: neither includes the other)
    ui/                  the dialogs
    startup/             the entry, the command line, the restore job

tools/ (keldpack) stands on platform/, core/, payload/ and records/.

Outside platform/ no file includes a system or toolkit header: only the C++ standard library and
the compression libraries (zlib, zopfli, libdeflate) and CLI11 for keldpack's command line.

Usage: check_layering.py [REPO]   (prints each offending include; exit 1 when there is one)
"""
import os
import re
import sys

BELOW = {
    "platform": {"platform"},
    "core": {"platform", "core"},
    "payload": {"platform", "core", "payload"},
    "records": {"platform", "core", "payload", "records"},
    "disk": {"platform", "core", "payload", "records", "disk"},
    "print": {"platform", "core", "payload", "records", "print"},
    "ui": {"platform", "core", "payload", "records", "disk", "print", "ui"},
    "startup": {"platform", "core", "payload", "records", "disk", "print", "ui", "startup"},
    "tools": {"platform", "core", "payload", "records", "tools"},
}

# The C++ standard library (with the C library's <cname> headers) and the libraries that the
# code above platform/ may use directly.
STANDARD = {
    "algorithm", "any", "array", "atomic", "bit", "bitset", "cassert", "cctype", "cerrno", "cfloat",
    "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath", "compare", "concepts",
    "condition_variable", "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio",
    "cstdlib", "cstring", "ctime", "cuchar", "cwchar", "cwctype", "deque", "exception",
    "filesystem", "format", "forward_list", "fstream", "functional", "future", "initializer_list",
    "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator", "latch", "limits", "list",
    "locale", "map", "memory", "memory_resource", "mutex", "new", "numbers", "numeric", "optional",
    "ostream", "queue", "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore",
    "set", "shared_mutex", "source_location", "span", "sstream", "stack", "stdexcept",
    "stop_token", "streambuf", "string", "string_view", "system_error", "thread", "tuple",
    "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility",
    "valarray", "variant", "vector", "version",
}
LIBRARIES = re.compile(r"^(zlib\.h|zopfli/[a-z_]+\.h|libdeflate\.h|CLI/CLI\.hpp)$")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def check(repo):
    faults = []
    for top in BELOW:
        for folder, _, files in os.walk(os.path.join(repo, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".hpp", ".c", ".cpp", ".xpm")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, repo)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        kind, target = match.groups()
                        where = f"{relative}:{number}: {line.strip()}"
                        if kind == '"':
                            first = target.split("/")[0]
                            if "/" in target and first in BELOW and first not in BELOW[top]:
                                faults.append(f"{where}  ({top}/ may not include from {first}/)")
                        elif top != "platform" and target not in STANDARD and not LIBRARIES.match(target):
                            faults.append(f"{where}  (a system or toolkit header outside platform/)")
    return faults


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(repo))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes run against the layering", file=sys.stderr)
        return 1
    print("the layering holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
