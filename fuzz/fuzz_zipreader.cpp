// Opens arbitrary bytes as an archive and extracts every entry it lists.
#include <cstdint>
#include <memory>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzzipreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoggingFunc = nullptr;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFile>(data, size), "fuzz.zip");
    KZ::ZipReader reader(file, "key");
    for (const auto& entry : reader.GetEntries()) reader.OpenFile(entry.filename);
    reader.GetDirectory("a/b");
    return 0;
}
