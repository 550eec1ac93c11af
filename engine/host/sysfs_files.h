// Small readers for the one-value text files of sysfs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane::host {

// The file's first line without its line end; nullopt when it cannot be read.
std::optional<std::string> ReadFirstLine(const std::string& path);

// The file's first line as an unsigned decimal number.
std::optional<uint64_t> ReadNumber(const std::string& path);

}  // namespace sorvane::host
