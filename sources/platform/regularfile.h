#pragma once
// Opens outside input for reading only when it is a regular file: a FIFO, a device or a
// folder is refused before anything blocks on it.
#include <cstdint>
#include <cstdio>
#include <string>

namespace Platform {

// A binary read stream and the file's size, or null with the reason.
FILE* OpenRegularFile(const std::string& path, uint64_t& size, std::string& error);

}  // namespace Platform
