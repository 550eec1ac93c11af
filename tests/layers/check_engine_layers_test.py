#!/usr/bin/env python3
"""The layering check over a synthetic engine and its CMake build: every area folder with a header, each
area's library built from one small source that calls the area below it, the Linux platform layer's
objects under engine/host providing DefaultPlatform(), which base calls, a text front end that calls an
entry point the api declares, and a packer in resources/ that includes base. The engine's libraries and
their links are the repository's own: its engine/CMakeLists.txt and engine/host/CMakeLists.txt are copied
in. That tree passes; each case plants one wrong dependency, or a change its build has not seen, into a copy
of it, builds the copy where the fault shows in the build, and expects the check to fail naming it, and
nothing else.

Usage: check_engine_layers_test.py CHECK_SCRIPT CXX_COMPILER CMAKE SOURCE_ROOT
"""
import concurrent.futures
import contextlib
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

check = None  # the check's module, loaded from the path given
CXX = None
CMAKE = None
ROOT = None  # the repository whose engine's CMake files the synthetic tree is built with

AREAS = ["api", "base", "table", "recovery", "fat", "hpfs", "move", "convert", "ops", "host"]
# Each library area's one function, calling the one below it; base asks for its platform layer. The
# programs' sources call the engine as the api declares it.
SOURCES = {
    "engine/base/sector_io.cpp": '#include "engine/base/sector_io.h"\n'
                                 "namespace sorvane { struct Platform; Platform& DefaultPlatform(); }\n"
                                 "void* ActivePlatform() { return &sorvane::DefaultPlatform(); }\n"
                                 "int BaseReadSectors() { return 1; }\n",
    "engine/table/table_scan.cpp": '#include "engine/table/table_entry.h"\n'
                                   "int BaseReadSectors();\n"
                                   "int TableScanDisk() { return BaseReadSectors(); }\n",
    "engine/recovery/finish_record.cpp": '#include "engine/recovery/finish_record.h"\n'
                                         "int TableScanDisk();\n"
                                         "int RecoveryWriteRecord() { return TableScanDisk(); }\n",
    "engine/fat/fat_volume.cpp": '#include "fat_volume.h"\n'
                                 "int RecoveryWriteRecord();\n"
                                 "int FatReadCluster() { return RecoveryWriteRecord(); }\n",
    "engine/hpfs/hpfs_volume.cpp": '#include "engine/hpfs/hpfs_volume.h"\n'
                                   "int RecoveryWriteRecord();\n"
                                   "int HpfsReadFnode() { return RecoveryWriteRecord(); }\n",
    "engine/move/partition_move.cpp": '#include "engine/move/partition_move.h"\n'
                                      "int FatReadCluster();\nint HpfsReadFnode();\n"
                                      "int MovePartition() { return FatReadCluster() + HpfsReadFnode(); }\n",
    "engine/convert/conversion.cpp": '#include "engine/convert/conversion.h"\n'
                                     "int FatReadCluster();\nint HpfsReadFnode();\n"
                                     "int ConvertVolume() { return FatReadCluster() + HpfsReadFnode(); }\n",
    "engine/ops/operations.cpp": '#include "engine/ops/operations.h"\n'
                                 "int MovePartition();\nint ConvertVolume();\n"
                                 "int enOperate() { return MovePartition() + ConvertVolume(); }\n",
    "engine/host/host_platform.cpp": '#include "engine/host/host_platform.h"\n'
                                     "namespace sorvane { struct Platform { int disks = 0; };\n"
                                     "Platform& DefaultPlatform() { static Platform p; return p; } }\n",
    "engine/host/image_files.cpp": "int TableScanDisk();\nint HostOpenImage() { return TableScanDisk(); }\n",
    "text/screens.cpp": '#include "engine/api/engine.h"\n#include "screens.h"\n'
                        "int ShowScreens() { return enOperate(); }\n",
    "resources/packer/storage_writer.cpp": '#include "engine/base/sector_io.h"\n'
                                           "int WriteStorage() { return 0; }\n",
}
# Includes that point the way they may.
HEADERS = {
    "engine/api/engine.h": "#pragma once\nint enOperate();\n",
    "engine/base/sector_io.h": '#pragma once\n#include "engine/api/engine.h"\n',
    "engine/table/table_entry.h": '#pragma once\n#include "engine/base/sector_io.h"\n',
    "engine/recovery/finish_record.h": '#pragma once\n#include "../table/table_entry.h"\n',
    "engine/fat/fat_volume.h": '#pragma once\n#include "engine/recovery/finish_record.h"\n',
    "engine/hpfs/hpfs_volume.h": '#pragma once\n#include <engine/recovery/finish_record.h>\n',
    "engine/move/partition_move.h": '#pragma once\n#include "engine/fat/fat_volume.h"\n'
                                    '#include "engine/hpfs/hpfs_volume.h"\n',
    "engine/convert/conversion.h": '#pragma once\n#include "engine/fat/fat_volume.h"\n',
    "engine/ops/operations.h": '#pragma once\n#include "engine/move/partition_move.h"\n'
                               '#include <cstddef>\n#include "operations_local.h"\n',
    "engine/ops/operations_local.h": "#pragma once\ninline int OperationLimit() { return 4; }\n",
    "engine/host/host_platform.h": '#pragma once\n#include "engine/table/table_entry.h"\n',
    "text/screens.h": "#pragma once\n",
}


# The engine's build files, copied from the repository: its libraries, their links and the link graph.
ENGINE_CMAKE_FILES = ["engine/CMakeLists.txt", "engine/host/CMakeLists.txt"]
# The rest of the tree's build: each program's folder builds a library of its sources, and tests/ is where a
# case may write CMake commands of its own.
CMAKE_FILES = {
    "CMakeLists.txt": "cmake_minimum_required(VERSION 3.22)\n"
                      "project(LayerCheckTree LANGUAGES CXX)\n"
                      "set(CMAKE_CXX_STANDARD 20)\n"
                      "foreach(folder engine text resources/packer tests)\n"
                      "  add_subdirectory(${folder})\n"
                      "endforeach()\n",
    "text/CMakeLists.txt": "file(GLOB sources CONFIGURE_DEPENDS *.cpp)\n"
                           "add_library(sorvane_text STATIC ${sources})\n"
                           "target_link_libraries(sorvane_text PUBLIC sorvane_api)\n",
    "resources/packer/CMakeLists.txt": "file(GLOB sources CONFIGURE_DEPENDS *.cpp)\n"
                                       "add_library(sorvane_packer STATIC ${sources})\n"
                                       "target_link_libraries(sorvane_packer PRIVATE sorvane_api)\n",
    "tests/CMakeLists.txt": "",
}
# Runs the compiler, then puts a file the compiler read on its own ahead of the source in the dependency
# list, as clang's lists start under its sanitizers. Its first argument is that file.
LAUNCHER = """ahead=$1
shift
"$@" || exit
while [ $# -gt 1 ]; do
  if [ "$1" = -MF ]; then sed -i "1s|: |: $ahead |" "$2"; fi
  shift
done
"""


class Append(str):
    """Text a case adds at the end of a file of the tree, where other files are planted whole."""


def write_files(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "a" if isinstance(text, Append) else "w") as f:
            f.write(text)


def compiler_folder(build):
    """Where CMake keeps what it found of the compiler: CMakeFiles/<its version>."""
    found = os.path.join(build, "CMakeFiles")
    return next(os.path.join(found, name) for name in sorted(os.listdir(found))
                if os.path.exists(os.path.join(found, name, "CMakeCXXCompiler.cmake")))


def configure(tree, work, clean=None):
    """Configures the tree's build with CMake for Ninja. A copy of the clean tree starts from what the clean
    build found of the compiler (its cache, the clean tree's paths made the copy's), so that CMake does not
    try the compiler again for every copy."""
    build = os.path.join(tree, "build")
    if clean is not None:
        found = compiler_folder(os.path.join(clean, "build"))
        shutil.copytree(found, os.path.join(build, "CMakeFiles", os.path.basename(found)))
        with open(os.path.join(clean, "build", "CMakeCache.txt")) as f:
            cache = f.read().replace(clean + os.sep, tree + os.sep)
        with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
            f.write(cache)
    launcher = ";".join(["sh", os.path.join(work, "launcher.sh"), os.path.join(work, "ignorelist.txt")])
    subprocess.run([CMAKE, "-S", os.path.join(tree, "src"), "-B", build, "-G", "Ninja",
                    f"-DCMAKE_CXX_COMPILER={CXX}", f"-DCMAKE_CXX_COMPILER_LAUNCHER={launcher}"],
                   check=True, capture_output=True)


def ninja(tree):
    """Compiles every object of the tree's build; the check reads no library file, and archiving each
    costs more than compiling its one small source. One job each: the copies build side by side."""
    build = os.path.join(tree, "build")
    listed = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True, capture_output=True,
                            text=True).stdout
    objects = [output for output, _ in (line.rsplit(": ", 1) for line in listed.splitlines())
               if output.endswith(".o")]
    subprocess.run(["ninja", "-C", build, "-j1"] + objects, check=True, capture_output=True)


# What a case's fault is seen in: the sources alone (the check runs without a build), the build (the copy
# is built and the check reads it), either, or the build made before the plant, not made again (the check
# reads a build that is not of the tree it checks).
TEXT, BUILD, BOTH, UNBUILT = "text", "build", "both", "unbuilt"
# name, where its fault is seen, files planted in the tree, expected report: one line per fault. The rows
# from "include through a macro" down are what the check let through before it read the build's dependency
# lists, its folders and the programs' objects; those from "table source built into a program" down, before
# it judged every object by its source's folder, resources/ too, and asked that the build be of the tree;
# those from "files directly in engine/" down, before it gave every file under engine/ an area, held the
# objects of an area's library to that area's rules and read the links.
CASES = [
    ("include from a higher area", TEXT,
     {"engine/base/sector_cache.h": '#include "engine/ops/operations.h"\n'},
     ["engine/base/sector_cache.h:1: base may not include engine/ops/"]),
    ("FAT includes HPFS", TEXT,
     {"engine/fat/fat_ea.cpp": '#include "engine/hpfs/hpfs_volume.h"\n'},
     ["engine/fat/fat_ea.cpp:1: fat may not include engine/hpfs/"]),
    ("HPFS includes FAT", TEXT,
     {"engine/hpfs/hpfs_convert.cpp": '\n#include "engine/fat/fat_volume.h"\n'},
     ["engine/hpfs/hpfs_convert.cpp:2: hpfs may not include engine/fat/"]),
    ("relative include into a peer", TEXT,
     {"engine/fat/fat_ea.cpp": '#include "../hpfs/hpfs_volume.h"\n'},
     ["engine/fat/fat_ea.cpp:1: fat may not include engine/hpfs/"]),
    ("relative include that climbs back", TEXT,
     {"engine/base/retry.cpp": '#include "../base/../table/table_entry.h"\n'},
     ["engine/base/retry.cpp:1: base may not include engine/table/"]),
    ("include in angle brackets", TEXT,
     {"engine/fat/fat_ea.cpp": "#include <engine/hpfs/hpfs_volume.h>\n"},
     ["engine/fat/fat_ea.cpp:1: fat may not include engine/hpfs/"]),
    ("program includes past its areas", TEXT,
     {"text/screens.cpp": '#include "../engine/table/table_entry.h"\n'},
     ["text/screens.cpp:1: text may not include engine/table/"]),
    ("text includes base", TEXT,
     {"text/screens.cpp": '#include "engine/base/sector_io.h"\n'},
     ["text/screens.cpp:1: text may not include engine/base/"]),
    ("HPFS calls FAT without an include", BUILD,
     {"engine/hpfs/hpfs_copy_eas.cpp": "int FatReadCluster();\n"
                                       "int HpfsCopyEas() { return FatReadCluster(); }\n"},
     ["hpfs uses FatReadCluster() from fat"]),
    ("FAT calls HPFS without an include", BUILD,
     {"engine/fat/fat_copy_eas.cpp": "int HpfsReadFnode();\n"
                                     "int FatCopyEas() { return HpfsReadFnode(); }\n"},
     ["fat uses HpfsReadFnode() from hpfs"]),
    ("base calls ops", BUILD,
     {"engine/base/retry.cpp": "int enOperate();\nint BaseRetry() { return enOperate(); }\n"},
     ["base uses enOperate() from ops"]),
    ("base calls host", BUILD,
     {"engine/base/open_disk.cpp": "int HostOpenImage();\nint BaseOpenDisk() { return HostOpenImage(); }\n"},
     ["base uses HostOpenImage() from host"]),
    ("table calls the platform entry point", BUILD,
     {"engine/table/table_platform.cpp":
          "namespace sorvane { struct Platform; Platform& DefaultPlatform(); }\n"
          "void* TablePlatform() { return &sorvane::DefaultPlatform(); }\n"},
     ["table uses sorvane::DefaultPlatform() from host"]),
    ("host calls ops", BUILD,
     {"engine/host/restart.cpp": "int enOperate();\nint HostRestart() { return enOperate(); }\n"},
     ["host uses enOperate() from ops"]),
    ("include through a macro", BUILD,
     {"engine/base/retry.cpp": '#define OPERATIONS "engine/ops/operations.h"\n#include OPERATIONS\n'},
     ["engine/base/retry.cpp: base may not include engine/ops/ (engine/ops/operations.h [opened"]),
    ("include with a comment before its path", BOTH,
     {"engine/base/retry.cpp": '#include /* the limits */ "engine/ops/operations.h"\n'},
     ["engine/base/retry.cpp:1: base may not include engine/ops/"]),
    ("template's body includes a higher area's inline function", BOTH,
     {"engine/base/sector_span.h": '#pragma once\ntemplate <class T> int SpanLimit(T);\n'
                                   '#include "sector_span.tpp"\n',
      "engine/base/sector_span.tpp": '#include "engine/ops/operations_local.h"\n'
                                     "template <class T> int SpanLimit(T) { return OperationLimit(); }\n",
      "engine/base/retry.cpp": '#include "engine/base/sector_span.h"\n'
                               "int BaseRetry() { return SpanLimit(1); }\n"},
     ["engine/base/sector_span.tpp:1: base may not include engine/ops/"]),
    ("folder of no area, called from table", BUILD,
     {"engine/cache/sector_cache.cpp": '#include "engine/ops/operations.h"\n'
                                       "int CacheLookup() { return 2; }\n",
      "engine/table/table_cache.cpp": "int CacheLookup();\nint TableCached() { return CacheLookup(); }\n",
      "engine/CMakeLists.txt": Append("add_library(sorvane_cache STATIC cache/sector_cache.cpp)\n"
                                      "target_link_libraries(sorvane_cache PUBLIC sorvane_api)\n")},
     ["engine/cache/: a folder of no area the check knows",
      "table uses CacheLookup() from cache"]),
    ("text calls base through its own declaration", BUILD,
     {"text/screen_status.cpp": "int BaseReadSectors();\nint ScreenStatus() { return BaseReadSectors(); }\n"},
     ["text uses BaseReadSectors() from base"]),
    # In a folder of its own, which table's library does not take in: the program's object is the only one.
    ("table source built into a program calls ops", BUILD,
     {"engine/table/hooks/table_hooks.cpp": "int enOperate();\nint TableHook() { return enOperate(); }\n",
      "text/CMakeLists.txt": Append("add_library(kvsorvt STATIC ../engine/table/hooks/table_hooks.cpp)\n")},
     ["table uses enOperate() from ops"]),
    ("resources includes ops", BOTH,
     {"resources/packer/picture_source.cpp": '#include "engine/ops/operations.h"\n'
                                             "int ReadPicture() { return 0; }\n"},
     ["resources/packer/picture_source.cpp:1: resources may not include engine/ops/"]),
    # The programs may call what api/ declares; resources/ may use base alone.
    ("resources calls an entry point", BUILD,
     {"resources/packer/pack_main.cpp": "int enOperate();\nint main() { return enOperate(); }\n"},
     ["resources uses enOperate() from ops"]),
    ("include through a macro written after the build", UNBUILT,
     {"engine/base/sector_io.cpp": SOURCES["engine/base/sector_io.cpp"] +
                                   '#define OPERATIONS "engine/ops/operations.h"\n#include OPERATIONS\n'},
     ["engine/base/sector_io.cpp: changed since the build compiled it (build again)"]),
    ("header changed after the build", UNBUILT,
     {"engine/table/table_entry.h": HEADERS["engine/table/table_entry.h"]},
     ["engine/table/table_entry.h: changed since the build compiled engine/"]),
    ("sources the build never compiled", UNBUILT,
     {"text/screen_colours.cpp": "int ScreenColours() { return 0; }\n",
      "resources/packer/pack_main.cpp": "int main() { return 0; }\n"},
     ["text/screen_colours.cpp: the build compiled no object from it",
      "resources/packer/pack_main.cpp: the build compiled no object from it"]),
    ("files directly in engine/, of any kind", TEXT,
     {f"engine/sector_cache{suffix}": "int CacheLookup();\n"
      for suffix in (".cc", ".cxx", ".c", ".cpp", ".h", ".hpp", ".inl", ".txt", "")},
     [f"engine/sector_cache{suffix}: a file of no area"
      for suffix in (".cc", ".cxx", ".c", ".cpp", ".h", ".hpp", ".inl", ".txt", "")]),
    ("source directly in engine/ built into base calls ops", BUILD,
     {"engine/retry_again.cc": "int enOperate();\nint BaseRetryAgain() { return enOperate(); }\n",
      "engine/CMakeLists.txt": Append("target_sources(sorvane_base PRIVATE retry_again.cc)\n")},
     ["engine/retry_again.cc: a file of no area",
      "(in sorvane_base): base uses enOperate() from ops"]),
    ("test source built into base calls ops", BUILD,
     {"tests/base_hooks.cpp": "int enOperate();\nint BaseHook() { return enOperate(); }\n",
      "tests/CMakeLists.txt": "target_sources(sorvane_base PRIVATE base_hooks.cpp)\n"},
     ["(in sorvane_base): base uses enOperate() from ops"]),
    ("test source built into base includes ops", BUILD,
     {"tests/base_hooks.cpp": '#include "engine/ops/operations_local.h"\n'
                              "int BaseHook() { return OperationLimit(); }\n",
      "tests/CMakeLists.txt": "target_sources(sorvane_base PRIVATE base_hooks.cpp)\n"},
     ["tests/base_hooks.cpp (in sorvane_base): base may not include engine/ops/ "
      "(engine/ops/operations_local.h [opened"]),
    # ops's own source, in ops's library as well: its include of ops is ops's own, but not base's.
    ("ops source also built into base", BUILD,
     {"engine/ops/ops_hooks.cpp": '#include "engine/ops/operations_local.h"\n'
                                  "int MovePartition();\n"
                                  "int OpsHook() { return MovePartition() + OperationLimit(); }\n",
      "tests/CMakeLists.txt": "target_sources(sorvane_base PRIVATE ../engine/ops/ops_hooks.cpp)\n"},
     ["engine/ops/ops_hooks.cpp (in sorvane_base): base may not include engine/ops/ "
      "(engine/ops/operations_local.h [opened",
      "(in sorvane_base): base uses MovePartition() from move"]),
    # What a source of no area defines belongs to the area whose library holds it.
    ("base calls a test source built into ops", BUILD,
     {"tests/ops_hooks.cpp": "int OpsHook() { return 3; }\n",
      "tests/CMakeLists.txt": "target_sources(sorvane_ops PRIVATE ops_hooks.cpp)\n",
      "engine/base/retry.cpp": "int OpsHook();\nint BaseRetry() { return OpsHook(); }\n"},
     ["base uses OpsHook() from ops"]),
    ("base links ops", BUILD,
     {"tests/CMakeLists.txt": "target_link_libraries(sorvane_base PUBLIC sorvane_ops)\n"},
     ["sorvane_base links sorvane_ops: base may not link engine/ops/ (it may use: api)"]),
    ("FAT links HPFS by an alias, only in one configuration", BUILD,
     {"tests/CMakeLists.txt":
          "add_library(planted::hpfs ALIAS sorvane_hpfs)\n"
          "target_link_libraries(sorvane_fat PRIVATE $<$<CONFIG:Debug>:planted::hpfs>)\n"},
     ["sorvane_fat links sorvane_hpfs: fat may not link engine/hpfs/"]),
    ("table links ops through targets of no area", BUILD,
     {"tests/CMakeLists.txt":
          "add_library(planted_fixtures INTERFACE)\n"
          "target_link_libraries(planted_fixtures INTERFACE sorvane_engine)\n"
          "set_property(TARGET sorvane_table APPEND PROPERTY LINK_LIBRARIES planted_fixtures)\n"},
     ["sorvane_table links sorvane_ops through planted_fixtures, sorvane_engine: table may not link "
      "engine/ops/"]),
    ("host links ops", BUILD,
     {"tests/CMakeLists.txt": "target_link_libraries(sorvane_host_system PUBLIC sorvane_engine)\n"},
     ["sorvane_host_system links sorvane_ops through sorvane_engine: host may not link engine/ops/"]),
    ("link written after the build was configured", UNBUILT,
     {"tests/CMakeLists.txt": "target_link_libraries(sorvane_base PUBLIC sorvane_ops)\n"},
     ["tests/CMakeLists.txt: changed since the build was configured (build again)"]),
]
# A file taken out of the clean build, and what the check says of it.
PARTIAL_BUILDS = [
    ("engine/CMakeFiles/sorvane_table.dir/table/table_scan.cpp.o",
     "engine/table/table_scan.cpp: its object is gone or newer than its dependency list"),
    ("resources/packer/CMakeFiles/sorvane_packer.dir/storage_writer.cpp.o",
     "resources/packer/storage_writer.cpp: its object is gone or newer than its dependency list"),
    ("engine/link_graph.json", "engine/link_graph.json: missing (configure the build again"),
]


class LayerCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="layer-check-")
        write_files(cls.work, {"launcher.sh": LAUNCHER, "ignorelist.txt": ""})
        cls.clean = os.path.join(cls.work, "clean")
        src = os.path.join(cls.clean, "src")
        for area in AREAS:
            os.makedirs(os.path.join(src, "engine", area))
        for path in ENGINE_CMAKE_FILES:
            shutil.copy(os.path.join(ROOT, path), os.path.join(src, path))
        write_files(src, {**CMAKE_FILES, **HEADERS, **SOURCES})
        configure(cls.clean, cls.work)
        ninja(cls.clean)
        # Every case's copy, planted and built side by side; those whose fault the build does not show are
        # not built, and those whose fault is a build that has not seen the plant are planted after it.
        cases = [(f"case{n}", files, seen_in) for n, (_, seen_in, files, _) in enumerate(CASES)]
        with concurrent.futures.ThreadPoolExecutor(4) as builds:
            cls.cases = list(builds.map(lambda case: cls.copy(*case), cases))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    @classmethod
    def copy(cls, name, files, seen_in=BUILD):
        tree = os.path.join(cls.work, name)
        shutil.copytree(os.path.join(cls.clean, "src"), os.path.join(tree, "src"), symlinks=True)
        if seen_in != UNBUILT:
            write_files(os.path.join(tree, "src"), files)
        if seen_in != TEXT:
            configure(tree, cls.work, cls.clean)
            ninja(tree)
        if seen_in == UNBUILT:
            write_files(os.path.join(tree, "src"), files)
            # Written a second after the build, so that no clock's grain makes them as old as its objects.
            later = time.time_ns() + 1_000_000_000
            for path in files:
                os.utime(os.path.join(tree, "src", path), ns=(later, later))
        return tree

    def run_check(self, tree, build=True):
        args = ["--root", os.path.join(tree, "src")]
        if build:
            args += ["--build", os.path.join(tree, "build")]
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check.main(args)
        return code, out.getvalue()

    def assert_reports(self, tree, expected, build=True):
        code, out = self.run_check(tree, build)
        self.assertEqual(code, 1, out)
        faults = out.splitlines()[:-1]
        self.assertEqual(len(faults), len(expected), out)
        for line in expected:
            self.assertTrue(any(line in fault for fault in faults), f"{line!r} not in:\n{out}")

    def test_clean_tree_passes(self):
        code, out = self.run_check(self.clean)
        self.assertEqual(code, 0, out)
        self.assertIn("every include, symbol and link points down", out)
        code, out = self.run_check(self.clean, build=False)
        self.assertEqual(code, 0, out)

    def test_each_planted_dependency_is_reported(self):
        for tree, (name, seen_in, _, expected) in zip(self.cases, CASES):
            for build in [False] * (seen_in in (TEXT, BOTH)) + [True] * (seen_in != TEXT):
                with self.subTest(name, build=build):
                    self.assert_reports(tree, expected, build)

    def test_a_build_that_lacks_a_part_is_reported(self):
        # Only what the build holds can be read: a part it lacks would narrow the check.
        for lacking, expected in PARTIAL_BUILDS:
            with self.subTest(lacking):
                tree = self.copy(os.path.basename(lacking), {})
                os.remove(os.path.join(tree, "build", lacking))
                self.assert_reports(tree, [expected])

    def test_an_area_nm_reads_nothing_of_is_reported(self):
        # An area of whose objects the check reads no symbol would let every crossing through unseen. The
        # object keeps its time, so that the build's record still holds it current.
        tree = self.copy("no_globals", {})
        source = os.path.join(self.work, "no_globals.cpp")
        write_files(self.work, {"no_globals.cpp": "static int unused;\n"})
        obj = os.path.join(tree, "build", "engine", "CMakeFiles", "sorvane_move.dir", "move",
                           "partition_move.cpp.o")
        built = os.stat(obj)
        subprocess.run([CXX, "-c", source, "-o", obj], check=True)
        os.utime(obj, ns=(built.st_atime_ns, built.st_mtime_ns))
        code, out = self.run_check(tree)
        self.assertEqual(code, 1, out)
        self.assertIn("nm read no symbol that move defines", out)


if __name__ == "__main__":
    found = importlib.util.spec_from_file_location("check_engine_layers", sys.argv[1])
    check = importlib.util.module_from_spec(found)
    found.loader.exec_module(check)
    CXX, CMAKE, ROOT = sys.argv[2:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)
