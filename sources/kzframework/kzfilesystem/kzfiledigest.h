#pragma once
// SHA-256 text digest of a file's first bytes.
#include <cstddef>
#include <string>

namespace KZ {
class FileHandle;
}

// Hashes the first `length` bytes of the file and restores its position. A file shorter
// than `length` gives an empty string (and a log line).
std::string sha256(KZ::FileHandle file, size_t length);
