#!/usr/bin/env python3
"""Fails when an include points the wrong way between the engine's areas, or across from the programs into
the engine's insides.

The engine is layered (docs/architecture.md): each folder of engine/ may include itself and the areas
listed for it below, and nothing else of the engine. The FAT and HPFS areas never include each other. The
programs see the engine's vocabulary (api/) and a few base pieces they implement or share.

With --build DIR it also checks the objects the build made: a symbol an area's library needs must be
defined in that area or in one it may use (or come from outside the engine), so the direction holds at
link time too.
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
    "text": ["api", "base"],
    "gui": ["api", "base", "host"],
    "dos": ["api", "base", "table", "host"],
    "diskimage": ["base"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/([a-z_]+)/[^"]+"')


def source_files(top):
    for folder, _, names in os.walk(top):
        for name in names:
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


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
        for path in source_files(folder):
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if target not in ENGINE_AREAS and target != "host":
                        faults.append(f"{os.path.relpath(path, root)}:{number}: engine/{target}/ is no area")
                    elif target != area and target not in allowed:
                        faults.append(f"{os.path.relpath(path, root)}:{number}: {area} may not include "
                                      f"engine/{target}/ (it may use: {', '.join(allowed) or 'nothing'})")
    return faults


def symbols(archive, kind):
    flags = ["--defined-only"] if kind == "defined" else ["--undefined-only"]
    out = subprocess.run(["nm", "-g", "-C", "--no-sort", "-A"] + flags + [archive],
                         capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        # archive:member: [address] type name
        head, _, rest = line.partition(": ")
        parts = rest.split(None, 2)
        if kind == "defined":
            if len(parts) == 3 and parts[1] in "TDBRVWu":
                found.setdefault(parts[2], head)
        elif parts and parts[0] == "U":
            found.setdefault(" ".join(parts[1:]), head)
    return found


def check_symbols(build):
    faults = []
    libs = {}
    for area in ENGINE_AREAS:
        if area == "host":
            paths = [os.path.join(build, "engine", "host", name)
                     for name in ("libsorvane_host_system.a", "libsorvane_host.a")]
        else:
            paths = [os.path.join(build, "engine", f"libsorvane_{area}.a")]
        paths = [path for path in paths if os.path.exists(path)]
        if paths:
            libs[area] = paths
    if not libs:
        return [f"{build}: no engine area libraries found"]
    # The platform layer stands beside the engine: what it defines (DefaultPlatform) is outside for the
    # areas, and it may itself use only what it is allowed.
    owner = {}
    for area, paths in libs.items():
        if area == "host":
            continue
        for path in paths:
            for sym in symbols(path, "defined"):
                owner.setdefault(sym, area)
    for area, paths in libs.items():
        allowed = set(ENGINE_AREAS[area]) | {area}
        for path in paths:
            for sym, member in symbols(path, "undefined").items():
                home = owner.get(sym)
                if home is not None and home not in allowed:
                    faults.append(f"{member}: {area} uses {sym} from {home}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--build", help="a build tree whose engine libraries are checked as well")
    args = parser.parse_args()
    faults = check_includes(os.path.abspath(args.root))
    if args.build:
        faults += check_symbols(args.build)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} dependencies point the wrong way (docs/architecture.md shows the direction)")
        return 1
    print("engine layering: every include and symbol points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
