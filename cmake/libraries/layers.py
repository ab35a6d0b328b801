#!/usr/bin/env python3
"""Checks that no library reaches a layer above its own.

  layers.py <layers> <folders> <links>
  layers.py <layers> <folders> <links> --includes <source root> <sources>

<layers> is cmake/libraries/layers.txt (its comment says how a library is
placed). <folders> has one line per library, "<library> <its folder>/";
<links> one per link, "<library> <library it links>"; <sources> one per
source of a library, "<library> <path from the source root>". The first form
checks the links, the second the includes of the libraries' and the
programs' sources: a quoted include is looked up from the source root, then
beside the source; one in angle brackets from the source root only (the
build puts it on every include path). The check fails (exit 1, each fault
said) when a library links or includes one of a higher layer, when a library
has no layer, or when a header of a layer below the tests is listed by no
library or program: its includes would go unread.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
HEADERS = (".h", ".hpp")
TEST_SUPPORT = "tests"


def read_layers(path):
    """[(layer, [patterns])] from the bottom up; a line that starts with
    white space goes on with the layer above it."""
    layers = []
    with open(path, encoding="utf-8") as text:
        for line in text:
            line = line.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            words = line.split()
            if line[0].isspace():
                if not layers:
                    raise ValueError(f"{path}: patterns before the first layer")
                layers[-1][1].extend(words)
            else:
                layers.append((words[0], words[1:]))
    return layers


def read_pairs(path):
    with open(path, encoding="utf-8") as text:
        return [tuple(line.split(None, 1)) for line in text.read().splitlines() if len(line.split(None, 1)) == 2]


class Placement:
    def __init__(self, layers):
        self.names = [name for name, _ in layers]
        self.rank = {name: index for index, name in enumerate(self.names)}
        self.by_name, self.by_folder = {}, {}
        for name, patterns in layers:
            for pattern in patterns:
                (self.by_folder if pattern.endswith("/") else self.by_name)[pattern] = name

    def of_folder(self, folder):
        if TEST_SUPPORT in folder.strip("/").split("/"):
            return self.names[-1]
        best = None
        for pattern, layer in self.by_folder.items():
            if folder.startswith(pattern) and (best is None or len(pattern) > len(best[0])):
                best = (pattern, layer)
        return best[1] if best else None

    def of_library(self, library, folder):
        if TEST_SUPPORT in folder.strip("/").split("/"):
            return self.names[-1]
        return self.by_name.get(library) or self.of_folder(folder)


def place(layers_path, folders_path):
    placement = Placement(read_layers(layers_path))
    layer_of, faults = {}, []
    for library, folder in read_pairs(folders_path):
        layer = placement.of_library(library, folder)
        if layer is None:
            faults.append(f"{library} ({folder}) has no layer in cmake/libraries/layers.txt")
        else:
            layer_of[library] = layer
    return placement, layer_of, faults


def check_links(placement, layer_of, links_path):
    faults = []
    for library, linked in sorted(set(read_pairs(links_path))):
        if library in layer_of and linked in layer_of:
            mine, theirs = layer_of[library], layer_of[linked]
            if placement.rank[theirs] > placement.rank[mine]:
                faults.append(f"{library} ({mine}) links {linked} ({theirs}), a layer above its own")
    return faults


def check_includes(placement, layer_of, root, sources_path, folders_path):
    sources = read_pairs(sources_path)
    owner = {}
    for library, source in sources:
        if library in layer_of:
            # A source listed by libraries of two layers counts as the lower's.
            known = owner.get(source)
            if known is None or placement.rank[layer_of[library]] < placement.rank[layer_of[known]]:
                owner[source] = library
    faults = []
    for library, source in sources:
        if library not in layer_of or not source.endswith((".h", ".hpp", ".cpp", ".cc")):
            continue
        mine = layer_of[library]
        try:
            with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
                included = INCLUDE.findall(text.read())
        except OSError:
            continue
        for quoted, angled in included:
            header = quoted or angled
            candidates = (header, os.path.join(os.path.dirname(source), header)) if quoted else (header,)
            path = None
            for candidate in candidates:
                candidate = os.path.normpath(candidate)
                if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
                    path = candidate
                    break
            if path is None:
                continue
            theirs = layer_of[owner[path]] if path in owner else placement.of_folder(os.path.dirname(path) + "/")
            if theirs is not None and placement.rank[theirs] > placement.rank[mine]:
                faults.append(f"{source} ({library}, {mine}) includes {path} ({theirs}), a layer above its own")
    return faults + check_unlisted(placement, root, read_pairs(folders_path), owner)


def check_unlisted(placement, root, folders, owner):
    """A header under the libraries' folders that nothing lists."""
    tops = sorted({folder.split("/", 1)[0] for _, folder in folders if folder.split("/", 1)[0] not in ("", ".")})
    faults = []
    for top in tops:
        for folder, children, files in os.walk(os.path.join(root, top)):
            relative = os.path.relpath(folder, root).replace(os.sep, "/") + "/"
            layer = placement.of_folder(relative)
            # Build trees and hidden folders are not sources; test support
            # may include anything, so what it leaves unlisted hides nothing.
            children[:] = [child for child in children
                           if not child.startswith(".") and not os.path.exists(os.path.join(folder, child, "CMakeCache.txt"))]
            if layer is None or layer == placement.names[-1]:
                continue
            for name in sorted(files):
                path = relative + name
                if name.endswith(HEADERS) and path not in owner:
                    faults.append(f"{path} ({layer}) is listed by no library or program: its includes go unchecked")
    return faults


def main(arguments):
    if len(arguments) == 4:
        placement, layer_of, faults = place(arguments[1], arguments[2])
        faults += check_links(placement, layer_of, arguments[3])
    elif len(arguments) == 7 and arguments[4] == "--includes":
        placement, layer_of, faults = place(arguments[1], arguments[2])
        faults += check_includes(placement, layer_of, arguments[5], arguments[6], arguments[2])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
