/*
 * Resamples two projects onto one regular world-space grid and interleaves their channels. Join
 * opens both, starts a driver for each and measures the world box around both placements; the
 * reader counts as empty until Join has finished. The box's diagonal direction and the sample
 * count along it give both the step and the grid size. ReadBlock takes each grid point back into a
 * project's model space, asks that project's driver for the value and stores it in the common
 * type. A project with fewer frames is continued from samples kept when its last frame was read.
 */
#include "volume/octreedriver/combinedvolumereader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "voxels/halffloat.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/kzassert.h"
#include "projectfileio/projectio.h"

namespace {

size_t SampleBytes(ProjectIO::DataType type) {
    switch (type) {
        case ProjectIO::UINT8: return 1;
        case ProjectIO::UINT16:
        case ProjectIO::HALF_FLOAT: return 2;
        case ProjectIO::UINT32:
        case ProjectIO::FLOAT: return 4;
    }
    return 0;
}

// Integer targets are clamped before narrowing, so for UINT8 a value of 300 is stored as 255 and
// -5 as 0 instead of wrapping. The bytes go through memcpy because the address inside a voxel need
// not be aligned for the type.
void WriteSample(unsigned char* at, ProjectIO::DataType type, int64_t v) {
    switch (type) {
        case ProjectIO::UINT8: *at = static_cast<unsigned char>(std::clamp<int64_t>(v, 0, 0xff)); break;
        case ProjectIO::UINT16: {
            const uint16_t s = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xffff));
            std::memcpy(at, &s, 2);
            break;
        }
        case ProjectIO::UINT32: {
            const uint32_t s = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0xffffffffll));
            std::memcpy(at, &s, 4);
            break;
        }
        case ProjectIO::HALF_FLOAT: {
            const uint16_t s = Voxels::FloatToHalf(float(v));
            std::memcpy(at, &s, 2);
            break;
        }
        case ProjectIO::FLOAT: {
            const float s = float(v);
            std::memcpy(at, &s, 4);
            break;
        }
    }
}

// Points on a face count as outside, and so does a coordinate that is not a number, because both
// comparisons have to hold.
bool StrictlyInside(const glm::vec3& p, const aabbf& box) {
    for (int k = 0; k < 3; ++k)
        if (!(box.min[k] < p[k] && p[k] < box.max[k])) return false;
    return true;
}

// Length of the box diagonal counted in voxels: a box of 30 by 40 by 0 with voxels of 0.1 gives
// 300, 400 and 0, so about 500. An axis with a zero voxel size adds nothing instead of dividing by
// zero.
float DiagonalInVoxels(const aabbf& bounds, const glm::vec3& voxel) {
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float n = voxel[k] != 0.0f ? (bounds.max[k] - bounds.min[k]) / voxel[k] : 0.0f;
        sum += n * n;
    }
    return std::sqrt(sum);
}

}  // namespace

// The world box starts inverted, minimum at the largest float and maximum at the lowest, so that
// the first corner Join visits replaces both. Without a host or a joined pair the reader stays
// empty.
CombinedVolumeReader::CombinedVolumeReader(OctreeDriverHost* core)
    : m_worldMin(FLT_MAX), m_worldMax(-FLT_MAX) {
    JoinedProject first, second;
    if (core && core->GetJoinedProjects(first, second)) Join(core, first, second);
}

CombinedVolumeReader::CombinedVolumeReader(OctreeDriverHost* core, const JoinedProject& first,
                                           const JoinedProject& second)
    : m_worldMin(FLT_MAX), m_worldMax(-FLT_MAX) {
    Join(core, first, second);
}

// Members go in reverse order of declaration, so the drivers are destroyed before the
// transformations and projects they were initialised with. Init was handed a raw transformation
// pointer; keep the drivers declared last of these.
CombinedVolumeReader::~CombinedVolumeReader() = default;

void CombinedVolumeReader::Join(OctreeDriverHost* core, const JoinedProject& first, const JoinedProject& second) {
    if (!first.transformation || !second.transformation) {
        Print(LogWarning, "Combined volume: a project has no transformation");
        return;
    }
    ProjectIO::Project a, b;
    KZ::Status opened = ProjectIO::OpenProject(first.path, ProjectIO::OpenMode::ReadWrite, a);
    opened.Update(ProjectIO::OpenProject(second.path, ProjectIO::OpenMode::ReadWrite, b));
    // Both projects are checked before any member is set, so a failed open leaves no half-joined
    // reader.
    if (a.IsEmpty() || b.IsEmpty()) {
        Print(LogWarning, "Combined volume: the projects could not both be opened: %s", KZ::UserMessage(opened).c_str());
        return;
    }
    m_firstProject = a;
    m_secondProject = b;
    m_firstTransformation = first.transformation;
    m_secondTransformation = second.transformation;
    m_firstDriver = std::make_unique<OctreeDriver>();
    m_secondDriver = std::make_unique<OctreeDriver>();
    m_firstDriver->Init(m_firstProject, m_firstTransformation.get(), nullptr, nullptr, core, false);
    m_secondDriver->Init(m_secondProject, m_secondTransformation.get(), nullptr, nullptr, core, false);

    for (const ITransformation* t : {m_firstTransformation.get(), m_secondTransformation.get()}) {
        const aabbf bounds = t->GetBounds();
        // All eight corners are needed, since under a rotation any of them may be the extreme one
        // in world space. The bits of the counter pick the sides: corner 5 is max x, min y, max z.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 c((corner & 1) ? bounds.max.x : bounds.min.x, (corner & 2) ? bounds.max.y : bounds.min.y,
                              (corner & 4) ? bounds.max.z : bounds.min.z);
            const glm::vec3 w = t->ModelToWorld(c);
            m_worldMin = glm::min(m_worldMin, w);
            m_worldMax = glm::max(m_worldMax, w);
        }
    }
    m_firstVoxelSize = m_firstProject.GetVoxelSize();
    m_secondVoxelSize = m_secondProject.GetVoxelSize();
    m_firstBounds = m_firstTransformation->GetBounds();
    m_secondBounds = m_secondTransformation->GetBounds();
    // The project with more voxels along its diagonal sets the default sampling density for both.
    m_sampleMagnitude =
        std::max(DiagonalInVoxels(m_firstBounds, m_firstVoxelSize), DiagonalInVoxels(m_secondBounds, m_secondVoxelSize));
    const glm::vec3 extent = glm::abs(m_worldMax - m_worldMin);
    // A box without extent keeps a zero direction, because normalising a zero vector would give
    // values that are not numbers. The size and step then come out as zero.
    m_direction = glm::length(extent) > 0.0f ? glm::normalize(extent) : glm::vec3(0.0f);
    UpdateStep();
    // Kept because ReadBlock needs the world-to-model matrix for each sample it computes.
    m_firstInverseModel = m_firstTransformation->GetInverseModelMatrix();
    m_secondInverseModel = m_secondTransformation->GetInverseModelMatrix();
    m_joined = true;
}

// The step comes out equal on each axis that has extent: the diagonal's length divided by the
// magnitude. A world box of 100 by 200 by 200 has a diagonal of 300, so a magnitude of 600 gives a
// step of 0.5 and about 200 by 400 by 400 samples. Run it again whenever the direction, the box or
// the magnitude changes.
void CombinedVolumeReader::UpdateStep() {
    for (int k = 0; k < 3; ++k) {
        const float d = m_direction[k] * m_sampleMagnitude;
        m_step[k] = d != 0.0f ? (m_worldMax[k] - m_worldMin[k]) / d : 0.0f;
    }
}

void CombinedVolumeReader::SetSampleMagnitude(float magnitude) {
    m_sampleMagnitude = magnitude;
    UpdateStep();
}

// The drivers exist only once both projects have opened, so on an empty reader this does nothing.
void CombinedVolumeReader::SetBlockWaitMs(int milliseconds) {
    if (m_firstDriver) m_firstDriver->SetBlockWaitMs(milliseconds);
    if (m_secondDriver) m_secondDriver->SetBlockWaitMs(milliseconds);
}

// Fractions of a sample are cut off, not rounded.
glm::ivec3 CombinedVolumeReader::GetSize() const {
    if (IsEmpty()) return glm::ivec3(0);
    const glm::vec3 s = m_direction * m_sampleMagnitude;
    return glm::ivec3(int(s.x), int(s.y), int(s.z));
}

int CombinedVolumeReader::GetFrameCount() const {
    if (IsEmpty()) return 0;
    return std::max(m_firstProject.GetFrameCount(), m_secondProject.GetFrameCount());
}

// Compares enumerator values, so the choice depends on the order in which ProjectIO::DataType
// declares its types.
ProjectIO::DataType CombinedVolumeReader::GetDataType() const {
    if (IsEmpty()) return ProjectIO::UINT8;
    return std::max(m_firstProject.GetDataType(), m_secondProject.GetDataType());
}

ProjectIO::Channels CombinedVolumeReader::GetChannelsCount() const {
    if (IsEmpty()) return ProjectIO::Channels(0);
    return ProjectIO::Channels(int(m_firstProject.GetChannelCount()) + int(m_secondProject.GetChannelCount()));
}

Raster CombinedVolumeReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    if (IsEmpty()) return Raster();
    const int channels = int(GetChannelsCount());
    const int c1 = int(m_firstProject.GetChannelCount());
    const ProjectIO::DataType type = GetDataType();
    const auto rasterType = ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::Channels(channels));
    // A negative raster type means that the summed channels have no voxel format, and the read
    // ends before anything is allocated.
    if (int(rasterType) < 0) {
        Print(LogWarning, "Combined volume: %d channels cannot be held in one voxel", channels);
        return Raster();
    }
    Raster out = Raster::ConstructEmpty(rasterType, size);
    if (!out.Valid()) return Raster();
    const auto singleType = ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::SingleChannel);
    const size_t sampleBytes = SampleBytes(type);
    const size_t voxelBytes = sampleBytes * size_t(channels);
    const int totalFrames = GetFrameCount();

    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                // Channels are interleaved. With three UINT16 channels a voxel takes 6 bytes, so
                // channel 2 of voxel 10 starts at byte 10 * 6 + 2 * 2 = 64 of its row.
                unsigned char* voxel = out.GetScanLinePtr(y, z) + size_t(x) * voxelBytes;
                for (int u = 0; u < channels; ++u) {
                    // Output channels below c1 belong to the first project. With c1 = 2, output
                    // channel 2 is channel 0 of the second.
                    const bool isFirst = u < c1;
                    ProjectIO::Project& project = isFirst ? m_firstProject : m_secondProject;
                    unsigned char* sample = voxel + size_t(u) * sampleBytes;
                    const int projectFrames = project.GetFrameCount();
                    if (frame >= projectFrames) {
                        // This project has no such frame: hold its last frame as last read.
                        const Raster& held = m_lastFrameBlocks[u];
                        const glm::ivec3 hs = held.GetSize();
                        // The kept raster has the size of the block it was filled from, which may
                        // be smaller than this one, hence the range checks. It is keyed by channel
                        // and not by offset, so a block's later frames match only if its last
                        // available frame was the one read before them.
                        if (held.Valid() && x < hs.x && y < hs.y && z < hs.z)
                            std::memcpy(sample, held.GetScanLinePtr(y, z) + size_t(x) * sampleBytes, sampleBytes);
                        continue;
                    }
                    const glm::vec3 w = m_worldMin + (glm::vec3(offset) + glm::vec3(x, y, z)) * m_step;
                    const glm::mat4& inverse = isFirst ? m_firstInverseModel : m_secondInverseModel;
                    const glm::vec3 l = glm::vec3(inverse * glm::vec4(w, 1.0f));
                    // Outside this project's box the sample is left as ConstructEmpty made it; the
                    // other project may still fill its own channels of the same voxel.
                    if (!StrictlyInside(l, isFirst ? m_firstBounds : m_secondBounds)) continue;
                    OctreeDriver& driver = isFirst ? *m_firstDriver : *m_secondDriver;
                    const glm::vec3& voxelSize = isFirst ? m_firstVoxelSize : m_secondVoxelSize;
                    // Dividing by the voxel size turns the model position into voxel units, and
                    // the channel is counted from the project's own first.
                    int64_t v = driver.GetValueAtPosition(frame, isFirst ? u : u - c1, l / voxelSize);
                    const ProjectIO::DataType projectType = project.GetDataType();
                    if (type != projectType) {
                        const int64_t a = int64_t(type) + 8, b = int64_t(projectType) + 8;
                        v *= (a * a) / (b * b);
                    }
                    WriteSample(sample, type, v);
                    // Samples are kept only at the shorter project's last frame, and only if the
                    // other project goes on beyond it.
                    if (frame == projectFrames - 1 && frame < totalFrames - 1) {
                        Raster& held = m_lastFrameBlocks[u];
                        if (!held.Valid() || held.GetSize() != size) held = Raster::ConstructEmpty(singleType, size);
                        if (held.Valid())
                            std::memcpy(held.GetScanLinePtr(y, z) + size_t(x) * sampleBytes, sample, sampleBytes);
                    }
                }
            }
    return out;
}
