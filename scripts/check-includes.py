#!/usr/bin/env python3
"""Checks the floors of the house: no include points from a lower floor to a
higher one, each floor uses only its own Qt modules (the core and the ticker
server Core and Network, the gui floor and the command Gui too), and no two
folders include each other in a circle.

Usage: check-includes.py [repository root]. Exits 1 and names every offence."""

import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()

# Each floor: where its files live, the include roots its quoted includes
# may resolve in (its own and the floors below), and the Qt modules it may use.
FLOORS = {
    "core": (["src/core"], ["src/core"], {"QtCore", "QtNetwork"}),
    "gui": (["src/gui"], ["src/gui", "src/core"], {"QtCore", "QtNetwork", "QtGui"}),
    "desktop": (["src/desktop"], ["src/desktop", "src/gui", "src/core"],
                {"QtCore", "QtNetwork", "QtGui", "QtWidgets", "QtDBus"}),
    "tickerd": (["tickerd"], ["tickerd", "src/core"], {"QtCore", "QtNetwork"}),
    "cli": (["cli"], ["cli", "src/gui", "src/core"], {"QtCore", "QtNetwork", "QtGui"}),
    "app": (["app"], ["src/desktop", "src/gui", "src/core"], None),
}
GENERATED = re.compile(r"^(TarvexConfig\.h|ui_\w+\.h|\w+\.moc|moc_\w+\.cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_MODULE_OF = {}


def qt_include_dirs():
    for base in [pathlib.Path("/usr/include/x86_64-linux-gnu/qt6"), pathlib.Path("/usr/include/qt6")]:
        if base.is_dir():
            return base
    return None


def qt_module(header, qt_base):
    """The Qt module that ships <header>, or None when it is not Qt's."""
    if "/" in header:
        first = header.split("/", 1)[0]
        return first if first.startswith("Qt") else None
    if not header.startswith("Q") or qt_base is None:
        return None
    if header not in QT_MODULE_OF:
        QT_MODULE_OF[header] = next(
            (d.name for d in sorted(qt_base.iterdir()) if (d / header).is_file()), None)
    return QT_MODULE_OF[header]


def main():
    qt_base = qt_include_dirs()
    problems = []
    edges = {}
    for floor, (dirs, roots, modules) in FLOORS.items():
        for d in dirs:
            for path in sorted((ROOT / d).rglob("*")):
                if path.suffix not in (".h", ".cpp") or not path.is_file():
                    continue
                rel = path.relative_to(ROOT)
                folder = str(rel.parent)
                for kind, header in INCLUDE.findall(path.read_text(encoding="utf-8")):
                    if kind == "<":
                        module = qt_module(header, qt_base)
                        if modules is not None and module and module not in modules:
                            problems.append(f"{rel}: <{header}> is {module}, not for the {floor} floor")
                        continue
                    if GENERATED.match(header) or (path.parent / header).is_file():
                        continue
                    hits = [r for r in roots if (ROOT / r / header).is_file()]
                    if not hits:
                        problems.append(f'{rel}: "{header}" is not on the {floor} floor or below')
                        continue
                    target = str((pathlib.Path(hits[0]) / header).parent)
                    if target != folder:
                        edges.setdefault(folder, set()).add(target)
    problems += [f"folders include each other in a circle: {' -> '.join(c)}" for c in cycles(edges)]
    for p in problems:
        print(p)
    return 1 if problems else 0


def cycles(edges):
    found, state = [], {}

    def visit(node, stack):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, stack)
        stack.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return found


if __name__ == "__main__":
    sys.exit(main())
