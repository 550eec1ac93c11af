// Single damages to the structures the kernel's HPFS driver judges each time it maps one (fnodes, allocation
// sectors, dirblks), put into a small builder volume: what the kernel logs when it meets each (a strict
// mount refuses the structure), and the code our check answers for it. The engine's half of the table and
// the kernel's half read the same rows.
#pragma once

#include <functional>
#include <vector>

#include "tests/hpfs/volume_editor.h"
#include "tests/hpfs_builder/volume_design.h"

struct StructureDamage {
  const char* name;  // letters, digits and '-': the kernel job's name as well
  std::function<void(const VolumeEditor&)> make;
  int code;                // what our check answers
  const char* kernelSays;  // part of the line the kernel logs
};

// A volume of 20,480 sectors holding one of every structure a row damages: a file whose data tree has
// allocation sectors, a file with its attributes inside its fnode, a plain file, and a directory of several
// dirblks.
sorvane::hpfs_builder::VolumeDesign StructureDamageDesign();

const std::vector<StructureDamage>& StructureDamages();
