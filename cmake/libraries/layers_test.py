#!/usr/bin/env python3
"""The layer check on small trees: what passes and what fails."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.py")
PROJECT_LAYERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.txt")

LAYERS = """\
# bottom first
base      base/
middle    mid/ special_lib
          more/
top       top/
tests     testing/
"""

FOLDERS = {
    "base_lib": "base/",
    "mid_lib": "mid/part/",
    "more_lib": "more/",
    "special_lib": "top/special/",
    "top_lib": "top/",
    "mid_support": "mid/tests/",
    "testing_lib": "testing/",
}


def run(links=(), includes=None, folders=FOLDERS, layers=LAYERS, unlisted=()):
    """Runs the check over a tree of the given includes ({source: [headers]},
    each source listed by the library that its first word names; a header
    written "<...>" is included in angle brackets). A header that no source
    of the table is is written too, listed by the library of its folder if
    one holds it;
    those of `unlisted` are written and listed by none."""
    with tempfile.TemporaryDirectory() as root:
        def write(name, text):
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            return path

        def library_of(path):
            held = [(len(folder), library) for library, folder in folders.items() if path.startswith(folder)]
            return max(held)[1] if held else None

        arguments = [
            write("layers.txt", layers),
            write("folders.txt", "".join(f"{library} {folder}\n" for library, folder in folders.items())),
            write("links.txt", "".join(f"{a} {b}\n" for a, b in links)),
        ]
        if includes is not None:
            listed = ""
            for (library, source), headers in includes.items():
                lines = [f"#include {h}\n" if h.startswith("<") else f'#include "{h}"\n' for h in headers]
                write(f"tree/{source}", "".join(lines) + "#include <vector>\n")
                listed += f"{library} {source}\n"
            for header in (h.strip("<>") for headers in includes.values() for h in headers):
                if not header.startswith("..") and not os.path.exists(os.path.join(root, "tree", header)):
                    write(f"tree/{header}", "#pragma once\n")
                    if library_of(header):
                        listed += f"{library_of(header)} {header}\n"
            for header in unlisted:
                write(f"tree/{header}", "#pragma once\n")
            arguments += ["--includes", os.path.join(root, "tree"), write("sources.txt", listed)]
        done = subprocess.run([sys.executable, CHECK, *arguments], capture_output=True, text=True)
        return done.returncode, done.stdout


class LayerCheck(unittest.TestCase):
    def test_links(self):
        cases = [
            # (what, links, fails, said)
            ("links down and within a layer", [("top_lib", "mid_lib"), ("mid_lib", "more_lib"), ("mid_lib", "base_lib")], False, ""),
            ("a link one layer up", [("base_lib", "mid_lib")], True, "base_lib (base) links mid_lib (middle)"),
            ("a link two layers up", [("base_lib", "top_lib")], True, "base_lib (base) links top_lib (top)"),
            ("a name places a library above its folder's layer", [("top_lib", "special_lib")], False, ""),
            ("a library placed by name is held to its layer", [("special_lib", "top_lib")], True, "special_lib (middle) links top_lib (top)"),
            ("test support links anything", [("mid_support", "top_lib"), ("testing_lib", "top_lib")], False, ""),
            ("a library may not link test support", [("top_lib", "mid_support")], True, "top_lib (top) links mid_support (tests)"),
        ]
        for what, links, fails, said in cases:
            with self.subTest(what):
                code, output = run(links)
                self.assertEqual(code, 1 if fails else 0, output)
                if said:
                    self.assertIn(said, output)
                else:
                    self.assertEqual(output, "")

    def test_a_library_without_a_layer_fails(self):
        code, output = run(folders={**FOLDERS, "stray_lib": "elsewhere/"})
        self.assertEqual(code, 1)
        self.assertIn("stray_lib (elsewhere/) has no layer", output)

    def test_includes(self):
        cases = [
            # (what, {(library, source): [headers]}, fails, said)
            ("includes down, beside and unknown",
             {("top_lib", "top/a.cpp"): ["mid/part/b.h", "a.h", "base/c.h"]}, False, ""),
            ("a header of a layer above, by the root",
             {("base_lib", "base/a.cpp"): ["top/b.h"]}, True, "base/a.cpp (base_lib, base) includes top/b.h (top)"),
            ("a header of a layer above, beside the source",
             {("top_lib", "top/b.h"): [], ("base_lib", "base/a.cpp"): ["../top/b.h"]}, True, "includes top/b.h (top)"),
            ("a header listed by a library is of its library's layer",
             {("special_lib", "top/special/s.h"): [], ("mid_lib", "mid/part/a.cpp"): ["top/special/s.h"]}, False, ""),
            ("a header of a layer above, in angle brackets",
             {("base_lib", "base/a.cpp"): ["<top/b.h>"]}, True, "base/a.cpp (base_lib, base) includes top/b.h (top)"),
            ("angle brackets are not looked up beside the source",
             {("top_lib", "top/b.h"): [], ("base_lib", "base/a.cpp"): ["<../top/b.h>"]}, False, ""),
            ("a header of a layer above, in a header",
             {("base_lib", "base/a.h"): ["top/b.h"]}, True, "base/a.h (base_lib, base) includes top/b.h (top)"),
        ]
        for what, includes, fails, said in cases:
            with self.subTest(what):
                code, output = run(includes=includes)
                self.assertEqual(code, 1 if fails else 0, output)
                if said:
                    self.assertIn(said, output)
                else:
                    self.assertEqual(output, "")

    def test_a_header_that_nothing_lists_fails(self):
        # Its includes would never be read: each must be listed by a library
        # or a program. Test support may include anything, so its own go.
        cases = [
            ("in a library's folder", ["base/hidden.h"], True, "base/hidden.h (base) is listed by no library or program"),
            ("in a folder below a library's", ["mid/part/deeper/hidden.hpp"], True, "mid/part/deeper/hidden.hpp (middle)"),
            ("in test support", ["mid/tests/support.h", "testing/fake.h"], False, ""),
            ("a source file, not a header", ["base/hidden.cpp"], False, ""),
        ]
        for what, unlisted, fails, said in cases:
            with self.subTest(what):
                code, output = run(includes={("base_lib", "base/a.cpp"): [], ("top_lib", "top/t.cpp"): [],
                                             ("testing_lib", "testing/t.cpp"): []}, unlisted=unlisted)
                self.assertEqual(code, 1 if fails else 0, output)
                if said:
                    self.assertIn(said, output)
                else:
                    self.assertEqual(output, "")

    def test_the_projects_layers_read(self):
        with open(PROJECT_LAYERS, encoding="utf-8") as layers:
            code, output = run(folders={"platform": "platform/", "Tessera_lib": "app/Tessera/"},
                               links=[("platform", "Tessera_lib")], layers=layers.read())
        self.assertEqual(code, 1)
        self.assertIn("platform (platform) links Tessera_lib (Tessera)", output)


if __name__ == "__main__":
    unittest.main()
