#pragma once
// An image filter of automatic counting: a GPU pass over a region of a volume texture whose
// result comes back as a raster. Filters issue OpenGL calls: frame thread only.
#include <memory>

#include <glm/vec3.hpp>

class Raster;

class IFilter {
public:
    // `threshold` is the counting threshold as a fraction of the sample range (1/255 to 1).
    IFilter(const glm::vec3& voxelSize, float threshold) : m_voxelSize(voxelSize), m_threshold(threshold) {}
    virtual ~IFilter() = default;
    IFilter(const IFilter&) = delete;
    IFilter& operator=(const IFilter&) = delete;

    // Runs the filter; an empty pointer when it could not run (logged).
    virtual std::shared_ptr<Raster> Apply() = 0;
    // No filter runs asynchronously: these report an assertion and do nothing else.
    virtual void ApplyAsync();
    virtual bool IsAsyncDone();
    virtual std::shared_ptr<Raster> GetAsyncResult();

    const glm::vec3& GetVoxelSize() const { return m_voxelSize; }
    float GetThreshold() const { return m_threshold; }

protected:
    glm::vec3 m_voxelSize;
    float m_threshold;
};
