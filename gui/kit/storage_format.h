// The layout of the kit's read-only storage files (KVHELP.DAT, KVDPM.DAT), shared by the reader and the
// packer that writes them. All fields little-endian.
//
//   header (16 bytes): magic "SVST", version (u16) 1, header size (u16) 16, object count (u32),
//                      directory offset (u32)
//   directory: one 40-byte entry per object: name (24 bytes, 1 to 23 printable ASCII characters, the
//              rest zero), kind (u32), data offset (u32), data length (u32), reserved (u32) 0
//   data: the objects' bytes, anywhere after the header
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane::kit {

constexpr char kStorageMagic[4] = {'S', 'V', 'S', 'T'};
constexpr uint16_t kStorageVersion = 1;
constexpr std::size_t kStorageHeaderSize = 16;
constexpr std::size_t kStorageEntrySize = 40;
constexpr std::size_t kStorageNameSize = 24;
constexpr uint32_t kStorageMaxObjects = 4096;
// Larger files are refused before they are read.
constexpr uint64_t kStorageMaxFileSize = 64ull << 20;

// Offsets in the header and in a directory entry.
constexpr std::size_t kHeaderVersion = 4, kHeaderSize = 6, kHeaderCount = 8, kHeaderDirectory = 12;
constexpr std::size_t kEntryKind = 24, kEntryOffset = 28, kEntryLength = 32, kEntryReserved = 36;

// Kinds of objects.
constexpr uint32_t kKindHelpText = 1;  // named by its help context in decimal; first line the title
constexpr uint32_t kKindPicture = 2;   // see picture.h

}  // namespace sorvane::kit
