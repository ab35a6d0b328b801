#!/usr/bin/env python3
"""The C++ keyed archiver and the independent peer, testing/keyed_archive.py
(nothing but Python's plistlib), read each other's archives.

Usage: keyed_archive_interop.py <writer> <testing folder> <real archives folder>

- The writer's archive of a fixed host message decodes, kind for kind, to the
  message this script holds, and its objects are laid out as the peer lays
  them out.
- The peer's archive of the same message, echoed by the writer (decoded and
  archived again in C++), decodes to the message again.
- Every real archive, binary or XML, is decoded or refused alike by both: the
  peer decodes the file and what the writer's echo of it gives.

The real archives live outside the project; without them the project's CI run
(.ci/run, which sets TESSERA_REQUIRE_SHARED_FIXTURES where it finds them beside
the clone) fails and any other run leaves that part out, saying so.
"""
import datetime
import os
import pathlib
import plistlib
import subprocess
import sys

keyed_archive = None  # testing/keyed_archive.py, imported from the folder given

EXPECTED = {
    "MESSAGE_ID": 1000,
    "API_VERSION": "1.0",
    "numeric": {"api": 1001},
    "textual": {"api": "1052"},
    "flag": True,
    "off": False,
    "ratio": 0.25,
    "whole": 1.0,
    "negative": -7,
    "large": 1 << 62,
    "text": "Mises à jour fréquentes — 日本語 😀",
    "blob": b"\x00\x01\xfe\xff",
    "when": datetime.datetime(2024, 5, 6, 7, 8, 9, 123000, tzinfo=datetime.timezone.utc),
    "none": "NULL",  # replaced by keyed_archive.NULL once imported
    "EVENT_PARAM": [
        {"LSID": "abc", "SESSION_DURATION": 42},
        {"LSID": "def", "mixed": [1, 1.0, "1", True]},
    ],
    "empty": {},
    "emptyList": [],
}


def differences(actual, expected, path="root", date_tolerance=1e-6):
    if isinstance(expected, datetime.datetime):
        if not isinstance(actual, datetime.datetime) or abs((actual - expected).total_seconds()) > date_tolerance:
            yield "%s: %r, expected %r" % (path, actual, expected)
    elif type(actual) is not type(expected):
        yield "%s: %r (%s), expected %r (%s)" % (path, actual, type(actual).__name__, expected, type(expected).__name__)
    elif isinstance(expected, dict):
        if sorted(actual, key=repr) != sorted(expected, key=repr):
            yield "%s: keys %r, expected %r" % (path, sorted(actual, key=repr), sorted(expected, key=repr))
        for key in expected:
            if key in actual:
                yield from differences(actual[key], expected[key], "%s.%s" % (path, key), date_tolerance)
    elif isinstance(expected, (list, tuple)):  # a KeyedDictionary is a list of pairs
        if len(actual) != len(expected):
            yield "%s: %d members, expected %d" % (path, len(actual), len(expected))
        for index, (a, e) in enumerate(zip(actual, expected)):
            yield from differences(a, e, "%s[%d]" % (path, index), date_tolerance)
    elif actual != expected:
        yield "%s: %r, expected %r" % (path, actual, expected)


def sorted_keys(value):
    """The value with every dictionary's keys in the C++ archiver's order."""
    if isinstance(value, dict):
        return {key: sorted_keys(value[key]) for key in sorted(value)}
    if isinstance(value, list):
        return [sorted_keys(member) for member in value]
    return value


def run_writer(writer, *arguments, given=b""):
    return subprocess.run([writer, *arguments], input=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)


def decoded(data):
    """("value", v) or ("refused", message)."""
    try:
        return "value", keyed_archive.unarchive(data)
    except keyed_archive.ArchiveError as error:
        return "refused", str(error)


def check_writers_archive(writer):
    result = run_writer(writer)
    if result.returncode != 0:
        return ["the writer failed: %s" % result.stderr.decode(errors="replace")]
    problems = list(differences(keyed_archive.unarchive(result.stdout), EXPECTED, "written"))
    theirs = plistlib.loads(result.stdout)["$objects"]
    ours = keyed_archive.archive_objects(sorted_keys(EXPECTED))["$objects"]
    if theirs != ours:
        problems.append("written: the objects are not laid out as the peer lays them out:\n  %r\n  %r" % (theirs, ours))
    return problems


def check_echo_of_peers_archive(writer):
    result = run_writer(writer, "--echo", given=keyed_archive.archive(EXPECTED))
    if result.returncode != 0:
        return ["echo: the writer refused the peer's archive: %s" % result.stderr.decode(errors="replace")]
    return list(differences(keyed_archive.unarchive(result.stdout), EXPECTED, "echoed"))


def check_real_archives(writer, folder):
    problems = []
    files = sorted(path for path in folder.iterdir() if path.is_file())
    for path in files:
        original = path.read_bytes()
        peer = decoded(original)
        result = run_writer(writer, "--echo", given=original)
        if result.returncode != 0:
            if peer[0] == "value":
                problems.append("%s: the peer reads it, the C++ reader refuses it: %s"
                                % (path.name, result.stderr.decode(errors="replace").strip()))
            continue
        if peer[0] == "refused":
            problems.append("%s: the C++ reader reads it, the peer refuses it: %s" % (path.name, peer[1]))
            continue
        # The C++ reader keeps a date to the millisecond, and echoes a top
        # level without a root as a dictionary of its entries.
        expected = dict(peer[1]) if isinstance(peer[1], keyed_archive.ArchiveTop) else peer[1]
        problems.extend(differences(keyed_archive.unarchive(result.stdout), expected, path.name, date_tolerance=0.0005))
    if not files:
        problems.append("no archives in %s" % folder)
    return problems


def main():
    global keyed_archive
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    writer, testing, real = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    sys.path.insert(0, testing)
    import keyed_archive as module
    keyed_archive = module
    EXPECTED["none"] = keyed_archive.NULL

    problems = check_writers_archive(writer) + check_echo_of_peers_archive(writer)
    if real.is_dir():
        problems += check_real_archives(writer, real)
    elif os.environ.get("TESSERA_REQUIRE_SHARED_FIXTURES"):
        problems.append("the real archives are expected in %s" % real)
    else:
        print("the real archives were left out: none in %s" % real)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
