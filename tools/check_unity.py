#!/usr/bin/env python3
"""Checks that the files of a target compiled in batches (unity build) can share one compile.

A batch is one translation unit, so two files' file-local helpers meet there. Two definitions of
one name with the same signature fail the compile, but an overload with other parameters does
not: a call in one file may then silently pick the other file's helper. This check refuses a
function name that is local (`static`, or in an unnamed namespace) to more than one file of a
target, and a `using namespace` at file scope, which would change lookup in the files after it.

Usage: check_unity.py [root]; the targets and their folders are listed in BATCHED below.
"""
import re
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
# Each entry: a target compiled in batches, and the source globs it is built from.
BATCHED = {
    "glom_game": ["game/*/*.cpp", "game/*/*/*.cpp"],
    "glom_tests": ["tests/*/*.cpp", "tests/*/*/*.cpp"],
    "glom-author": ["app/author/*.cpp"],
    "glom": ["app/glom/*.cpp"],
}
# Each engine module is a library of its own (engine/CMakeLists.txt), batched on its own.
for module in sorted(p.name for p in (ROOT / "engine").iterdir() if p.is_dir()):
    BATCHED[f"glom_{module}"] = [f"engine/{module}/*.cpp"]

FUNCTION = re.compile(r"^(?:[\w:<>,*&~\s\[\]]*?[\s*&])?(\w+)\s*\(")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "static_assert", "decltype", "alignas",
            "operator", "defined"}
# Names every file may define: GoogleTest finds PrintTo by its argument's type, so each file's is
# an overload for a type of its own.
SHARED = {"PrintTo"}


def strip(text):
    """The text without comments, strings and characters, lines kept."""
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', lambda m: '""' + "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    return re.sub(r"^\s*#[^\n]*", "", text, flags=re.M)


def local_names(path):
    """(function names local to the file, file-scope using-directives) of one source file."""
    names, usings = set(), []
    # The braces open at each point: 'ns' (a named namespace), 'anon' (an unnamed one), other.
    stack = []
    statement = ""
    for line in strip(path.read_text()).splitlines():
        for token in re.split(r"([{};])", line):
            if token not in ("{", "}", ";"):
                statement += token
                continue
            at_file_scope = all(kind in ("ns", "anon") for kind in stack)
            text = " ".join(statement.split())
            if at_file_scope and token in ("{", ";") and text:
                if re.match(r"using namespace\b", text):
                    usings.append(text)
                m = FUNCTION.match(text)
                local = "anon" in stack or re.match(r"(?:inline\s+)?static\b", text)
                if m and local and m.group(1) not in KEYWORDS | SHARED and not m.group(1).isupper() and "=" not in text.split("(")[0]:
                    names.add(m.group(1))
            if token == "{":
                if at_file_scope and re.fullmatch(r"(?:inline )?namespace(?: [\w:]+)?", text):
                    stack.append("ns" if re.search(r"namespace \w", text) else "anon")
                else:
                    stack.append("other")
            elif token == "}" and stack:
                stack.pop()
            statement = ""
    return names, usings


def main():
    problems = []
    for target, globs in BATCHED.items():
        owners = defaultdict(list)
        for pattern in globs:
            for path in sorted(ROOT.glob(pattern)):
                rel = path.relative_to(ROOT).as_posix()
                if rel.startswith("tests/fuzz/"):  # fuzz targets are programs of their own
                    continue
                names, usings = local_names(path)
                for n in names:
                    owners[n].append(rel)
                for u in usings:
                    problems.append(f"{rel}: '{u}' at file scope changes lookup in the files batched after it ({target})")
        for name, files in sorted(owners.items()):
            if len(files) > 1:
                problems.append(f"{target}: the local function '{name}' is defined in {', '.join(files)}; "
                                "batched together, a call may reach the other file's one: rename one")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{len(BATCHED)} batched target(s), no local name shared between files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
