#!/usr/bin/env python3
"""Checks a rule of the objects that live on one queue.

  sequences.py <source root> <sources>

<sources> has one line per source of a library or program, "<library> <path
from the source root>" (the build's library-sources.txt). The check fails
(exit 1, each fault said with its file and line) when a weak-pointer factory
(platform::WeakPtrFactory, also in a std::optional) is not the last member of its class: the next line that is neither blank nor
a comment must close the class ("};"), so that the factory goes first and no
weak pointer finds the object half destroyed.
"""

import os
import re
import sys

FACTORY = re.compile(r"^\s*(?:std::optional<\s*)?(?:platform::)?WeakPtrFactory<[^;]*;\s*(?://.*)?$")
CLOSE = re.compile(r"^\s*};")
COMMENT = re.compile(r"^\s*(?://|/\*|\*)")
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def factory_faults(path, lines):
    faults = []
    for number, line in enumerate(lines):
        if not FACTORY.match(line):
            continue
        following = next((l for l in lines[number + 1:] if l.strip() and not COMMENT.match(l)), "")
        if not CLOSE.match(following):
            faults.append(f"{path}:{number + 1}: the weak-pointer factory is not its class's last member "
                          f"(followed by \"{following.strip()}\")")
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, listing = argv[1], argv[2]
    files = set()
    with open(listing, encoding="utf-8") as text:
        for line in text:
            words = line.split(None, 1)
            if len(words) == 2 and words[1].strip().endswith(SOURCES):
                files.add(words[1].strip())
    texts = {}
    for path in files:
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                texts[path] = text.read().splitlines()
        except OSError:
            continue
    faults = []
    for path in sorted(texts):
        lines = texts[path]
        faults += factory_faults(path, lines)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
