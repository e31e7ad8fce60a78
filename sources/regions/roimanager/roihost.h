#pragma once
// What the owning project and its session offer the region-of-interest manager: the volume's
// box, its octree driver and volume renderer, its render option, meshes and counts, the
// shared world state, the key-frame clock and label textures. Every host answers each call;
// EmptyROIHost answers "nothing there", which is what a manager without a project (a tool, a
// test, a short-lived manager of the project store) gets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "volume/octreedriver/aabbf.h"
#include "volume/octreedriver/paintstroke.h"
#include "projectfileio/project.h"

class DenseVoxelRenderer;

namespace KZ {
class Texture;
}

// The box and flags the other participants share, as the world state holds them.
struct SharedRoiState {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool locked = false;
    bool bitMask = false;
    int32_t showHideMasks = 0;
};

class ROIHost {
public:
    virtual ~ROIHost() = default;

    // ---- the volume ---------------------------------------------------------------------
    // The volume's box in model space; false without a volume.
    virtual bool GetBoundingBox(aabbf& box) = 0;
    // The volume renderer; null when there is none (any more).
    virtual std::shared_ptr<DenseVoxelRenderer> GetRenderer() = 0;
    // The project store, for data sizes; false without one.
    virtual bool GetProjectStore(ProjectIO::Project& store) = 0;
    virtual std::string GetUnitText() = 0;

    // ---- the octree driver ----------------------------------------------------------------
    virtual void SetDriverRoi(const glm::vec3& min, const glm::vec3& max) = 0;
    virtual void SetResolutionMode(int mode) = 0;
    virtual void ResetMaskedVolume() = 0;
    // Whether a fixed level is drawn, and which.
    virtual bool GetFixedLevel(int& level) = 0;
    virtual int64_t GetMaxCachedBlockCount() = 0;

    // ---- the render, meshes, statistics and counts ----------------------------------------
    virtual void EnableRoiOption(bool on) = 0;
    virtual int GetActiveVariant() = 0;
    virtual void ClipMeshesToRoi() = 0;
    virtual void CreateHistogram() = 0;
    virtual void CalculateColoc() = 0;
    virtual void ClearMaskStatistics() = 0;
    // Counts that depend on the box are recomputed, unless the counting is busy.
    virtual void InvalidateRoiCounts() = 0;

    // ---- shared state ----------------------------------------------------------------------
    virtual void PublishRoi(const glm::vec3& min, const glm::vec3& max, bool locked, bool bitMask) = 0;
    // The variant of the current render, for the other participants.
    virtual void PublishShaderVariant(int variant) = 0;
    // Whether the world state is fed by a session, a recording or a key frame.
    virtual bool IsWorldStateShared() = 0;
    // The shared box and flags; false when there is no world state.
    virtual bool ReadSharedRoi(SharedRoiState& state) = 0;
    // The pending shared mask strokes, handed over and removed from the world state; strokes
    // whose numbers are not finite are dropped.
    virtual void TakeSharedMaskStrokes(std::vector<PaintStroke>& strokes) = 0;
    // Paints a shared stroke (its centre in the project's space) as the painter's own engine
    // painted it.
    virtual void PaintSharedStroke(const PaintStroke& stroke) = 0;

    // ---- key frames --------------------------------------------------------------------------
    virtual bool IsCapturingKeyFrames() = 0;
    // Stores the current world state into the world-state key frame at the current time, when
    // there is one there.
    virtual void UpdateWorldStateKeyFrame() = 0;

    // ---- labels --------------------------------------------------------------------------------
    // Size in pixels of a text in the "ScaleBar" font.
    virtual glm::ivec2 MeasureLabel(const std::string& text) = 0;
    // White text on black, `size` pixels; null without a label factory.
    virtual std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string& text, const glm::ivec2& size) = 0;
};

// A host with no project behind it: every answer is "nothing there" (no volume, no driver,
// no shared state, no labels). Hosts that answer only a few calls (a store, the session's
// key-frame clock, a test) derive from it.
class EmptyROIHost : public ROIHost {
public:
    bool GetBoundingBox(aabbf& box) override { return false; }
    std::shared_ptr<DenseVoxelRenderer> GetRenderer() override { return nullptr; }
    bool GetProjectStore(ProjectIO::Project& store) override { return false; }
    std::string GetUnitText() override { return {}; }
    void SetDriverRoi(const glm::vec3& min, const glm::vec3& max) override {}
    void SetResolutionMode(int mode) override {}
    void ResetMaskedVolume() override {}
    bool GetFixedLevel(int& level) override { return false; }
    int64_t GetMaxCachedBlockCount() override { return 0; }
    void EnableRoiOption(bool on) override {}
    int GetActiveVariant() override { return 0; }
    void ClipMeshesToRoi() override {}
    void CreateHistogram() override {}
    void CalculateColoc() override {}
    void ClearMaskStatistics() override {}
    void InvalidateRoiCounts() override {}
    void PublishRoi(const glm::vec3& min, const glm::vec3& max, bool locked, bool bitMask) override {}
    void PublishShaderVariant(int variant) override {}
    bool IsWorldStateShared() override { return false; }
    bool ReadSharedRoi(SharedRoiState& state) override { return false; }
    void TakeSharedMaskStrokes(std::vector<PaintStroke>& strokes) override {}
    void PaintSharedStroke(const PaintStroke& stroke) override {}
    bool IsCapturingKeyFrames() override { return false; }
    void UpdateWorldStateKeyFrame() override {}
    glm::ivec2 MeasureLabel(const std::string& text) override { return glm::ivec2(0); }
    std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string& text, const glm::ivec2& size) override {
        return nullptr;
    }
};
