/*
 * Answers the ray caster from public fields that a test sets beforehand, and keeps what the ray
 * caster sends out in counters and vectors for the test to read afterwards. A cast goes from
 * RequestCast through repeated StepCast calls until the scripted count is reached and deliver
 * runs, which is where a test can hand over results. Within this class time moves only with those
 * steps, so timing does not depend on the machine. The renderer and transformation pointers are
 * borrowed and must outlive their use here.
 */
#pragma once
// A ray caster host for tests: a volume held in memory, a scripted renderer and shared
// state, a clock the test advances, and records of what the ray caster asked for.
#include <functional>
#include <string>
#include <vector>

#include "raycaster/raycaster.h"

class FakeRayCasterHost : public RayCasterHost {
public:
    bool hasProject = true;
    bool hasVolume = true;
    RayCasterVolume volume;
    Raster raster;  // full resolution
    int multiplayerState = 0;
    int narrationState = 0;
    bool hasShared = false;
    glm::mat4 sharedBox{0.0f};
    bool sharedSaved = false;
    // The renderer: a request stays pending for `stepsToDeliver` steps (never when < 0),
    // then `deliver` runs.
    int stepsToDeliver = -1;
    std::function<void()> deliver;
    bool pending = false;
    int steps = 0;
    int requests = 0;
    int cancels = 0;
    double clock = 0.0;
    double clockStep = 0.5;  // seconds each renderer step takes
    std::vector<std::string> notifications;
    std::vector<std::string> labels;
    std::vector<glm::mat4> publishedBoxes;
    std::vector<bool> publishedSaved;

    GeometryRenderer* projectRenderer = nullptr;
    ITransformation* transformation = nullptr;
    ITransformation* GetTransformation() override { return transformation; }
    GeometryRenderer* GetProjectRenderer() override { return projectRenderer; }
    // The tests draw with the project's renderer only: no session renderer.
    GeometryRenderer* GetSessionRenderer() override { return nullptr; }
    bool HasCurrentProject() override { return hasProject; }
    bool GetVolume(RayCasterVolume& out) override {
        // On failure `out` is left as the caller passed it.
        if (!hasVolume) return false;
        out = volume;
        return true;
    }
    Raster ReadRegion(int halvings, const glm::ivec3& origin, const glm::ivec3& size) override {
        // Only the full resolution is served; a request for a halved level gets an empty raster,
        // as does one made when no raster was set.
        if (halvings != 0 || !raster.Valid()) return Raster();
        return raster.Crop(origin, size);
    }
    void RequestCast(bool) override {
        ++requests;
        pending = true;
        // The count restarts, so a repeated request waits the full number of steps again.
        steps = 0;
    }
    bool IsCastPending() override { return pending; }
    bool canDraw = true;
    bool StepCast() override {
        // A refused step leaves the clock alone, so a caller waiting for time to pass would see
        // none.
        if (!canDraw) return false;
        clock += clockStep;
        // A count of 0 or 1 delivers on the first step. With 3, the third step delivers, when the
        // clock has advanced 3 * 0.5 = 1.5 seconds.
        if (stepsToDeliver >= 0 && ++steps >= stepsToDeliver) {
            // Cleared before deliver runs, so a callback that requests another cast leaves that
            // one pending.
            pending = false;
            if (deliver) deliver();
        }
        return true;
    }
    void CancelCast() override {
        ++cancels;
        pending = false;
    }
    int GetMultiplayerState() override { return multiplayerState; }
    int GetNarrationPlayerState() override { return narrationState; }
    bool ReadSharedRayCaster(glm::mat4& box, bool& saved) override {
        if (!hasShared) return false;
        box = sharedBox;
        saved = sharedSaved;
        return true;
    }
    void PublishRayCasterTransform(const glm::mat4& box) override { publishedBoxes.push_back(box); }
    void PublishIsRayCasterSaved(bool saved) override { publishedSaved.push_back(saved); }
    std::shared_ptr<KZ::Texture> CreateLabel(const std::string& text, const std::string&, bool,
                                             glm::ivec2& size) override {
        labels.push_back(text);
        // A made-up size, one unit per byte of text and 16 high, returned along with a null
        // texture.
        size = glm::ivec2(int(text.size()), 16);
        return nullptr;
    }
    void ShowNotification(const std::string& text, int) override { notifications.push_back(text); }
    double GetSeconds() override { return clock; }
    bool canSnapshot = false;
    std::filesystem::path snapshotPath;
    std::function<void()> snapshotDone;
    bool ArmSnapshot(const std::filesystem::path& png, std::function<void()> done) override {
        if (!canSnapshot) return false;
        snapshotPath = png;
        // No image is written. The test calls the stored callback itself to play the moment the
        // snapshot is finished.
        snapshotDone = std::move(done);
        return true;
    }
};
