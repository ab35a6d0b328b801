#!/usr/bin/env python3
"""Checks two rules of the objects that live on one queue.

  sequences.py <source root> <sources> [--unchecked <list>]

<sources> has one line per source of a library or program, "<library> <path
from the source root>" (the build's library-sources.txt). The check fails
(exit 1, each fault said with its file and line) when a weak-pointer factory
(platform::WeakPtrFactory, also in a std::optional) is not the last member of its class: the next line that is neither blank nor
a comment must close the class ("};"), so that the factory goes first and no
weak pointer finds the object half destroyed; and when a comment says that a
queue owns some state and its class has neither a weak-pointer factory nor a
SequenceChecker member that its sources check by name ("mainQueue_.check(").
A file of the --unchecked list may keep such a comment until it is checked.
"""

import os
import re
import sys

FACTORY = re.compile(r"^\s*(?:std::optional<\s*)?(?:platform::)?WeakPtrFactory<[^;]*;\s*(?://.*)?$")
CLOSE = re.compile(r"^\s*};")
COMMENT = re.compile(r"^\s*(?://|/\*|\*)")
CLAIM = re.compile(
    r"\b(?:belongs?|belonging) to the [\w' ]*queue\b"
    r"|\blives? on the [\w' ]*queue\b"
    r"|\bqueue\b[^.;]*\bowns\b"
    r"|\bis the [\w' ]*queue's\b"
    r"|\bqueue: [^.]*\blives there\b",
    re.I,
)
# A checker member: its name.
CHECKER = re.compile(r"\bSequenceChecker\s+(\w+)\s*(?:[{;=]|$)")
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def comment_text(line):
    """The comment of a line without its marks, or None."""
    stripped = line.strip()
    if COMMENT.match(line):
        return stripped.lstrip("/*").strip()
    at = line.find("//")
    return line[at + 2:].strip() if at >= 0 else None


def claims(lines):
    """Line numbers (from 1) of comments that say a queue owns state; a
    claim may run on into the next comment line."""
    found = []
    for number, line in enumerate(lines):
        text = comment_text(line)
        if not text:
            continue
        after = comment_text(lines[number + 1]) if number + 1 < len(lines) and COMMENT.match(lines[number + 1]) else None
        if CLAIM.search(text + (" " + after if after else "")) and not (found and found[-1] == number):
            found.append(number + 1)
    return found


def is_test(path):
    parts = path.split("/")
    return "tests" in parts or parts[0] == "testing" or os.path.basename(path).startswith("Manual")


def class_of(path, files):
    """The class a source is part of, by name: a header's own name without
    "Private" or "Impl"; a source's the longest such name of a header of its
    folder that starts its name, else its own."""
    folder, name = os.path.split(path)
    stem, extension = os.path.splitext(name)

    def bare(header_stem):
        for suffix in ("Private", "Impl"):
            if header_stem.endswith(suffix) and len(header_stem) > len(suffix):
                return header_stem[: -len(suffix)]
        return header_stem

    if extension in (".h", ".hpp"):
        return folder, bare(stem)
    headers = [bare(os.path.splitext(os.path.basename(f))[0]) for f in files
               if os.path.dirname(f) == folder and f.endswith((".h", ".hpp"))]
    owners = [h for h in headers if stem.startswith(h)]
    return folder, max(owners, key=len) if owners else stem


def defines(lines, name):
    """Whether the lines define a member of the class `name` (a definition
    starts its line: "void Name::f(", "Name::Name(")."""
    member = re.compile(r"^(?:[A-Za-z_][^;{}]*[\s*&:])?" + re.escape(name) + r"::~?\w+\s*\(")
    return any(member.match(line) for line in lines)


# A class or struct defined (not only declared) on its line, with the class
# it is nested in: "struct Window::Impl : Base {" gives ("Window", "Impl").
DEFINED = re.compile(r"^(?:class|struct)\s+(\w+)(?:::(\w+))?\b[^;]*$")


def classes(files):
    """{class: [its sources]} over all the files ({path: lines}), by
    class_of. A header's class also holds the sources of its folder that
    define members of the classes it defines (two small windows in one
    source, say), and a header that defines a part of another class
    ("struct Window::Widgets") holds that class's sources as well."""
    by_folder = {}
    for f in files:
        by_folder.setdefault(os.path.dirname(f), []).append(f)
    by_name = {}
    for folder_files in by_folder.values():
        for f in folder_files:
            by_name.setdefault(class_of(f, folder_files), []).append(f)
    held = {key: list(sources) for key, sources in by_name.items()}
    for folder, folder_files in by_folder.items():
        for header in [f for f in folder_files if f.endswith((".h", ".hpp"))]:
            key = class_of(header, folder_files)
            defined = [m for m in (DEFINED.match(line) for line in files[header]) if m]
            names = {m.group(1) for m in defined}
            for outer in {m.group(1) for m in defined if m.group(2)} - {key[1]}:
                held[key] += [f for f in by_name.get((folder, outer), []) if f not in held[key]]
            for f in folder_files:
                if f.endswith((".cpp", ".cc")) and f not in held[key] and any(defines(files[f], n) for n in names):
                    held[key].append(f)
    return held


def claim_faults(path, lines, texts, sources_of, folders):
    found = claims(lines)
    if not found or is_test(path):
        return []
    held = [texts[c] for c in sources_of[class_of(path, folders[os.path.dirname(path)])]]
    names = {m.group(1) for t in held for l in t for m in [CHECKER.search(l)] if m}
    checked = any(re.search(r"\b" + re.escape(n) + r"\.check\(", l) for n in names for t in held for l in t)
    if checked or any(FACTORY.match(l) for t in held for l in t):
        return []
    return [f"{path}:{number}: a comment says a queue owns this state, and no checked SequenceChecker or weak-pointer "
            f"factory of its class says so: \"{lines[number - 1].strip()}\"" for number in found]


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
    if len(argv) not in (3, 5) or len(argv) == 5 and argv[3] != "--unchecked":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, listing = argv[1], argv[2]
    unchecked = set()
    if len(argv) == 5:
        with open(argv[4], encoding="utf-8") as text:
            unchecked = {line.split("#", 1)[0].strip() for line in text} - {""}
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
    sources_of = classes(texts)
    folders = {}
    for path in texts:
        folders.setdefault(os.path.dirname(path), []).append(path)
    faults = []
    for path in sorted(texts):
        lines = texts[path]
        faults += factory_faults(path, lines)
        claimed = claim_faults(path, lines, texts, sources_of, folders)
        if path in unchecked:
            if not claimed:
                faults.append(f"{path}: listed as unchecked, but no claim of it is left unchecked: take it off the list")
            continue
        faults += claimed
    for path in sorted(unchecked - set(texts)):
        faults.append(f"{path}: listed as unchecked, but no such source: take it off the list")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
