#!/usr/bin/env python3
"""Checks the include layers of the tree; exits 1 and names every offending line.

- An engine module includes only its own headers and those of modules declared before it, and
  among those only the ones it names in DEPS (directly or through them). The order and the DEPS
  come from engine/CMakeLists.txt, the one place they are stated.
- Every folder of engine/ is a declared module.
- engine/ includes nothing of game/ or app/; game/ includes nothing of app/.
- game/ includes no library header directly (only the C++ standard library and engine/game
  headers): libraries are the engine's business.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MODULE_LINE = re.compile(r"^\s*glom_module\(\s*(\w+)(.*)\)\s*$")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLED = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
SOURCES = (".h", ".hpp", ".cpp")


def read_modules(cmake_file):
    """[(name, [deps])] in declaration order."""
    modules = []
    for line in cmake_file.read_text().splitlines():
        m = MODULE_LINE.match(line)
        if not m:
            continue
        words = m.group(2).split()
        deps, keyword = [], None
        for w in words:
            if w in ("DEPS", "PUBLIC", "PRIVATE"):
                keyword = w
            elif keyword == "DEPS":
                deps.append(w)
        modules.append((m.group(1), deps))
    return modules


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCES and p.is_file())


def includes(path):
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        q = QUOTED.match(line)
        if q:
            yield number, "quoted", q.group(1)
        a = ANGLED.match(line)
        if a:
            yield number, "angled", a.group(1)


def check(root):
    problems = []
    rel = lambda p: p.relative_to(root).as_posix()
    modules = read_modules(root / "engine" / "CMakeLists.txt")
    order = [name for name, _ in modules]
    if not modules:
        return ["engine/CMakeLists.txt: no glom_module(...) lines"]

    reach = {}
    for index, (name, deps) in enumerate(modules):
        seen = {name}
        for d in deps:
            if d not in order:
                problems.append(f"engine/CMakeLists.txt: module '{name}' depends on unknown module '{d}'")
            elif order.index(d) >= index:
                problems.append(f"engine/CMakeLists.txt: module '{name}' depends on '{d}', declared after it")
            else:
                seen |= reach.get(d, {d})
        reach[name] = seen

    for folder in sorted(p for p in (root / "engine").iterdir() if p.is_dir()):
        if folder.name not in order:
            problems.append(f"{rel(folder)}: folder is not a module of engine/CMakeLists.txt")

    for name in order:
        for f in sources(root / "engine" / name):
            for number, kind, target in includes(f):
                if kind != "quoted":
                    continue
                parts = target.split("/")
                if parts[0] in ("game", "app"):
                    problems.append(f"{rel(f)}:{number}: engine includes {parts[0]}/ ({target})")
                elif parts[0] == "engine" and len(parts) > 2:
                    other = parts[1]
                    if other not in order:
                        problems.append(f"{rel(f)}:{number}: includes unknown module '{other}' ({target})")
                    elif order.index(other) > order.index(name):
                        problems.append(f"{rel(f)}:{number}: module '{name}' includes '{other}', which comes after it ({target})")
                    elif other not in reach[name]:
                        problems.append(f"{rel(f)}:{number}: module '{name}' includes '{other}', not among its DEPS ({target})")

    for f in sources(root / "game"):
        for number, kind, target in includes(f):
            if kind == "quoted" and target.split("/")[0] == "app":
                problems.append(f"{rel(f)}:{number}: game includes app/ ({target})")
            # Standard headers have neither a folder nor an extension.
            if kind == "angled" and ("/" in target or "." in target):
                problems.append(f"{rel(f)}:{number}: game includes a library header directly (<{target}>)")
    return problems


def main(argv):
    root = pathlib.Path(argv[1]).resolve() if len(argv) > 1 else ROOT
    problems = check(root)
    for p in problems:
        print(f"check_layers: {p}", file=sys.stderr)
    if problems:
        return 1
    print(f"check_layers: {len(read_modules(root / 'engine' / 'CMakeLists.txt'))} engine modules, layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
