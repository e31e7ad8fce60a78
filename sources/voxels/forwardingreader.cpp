/*
 * Passes each query on to the wrapped reader and gives a neutral answer when there is none.
 * Queries that need a reader go through HasReader, which reports the missing one by operation
 * name; the physical voxel size, row order and last error or status are answered silently, since
 * having nothing to tell is a valid answer there.
 */
#include "voxels/ireader.h"

bool ForwardingReader::HasReader(const char* operation) const {
    if (m_reader) return true;
    ReportMissingReader(operation);
    return false;
}

glm::ivec3 ForwardingReader::GetSize() const { return HasReader("GetSize") ? m_reader->GetSize() : glm::ivec3(0); }

int ForwardingReader::GetFrameCount() const { return HasReader("GetFrameCount") ? m_reader->GetFrameCount() : 0; }

glm::vec3 ForwardingReader::GetVoxelDimensions() {
    // Without a reader the spacing is 1, not 0, so scaling by it changes nothing.
    return HasReader("GetVoxelDimensions") ? m_reader->GetVoxelDimensions() : glm::vec3(1.0f);
}

PhysicalVoxelSize ForwardingReader::GetPhysicalVoxelSize() {
    return m_reader ? m_reader->GetPhysicalVoxelSize() : PhysicalVoxelSize();
}

ProjectIO::DataType ForwardingReader::GetDataType() const {
    return HasReader("GetDataType") ? m_reader->GetDataType() : ProjectIO::UINT8;
}

ProjectIO::Channels ForwardingReader::GetChannelsCount() const {
    return HasReader("GetChannelsCount") ? m_reader->GetChannelsCount() : static_cast<ProjectIO::Channels>(0);
}

bool ForwardingReader::HasSupportOfArbitraryReads() const {
    // The order matters: HasReader must succeed before m_reader is dereferenced.
    return HasReader("HasSupportOfArbitraryReads") && m_reader->HasSupportOfArbitraryReads();
}

bool ForwardingReader::ReadsRowsInOrder() const { return m_reader && m_reader->ReadsRowsInOrder(); }

std::string ForwardingReader::GetLastError() const { return m_reader ? m_reader->GetLastError() : std::string(); }
KZ::Status ForwardingReader::GetLastStatus() const { return m_reader ? m_reader->GetLastStatus() : KZ::Status::Ok(); }

int ForwardingReader::GetResolutionLayersCount() const {
    return HasReader("GetResolutionLayersCount") ? m_reader->GetResolutionLayersCount() : 0;
}
