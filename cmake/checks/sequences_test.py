#!/usr/bin/env python3
"""The queue rules' check on small trees: what passes and what fails."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sequences.py")


def run(files, unchecked=None):
    """Runs the check over a tree of {path: text}, each file listed as a
    source of one library, and with `unchecked` the list of the files whose
    claims are not checked yet; gives (exit status, what it said)."""
    with tempfile.TemporaryDirectory() as root:
        def write(path, text):
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
            return full

        for path, text in files.items():
            write(path, text)
        arguments = [root, write("sources.txt", "".join(f"lib {path}\n" for path in files))]
        if unchecked is not None:
            arguments += ["--unchecked", write("unchecked.txt", "# not yet\n" + "".join(f"{p}\n" for p in unchecked))]
        done = subprocess.run([sys.executable, CHECK, *arguments], capture_output=True, text=True)
        return done.returncode, done.stdout


CLAIMED = "// The part is the window's.\n//\n// It belongs to the main\n// queue, as its widgets do.\nclass Part {\n    int state_ = 0;\n};\n"
CHECKER = "    const platform::SequenceChecker mainQueue_{platform::Queue::main()};\n"
CHECKED = "void Part::change() {\n    mainQueue_.check(\"the part\");\n}\n"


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


class QueueClaims(unittest.TestCase):
    def test_a_claim_that_no_checker_says_is_refused_at_its_line_also_over_two_lines(self):
        for claim in ("// It belongs to the main\n// queue, as its widgets do.\n", "// Everything here lives on the agent's main queue.\n",
                      "// All of it is the main queue's.\n", "// The main queue owns the state.\n"):
            with self.subTest(claim=claim):
                status, said = run({"a/Part.h": "#pragma once\n" + claim + "class Part {};\n"})
                self.assertEqual(status, 1)
                self.assertIn("a/Part.h:2: a comment says a queue owns this state", said)

    def test_a_checked_checker_of_the_class_or_a_factory_says_it(self):
        header_with_checker = CLAIMED.replace("    int state_", CHECKER + "    int state_")
        trees = {
            "checked in the header's source": {"a/Part.h": header_with_checker, "a/Part.cpp": CHECKED},
            "checked in a source of the class": {"a/Part.h": header_with_checker, "a/PartEvents.cpp": CHECKED},
            "a private header's claim, checked by the class": {"a/PartPrivate.h": CLAIMED, "a/Part.h": header_with_checker,
                                                               "a/Part.cpp": CHECKED},
            "a weak-pointer factory": {"a/Part.h": CLAIMED.replace("    int state_ = 0;\n", "    int state_ = 0;\n"
                                                                   "    platform::WeakPtrFactory<Part> weak_{this};\n")},
            "a test's claim": {"a/tests/Part_test.cpp": CLAIMED},
            "checked where another name's source defines the class": {"a/Part.h": header_with_checker,
                                                                       "a/SmallParts.cpp": CHECKED},
            "a nested part's header, checked by its class": {
                "a/PartWidgets.h": CLAIMED.replace("class Part {", "struct Part::Widgets {"),
                "a/PartPrivate.h": "struct Part::Impl : Widgets {\n" + CHECKER + "};\n",
                "a/Part.h": "class Part {};\n", "a/PartEvents.cpp": CHECKED},
            "checked in its constructor there": {"a/Part.h": header_with_checker,
                                                 "a/SmallParts.cpp": "Part::Part() {\n    mainQueue_.check(\"the part\");\n}\n"},
        }
        for name, tree in trees.items():
            with self.subTest(tree=name):
                self.assertEqual(run(tree), (0, ""))

    def test_a_checker_never_checked_or_of_another_class_says_nothing(self):
        header_with_checker = CLAIMED.replace("    int state_", CHECKER + "    int state_")
        trees = {
            "declared, never checked": {"a/Part.h": header_with_checker, "a/Part.cpp": "void Part::change() {}\n"},
            "checked by a class whose name only starts the same": {"a/Part.h": CLAIMED, "a/PartList.h": header_with_checker,
                                                                   "a/PartList.cpp": CHECKED},
            "checked in another folder": {"a/Part.h": header_with_checker, "b/Part.cpp": CHECKED},
            "another checker checked": {"a/Part.h": header_with_checker,
                                        "a/Part.cpp": CHECKED.replace("mainQueue_.check", "other_.check")},
            "a source that only uses the class": {"a/Part.h": header_with_checker,
                                                  "a/Use.cpp": "void use() {\n    Part::change();\n    mainQueue_.check(\"x\");\n}\n"},
        }
        for name, tree in trees.items():
            with self.subTest(tree=name):
                self.assertEqual(run(tree)[0], 1)

    def test_a_listed_file_passes_until_its_claims_are_checked_then_it_must_leave_the_list(self):
        self.assertEqual(run({"a/Part.h": CLAIMED}, ["a/Part.h"]), (0, ""))
        header_with_checker = CLAIMED.replace("    int state_", CHECKER + "    int state_")
        status, said = run({"a/Part.h": header_with_checker, "a/Part.cpp": CHECKED}, ["a/Part.h"])
        self.assertEqual(status, 1)
        self.assertIn("a/Part.h: listed as unchecked, but no claim of it is left unchecked", said)
        status, said = run({"a/Part.h": CLAIMED}, ["a/Part.h", "a/Gone.h"])
        self.assertEqual(status, 1)
        self.assertIn("a/Gone.h: listed as unchecked, but no such source", said)


if __name__ == "__main__":
    unittest.main()
