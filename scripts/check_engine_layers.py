#!/usr/bin/env python3
"""Fails when a dependency points the wrong way between the engine's areas, or across from the programs
into the engine's insides.

The engine is layered (docs/architecture.md draws it): each folder of engine/ is an area that may include
itself and the areas listed for it in ENGINE_AREAS below, and nothing else of the engine; every file under
engine/ belongs to the area of its folder, and a file directly in engine/ (but for its CMakeLists.txt) or a
folder not listed there fails the check until it is given its place. The list is this script's, kept in step
with the map by hand. The FAT and HPFS areas never include each other. The programs see the engine's
vocabulary (api/) and the few pieces listed for them, and resources/ what its packer needs. The includes
written in the C and C++ files of those folders are read first, each taken where the compiler finds it, so
"../hpfs/x.h" from engine/fat/ is an include of engine/hpfs/.

With --build DIR (a Ninja build made by CMake) the build decides as well, for every object it compiles from
engine/, a program's folder or resources/, whatever target the object goes into, and for every object an
area's library holds, whatever folder its source lies in: each is held to the rules of the folder its source
lies in, and one in an area's library (sorvane_<area>, or a target made in the area's folder) to that area's
rules too. The compiler's own dependency lists (ninja -t deps) name every header each object opened, so an
include the text does not show (through a macro, from a file of another kind) counts too. A symbol an object
needs must be defined in its own area or in one it may use (or come from outside the engine), so the
direction holds at link time too, for calls declared without their header as well; a program that may use
api/ may also call what it declares (the entry points, defined in ops). The Linux platform layer
(engine/host) counts as engine here: no area may call into it but for the one entry point the lowest area
asks its platform layer for. Each area's library may link only the libraries of the areas it may use,
directly or through targets that are no area's: the links are read from the link graph the engine's
CMakeLists.txt writes into the build (engine/link_graph.json) and what each library holds from ninja -t
query. The build's record must be the tree being checked: every such source compiled, no object older than
a file it was compiled from, and the build configured since the last change to a CMake file it read, or the
check asks for a build.
"""
import argparse
import collections
import json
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
# What the programs outside the engine may use of it; and resources/, whose packer builds the data files
# at build time: it writes their records with base's little-endian accessors, and needs nothing else.
PROGRAMS = {
    "frontend": ["api"],
    "text": ["api"],
    "gui": ["api", "base", "host"],
    "dos": ["api", "base", "table", "host"],
    "diskimage": ["base"],
    "resources": ["base"],
}
# base's ActivePlatform() asks the platform layer linked into the program for itself: the one name an area
# takes from a layer beside the engine.
PLATFORM_ENTRY = ("base", "host", "sorvane::DefaultPlatform()")
# An include as the text spells it; comments may stand before the name.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:/\*.*?\*/\s*)*([<"])([^">]+)[">]')
# nm -P -A: "OBJECT: NAME TYPE [VALUE SIZE]". Names are mangled (no spaces) and demangled only for the
# report.
NM_LINE = re.compile(r"^(?P<file>.*): (?P<name>\S+) (?P<type>\S)(?: |$)")
UNDEFINED_TYPES = "Uvw"
# Runs of nm side by side over a whole build: one per so many bytes read, so many at most.
NM_RUN_BYTES = 4 << 20
NM_RUNS = 4
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c")
# The files whose written includes are read without a build: C and C++ sources and headers of any kind.
TEXT_SUFFIXES = SOURCE_SUFFIXES + (".h", ".hh", ".hpp", ".hxx", ".inc", ".inl", ".ipp", ".tpp", ".tcc")
# The engine's CMakeLists.txt writes every target of the build there, with what it links
# (sorvane_write_link_graph); an item names a target by a name of these characters.
LINK_GRAPH = os.path.join("engine", "link_graph.json")
LINK_NAME = re.compile(r"[A-Za-z0-9_.+-]+(?:::[A-Za-z0-9_.+-]+)*")
LIBRARY_PREFIX = "sorvane_"
# Targets whose build makes a library of objects.
LIBRARY_TYPES = ("STATIC_LIBRARY", "OBJECT_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY")
# ninja -t query: "NODE:", "  input: RULE", the inputs indented deeper (implicit ones after "| ", order-only
# ones after "|| "), then "  outputs:" and the like.
NINJA_QUERY_NODE = re.compile(r"^(?P<node>\S.*):$")
NINJA_QUERY_RULE = re.compile(r"^  input: (?P<rule>\S+)$")
NINJA_QUERY_INPUT = re.compile(r"^    (?P<kind>\|\|? )?(?P<path>.+)$")
# ninja -t deps: "OUTPUT: #deps N, deps mtime T (VALID|STALE)", then the dependencies indented.
NINJA_DEPS_HEAD = re.compile(r"^(?P<output>.*): #deps \d+, deps mtime -?\d+ \((?P<state>\w+)\)$")


def files_under(top):
    """Every file in a folder and the folders inside it, whatever its kind."""
    for folder, _, names in os.walk(top):
        for name in names:
            yield os.path.join(folder, name)


class Tree:
    """The source tree: its areas and programs, and the includes written in its files, each read once."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.written = {}
        self.units = {}

    def relative(self, path):
        """A path inside the tree as the tree names it; one outside it whole."""
        inside = os.path.relpath(path, self.root)
        return path if inside.startswith(os.pardir + os.sep) else inside

    def unit_of(self, path):
        """("engine", area) for a file in an engine folder ("" directly in engine/), ("program", name) for
        one in a program's folder, None elsewhere. Paths are absolute."""
        if path not in self.units:
            unit = None
            if path.startswith(self.root + os.sep):
                parts = path[len(self.root) + 1:].split(os.sep)
                if parts[0] == "engine" and len(parts) >= 2:
                    unit = ("engine", parts[1] if len(parts) > 2 else "")
                elif parts[0] in PROGRAMS and len(parts) >= 2:
                    unit = ("program", parts[0])
            self.units[path] = unit
        return self.units[path]

    def rules_for(self, path):
        """The unit name and the areas it may use, for a file whose includes the check judges."""
        unit = self.unit_of(path)
        if unit is None:
            return None
        kind, name = unit
        allowed = ENGINE_AREAS.get(name) if kind == "engine" else PROGRAMS[name]
        return None if allowed is None else (name, allowed)

    def area_of_target(self, target):
        """The area whose library a target of the link graph is: sorvane_<area>, or a target made in the
        area's folder (engine/host's); None for every other target."""
        name = target["name"]
        if name.startswith(LIBRARY_PREFIX) and name[len(LIBRARY_PREFIX):] in ENGINE_AREAS:
            return name[len(LIBRARY_PREFIX):]
        unit = self.unit_of(os.path.join(os.path.realpath(target["folder"]), "CMakeLists.txt"))
        return unit[1] if unit and unit[0] == "engine" and unit[1] in ENGINE_AREAS else None

    def included_path(self, source, bracket, name):
        """The file an include names, where the compiler looks: beside the including file for "...", then
        the repository root (the one include directory of the engine's users)."""
        candidates = [os.path.join(os.path.dirname(source), name)] if bracket == '"' else []
        candidates.append(os.path.join(self.root, name))
        for candidate in candidates:
            if os.path.exists(candidate):
                return os.path.realpath(candidate)
        # Not there (the build fails on it anyway): judged by what it spells.
        return os.path.normpath(candidates[0] if name.startswith(".") else candidates[-1])

    def includes(self, path):
        """[(line number, spelled, path)] of the includes written in a file."""
        if path not in self.written:
            found = []
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        spelled = m.group(1) + m.group(2) + (">" if m.group(1) == "<" else '"')
                        found.append((number, spelled, self.included_path(path, m.group(1), m.group(2))))
            self.written[path] = found
        return self.written[path]


def check_areas(tree):
    """engine/'s folders are the areas: each must be one the check knows, and each it knows must be there.
    Every file under engine/ is its folder's area's: one directly in engine/ has none."""
    faults = []
    engine = os.path.join(tree.root, "engine")
    for name in sorted(os.listdir(engine)):
        if name != "CMakeLists.txt" and not os.path.isdir(os.path.join(engine, name)):
            faults.append(f"engine/{name}: a file of no area (every file of the engine lies in its area's "
                          f"folder)")
    folders = [name for name in sorted(os.listdir(engine)) if os.path.isdir(os.path.join(engine, name))]
    for name in folders:
        if name not in ENGINE_AREAS:
            faults.append(f"engine/{name}/: a folder of no area the check knows, and so is every file in it "
                          f"(give it its place in docs/architecture.md and in ENGINE_AREAS)")
    for area in ENGINE_AREAS:
        if area not in folders:
            faults.append(f"engine/{area}/ is missing")
    return faults


def include_fault(name, allowed, target, included):
    """The fault of a file held to unit name's rules (allowed: the areas it may use) including a file
    (included: how the report names it) of engine area target, or None."""
    if target == name:
        return None
    if target not in ENGINE_AREAS:
        return f"{included} is in no area of the engine"
    if target not in allowed:
        return (f"{name} may not include engine/{target}/ ({included}; it may use: "
                f"{', '.join(allowed) or 'nothing'})")
    return None


def check_written_includes(tree, extra_files=()):
    """The includes written in the areas' and programs' sources, and in any other file of their folders
    the build opened."""
    files = set()
    for folder in [os.path.join("engine", area) for area in ENGINE_AREAS] + list(PROGRAMS):
        files.update(path for path in files_under(os.path.join(tree.root, folder))
                     if path.endswith(TEXT_SUFFIXES))
    files = {os.path.realpath(path) for path in files}
    files.update(path for path in extra_files if tree.rules_for(path))
    faults = []
    for path in sorted(files):
        for number, spelled, included in tree.includes(path):
            unit = tree.unit_of(included)
            if unit is None or unit[0] != "engine":
                continue
            fault = include_fault(*tree.rules_for(path), unit[1], spelled)
            if fault:
                faults.append(f"{tree.relative(path)}:{number}: {fault}")
    return faults


def ninja_deps(build):
    """[(object, state, [dependencies])] from Ninja's log of what each compilation opened, one entry a
    block: its head line, then the dependencies indented."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True,
                         check=True).stdout
    entries = []
    for block in out.split("\n\n"):
        lines = block.strip("\n").split("\n")
        for i, line in enumerate(lines):  # past a line of ninja's own ("Entering directory") if any
            m = NINJA_DEPS_HEAD.match(line)
            if m:
                obj = os.path.normpath(os.path.join(build, m["output"]))
                entries.append((obj, m["state"], lines[i + 1:]))
                break
    return entries


def ninja_query(build, nodes):
    """{node: (rule, [explicit inputs], [implicit inputs])} of the build's nodes, by ninja -t query; paths
    as the build names them."""
    out = subprocess.run(["ninja", "-C", build, "-t", "query"] + list(nodes), capture_output=True,
                         text=True, check=True).stdout
    found, node, inputs = {}, None, None
    for line in out.splitlines():
        m = NINJA_QUERY_NODE.match(line)
        if m:
            node, inputs = m["node"], None
            continue
        m = NINJA_QUERY_RULE.match(line)
        if m and node is not None:
            inputs = ([], [])
            found[node] = (m["rule"],) + inputs
            continue
        m = NINJA_QUERY_INPUT.match(line)
        if m and inputs is not None:
            if m["kind"] != "|| ":
                inputs[1 if m["kind"] else 0].append(m["path"])
        elif not line.startswith("    "):
            inputs = None  # past the inputs ("  outputs:", "  validations:")
    return found


def read_link_graph(build):
    """The link graph the engine's CMakeLists.txt wrote into the build; an error text instead."""
    path = os.path.join(build, LINK_GRAPH)
    try:
        with open(path, encoding="utf-8") as f:
            graph = json.load(f)
        targets = {target["name"]: target for target in graph["targets"]}
        return targets, dict(graph["aliases"])
    except FileNotFoundError:
        return f"{path}: missing (configure the build again: the engine's CMakeLists.txt writes it)"
    except (OSError, ValueError, KeyError, TypeError) as e:
        return f"{path}: unreadable ({e})"


def held_objects(tree, build, targets, compiled):
    """{object: (library, area)} of every compiled object an area's library holds, by what ninja builds the
    library from (its own objects, and any it takes in from another target); a list of faults instead."""
    libraries = sorted(name for name, target in targets.items()
                       if target["type"] in LIBRARY_TYPES and tree.area_of_target(target))
    held, owners, queried = {}, {name: name for name in libraries}, set()
    pending = list(libraries)
    # The library's name, then what ninja makes of it (its file, or for objects alone a name of them all),
    # then the objects.
    for _ in range(4):
        if not pending:
            break
        try:
            found = ninja_query(build, pending)
        except (OSError, subprocess.CalledProcessError) as e:
            return [f"{build}: ninja -t query failed ({e})"]
        queried.update(pending)
        pending = []
        for node in sorted(found):
            rule, inputs, _ = found[node]
            for path in inputs:
                whole = os.path.normpath(os.path.join(build, path))
                if whole in compiled:
                    held.setdefault(whole, owners[node])
                elif rule == "phony" and path not in queried and path not in owners:
                    owners[path] = owners[node]
                    pending.append(path)
    holding = set(held.values())
    faults = [f"{name}: ninja names no object this library of engine/{tree.area_of_target(targets[name])}/ "
              f"holds" for name in libraries if name not in holding]
    return faults or {obj: (name, tree.area_of_target(targets[name])) for obj, name in held.items()}


class Compiled(collections.namedtuple("Compiled", "object source unit library area state opened read")):
    """An object the build compiled from a judged folder, or one an area's library holds: its source's unit
    (None outside the engine and the programs), the area's library that holds it and its area (or None),
    ninja's state of its dependency list (VALID or STALE), what it opened from its source on, and every file
    the compiler read for it."""


class Judge(collections.namedtuple("Judge", "kind name allowed library")):
    """The rules an object is held to: a unit (kind, name) and the areas it may use; library names the
    area's library that holds the object when the rules are that library's, not its source's folder's."""


def judges(tree, compiled):
    """The rules of the object's source's folder, and those of the area whose library holds it."""
    found = []
    rules = tree.rules_for(compiled.source)
    if rules is not None:
        found.append(Judge(compiled.unit[0], rules[0], rules[1], None))
    if compiled.area is not None and compiled.unit != ("engine", compiled.area):
        found.append(Judge("engine", compiled.area, ENGINE_AREAS[compiled.area], compiled.library))
    return found


def compiled_units(tree, build, entries, held):
    """Every object the build compiles from the tree's areas, programs and resources, whatever its target,
    and every object an area's library holds (held: {object: (library, area)}): [Compiled]."""
    real = {}

    def resolved(path):
        if path not in real:
            real[path] = os.path.realpath(path)
        return real[path]

    units = []
    for obj, state, deps in entries:
        # The source comes first but for what the compiler reads on its own before it (clang's sanitizers
        # name their ignore lists). Most objects are the tests': only their sources are looked at.
        first = next((i for i, dep in enumerate(deps) if dep.strip().endswith(SOURCE_SUFFIXES)), None)
        if first is None:
            continue
        unit = tree.unit_of(resolved(os.path.join(build, deps[first].strip())))
        library, area = held.get(obj, (None, None))
        if unit is not None or library is not None:
            read = [resolved(os.path.join(build, d.strip())) for d in deps]
            units.append(Compiled(obj, read[first], unit, library, area, state, read[first:], read))
    return units


def check_opened_includes(tree, units):
    """What each object opened of the engine, by the compiler's list, held to each set of rules the object
    answers to: a header of an area it may not use is a fault unless an include written in a file of the same
    compilation names it (the written includes are judged where they are written; but not the source's own,
    when the rules are those of the library that holds it and not of its folder)."""
    faults = {}
    for compiled in units:
        if compiled.state != "VALID":
            continue
        source, opened = compiled.source, compiled.opened
        for judge in judges(tree, compiled):
            written = None
            for path in opened[1:]:
                unit = tree.unit_of(path)
                if unit is None or unit[0] != "engine" or unit[1] == judge.name:
                    continue
                if include_fault(judge.name, judge.allowed, unit[1], "") is None:
                    continue
                if written is None:
                    written = {included for f in opened
                               if tree.rules_for(f) and not (judge.library and f == source)
                               for _, _, included in tree.includes(f)}
                if path not in written:
                    faults.setdefault((judge.name, judge.library or "", path), (judge, []))[1].append(source)
    lines = []
    for (_, _, path), (judge, sources) in sorted(faults.items()):
        more = f" and {len(sources) - 1} more" if len(sources) > 1 else ""
        held = f" (in {judge.library})" if judge.library else ""
        how = f"{tree.relative(path)} [opened through no include written in the text]"
        fault = include_fault(judge.name, judge.allowed, tree.unit_of(path)[1], how)
        lines.append(f"{tree.relative(sources[0])}{held}{more}: {fault}")
    return lines


def judged_folders(tree, skipped):
    """The folders whose every source the build must compile: each area's, and each program's and
    resources/ unless the build leaves them out (SORVANE_SKIP)."""
    folders = [os.path.join("engine", area) for area in ENGINE_AREAS]
    for name in PROGRAMS:
        if name not in skipped:
            folders.append(name)
    # usorvd's folder is left out with the graphical front end it is made of (dos/CMakeLists.txt).
    left_out = {os.path.join("dos", "program")} if "gui" in skipped else set()
    return folders, left_out


def modified(path, cache):
    """A file's modification time in nanoseconds; None when it is gone."""
    if path not in cache:
        try:
            cache[path] = os.stat(path).st_mtime_ns
        except OSError:
            cache[path] = None
    return cache[path]


def check_current(tree, units, skipped):
    """The build's record is the tree being checked: every source of the judged folders compiled into some
    object, each object's dependency list current, and no file an object was compiled from changed since."""
    faults = []
    compiled = {c.source for c in units}
    folders, left_out = judged_folders(tree, skipped)
    for folder in folders:
        for path in sorted(files_under(os.path.join(tree.root, folder))):
            inside = os.path.relpath(os.path.dirname(path), tree.root)
            if any(inside == out or inside.startswith(out + os.sep) for out in left_out):
                continue
            path = os.path.realpath(path)
            if path.endswith(SOURCE_SUFFIXES) and path not in compiled:
                faults.append(f"{tree.relative(path)}: the build compiled no object from it (build again, or "
                              f"give it a target)")
    times, changed, stale = {}, {}, set()
    for c in units:
        if c.state != "VALID":
            stale.add(c.source)
            continue
        built = modified(c.object, times)
        for path in c.read:
            when = modified(path, times)
            if when is None or built is None or when > built:
                changed.setdefault(path, []).append(c.source)
    for source in sorted(stale):
        faults.append(f"{tree.relative(source)}: its object is gone or newer than its dependency list "
                      f"(build again)")
    for path, sources in sorted(changed.items()):
        sources = sorted(set(sources))
        if sources == [path]:
            faults.append(f"{tree.relative(path)}: changed since the build compiled it (build again)")
        else:
            more = f" and {len(sources) - 1} more" if len(sources) > 1 else ""
            what = "is gone" if modified(path, times) is None else "changed"
            faults.append(f"{tree.relative(path)}: {what} since the build compiled "
                          f"{tree.relative(sources[0])}{more} (build again)")
    return faults


def check_configured(tree, build):
    """The build was configured since the last change to the files of the tree its configuration read (the
    CMakeLists.txt files and what they include), as the time of the link graph it wrote then shows."""
    times = {}
    configured = modified(os.path.join(build, LINK_GRAPH), times)
    if configured is None:
        return []  # no link graph: said where it is read
    try:
        found = ninja_query(build, ["build.ninja"])
    except (OSError, subprocess.CalledProcessError) as e:
        return [f"{build}: ninja -t query failed ({e})"]
    _, explicit, implicit = found.get("build.ninja", ("", [], []))
    inside_build = os.path.realpath(build) + os.sep
    faults = []
    for path in sorted(set(explicit + implicit)):
        path = os.path.realpath(os.path.join(build, path))
        if not path.startswith(tree.root + os.sep) or path.startswith(inside_build):
            continue
        when = modified(path, times)
        if when is None or when > configured:
            what = "is gone" if when is None else "changed"
            faults.append(f"{tree.relative(path)}: {what} since the build was configured (build again)")
    return faults


def skipped_in_build(build):
    """The folders the build was configured to leave out (SORVANE_SKIP in its CMake cache)."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("SORVANE_SKIP:"):
                    return set(line.split("=", 1)[1].strip().split(";")) - {""}
    except OSError:
        pass
    return set()


def symbols(paths):
    """{object: (defined, undefined)}: the mangled names of the global symbols each object defines and
    needs. Each run of nm costs the loading of its plugins, and one run alone over a whole build waits long on
    the reading of the objects."""
    size = sum(os.path.getsize(path) for path in paths)
    share = -(-len(paths) // max(1, min(NM_RUNS, size // NM_RUN_BYTES)))
    runs = [subprocess.Popen(["nm", "-g", "-P", "-A"] + paths[i:i + share], stdout=subprocess.PIPE,
                             text=True) for i in range(0, len(paths), share)]
    out = ""
    for run in runs:
        out += run.communicate()[0]
        if run.returncode:
            raise subprocess.CalledProcessError(run.returncode, run.args)
    found = {path: (set(), set()) for path in paths}
    for line in out.splitlines():
        m = NM_LINE.match(line)
        if m:
            found[m["file"]][1 if m["type"] in UNDEFINED_TYPES else 0].add(m["name"])
    return found


def demangled(names):
    names = list(names)
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                             check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return dict(zip(names, names))
    return dict(zip(names, out)) if len(out) == len(names) else dict(zip(names, names))


def api_names(tree):
    """The qualified names of the functions and variables api/'s headers declare at namespace scope."""
    keywords = {"alignas", "alignof", "decltype", "noexcept", "sizeof", "static_assert", "void", "return",
                "operator", "__attribute__", "requires", "if", "while", "for", "switch"}
    names = set()
    folder = os.path.join(tree.root, "engine", "api")
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            text = f.read()
        text = re.sub(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\])*\"|'(?:\\.|[^'\\])*'", " ", text, flags=re.S)
        text = re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)
        scopes = []  # a namespace's name ("" unnamed, extern "C"), or None for any other brace
        tokens = re.findall(r"[A-Za-z_]\w*|::|\S", text)
        for i, token in enumerate(tokens):
            if token == "{":
                start = i
                while start > 0 and (tokens[start - 1] == "::" or re.match(r"\w", tokens[start - 1])):
                    start -= 1
                head = tokens[start:i]
                if head[:1] == ["namespace"]:
                    scopes.append("".join(head[1:]))
                else:
                    scopes.append("" if head[-1:] == ["extern"] else None)
            elif token == "}":
                if scopes:
                    scopes.pop()
            elif (None not in scopes and re.match(r"[A-Za-z_]", token) and token not in keywords
                  and tokens[i + 1:i + 2] == ["("] and tokens[i - 1:i] != ["::"]):
                names.add("::".join([s for s in scopes if s] + [token]))
    return names


def qualified_name(demangled_name):
    """"sorvane::Notify(sorvane::Notice, ...)" -> "sorvane::Notify"."""
    return demangled_name.split("(", 1)[0].strip()


def check_symbols(tree, units):
    """What each object needs of the engine, held to each set of rules it answers to, by what the areas'
    objects define. An object's definitions are the area's of its source's folder or, where its source lies
    in no folder of the engine, the area's whose library holds it."""
    objects = {}
    for c in units:
        if os.path.exists(c.object):
            objects.setdefault(c.object, c)
    if not objects:
        return []
    read = symbols(sorted(objects))
    homes = {}
    for obj, c in sorted(objects.items()):
        in_engine = c.unit is not None and c.unit[0] == "engine"
        home = c.unit[1] if in_engine and (c.unit[1] in ENGINE_AREAS or c.area is None) else c.area
        if home is not None:
            homes.setdefault(home, []).append(obj)
    # Lower areas first, so a weak definition that several areas carry belongs to the lowest of them; a
    # folder of no area after every area.
    faults, owner = [], {}
    for home in [a for a in ENGINE_AREAS if a in homes] + sorted(h for h in homes if h not in ENGINE_AREAS):
        defined = set().union(*(read[obj][0] for obj in homes[home]))
        if not defined:
            folder = f"engine/{home}/" if home else "engine/"
            faults.append(f"{folder}: nm read no symbol that {home or folder} defines in its objects")
        for sym in defined:
            owner.setdefault(sym, home)
    crossings = {}
    for obj, c in sorted(objects.items()):
        for judge in judges(tree, c):
            allowed = set(judge.allowed) | ({judge.name} if judge.kind == "engine" else set())
            for sym in read[obj][1]:
                home = owner.get(sym)
                if home is not None and home not in allowed:
                    key = (judge.kind, judge.name, judge.library or "", sym)
                    crossings.setdefault(key, (obj, judge, home))
    names = demangled(sym for _, _, _, sym in crossings) if crossings else {}
    declared = api_names(tree) if any(kind == "program" for kind, _, _, _ in crossings) else set()
    for (kind, name, _, sym), (where, judge, home) in sorted(crossings.items()):
        if kind == "engine" and (name, home, names[sym]) == PLATFORM_ENTRY:
            continue
        # The entry points are declared in api/ and defined in ops: a folder that may use api/ may call them.
        if kind == "program" and "api" in PROGRAMS[name] and qualified_name(names[sym]) in declared:
            continue
        held = f" (in {judge.library})" if judge.library else ""
        faults.append(f"{where}{held}: {name} uses {names[sym]} from {home or 'engine/'}")
    return faults


def check_links(tree, targets, aliases):
    """Each area's library links only the libraries of the areas it may use: those it names, and those that
    any target of no area it names links in turn."""
    areas = {name: tree.area_of_target(target) for name, target in targets.items()}
    faults = [f"{LINK_GRAPH}: no library of engine/{area}/ in it (sorvane_{area}, or a target made in "
              f"engine/{area}/)" for area in ENGINE_AREAS if area not in areas.values()]

    def linked(name):
        found = []
        for item in LINK_NAME.findall(targets[name]["links"]):
            item = aliases.get(item, item)
            if item in targets and item != name and item not in found:
                found.append(item)
        return found

    for name in sorted(n for n, area in areas.items() if area):
        area = areas[name]
        allowed = set(ENGINE_AREAS[area]) | {area}
        seen, queue = {name}, [(dep, []) for dep in linked(name)]
        while queue:
            dep, through = queue.pop(0)
            if dep in seen:
                continue
            seen.add(dep)
            if areas[dep] is None:
                queue += [(further, through + [dep]) for further in linked(dep)]
            elif areas[dep] not in allowed:
                via = f" through {', '.join(through)}" if through else ""
                faults.append(f"{name} links {dep}{via}: {area} may not link engine/{areas[dep]}/ "
                              f"(it may use: {', '.join(ENGINE_AREAS[area]) or 'nothing'})")
    return faults


def read_build(tree, build):
    """(units, link graph, faults): the objects the check judges in the build ([Compiled]), and its link
    graph ((targets, aliases), or None)."""
    if not os.path.exists(os.path.join(build, "build.ninja")):
        return [], None, [f"{build}: not a Ninja build (its log of what each compilation opened is read)"]
    try:
        entries = ninja_deps(build)
    except (OSError, subprocess.CalledProcessError) as e:
        return [], None, [f"{build}: ninja -t deps failed ({e})"]
    if not entries:
        return [], None, [f"{build}: ninja keeps no dependency list of any object"]
    graph, held, faults = read_link_graph(build), {}, []
    if isinstance(graph, str):
        graph, faults = None, [graph]
    else:
        held = held_objects(tree, build, graph[0], {obj for obj, _, _ in entries})
        if isinstance(held, list):
            held, faults = {}, held
    return compiled_units(tree, build, entries, held), graph, faults


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--build", help="a build tree whose dependency lists, objects and links are checked "
                                        "as well")
    args = parser.parse_args(argv)
    tree = Tree(args.root)
    faults = check_areas(tree)
    if args.build:
        units, graph, read_faults = read_build(tree, args.build)
        faults += read_faults
        opened = {path for c in units for path in c.opened}
        faults += check_written_includes(tree, opened)
        faults += check_opened_includes(tree, units)
        faults += check_current(tree, units, skipped_in_build(args.build))
        faults += check_configured(tree, args.build)
        faults += check_symbols(tree, units)
        if graph is not None:
            faults += check_links(tree, *graph)
    else:
        faults += check_written_includes(tree)
    for fault in faults:
        print(fault)
    if faults:
        print(f"engine layering: {len(faults)} fault(s): a dependency that points the wrong way "
              f"(docs/architecture.md shows the direction), or a build that is not of this tree")
        return 1
    print("engine layering: every include" + (", symbol and link" if args.build else "") + " points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
