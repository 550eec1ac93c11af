#!/usr/bin/env python3
"""The layering check over a synthetic engine: every area folder with a header, each area's library built
from one small source that calls the area below it, and the Linux platform layer's objects under
engine/host providing DefaultPlatform(), which base calls. That tree passes; each case plants one wrong
dependency into a copy of it and expects the check to fail naming it, and nothing else.

Usage: check_engine_layers_test.py CHECK_SCRIPT CXX_COMPILER
"""
import contextlib
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

check = None  # the check's module, loaded from the path given
CXX = None

AREAS = ["api", "base", "table", "recovery", "fat", "hpfs", "move", "convert", "ops", "host"]
# Each library area's one function, calling the one below it; base asks for its platform layer.
AREA_SOURCES = {
    "base": "namespace sorvane { struct Platform; Platform& DefaultPlatform(); }\n"
            "void* ActivePlatform() { return &sorvane::DefaultPlatform(); }\n"
            "int BaseReadSectors() { return 1; }\n",
    "table": "int BaseReadSectors();\nint TableScanDisk() { return BaseReadSectors(); }\n",
    "recovery": "int TableScanDisk();\nint RecoveryWriteRecord() { return TableScanDisk(); }\n",
    "fat": "int RecoveryWriteRecord();\nint FatReadCluster() { return RecoveryWriteRecord(); }\n",
    "hpfs": "int RecoveryWriteRecord();\nint HpfsReadFnode() { return RecoveryWriteRecord(); }\n",
    "move": "int FatReadCluster();\nint HpfsReadFnode();\n"
            "int MovePartition() { return FatReadCluster() + HpfsReadFnode(); }\n",
    "convert": "int FatReadCluster();\nint HpfsReadFnode();\n"
               "int ConvertVolume() { return FatReadCluster() + HpfsReadFnode(); }\n",
    "ops": "int MovePartition();\nint ConvertVolume();\n"
           "int enOperate() { return MovePartition() + ConvertVolume(); }\n",
}
HOST_SOURCES = {
    "host_platform": "namespace sorvane { struct Platform { int disks = 0; };\n"
                     "Platform& DefaultPlatform() { static Platform p; return p; } }\n",
    "image_files": "int TableScanDisk();\nint HostOpenImage() { return TableScanDisk(); }\n",
}
# Includes that point the way they may.
HEADERS = {
    "engine/api/engine.h": "#pragma once\n",
    "engine/base/sector_io.h": '#pragma once\n#include "engine/api/engine.h"\n',
    "engine/table/table_entry.h": '#pragma once\n#include "engine/base/sector_io.h"\n',
    "engine/recovery/finish_record.h": '#pragma once\n#include "../table/table_entry.h"\n',
    "engine/fat/fat_volume.h": '#pragma once\n#include "engine/recovery/finish_record.h"\n',
    "engine/hpfs/hpfs_volume.h": '#pragma once\n#include <engine/recovery/finish_record.h>\n',
    "engine/move/partition_move.h": '#pragma once\n#include "engine/fat/fat_volume.h"\n'
                                    '#include "engine/hpfs/hpfs_volume.h"\n',
    "engine/convert/conversion.h": '#pragma once\n#include "engine/fat/fat_volume.h"\n',
    "engine/ops/operations.h": '#pragma once\n#include "engine/move/partition_move.h"\n'
                               '#include <vector>\n#include "operations_local.h"\n',
    "engine/ops/operations_local.h": "#pragma once\n",
    "engine/host/host_platform.h": '#pragma once\n#include "engine/table/table_entry.h"\n',
    "text/screens.cpp": '#include "engine/api/engine.h"\n#include "screens.h"\n',
    "text/screens.h": "#pragma once\n",
}


def compile_objects(sources):
    """Compiles {object path: source text} all at once."""
    jobs = []
    for obj, text in sources.items():
        source = obj[:-2] + ".cpp"
        with open(source, "w") as f:
            f.write(text)
        jobs.append(subprocess.Popen([CXX, "-std=c++20", "-c", source, "-o", obj]))
    if any(job.wait() != 0 for job in jobs):
        raise RuntimeError("a source of the synthetic engine does not compile")


def archive(library, objects):
    # No symbol index: nothing links these, and writing one loads ar's plugins each time.
    subprocess.run(["ar", "rcS", library] + objects, check=True)


# name, files planted in the tree, objects added to an area's library (area, source), expected report.
CASES = [
    ("include from a higher area", {"engine/base/sector_cache.h": '#include "engine/ops/operations.h"\n'},
     [], "engine/base/sector_cache.h:1: base may not include engine/ops/"),
    ("FAT includes HPFS", {"engine/fat/fat_ea.cpp": '#include "engine/hpfs/hpfs_volume.h"\n'},
     [], "engine/fat/fat_ea.cpp:1: fat may not include engine/hpfs/"),
    ("HPFS includes FAT", {"engine/hpfs/hpfs_convert.cpp": '\n#include "engine/fat/fat_volume.h"\n'},
     [], "engine/hpfs/hpfs_convert.cpp:2: hpfs may not include engine/fat/"),
    ("relative include into a peer", {"engine/fat/fat_ea.cpp": '#include "../hpfs/hpfs_volume.h"\n'},
     [], "engine/fat/fat_ea.cpp:1: fat may not include engine/hpfs/"),
    ("relative include that climbs back",
     {"engine/base/retry.cpp": '#include "../base/../table/table_entry.h"\n'},
     [], "engine/base/retry.cpp:1: base may not include engine/table/"),
    ("include in angle brackets", {"engine/fat/fat_ea.cpp": "#include <engine/hpfs/hpfs_volume.h>\n"},
     [], "engine/fat/fat_ea.cpp:1: fat may not include engine/hpfs/"),
    ("program includes past its areas", {"text/screens.cpp": '#include "../engine/table/table_entry.h"\n'},
     [], "text/screens.cpp:1: text may not include engine/table/"),
    ("text includes base", {"text/screens.cpp": '#include "engine/base/sector_io.h"\n'},
     [], "text/screens.cpp:1: text may not include engine/base/"),
    ("HPFS calls FAT without an include", {},
     [("hpfs", "int FatReadCluster();\nint HpfsCopyEas() { return FatReadCluster(); }\n")],
     "hpfs uses FatReadCluster() from fat"),
    ("FAT calls HPFS without an include", {},
     [("fat", "int HpfsReadFnode();\nint FatCopyEas() { return HpfsReadFnode(); }\n")],
     "fat uses HpfsReadFnode() from hpfs"),
    ("base calls ops", {},
     [("base", "int enOperate();\nint BaseRetry() { return enOperate(); }\n")],
     "base uses enOperate() from ops"),
    ("base calls host", {},
     [("base", "int HostOpenImage();\nint BaseOpenDisk() { return HostOpenImage(); }\n")],
     "base uses HostOpenImage() from host"),
    ("table calls the platform entry point", {},
     [("table", "namespace sorvane { struct Platform; Platform& DefaultPlatform(); }\n"
                "void* TablePlatform() { return &sorvane::DefaultPlatform(); }\n")],
     "table uses sorvane::DefaultPlatform() from host"),
    ("host calls ops", {},
     [("host", "int enOperate();\nint HostRestart() { return enOperate(); }\n")],
     "host uses enOperate() from ops"),
]


class LayerCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="layer-check-")
        cls.clean = os.path.join(cls.work, "clean")
        root, build = os.path.join(cls.clean, "src"), os.path.join(cls.clean, "build")
        for area in AREAS:
            os.makedirs(os.path.join(root, "engine", area))
        for path, text in HEADERS.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        host = os.path.join(build, "engine", "host", "objects")
        os.makedirs(host)
        # Every object of the tree and of the cases, compiled in one go outside the tree.
        objects = os.path.join(cls.work, "objects")
        os.makedirs(objects)
        sources = {os.path.join(objects, f"{area}.o"): text for area, text in AREA_SOURCES.items()}
        sources.update({os.path.join(host, f"{name}.o"): text for name, text in HOST_SOURCES.items()})
        sources.update({os.path.join(objects, f"case{n}_{i}.o"): text
                        for n, (_, _, planted, _) in enumerate(CASES) for i, (_, text) in enumerate(planted)})
        sources[os.path.join(objects, "no_globals.o")] = "static int unused;\n"
        compile_objects(sources)
        for area in AREA_SOURCES:
            library = os.path.join(build, "engine", f"libsorvane_{area}.a")
            archive(library, [os.path.join(objects, f"{area}.o")])
        for source in os.listdir(host):
            if source.endswith(".cpp"):
                os.remove(os.path.join(host, source))
        cls.objects = objects

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def run_check(self, tree, symbols=True):
        args = ["--root", os.path.join(tree, "src")]
        if symbols:  # each reading of the objects costs the loading of nm's plugins
            args += ["--build", os.path.join(tree, "build")]
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check.main(args)
        return code, out.getvalue()

    def planted_copy(self, number, files, planted):
        tree = os.path.join(self.work, f"case{number}")
        shutil.copytree(self.clean, tree)
        for path, text in files.items():
            with open(os.path.join(tree, "src", path), "w") as f:
                f.write(text)
        for i, (area, _) in enumerate(planted):
            obj = os.path.join(self.objects, f"case{number}_{i}.o")
            if area == "host":
                shutil.copy(obj, os.path.join(tree, "build", "engine", "host", "objects"))
            else:
                archive(os.path.join(tree, "build", "engine", f"libsorvane_{area}.a"), [obj])
        return tree

    def test_clean_tree_passes(self):
        code, out = self.run_check(self.clean)
        self.assertEqual(code, 0, out)
        self.assertIn("every include and symbol points down", out)

    def test_each_planted_dependency_is_reported(self):
        for number, (name, files, planted, expected) in enumerate(CASES):
            with self.subTest(name):
                code, out = self.run_check(self.planted_copy(number, files, planted), symbols=bool(planted))
                self.assertEqual(code, 1, out)
                faults = out.splitlines()[:-1]
                self.assertEqual(len(faults), 1, out)
                self.assertIn(expected, faults[0])

    def test_a_library_nm_reads_nothing_of_is_reported(self):
        # A library of which the check reads no symbol would let every crossing through unseen.
        tree = self.planted_copy(len(CASES), {}, [])
        library = os.path.join(tree, "build", "engine", "libsorvane_move.a")
        os.remove(library)
        archive(library, [os.path.join(self.objects, "no_globals.o")])
        code, out = self.run_check(tree)
        self.assertEqual(code, 1, out)
        self.assertIn("nm read no symbol that move defines", out)


if __name__ == "__main__":
    found = importlib.util.spec_from_file_location("check_engine_layers", sys.argv[1])
    check = importlib.util.module_from_spec(found)
    found.loader.exec_module(check)
    CXX = sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
