#pragma once
// Files in memory for the tests of what writes and reads through file handles.
#include <memory>
#include <string>

#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace QvTest {

// An empty file that grows as it is written.
inline KZ::FileHandle NewFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

// A handle's bytes.
inline std::string Bytes(const KZ::FileHandle& file) {
    return std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

}  // namespace QvTest
