/*
 * Keeps a map from path to the expected type, content, mode, owners and link target. The
 * constructor seeds it from the builder's design and manifest, Apply changes it op by op as the
 * guest did, and Expected writes it out as a sorted manifest with a SHA-256 of each file's bytes.
 * Construction, Apply and Expected must run in that order.
 */
#include "tests/kernel_oracle/aging_model.h"

#include <functional>
#include <stdexcept>

#include "tests/support/sha256.h"

namespace sorvane::kernel_oracle {

using hpfs_builder::Bytes;
using hpfs_builder::Node;

AgingModel::AgingModel(const hpfs_builder::VolumeDesign& design, const hpfs_builder::Manifest& built) {
  std::map<std::string, const Node*> nodes;
  // Paths as the manifest names them: the root is ".", its children are bare names, and deeper
  // entries are "a/b".
  std::function<void(const Node&, const std::string&)> walk = [&](const Node& n, const std::string& path) {
    nodes[path] = &n;
    for (const Node& c : n.children) walk(c, path == "." ? c.name : path + "/" + c.name);
  };
  walk(design.root, ".");
  for (const auto& e : built.entries) {
    Entry entry{e.type, {}, e.mode, e.uid, e.gid, e.target};
    // File bytes are made again from the design's seed and size; at() throws when a listed path is
    // missing from the design.
    if (e.type == 'f') entry.content = hpfs_builder::Pattern(nodes.at(e.path)->seed, nodes.at(e.path)->size);
    entries_[e.path] = entry;
  }
}

void AgingModel::Apply(const std::vector<AgingOp>& plan, const std::map<std::string, uint64_t>& filled) {
  auto need = [&](const std::string& path) -> Entry& {
    auto it = entries_.find(path);
    if (it == entries_.end()) throw std::runtime_error("the plan names a missing entry: " + path);
    return it->second;
  };
  auto file = [&](const std::string& path) -> Entry& {
    // A new file gets mode 0100644 and owners 0; an existing one keeps its mode and owners.
    auto [it, made] = entries_.try_emplace(path);
    if (made) it->second.mode = 0100644;
    return it->second;
  };
  auto extend = [](Entry& e, uint32_t seed, uint64_t size) {
    // Adds PatternByte(seed, i) for each offset i from the current length up to size; a size not
    // above the length adds nothing and never truncates.
    for (uint64_t i = e.content.size(), end = size; i < end; ++i) e.content.push_back(hpfs_builder::PatternByte(seed, i));
  };
  for (const AgingOp& op : plan) {
    const auto& a = op.args;
    if (op.verb == "mkdir") {
      entries_[a[0]] = Entry{'d', {}, 040755, 0, 0, ""};
    } else if (op.verb == "write") {
      Entry& e = file(a[0]);
      // Cleared first, so every byte of a write comes from its own seed.
      e.content.clear();
      extend(e, static_cast<uint32_t>(std::stoul(a[1])), std::stoull(a[2]));
    } else if (op.verb == "append") {
      Entry& e = file(a[0]);
      // The third argument is the amount added, e.g. 0 bytes + 1024 = 1024; the chunk size doesn't
      // change the content, so the model ignores it.
      extend(e, static_cast<uint32_t>(std::stoul(a[1])), e.content.size() + std::stoull(a[2]));
    } else if (op.verb == "fill") {
      Entry& e = file(a[0]);
      // Extends to the total size the guest reported; at() throws when no size came back for this
      // path.
      extend(e, static_cast<uint32_t>(std::stoul(a[1])), filled.at(a[0]));
    } else if (op.verb == "chmod") {
      Entry& e = need(a[0]);
      // Keeps the type bits and replaces the permission bits with the octal argument, e.g. "600"
      // gives 0600.
      e.mode = (e.mode & 0170000) | (static_cast<uint32_t>(std::stoul(a[1], nullptr, 8)) & 07777);
    } else if (op.verb == "chown") {
      Entry& e = need(a[0]);
      e.uid = static_cast<uint32_t>(std::stoul(a[1]));
      e.gid = static_cast<uint32_t>(std::stoul(a[2]));
    } else if (op.verb == "symlink") {
      // The target comes first and the link's path second.
      entries_[a[1]] = Entry{'l', {}, 0120777, 0, 0, a[0]};
    } else if (op.verb == "unlink" || op.verb == "rmdir") {
      need(a[0]);
      entries_.erase(a[0]);
    } else if (op.verb == "rename") {
      std::map<std::string, Entry> moved;
      for (auto it = entries_.begin(); it != entries_.end();) {
        // Matches the path itself and every path below it: "deep/level0/level1" takes
        // "deep/level0/level1/level2" but not "deep/level0/level10".
        if (it->first == a[0] || it->first.rfind(a[0] + "/", 0) == 0) {
          // The new path is the target followed by the rest of the old path after the source
          // prefix.
          moved[a[1] + it->first.substr(a[0].size())] = it->second;
          it = entries_.erase(it);
        } else {
          ++it;
        }
      }
      // Inserted only after the loop, so that the walk over entries_ never meets the new paths.
      for (auto& [path, e] : moved) entries_[path] = e;
    }
  }
}

hpfs_builder::Manifest AgingModel::Expected() const {
  hpfs_builder::Manifest m;
  for (const auto& [path, e] : entries_) {
    hpfs_builder::ManifestEntry out;
    out.path = path;
    out.type = e.type;
    out.mode = e.mode;
    out.uid = e.uid;
    out.gid = e.gid;
    // Only files get a size and a hash; a link's size is its target's length, and a directory's
    // size is left as it is.
    if (e.type == 'f') {
      out.size = e.content.size();
      Sha256 sha;
      sha.Update(e.content.data(), e.content.size());
      out.sha256 = sha.HexDigest();
    } else if (e.type == 'l') {
      out.size = e.target.size();
      out.target = e.target;
    }
    m.entries.push_back(out);
  }
  m.Sort();
  return m;
}

}  // namespace sorvane::kernel_oracle
