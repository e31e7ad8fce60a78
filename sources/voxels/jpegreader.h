#pragma once
// The reader of image stacks stored as one JPEG file per z-slice. Whole planes only; the
// stack is described by its first file, and files that differ from it are refused.
#include <string>
#include <vector>

#include "voxels/imagestackreader.h"

struct JPEGDescription {
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    int32_t m_channelCount = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_bits = 0;
    uint16_t m_components = 0;
    // Rows top to bottom, each exactly width x components bytes.
    std::vector<uint8_t> m_pixels;
    // Why the file could not be decoded, for the user.
    std::string m_failure;

    bool Valid() const { return m_width && m_height && m_channelCount; }
};

class JPEGReader : public ImageStackReader<JPEGReader, JPEGDescription> {
public:
    using Description = JPEGDescription;

    // Decodes one whole file; an invalid description (logged) when it cannot. Decoding keeps
    // its state in locals, so planes may be decoded on several threads at once.
    static Description ReadJPEG(const std::string& path);

private:
    friend class ImageStackReader<JPEGReader, JPEGDescription>;
    static Description Decode(const std::string& path) { return ReadJPEG(path); }
    static bool Matches(const Description& d, const Description& first, const std::string& path);
    static std::string Describe(const Description& d);
    static void ReportArbitraryRead();
    static void Read(Raster& target, const Description& description);
};

// The stack, or why its first file cannot be decoded, naming it.
KZ::Result<DataProvider> OpenJPEGs(std::vector<std::string> paths);
