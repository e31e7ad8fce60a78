#pragma once
// What the owning project and its session offer the region-of-interest manager: the volume's
// box, its octree driver and volume renderer, its render option, meshes and counts, the
// shared world state, the key-frame clock and label textures. Every answer defaults to
// "nothing there", which is what a manager without a project (a tool, a test, a short-lived
// manager of the project store) gets.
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
    virtual bool GetBoundingBox(aabbf& box) { return false; }
    // The volume renderer; null when there is none (any more).
    virtual std::shared_ptr<DenseVoxelRenderer> GetRenderer() { return nullptr; }
    // The project store, for data sizes; false without one.
    virtual bool GetProjectStore(ProjectIO::Project& store) { return false; }
    virtual std::string GetUnitText() { return {}; }

    // ---- the octree driver ----------------------------------------------------------------
    virtual void SetDriverRoi(const glm::vec3& min, const glm::vec3& max) {}
    virtual void SetResolutionMode(int mode) {}
    virtual void ResetMaskedVolume() {}
    // Whether a fixed level is drawn, and which.
    virtual bool GetFixedLevel(int& level) { return false; }
    virtual int64_t GetMaxCachedBlockCount() { return 0; }

    // ---- the render, meshes, statistics and counts ----------------------------------------
    virtual void EnableRoiOption(bool on) {}
    virtual int GetActiveVariant() { return 0; }
    virtual void ClipMeshesToRoi() {}
    virtual void CreateHistogram() {}
    virtual void CalculateColoc() {}
    virtual void ClearMaskStatistics() {}
    // Counts that depend on the box are recomputed, unless the counting is busy.
    virtual void InvalidateRoiCounts() {}

    // ---- shared state ----------------------------------------------------------------------
    virtual void PublishRoi(const glm::vec3& min, const glm::vec3& max, bool locked, bool bitMask) {}
    // The variant of the current render, for the other participants.
    virtual void PublishShaderVariant(int variant) {}
    // Whether the world state is fed by a session, a recording or a key frame.
    virtual bool IsWorldStateShared() { return false; }
    // The shared box and flags; false when there is no world state.
    virtual bool ReadSharedRoi(SharedRoiState& state) { return false; }
    // The pending shared mask strokes, handed over and removed from the world state; strokes
    // whose numbers are not finite are dropped.
    virtual void TakeSharedMaskStrokes(std::vector<PaintStroke>& strokes) {}
    // Paints a shared stroke (its centre in the project's space) as the painter's own engine
    // painted it.
    virtual void PaintSharedStroke(const PaintStroke& stroke) {}

    // ---- key frames --------------------------------------------------------------------------
    virtual bool IsCapturingKeyFrames() { return false; }
    // Stores the current world state into the world-state key frame at the current time, when
    // there is one there.
    virtual void UpdateWorldStateKeyFrame() {}

    // ---- labels --------------------------------------------------------------------------------
    // Size in pixels of a text in the "ScaleBar" font.
    virtual glm::ivec2 MeasureLabel(const std::string& text) { return glm::ivec2(0); }
    // White text on black, `size` pixels; null without a label factory.
    virtual std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string& text, const glm::ivec2& size) {
        return nullptr;
    }
};
