// Opens arbitrary bytes as a LIF container and reads a few planes of the first frames.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "voxels/lifreader.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string s_path = "/tmp/qvistor-fuzz-lif-" + std::to_string(getpid());
    QvFuzz::QuietEngine(2);
    FILE* file = fopen(s_path.c_str(), "wb");
    if (!file) return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    DataProvider provider = OpenLIF(s_path).ValueOr({});
    const glm::ivec3 volume = provider.GetSize();
    // Boxes are kept small: the description may claim planes of millions of voxels.
    const glm::ivec3 box(std::min(volume.x, 64), std::min(volume.y, 64), 1);
    for (int frame = 0; frame < std::min(provider.GetFrameCount(), 3); ++frame)
        for (int z = 0; z < std::min(volume.z, 3); ++z) provider.ReadBlock({0, 0, z}, box, frame);
    provider.ReadBlock({volume.x - 2, volume.y - 2, 0}, {4, 4, 1}, 0);
    return 0;
}
