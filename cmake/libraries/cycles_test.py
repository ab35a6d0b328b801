#!/usr/bin/env python3
"""The link-cycle check on small graphs: what passes and what fails."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cycles.py")


def run(links):
    with tempfile.TemporaryDirectory() as folder:
        graph = os.path.join(folder, "links.txt")
        with open(graph, "w", encoding="utf-8") as out:
            out.write("".join(f"{a} {b}\n" for a, b in links))
        done = subprocess.run([sys.executable, CHECK, graph], capture_output=True, text=True)
        return done.returncode, done.stdout


class CycleCheck(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, links, fails, said)
            ("layers without a cycle", [("a", "b"), ("b", "c"), ("a", "c")], False, ""),
            ("a library linking itself is no cycle", [("a", "a")], False, ""),
            ("a cycle of two", [("a", "b"), ("b", "a")], True, "a, b"),
            ("a long cycle, found whole", [("a", "b"), ("b", "c"), ("c", "d"), ("d", "a"), ("d", "e")], True, "a, b, c, d"),
            ("two cycles, each said", [("a", "b"), ("b", "a"), ("x", "y"), ("y", "x")], True, "x, y"),
        ]
        for what, links, fails, said in cases:
            with self.subTest(what):
                code, output = run(links)
                self.assertEqual(code, 1 if fails else 0, output)
                if said:
                    self.assertIn(said, output)
                else:
                    self.assertEqual(output, "")


if __name__ == "__main__":
    unittest.main()
