#pragma once
// The block container file (.qvg, and .qvk for masks): an 8-byte first header, a 28-byte
// main header, block records, and the index table that the last 12 bytes point to.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/index.h"
#include "voxels/projectsampletypes.h"

namespace ProjectIO {

constexpr uint32_t IO_MAGIC_INT = 0x73697671;  // "qvis"
constexpr uint32_t IO_MAGIC_INT_MASK = 0x5EDA8A6D;
constexpr uint32_t IO_VERSION = 2;
constexpr uint32_t IO_VERSION_MASK = 0xFFFF;
constexpr uint32_t IO_FLAGS_MASK = 0x7FFF0000;
constexpr uint64_t k_firstHeaderOffset = 0;
constexpr uint64_t k_mainHeaderOffset = 8;
constexpr uint64_t k_firstRecordOffset = 36;
// indexOffset and "INDX".
constexpr uint64_t k_indexTrailerSize = 12;

struct FirstHeader {
    uint32_t magicInt = IO_MAGIC_INT;
    uint32_t version = IO_VERSION;
};

struct MainHeader {
    glm::ivec3 blockSize{0, 0, 0};
    int32_t frameCount = 0;
    int32_t pyramidHeight = 0;
    Channels channels = SingleChannel;
    DataType dataType = UINT8;
};

class ProjectBlockContainer {
public:
    // Writes report failures with "IO Error" and answer false.
    static bool WriteFirstHeader(const KZ::FileHandle& file, const FirstHeader& header);
    static bool WriteMainHeader(const KZ::FileHandle& file, const MainHeader& header);
    // Reads at the file position; false when the file is too short.
    static bool ReadFirstHeader(const KZ::FileHandle& file, FirstHeader& header);
    static bool ReadMainHeader(const KZ::FileHandle& file, MainHeader& header);
    // Whether the fields describe a store we can hold (K = 8 tree); `why` says what is wrong.
    static bool IsMainHeaderSound(const MainHeader& header, std::string& why);

    // The table's bytes for the index (entry count taken from its offsets).
    static std::string EncodeIndexTable(const Index& index);
    static bool WriteIndexTable(const KZ::FileHandle& file, const Index& index);
    // Parses a table region that runs from the table's start to the end of the file into
    // `index` (offsets, size, blockCountPerFrame, indexOffset, index_magicword). False
    // (`why` set) when its counts disagree with each other or with the region's length.
    static bool ReadIndexTable(const KZ::FileHandle& file, Index& index, std::string& why);
};

}  // namespace ProjectIO
