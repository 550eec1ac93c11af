// The changes of an aging pass, one per line: written by the host, carried out by hpfs_probe inside the
// guest through the kernel's HPFS writer, and replayed on a model of the tree to know what to expect.
//   mkdir P | write P SEED SIZE | append P SEED SIZE CHUNK | fill P SEED | chmod P MODE | chown P UID GID
//   symlink TARGET P | unlink P | rmdir P | rename FROM TO | sync
// Paths are relative to the volume's root and escaped as manifest paths; MODE is octal. The content
// of a file's byte at offset i is PatternByte(SEED, i) of the write that put it there; `fill` appends
// until the volume is full and the guest reports the size it reached ("@@filled P SIZE").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/hpfs_builder/manifest.h"

namespace sorvane::kernel_oracle {

struct AgingOp {
  std::string verb;
  std::vector<std::string> args;  // paths unescaped
};

std::string FormatPlan(const std::vector<AgingOp>& plan);
std::vector<AgingOp> ParsePlan(const std::string& text);  // throws std::runtime_error on a bad line

}  // namespace sorvane::kernel_oracle
