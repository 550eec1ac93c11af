// Every directory and file of an HPFS volume, read back byte by byte: from the super block's root fnode
// through each directory's tree of directory blocks, and each file's extents through its allocation tree.
// Reads only what a listing needs and trusts nothing it reads: a structure without its signature, a loop,
// or sizes that disagree are named as the reading's error. Test-only: it shares nothing with the engine.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "tests/support/verifier.h"

struct HpfsListing {
  std::string error;  // empty when the whole tree was read
  uint32_t sectors = 0;  // the volume's size as its super block gives it
  std::set<std::string> dirs;  // "/DATA", "/DATA/SUB"
  std::map<std::string, std::pair<uint64_t, std::string>> files;  // path -> size and SHA-256 of the content
};

// The volume whose boot sector is sector start of the image.
HpfsListing ReadHpfsListing(const std::string& image, uint64_t start);

// What differs between a FAT volume's files as mtools read them (names, sizes and contents, by their long
// names) and an HPFS listing: one line each, empty when they agree.
std::string ListingDifferences(const Manifest& fat, const HpfsListing& hpfs);
