#pragma once
// The reader of Olympus VSI and OIR files through the Olympus image-data access library
// (platform/olympussdk.h): the library describes a file as groups, levels and areas with
// named properties and hands out image bodies of one channel at given axis positions, from
// which the reader assembles any box. Only an installed library table opens files here.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "voxels/ireader.h"

class OlympusReader : public IReader {
public:
    OlympusReader();
    OlympusReader(const OlympusReader&) = delete;
    OlympusReader& operator=(const OlympusReader&) = delete;
    ~OlympusReader() override;

    // Ok when the library gave a file handle; otherwise why, naming the file, and the
    // reader reports zero sizes and refuses reads.
    KZ::Status OpenFile(const std::string& path);
    bool IsOpen() const { return m_file != 0; }

    using IReader::ReadBlock;
    // Channels are copied only when listed in the included channels (in file order); the
    // parts of the box outside the image stay zero.
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return true; }
    std::vector<std::string> GetChannelNames() override;
    void SetIncludedChannels(const std::vector<int>& channels) override;

    // Readers alive; the library is initialised with the first and terminated with the last.
    static int GetInstanceCount();

    struct Channel {
        std::wstring id;
        std::wstring name;
        int64_t depth = 0;
        std::vector<std::wstring> imageIds;
    };
    struct Area {
        int width = 0;
        int height = 0;
        std::vector<std::wstring> axes;
        std::map<std::wstring, int64_t> maxSize;
        std::vector<Channel> channels;
        std::vector<std::wstring> regionTypes;

        bool Lists(const wchar_t* axis) const;
        int64_t MaxSize(const wchar_t* axis) const;
    };
    // The (axis code, position) pairs that address plane z of frame t at wavelength k.
    static std::vector<std::pair<int32_t, int64_t>> AxisPositions(const Area& area, int lambda, int z, int frame);

private:
    Area Describe(uint64_t area) const;
    Area DescribeFirstArea() const;
    void CloseAccessor();

    int32_t m_channelOverride = 0;
    uint64_t m_accessor = 0;
    uint64_t m_file = 0;
};

// The opened file, or why the library refused it, naming it.
KZ::Result<DataProvider> OpenOlympus(std::string path);
