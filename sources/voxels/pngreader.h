#pragma once
// The reader of image stacks stored as one PNG file per z-slice. Whole planes only; the
// stack is described by its first file, and files that differ from it are refused.
#include <string>
#include <vector>

#include "voxels/imagestackreader.h"

struct PNGDescription {
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    int32_t m_channelCount = 0;
    uint16_t m_fileChannels = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_bitDepth = 0;
    int32_t m_colorType = 0;
    std::vector<uint8_t> m_palette;  // red, green, blue per entry
    // Decoded rows, m_rowBytes apart: one byte per index or grey value below 8 bits,
    // 16-bit samples already little-endian.
    std::vector<uint8_t> m_pixels;
    size_t m_rowBytes = 0;
    // Why the file could not be decoded, for the user.
    std::string m_failure;

    bool Valid() const { return m_width && m_height && m_channelCount; }
};

class PNGReader : public ImageStackReader<PNGReader, PNGDescription> {
public:
    using Description = PNGDescription;

    // Decodes one whole file; an invalid description (logged) when it cannot.
    static Description ReadPNG(const std::string& path);

private:
    friend class ImageStackReader<PNGReader, PNGDescription>;
    static Description Decode(const std::string& path) { return ReadPNG(path); }
    static bool Matches(const Description& d, const Description& first, const std::string& path);
    static std::string Describe(const Description& d);
    static void ReportArbitraryRead();
    static void Read(Raster& target, const Description& description);
};

// The stack, or why its first file cannot be decoded, naming it.
KZ::Result<DataProvider> OpenPNGs(std::vector<std::string> paths);
