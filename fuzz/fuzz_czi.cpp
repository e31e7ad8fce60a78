// Opens arbitrary bytes as a CZI file and reads a box of every included channel.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "voxels/czireader.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string s_path = "/tmp/qvistor-fuzz-czi-" + std::to_string(getpid());
    QvFuzz::QuietEngine(2);
    // The reader's segment warnings go to standard output; keep the fuzzer's output readable.
    static const bool s_quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)s_quiet;
    FILE* file = fopen(s_path.c_str(), "wb");
    if (!file) return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    DataProvider provider = OpenCZI(s_path).ValueOr({});
    const glm::ivec3 volume = provider.GetSize();
    const glm::ivec3 box(std::clamp(volume.x, 1, 64), std::clamp(volume.y, 1, 64), std::clamp(volume.z, 1, 4));
    provider.ReadBlock({0, 0, 0}, box, 0);
    provider.ReadBlock({volume.x / 2, volume.y / 2, 0}, box, 0);
    return 0;
}
