#pragma once
// Standard stores made the way the project functions will make them, random blocks to put
// in them, and a memory file whose reads and writes can be made to fail.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/project.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/record.h"

namespace QvTest {

inline ProjectIO::ProjectImplStandard& Standard(const ProjectIO::Project& project) {
    return static_cast<ProjectIO::ProjectImplStandard&>(*project.GetImpl());
}

// A new container folder/name.qvg, initialised for conversion.
inline ProjectIO::Project CreateContainer(const std::filesystem::path& folder, const std::string& name,
                                          glm::ivec3 blockSize, int frames, int height,
                                          ProjectIO::DataType type = ProjectIO::UINT16,
                                          ProjectIO::Channels channels = ProjectIO::SingleChannel) {
    ProjectIO::Project project;
    Standard(project).SetPaths(folder, name);
    if (!Standard(project).OpenFile(KZ::IFile::FILE_WRITE_UPDATE)) return project;
    project.Init(type, channels, blockSize, frames, height);
    return project;
}

// An existing container, opened and indexed.
inline ProjectIO::Project OpenContainer(const std::filesystem::path& folder, const std::string& name,
                                        KZ::IFile::MODE mode = KZ::IFile::FILE_READ_UPDATE) {
    ProjectIO::Project project;
    Standard(project).SetPaths(folder, name);
    if (Standard(project).OpenFile(mode)) Standard(project).CreateIndex();
    return project;
}

// A store over a file the test hands in (not bound to any folder).
inline ProjectIO::Project StoreOver(const KZ::FileHandle& file) {
    ProjectIO::Project project;
    Standard(project).SetFile(file);
    return project;
}

// Random 16-bit voxels; `smooth` keeps them in a small range so that LZ4 shrinks them.
inline Raster RandomBlock(glm::ivec3 size, uint32_t seed, bool smooth,
                          Raster::DataType type = Raster::R16) {
    Raster raster = Raster::ConstructEmpty(type, size);
    std::mt19937 random(seed);
    auto* bytes = raster.GetBuffer().get();
    for (size_t i = 0; i + 1 < raster.GetDataSize(); i += 2) {
        const uint16_t value = smooth ? uint16_t(random() % 8) : uint16_t(random());
        std::memcpy(bytes + i, &value, 2);
    }
    return raster;
}

inline bool SameValidBytes(const Raster& a, const Raster& b) {
    return a.Valid() && b.Valid() && a.GetDataSize() == b.GetDataSize() && a.GetDataType() == b.GetDataType() &&
           std::memcmp(a.GetBuffer().get(), b.GetBuffer().get(), a.GetDataSize()) == 0;
}

// What AddBlock's caller reserves for a block: the voxels and the compression buffer.
inline MemoryReservation ReserveForWrite(ProjectIO::Project& project, const Raster& raster) {
    return project.GetReserver().MakeReservation(raster.GetDataSize() + ProjectIO::PayloadCapacity(raster.GetDataSize()));
}

// What a synchronous read needs: the payload and the decoded block.
inline MemoryReservation ReserveForRead(ProjectIO::Project& project) {
    const auto type = ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
    const uint64_t bytes = Raster::ComputeDataSize(type, project.GetBlockSize());
    return project.GetReserver().MakeReservation(2 * bytes + 64);
}

// A growable memory file whose writes or reads fail while the flags say so.
class FaultyFile : public KZ::MemoryFileAppenable {
public:
    bool Write(const void* data, uint64_t size) override {
        if (failWrites) return false;
        return KZ::MemoryFileAppenable::Write(data, size);
    }
    bool Read(void* data, uint64_t size, uint64_t* bytesRead = nullptr) override {
        if (failReads) {
            if (bytesRead) *bytesRead = 0;
            return false;
        }
        return KZ::MemoryFileAppenable::Read(data, size, bytesRead);
    }
    std::string Bytes() const { return std::string(static_cast<const char*>(GetPointerConst()), GetSize()); }

    std::atomic<bool> failWrites{false};
    std::atomic<bool> failReads{false};
};

}  // namespace QvTest
