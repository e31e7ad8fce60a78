// Members of the long data jobs: conversion of a volume source into a project, a project grown
// while an acquisition runs, registration of image series, mask statistics and the slices of
// a project's image and mask. Memory and voxel figures are size_t: a figure over 32 bits is
// reported to the host, never cut (runtime.i).
%{
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/liveprojectbuilder.h"
#include "storage/conversiondriver/maskoctreerasterextractor.h"
#include "storage/conversiondriver/maskstatscalculator.h"
#include "voxels/imageprocessing/registration/elastixregistration.h"
#include <glm/vec3.hpp>
%}

%extend ConversionDriver {
    void SetInput(DataProvider input) { $self->SetInput(input); }
    void SetOutput(ProjectIO::Project project) { $self->SetOutput(project); }
    void SetRAMLimit(unsigned int bytes) { $self->SetRAMLimit(bytes); }
    size_t GetRAMLimit() { return $self->GetRAMLimit(); }
    size_t GetFreeRAM() { return $self->GetFreeRAM(); }
    size_t GetMaxBlockSize() { return ConversionDriver::GetMaxBlockSize(); }
    size_t GetMinimalNeededRAM() { return $self->GetMinimalNeededRAM(); }
    float GetPercentage() { return $self->GetPercentage(); }
    float GetElapsedTime() { return $self->GetElapsedTime(); }
    float GetRemainingTime() { return $self->GetRemainingTime(); }
    void Start() { (void)$self->Start(); }
    void StartAsynchronous() { $self->StartAsynchronous(); }
    void AddTimepoint() { (void)$self->AddTimepoint(); }
    void AddImageFragment(const Raster& fragment, const glm::mat4& transform, int frame) {
        (void)$self->AddImageFragment(fragment, transform, frame);
    }
}

// The host's bool is written from a worker once the frame's bytes are no longer needed; the
// builder's destruction waits for its queued frames (liveprojectbuilder.h).
%extend LiveProjectBuilder {
    void AddDataFrame(const LiveProjectBuilder::DataFrame& frame, bool* done) { $self->AddDataFrame(frame, done); }
    void Update() { $self->Update(); }
    int GetDroppedFramesCount() { return $self->GetDroppedFramesCount(); }
    float GetLastFrameSeconds() { return $self->GetLastFrameSeconds(); }
}

// The record's fields: the size and the channel list are reached inside the record, the
// matrix crosses as a copy. A null vector or list handle changes nothing.
%extend LiveProjectBuilder::DataFrame {
    void* data_get() { return const_cast< unsigned char* >($self->data); }
    void data_set(void* data) { $self->data = static_cast< const unsigned char* >(data); }
    glm::ivec3* dataSize_get() { return &$self->dataSize; }
    void dataSize_set(glm::ivec3* size) { if (size) $self->dataSize = *size; }
    int timepointIndex_get() { return $self->timepointIndex; }
    void timepointIndex_set(int index) { $self->timepointIndex = index; }
    std::vector< int >* channels_get() { return &$self->channels; }
    void channels_set(std::vector< int >* channels) { if (channels) $self->channels = *channels; }
    glm::mat4 transformation_get() { return $self->transformation; }
    void transformation_set(glm::mat4 transformation) { $self->transformation = transformation; }
}

%extend ElastixRegistration {
    bool AddImageSeries(const std::vector< std::string >& files) { return $self->AddImageSeries(files); }
    float GetProgress() { return $self->GetProgress(); }
    bool WriteRegisteredFiles(const std::vector< std::string >& targets) { return $self->WriteRegisteredFiles(targets); }
}

%extend MaskStatsCalculator {
    void SetProject(ProjectIO::Project project) { $self->SetProject(project); }
    bool Calculate(const std::string& region, bool maskOctree, int id) { return $self->Calculate(region, maskOctree, id); }
    bool Calculate(const std::string& region, bool maskOctree) { return $self->Calculate(region, maskOctree, 0); }
    void Clear() { $self->Clear(); }
    void Stop() { $self->Stop(); }
    bool ExportResultsToCSV(const std::string& path) { return $self->ExportResultsToCSV(path); }
    int GetMaskStatisticsStatus() { return static_cast< int >($self->GetMaskStatisticsStatus()); }
    size_t GetTotalVoxelCount() { return $self->GetTotalVoxelCount(); }
    size_t GetNumVoxelsProcessed() { return $self->GetNumVoxelsProcessed(); }
}

%extend MaskStat {
    int maskId_get() { return $self->maskId; }
    void maskId_set(int value) { $self->maskId = value; }
    unsigned long long voxelCount_get() { return $self->voxelCount; }
    void voxelCount_set(unsigned long long value) { $self->voxelCount = value; }
    double voxelVolumes_get() { return $self->voxelVolumes; }
    void voxelVolumes_set(double value) { $self->voxelVolumes = value; }
    double minR_get() { return $self->minR; }
    void minR_set(double value) { $self->minR = value; }
    double maxR_get() { return $self->maxR; }
    void maxR_set(double value) { $self->maxR = value; }
    double sumR_get() { return $self->sumR; }
    void sumR_set(double value) { $self->sumR = value; }
    double meanR_get() { return $self->meanR; }
    void meanR_set(double value) { $self->meanR = value; }
    double sumSqrsR_get() { return $self->sumSqrsR; }
    void sumSqrsR_set(double value) { $self->sumSqrsR = value; }
    double varianceR_get() { return $self->varianceR; }
    void varianceR_set(double value) { $self->varianceR = value; }
    double minG_get() { return $self->minG; }
    void minG_set(double value) { $self->minG = value; }
    double maxG_get() { return $self->maxG; }
    void maxG_set(double value) { $self->maxG = value; }
    double sumG_get() { return $self->sumG; }
    void sumG_set(double value) { $self->sumG = value; }
    double meanG_get() { return $self->meanG; }
    void meanG_set(double value) { $self->meanG = value; }
    double sumSqrsG_get() { return $self->sumSqrsG; }
    void sumSqrsG_set(double value) { $self->sumSqrsG = value; }
    double varianceG_get() { return $self->varianceG; }
    void varianceG_set(double value) { $self->varianceG = value; }
    double minB_get() { return $self->minB; }
    void minB_set(double value) { $self->minB = value; }
    double maxB_get() { return $self->maxB; }
    void maxB_set(double value) { $self->maxB = value; }
    double sumB_get() { return $self->sumB; }
    void sumB_set(double value) { $self->sumB = value; }
    double meanB_get() { return $self->meanB; }
    void meanB_set(double value) { $self->meanB = value; }
    double sumSqrsB_get() { return $self->sumSqrsB; }
    void sumSqrsB_set(double value) { $self->sumSqrsB = value; }
    double varianceB_get() { return $self->varianceB; }
    void varianceB_set(double value) { $self->varianceB = value; }
    double minA_get() { return $self->minA; }
    void minA_set(double value) { $self->minA = value; }
    double maxA_get() { return $self->maxA; }
    void maxA_set(double value) { $self->maxA = value; }
    double sumA_get() { return $self->sumA; }
    void sumA_set(double value) { $self->sumA = value; }
    double meanA_get() { return $self->meanA; }
    void meanA_set(double value) { $self->meanA = value; }
    double sumSqrsA_get() { return $self->sumSqrsA; }
    void sumSqrsA_set(double value) { $self->sumSqrsA = value; }
    double varianceA_get() { return $self->varianceA; }
    void varianceA_set(double value) { $self->varianceA = value; }
    double centroidX_get() { return $self->centroidX; }
    void centroidX_set(double value) { $self->centroidX = value; }
    double centroidY_get() { return $self->centroidY; }
    void centroidY_set(double value) { $self->centroidY = value; }
    double centroidZ_get() { return $self->centroidZ; }
    void centroidZ_set(double value) { $self->centroidZ = value; }
    int numChannels_get() { return $self->numChannels; }
    void numChannels_set(int value) { $self->numChannels = value; }
    glm::dvec3 voxelPositionsFromCenterSum_get() { return $self->voxelPositionsFromCenterSum; }
    void voxelPositionsFromCenterSum_set(glm::dvec3 value) { $self->voxelPositionsFromCenterSum = value; }
}

%extend MaskOctreeRasterExtractor {
    void SetProject(ProjectIO::Project project) { $self->SetProject(project); }
    Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                          const glm::vec3& size) {
        return $self->GetCustomBlock(project, frame, level, offset, size);
    }
    bool ExportTiffFile(const std::string& folder) { return $self->ExportTiffFile(folder); }
}
