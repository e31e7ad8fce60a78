#pragma once
// Archive fixtures built in memory for the zip and file system tests.
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"

namespace ZipTest {

inline KZ::FileHandle MemoryHandle(const std::string& bytes, const char* name = "memory.zip") {
    return KZ::FileHandle(std::make_shared<KZ::MemoryFile>(bytes.data(), bytes.size()), name);
}

inline std::string Contents(const KZ::FileHandle& handle) {
    if (!handle.Valid()) return std::string();
    return std::string(static_cast<const char*>(handle.GetPointerConst()), handle.GetSize());
}

inline std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

inline std::string Compressible(size_t size) {
    std::string text;
    while (text.size() < size) text += "voxel block " + std::to_string(text.size() % 97) + "\n";
    text.resize(size);
    return text;
}

// Writes an archive into memory; `fill` adds the entries.
template <typename Fill>
std::string BuildArchive(Fill fill, const char* key = "") {
    auto target = std::make_shared<KZ::MemoryFileAppenable>();
    KZ::FileHandle handle(target, "built.zip");
    {
        KZ::ZipWriter writer(handle, key);
        fill(writer);
    }
    return std::string(static_cast<const char*>(target->GetPointerConst()), target->GetSize());
}

// Replaces every occurrence of `from` by `to` (same length) in the archive bytes.
inline std::string Patch(std::string bytes, const std::string& from, const std::string& to) {
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
        bytes.replace(at, to.size(), to);
    return bytes;
}

}  // namespace ZipTest
