/*
 * Hashes the start of a file through one buffer of at most 65535 bytes, so memory use does not
 * grow with the length. The file's position is put back after a failed read as well.
 */
#include "kzframework/kzfilesystem/kzfiledigest.h"

#include <algorithm>
#include <vector>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/sha256.h"

namespace {
constexpr size_t k_pieceSize = 65535;
}

std::string sha256(KZ::FileHandle file, size_t length) {
    const uint64_t position = file.Tell();
    if (length > file.GetSize()) {
        Print(LogError, "Cannot hash %zu bytes of a file of %llu bytes", length,
              static_cast<unsigned long long>(file.GetSize()));
        return {};
    }
    file.Seek(0);
    SHA256 context;
    context.init();
    std::vector<unsigned char> piece(std::min(k_pieceSize, length));
    bool ok = true;
    // A length of 100000 is read as 65535 and then 34465 bytes.
    for (size_t offset = 0; offset < length && ok; offset += k_pieceSize) {
        const size_t size = std::min(k_pieceSize, length - offset);
        ok = file.Read(piece.data(), size);
        // After a failed read this piece is hashed too, but the digest is then discarded.
        context.update(piece.data(), static_cast<unsigned int>(size));
    }
    file.Seek(position);
    if (!ok) {
        Print(LogError, "Reading the file to hash failed");
        return {};
    }
    return sha256Final(context);
}
