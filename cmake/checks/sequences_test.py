#!/usr/bin/env python3
"""The queue rules' check on small trees: what passes and what fails."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sequences.py")


def run(files):
    """Runs the check over a tree of {path: text}, each file listed as a
    source of one library; gives (exit status, what it said)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        listing = os.path.join(root, "sources.txt")
        with open(listing, "w", encoding="utf-8") as out:
            out.write("".join(f"lib {path}\n" for path in files))
        done = subprocess.run([sys.executable, CHECK, root, listing], capture_output=True, text=True)
        return done.returncode, done.stdout


def owner(after_factory, factory="platform::WeakPtrFactory<Owner> weak_{this};"):
    return (
        "class Owner {\n"
        "public:\n"
        "    void f();\n"
        "private:\n"
        "    int state_ = 0;\n"
        f"    {factory}\n"
        f"{after_factory}"
        "};\n"
    )


class FactoryLast(unittest.TestCase):
    def test_a_factory_closing_its_class_passes_also_after_comments(self):
        for after in ("", "\n", "    // nothing after it\n", "    /* nor this */\n"):
            with self.subTest(after=after):
                self.assertEqual(run({"a/Owner.h": owner(after)}), (0, ""))

    def test_a_member_or_declaration_after_the_factory_is_refused_with_its_place(self):
        for after in ("    int later_ = 0;\n", "    std::shared_ptr<int> later_;\n", "public:\n    void g();\n"):
            with self.subTest(after=after):
                status, said = run({"a/Owner.h": owner(after)})
                self.assertEqual(status, 1)
                self.assertIn("a/Owner.h:6: the weak-pointer factory is not its class's last member", said)

    def test_the_optional_and_unqualified_forms_and_a_factory_in_a_source_are_checked(self):
        for factory in ("std::optional<platform::WeakPtrFactory<Owner>> weak;", "WeakPtrFactory<Owner> weak{this};"):
            with self.subTest(factory=factory):
                self.assertEqual(run({"a/Owner.cpp": owner("    int later_ = 0;\n", factory)})[0], 1)
                self.assertEqual(run({"a/Owner.cpp": owner("", factory)}), (0, ""))

    def test_a_factory_made_in_a_function_is_no_member(self):
        source = "void f() {\n    auto made = std::make_unique<platform::WeakPtrFactory<Owner>>(this);\n    use(made);\n}\n"
        self.assertEqual(run({"a/f.cpp": source}), (0, ""))


if __name__ == "__main__":
    unittest.main()
