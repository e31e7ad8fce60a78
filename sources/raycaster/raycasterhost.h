#pragma once
// What a ray caster needs of the session and of its project: the project's volume and its
// placement, the volume renderer that casts the rays, the shared multiplayer state, labels,
// notifications and the snapshot. The project installs its own; EmptyRayCasterHost answers as
// a session without any of these would, so the ray caster never reaches through a null.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "voxels/raster.h"

class GeometryRenderer;
class ITransformation;
namespace KZ {
class Texture;
}

// The open volume as the analysis reads it.
struct RayCasterVolume {
    std::string projectName;
    std::string unit;               // the project's voxel unit, UTF-8 ("μm" is CE BC 6D)
    glm::vec3 voxelSize{1.0f};      // physical size of one full-resolution voxel
    glm::vec3 stackSize{0.0f};      // physical extent of the volume
    int pyramidHeight = 0;          // halvings available below full resolution
    Raster::DataType dataType = Raster::R8;
    float sampleWeight = 0.0f;      // grams
    uint64_t totalGrayLevelEstimate = 0;
};

// How a synchronous cast ended.
enum class RayCastWait { Delivered, TimedOut, NoRenderer };

class RayCasterHost {
public:
    virtual ~RayCasterHost() = default;

    // ---- the project ---------------------------------------------------------------------
    virtual bool HasCurrentProject() = 0;
    virtual bool GetVolume(RayCasterVolume& volume) = 0;
    // The box [origin, origin + size) of the level `halvings` steps below full resolution,
    // in that level's voxels; an invalid raster when it cannot be read.
    virtual Raster ReadRegion(int halvings, const glm::ivec3& origin, const glm::ivec3& size) = 0;
    virtual ITransformation* GetTransformation() = 0;
    virtual GeometryRenderer* GetProjectRenderer() = 0;
    virtual GeometryRenderer* GetSessionRenderer() = 0;

    // ---- the volume renderer ---------------------------------------------------------------
    // Asks the renderer for a cast (and, with `histogram`, a histogram) during its next draws.
    virtual void RequestCast(bool histogram) = 0;
    // True while a requested cast has not been delivered.
    virtual bool IsCastPending() = 0;
    // One step of a synchronous cast: stream blocks and draw once. False when nothing can
    // be drawn (no renderer or no view), which ends the cast at once.
    virtual bool StepCast() = 0;
    // Drops a pending cast request.
    virtual void CancelCast() = 0;

    // ---- shared state (multiplayer client and narration player) ----------------------------
    // 0 offline, 1 started, 2 connected, 3 recording, 4 paused.
    virtual int GetMultiplayerState() = 0;
    // 0 idle, 1 recording, 2 playing, 3 paused, 4 stopped.
    virtual int GetNarrationPlayerState() = 0;
    // The shared ray-caster matrix and saved flag; false when there is no shared state.
    virtual bool ReadSharedRayCaster(glm::mat4& box, bool& saved) = 0;
    virtual void PublishRayCasterTransform(const glm::mat4& box) = 0;
    virtual void PublishIsRayCasterSaved(bool saved) = 0;

    // ---- presentation ----------------------------------------------------------------------
    // A texture for a label text in a font style; `size` receives the text's size in pixels.
    virtual std::shared_ptr<KZ::Texture> CreateLabel(const std::string& text, const std::string& style, bool flag,
                                                     glm::ivec2& size) = 0;
    virtual void ShowNotification(const std::string& text, int milliseconds) = 0;
    // Arms a capture of the next frame into the PNG file `png`; `done` runs (on any thread)
    // once the file has been handled. False when no capture can be made: `done` never runs.
    virtual bool ArmSnapshot(const std::filesystem::path& png, std::function<void()> done) = 0;
    // Seconds since an arbitrary start, for the bounded waits.
    virtual double GetSeconds();
};

// The host of a ray caster without a project or session: every answer is "nothing there".
// Hosts that answer only a few calls (a benchmark's volume) derive from it.
class EmptyRayCasterHost : public RayCasterHost {
public:
    bool HasCurrentProject() override { return false; }
    bool GetVolume(RayCasterVolume& volume) override { return false; }
    Raster ReadRegion(int halvings, const glm::ivec3& origin, const glm::ivec3& size) override { return Raster(); }
    ITransformation* GetTransformation() override { return nullptr; }
    GeometryRenderer* GetProjectRenderer() override { return nullptr; }
    GeometryRenderer* GetSessionRenderer() override { return nullptr; }
    void RequestCast(bool histogram) override {}
    bool IsCastPending() override { return false; }
    bool StepCast() override { return false; }
    void CancelCast() override {}
    int GetMultiplayerState() override { return 0; }
    int GetNarrationPlayerState() override { return 0; }
    bool ReadSharedRayCaster(glm::mat4& box, bool& saved) override { return false; }
    void PublishRayCasterTransform(const glm::mat4& box) override {}
    void PublishIsRayCasterSaved(bool saved) override {}
    std::shared_ptr<KZ::Texture> CreateLabel(const std::string& text, const std::string& style, bool flag,
                                             glm::ivec2& size) override {
        size = glm::ivec2(0);
        return nullptr;
    }
    void ShowNotification(const std::string& text, int milliseconds) override {}
    bool ArmSnapshot(const std::filesystem::path& png, std::function<void()> done) override { return false; }
};
