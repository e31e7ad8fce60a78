// Reads records, strings and compressed payloads from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kzframework/kzfilesystem/kzserialisation.h"
#include "fuzzsupport.h"

// Runs the readers one after another over a single file handle, so each starts where the one
// before stopped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    KZ::FileHandle file(new KZ::MemoryFileNoCopy(data, size), {});
    std::map<std::string, std::vector<glm::vec4>> planes;
    std::vector<std::vector<uint8_t>> nested;
    std::string text;
    KZ::Read(file, planes);
    KZ::Read(file, nested);
    file.ReadString(text);
    uint8_t block[4096];
    uint16_t expected = 0;
    file.ReadUInt16(expected);
    // The remainder keeps the requested length between 0 and 4095, within the block: 5000 becomes
    // 904.
    file.ReadCompressed(block, expected % sizeof(block));
    KZ::FileHandle target(new KZ::MemoryFileAppenable(), {});
    KZ::Read(file, target);
    return 0;
}
