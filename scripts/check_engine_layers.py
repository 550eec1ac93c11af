#!/usr/bin/env python3
"""Fails when an include points the wrong way between the engine's areas, or across from the programs into
the engine's insides.

The engine is layered (docs/architecture.md): each folder of engine/ may include itself and the areas
listed for it below, and nothing else of the engine. The FAT and HPFS areas never include each other. The
programs see the engine's vocabulary (api/) and the few pieces listed for them. An include is taken where
the compiler finds it, so "../hpfs/x.h" from engine/fat/ is an include of engine/hpfs/.

With --build DIR it also checks the objects the build made: a symbol an area's library needs must be
defined in that area or in one it may use (or come from outside the engine), so the direction holds at
link time too, for calls declared without their header as well. The Linux platform layer (engine/host)
counts as engine here: no area may call into it but for the one entry point the lowest area asks its
platform layer for.
"""
import argparse
import os
import re
import subprocess
import sys

ENGINE_AREAS = {
    "api": [],
    "base": ["api"],
    "table": ["base", "api"],
    "recovery": ["table", "base", "api"],
    "fat": ["recovery", "table", "base", "api"],
    "hpfs": ["recovery", "table", "base", "api"],
    "move": ["fat", "hpfs", "recovery", "table", "base", "api"],
    "convert": ["fat", "hpfs", "recovery", "table", "base", "api"],
    "ops": ["convert", "move", "fat", "hpfs", "recovery", "table", "base", "api"],
    "host": ["table", "base", "api"],
}
# What the programs outside the engine may include of it.
PROGRAMS = {
    "frontend": ["api"],
    "text": ["api"],
    "gui": ["api", "base", "host"],
    "dos": ["api", "base", "table", "host"],
    "diskimage": ["base"],
}
# base's ActivePlatform() asks the platform layer linked into the program for itself: the one name an area
# takes from a layer beside the engine.
PLATFORM_ENTRY = ("base", "host", "sorvane::DefaultPlatform()")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# nm -P -A: "FILE: NAME TYPE [VALUE SIZE]", FILE being "ARCHIVE[MEMBER]" for an archive's members. Names
# are mangled (no spaces) and demangled only for the report.
NM_LINE = re.compile(r"^(?P<file>.*): (?P<name>\S+) (?P<type>\S)(?: |$)")
UNDEFINED_TYPES = "Uvw"


def source_files(top):
    for folder, _, names in os.walk(top):
        for name in names:
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def included_path(root, source, bracket, name):
    """The file an include names, where the compiler looks: beside the including file for "...", then the
    repository root (the one include directory of the engine's users)."""
    candidates = [os.path.join(os.path.dirname(source), name)] if bracket == '"' else []
    candidates.append(os.path.join(root, name))
    for candidate in candidates:
        if os.path.exists(candidate):
            return os.path.normpath(candidate)
    # Not there (the build fails on it anyway): judged by what it spells.
    return os.path.normpath(candidates[0] if name.startswith(".") else candidates[-1])


def engine_area_of(root, path):
    """The engine area a path lies in, "" for a file directly in engine/, None outside the engine."""
    parts = os.path.relpath(path, root).split(os.sep)
    if parts[0] != "engine" or len(parts) < 2:
        return None
    return parts[1] if len(parts) > 2 else ""


def check_includes(root):
    faults = []
    engine = os.path.join(root, "engine")
    for name in sorted(os.listdir(engine)):
        if name.endswith((".h", ".cpp")):
            faults.append(f"engine/{name}: engine sources belong in an area folder")
    checked = [(area, os.path.join(engine, area), allowed) for area, allowed in ENGINE_AREAS.items()]
    checked += [(prog, os.path.join(root, prog), allowed) for prog, allowed in PROGRAMS.items()]
    for area, folder, allowed in checked:
        if not os.path.isdir(folder):
            if area in ENGINE_AREAS:
                faults.append(f"engine/{area}/ is missing")
            continue
        for path in sorted(source_files(folder)):
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = engine_area_of(root, included_path(root, path, m.group(1), m.group(2)))
                    if target is None or target == area:
                        continue
                    where = f"{os.path.relpath(path, root)}:{number}"
                    spelled = m.group(1) + m.group(2) + (">" if m.group(1) == "<" else '"')
                    if target not in ENGINE_AREAS:
                        faults.append(f"{where}: {spelled} is in no area of the engine")
                    elif target not in allowed:
                        faults.append(f"{where}: {area} may not include engine/{target}/ ({spelled}; it may "
                                      f"use: {', '.join(allowed) or 'nothing'})")
    return faults


def symbols(libs):
    """Per area (defined, undefined): each global symbol's mangled name and the first object that defines
    or needs it. One run of nm reads every file: each run costs the loading of nm's plugins."""
    area_of = {path: area for area, paths in libs.items() for path in paths}
    files = list(area_of)
    out = subprocess.run(["nm", "-g", "-P", "-A"] + files, capture_output=True, text=True, check=True).stdout
    found = {area: ({}, {}) for area in libs}
    for line in out.splitlines():
        m = NM_LINE.match(line)
        if not m:
            continue
        where = m["file"]
        path = where[:where.index("[")] if where.endswith("]") else where
        defined, undefined = found[area_of[path]]
        (undefined if m["type"] in UNDEFINED_TYPES else defined).setdefault(m["name"], where)
    return found


def demangled(names):
    names = list(names)
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                             check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return dict(zip(names, names))
    return dict(zip(names, out)) if len(out) == len(names) else dict(zip(names, names))


def area_libraries(build):
    """Each area's files in the build: its static library, and for the platform layer every object under
    engine/host (the file that provides the entry point is linked as an object, not as a library)."""
    libs = {}
    for area in ENGINE_AREAS:
        if area == "host":
            paths = sorted(os.path.join(folder, name)
                           for folder, _, names in os.walk(os.path.join(build, "engine", "host"))
                           for name in names if name.endswith(".o"))
        else:
            path = os.path.join(build, "engine", f"libsorvane_{area}.a")
            paths = [path] if os.path.exists(path) else []
        if paths:
            libs[area] = paths
    return libs


def check_symbols(build):
    libs = area_libraries(build)
    if not libs:
        return [f"{build}: no engine area libraries found"]
    faults = []
    read = symbols(libs)
    # Lower areas first, so a weak definition that several areas carry belongs to the lowest of them.
    owner = {}
    for area, (defined, _) in read.items():
        if not defined:
            faults.append(f"{', '.join(libs[area])}: nm read no symbol that {area} defines")
        for sym in defined:
            owner.setdefault(sym, area)
    crossings = []
    for area, (_, undefined) in read.items():
        allowed = set(ENGINE_AREAS[area]) | {area}
        for sym, where in undefined.items():
            home = owner.get(sym)
            if home is not None and home not in allowed:
                crossings.append((where, area, sym, home))
    names = demangled(sym for _, _, sym, _ in crossings)
    for where, area, sym, home in crossings:
        if (area, home, names[sym]) != PLATFORM_ENTRY:
            faults.append(f"{where}: {area} uses {names[sym]} from {home}")
    return faults


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--build", help="a build tree whose engine libraries are checked as well")
    args = parser.parse_args(argv)
    faults = check_includes(os.path.abspath(args.root))
    if args.build:
        faults += check_symbols(args.build)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} dependencies point the wrong way (docs/architecture.md shows the direction)")
        return 1
    print("engine layering: every include" + (" and symbol" if args.build else "") + " points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
