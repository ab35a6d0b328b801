"""Every operation code that the programs send to the web service has a
service path in the application's table and an answer in the stand-ins.

    service_operations_test.py <checkout> <tessera_standins>

The codes are read from the sources: the value given to "api" in each request
envelope, as a number or text, a named constant, an enumeration's values, or
the argument that a helper building the envelope is called with. An envelope
whose code cannot be read this way fails the test, so that a new form of
writing one is noticed rather than passed over.
"""
import os
import plistlib
import re
import subprocess
import sys

SOURCE_FOLDERS = ("app", "frameworks", "agent", "libs", "services", "tools")
API_KEY = r'(?:QStringLiteral\("api"\)|\bApiKey)'
ENVELOPE = re.compile(r'\{\s*' + API_KEY + r'\s*,\s*(?P<value>[^}]*?)\}')
IDENTIFIER = r'[A-Za-z_][A-Za-z0-9_]*'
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


def codes_in(files):
    all_text = "\n".join(files.values())
    codes, unreadable = {}, []

    def add(code, path):
        codes.setdefault(code, set()).add(path)

    for path, text in files.items():
        for match in ENVELOPE.finditer(text):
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


def main():
    checkout, standins = sys.argv[1], sys.argv[2]
    codes, unreadable = codes_in(sources(checkout))
    problems = ["the code of an envelope cannot be read: " + entry for entry in unreadable]
    with open(os.path.join(checkout, "app", "resources", "TolmekServicePath.plist"), "rb") as f:
        paths = plistlib.load(f)
    listed = subprocess.run([standins, "--list-operations"], capture_output=True, text=True, check=True)
    answered = set(listed.stdout.split())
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
