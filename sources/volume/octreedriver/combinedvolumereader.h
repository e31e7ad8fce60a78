#pragma once
// The open and the attached project read as one volume: samples on a common world grid,
// the first project's channels followed by the second's. Each project is read through an
// octree driver of its own (GetValueAtPosition), so its stored pyramid and its placement in
// the scene are respected. Used by one thread at a time.
#include <map>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "voxels/ireader.h"
#include "volume/octreedriver/octreedriver.h"

class CombinedVolumeReader : public IReader {
public:
    // Without both projects (or when either does not open) the reader stays empty: size
    // (0, 0, 0), and its reads answer an invalid raster.
    explicit CombinedVolumeReader(OctreeDriverHost* core);
    CombinedVolumeReader(OctreeDriverHost* core, const JoinedProject& first, const JoinedProject& second);
    ~CombinedVolumeReader() override;

    using IReader::ReadBlock;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    float GetSampleMagnitude() const override { return m_sampleMagnitude; }
    void SetSampleMagnitude(float magnitude) override;

    bool IsEmpty() const { return !m_joined; }
    glm::vec3 GetWorldMin() const { return m_worldMin; }
    glm::vec3 GetStep() const { return m_step; }
    // How long one sample may wait for its block (see OctreeDriver::SetBlockWaitMs).
    void SetBlockWaitMs(int milliseconds);

private:
    void Join(OctreeDriverHost* core, const JoinedProject& first, const JoinedProject& second);
    void UpdateStep();

    ProjectIO::Project m_firstProject;
    ProjectIO::Project m_secondProject;
    std::shared_ptr<ITransformation> m_firstTransformation;
    std::shared_ptr<ITransformation> m_secondTransformation;
    glm::mat4 m_firstInverseModel{1.0f};
    glm::mat4 m_secondInverseModel{1.0f};
    aabbf m_firstBounds;
    aabbf m_secondBounds;
    glm::vec3 m_firstVoxelSize{0.0f};
    glm::vec3 m_secondVoxelSize{0.0f};
    std::unique_ptr<OctreeDriver> m_firstDriver;
    std::unique_ptr<OctreeDriver> m_secondDriver;
    glm::vec3 m_worldMin;
    glm::vec3 m_worldMax;
    glm::vec3 m_direction{0.0f};
    glm::vec3 m_step{0.0f};
    float m_sampleMagnitude = 0.0f;
    std::map<int, Raster> m_lastFrameBlocks;
    bool m_joined = false;
};
