#pragma once
// What the readers of one-image-file-per-slice stacks share: the stack is described by its
// first file, only whole planes are read, and a file that differs from the first is refused.
// Derived supplies Decode (one whole file into a Description), Read (decoded pixels into a
// plane), Matches (compares with the first file and logs a mismatch), Describe (its size,
// channels and depth for the user) and ReportArbitraryRead.
#include <string>
#include <vector>

#include "voxels/ireader.h"

template <typename Derived, typename Description>
class ImageStackReader : public IReader {
public:
    // Describes the stack by its first file; the reason, naming it, when it cannot be decoded.
    KZ::Status OpenFiles(const std::vector<std::string>& paths) {
        m_files = paths;
        m_description = paths.empty() ? Description() : Derived::Decode(paths.front());
        m_description.m_pixels = {};
        if (paths.empty()) return KZ::Status::InvalidArgument("no files to open");
        if (!m_description.Valid()) NoteDecodeFailure(paths.front(), m_description);
        return OpenOutcome(m_description.Valid(), paths.front(), "an image");
    }

    using IReader::ReadBlock;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        const glm::ivec3 full = GetSize();
        if (offset.x != 0 || offset.y != 0 || size.z != 1 || size.x != full.x || size.y != full.y || !full.x) {
            Derived::ReportArbitraryRead();
            return Raster();
        }
        return ReadImagePlane(offset.z);
    }

    glm::ivec3 GetSize() const override {
        return {static_cast<int>(m_description.m_width), static_cast<int>(m_description.m_height),
                static_cast<int>(m_files.size())};
    }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return m_description.m_dataType; }
    ProjectIO::Channels GetChannelsCount() const override {
        return static_cast<ProjectIO::Channels>(m_description.m_channelCount);
    }
    bool HasSupportOfArbitraryReads() const override { return false; }

private:
    Raster ReadImagePlane(int z) const {
        if (m_files.empty() || z < 0) return Raster();
        const std::string& path = m_files[static_cast<size_t>(z) % m_files.size()];
        const Description d = Derived::Decode(path);
        if (!d.Valid()) {
            NoteDecodeFailure(path, d);
            return Raster();
        }
        if (!Derived::Matches(d, m_description, path)) {
            NoteFailure(path, "it holds " + Derived::Describe(d) + ", the first file of the stack " +
                                  Derived::Describe(m_description));
            return Raster();
        }
        Raster plane = Raster::ConstructEmpty(
            ProjectIO::DataTypeAndChannelToRasterType(d.m_dataType, static_cast<ProjectIO::Channels>(d.m_channelCount)),
            glm::ivec3(d.m_width, d.m_height, 1));
        if (plane.Valid()) Derived::Read(plane, d);
        return plane;
    }

    void NoteDecodeFailure(const std::string& path, const Description& d) const {
        NoteFailure(path, d.m_failure.empty() ? "it cannot be decoded" : d.m_failure);
    }

    Description m_description;  // of the first file, without its pixels
    std::vector<std::string> m_files;
};
