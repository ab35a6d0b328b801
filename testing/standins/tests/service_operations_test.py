"""Every operation code that the programs send to the web service has a
service path in the application's table and an answer in the stand-ins that
lets its road finish, and the stand-ins know every operation of the table.

    service_operations_test.py <checkout> <tessera_standins>

The codes are read from the sources: the value given to "api" (or to a
constant holding that key) in each request envelope, as a number or text, a
named constant, an enumeration's values, or the argument that a helper
building the envelope is called with. An envelope whose code cannot be read
this way fails the test, so that a new form of writing one is noticed rather
than passed over.

An answer of the stand-ins' table (operations.json) is empty when it carries
no return parameters and no refusal; it passes only when the entry says under
"$acknowledgement" what the service acknowledges. Answers the stand-ins
compute are theirs to fill.
"""
import json
import os
import plistlib
import re
import subprocess
import sys

SOURCE_FOLDERS = ("app", "frameworks", "agent", "libs", "services", "tools")
IDENTIFIER = r'[A-Za-z_][A-Za-z0-9_]*'
ACKNOWLEDGEMENT = "$acknowledgement"
WHOLE_REPLY = "$reply"
WRAPPERS = {"platform", "number", "qint64", "QString", "QStringLiteral", "rawValue"}


def sources(checkout):
    found = {}
    for top in SOURCE_FOLDERS:
        for folder, _, files in os.walk(os.path.join(checkout, top)):
            if os.sep + "tests" in folder + os.sep:
                continue
            for name in files:
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    with open(path, errors="replace") as f:
                        found[path] = f.read()
    return found


def constant(name, text):
    """The number a constant of that name is defined as in the text."""
    match = re.search(r'\b' + name + r'\s*(?:=|\{)\s*(?:QStringLiteral\(")?(?:qint64\()?(\d+)', text)
    return match.group(1) if match else None


def enumeration(name, all_text):
    """The values of an enumeration of that name."""
    match = re.search(r'enum\s+class\s+' + name + r'\b[^{]*\{(?P<body>[^}]*)\}', all_text)
    return re.findall(r'=\s*(\d+)', match.group("body")) if match else []


def parameter_type(name, text, position):
    """The type of the parameter of that name of the function around the
    position, when it is one."""
    head = text[:position]
    start = head.rfind("\n}")
    match = re.search(r'\(([^()]*\b(' + IDENTIFIER + r')\s+' + name + r'\s*[,)])', head[start if start >= 0 else 0:])
    return match.group(2) if match else None


def enclosing_function(text, position):
    head = text[:position]
    matches = list(re.finditer(r'(' + IDENTIFIER + r')\s*\([^;{}()]*\)\s*(?:const\s*)?\{', head))
    return matches[-1].group(1) if matches else None


def envelope_pattern(all_text):
    """An envelope's "api" entry: the key as a literal, or a constant that holds it."""
    names = sorted(set(re.findall(r'\b(' + IDENTIFIER + r')\s*=\s*QStringLiteral\("api"\)', all_text)))
    key = r'(?:QStringLiteral\("api"\)' + "".join(r'|\b' + name + r'\b' for name in names) + ')'
    return re.compile(r'\{\s*' + key + r'\s*,\s*(?P<value>[^}]*?)\}')


def codes_in(files):
    all_text = "\n".join(files.values())
    envelope = envelope_pattern(all_text)
    codes, unreadable = {}, []

    def add(code, path):
        codes.setdefault(code, set()).add(path)

    for path, text in files.items():
        for match in envelope.finditer(text):
            value = match.group("value").strip()
            literal = re.match(r'^(?:platform::number\()?(?:qint64\()?(?:QStringLiteral\(")?(\d+)', value)
            if literal:
                add(literal.group(1), path)
                continue
            names = [n for n in re.findall(IDENTIFIER, value) if n not in WRAPPERS]
            name = names[-1] if names else None
            read = False
            kind = parameter_type(name, text, match.start()) if name else None
            if kind:
                values = enumeration(kind, all_text)
                if not values:
                    # A helper's parameter: the codes it is called with.
                    helper = enclosing_function(text, match.start())
                    values = re.findall(r'\b' + helper + r'\((\d+)\b', text) if helper else []
                for number in values:
                    add(number, path)
                read = bool(values)
            elif name:
                number = constant(name, text) or constant(name, all_text)
                if number:
                    add(number, path)
                    read = True
            if not read:
                unreadable.append("%s: %s" % (path, value))
    return codes, unreadable


def without_notes(entry):
    return {key: value for key, value in entry.items() if not key.startswith("$")}


def emptiness(code, entry):
    """Why the table's answer for the code lets no road finish; None when it does."""
    if not isinstance(entry, dict):
        return "the answer of operation %s is not a JSON object" % code
    acknowledged = entry.get(ACKNOWLEDGEMENT)
    if WHOLE_REPLY in entry:
        reply = entry[WHOLE_REPLY]
        if not isinstance(reply, dict):
            return "the whole reply of operation %s is not a JSON object" % code
        carries = bool(without_notes(reply.get("returnParams") or {})) or reply.get("responseCode", 0) != 0
    else:
        carries = bool(without_notes(entry))
    if acknowledged is not None and (not isinstance(acknowledged, str) or not acknowledged.strip()):
        return "operation %s is marked an acknowledgement without saying what the service acknowledges" % code
    if acknowledged is not None and carries:
        return "operation %s is marked an acknowledgement but carries return parameters" % code
    if not carries and acknowledged is None:
        return "the answer of operation %s is empty and not marked %s" % (code, ACKNOWLEDGEMENT)
    return None


def main():
    checkout, standins = sys.argv[1], sys.argv[2]
    codes, unreadable = codes_in(sources(checkout))
    problems = ["the code of an envelope cannot be read: " + entry for entry in unreadable]
    with open(os.path.join(checkout, "app", "resources", "TolmekServicePath.plist"), "rb") as f:
        paths = plistlib.load(f)
    with open(os.path.join(checkout, "testing", "standins", "fixtures", "operations.json")) as f:
        table = json.load(f)
    listed = subprocess.run([standins, "--list-operations"], capture_output=True, text=True, check=True)
    answered = {}
    for line in listed.stdout.splitlines():
        code, _, kind = line.partition(" ")
        answered[code] = kind
    for code in sorted(paths, key=int):
        if code not in answered:
            problems.append("operation %s of the service paths is unknown to the stand-ins" % code)
    for code in sorted(answered, key=int):
        if answered[code] != "computed":
            problem = emptiness(code, table.get(code))
            if problem:
                problems.append(problem)
    for code in sorted(codes, key=int):
        where = ", ".join(sorted(os.path.relpath(p, checkout) for p in codes[code]))
        if code not in paths:
            problems.append("operation %s has no service path (sent in %s)" % (code, where))
        if code not in answered:
            problems.append("operation %s has no answer in the stand-ins (sent in %s)" % (code, where))
    seen = {}
    for code, path in paths.items():
        if path in seen:
            problems.append("operations %s and %s share the service path %s" % (seen[path], code, path))
        seen[path] = code
    # The reading of the sources itself: the sign-in, the configuration and a session's start are always sent.
    for known in ("500", "1052", "1001"):
        if known not in codes:
            problems.append("operation %s was not found in the sources: their reading broke" % known)
    for problem in problems:
        print(problem)
    print("%d operation codes read, %d problems" % (len(codes), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
