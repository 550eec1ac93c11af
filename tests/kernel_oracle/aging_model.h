// An aging plan replayed on a model of the tree, to know what the kernel should list afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/hpfs_builder/builder.h"
#include "tests/kernel_oracle/aging_plan.h"

namespace sorvane::kernel_oracle {

class AgingModel {
 public:
  // The volume as the builder made it.
  AgingModel(const hpfs_builder::VolumeDesign& design, const hpfs_builder::Manifest& built);
  // `filled`: the sizes the guest reported for `fill`.
  void Apply(const std::vector<AgingOp>& plan, const std::map<std::string, uint64_t>& filled);
  // Compare without times, directory sizes and volume figures, which the model does not know.
  hpfs_builder::Manifest Expected() const;

 private:
  struct Entry {
    char type = 'f';
    hpfs_builder::Bytes content;
    uint32_t mode = 0;
    uint32_t uid = 0, gid = 0;
    std::string target;
  };
  std::map<std::string, Entry> entries_;
};

}  // namespace sorvane::kernel_oracle
