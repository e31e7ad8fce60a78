#pragma once
// The unattended exhibition: while exhibit mode is on and the headset user keeps the head
// still for 15 seconds, an attract loop plays the intro sequence and every 38 seconds opens
// the next library project whose notes carry one of the configured keywords. A head movement
// of more than 5 cm ends it. Time comes only from the frame times given to Update.
// Frame thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace KZ {
namespace VR {
class IVRBackend;
}
}  // namespace KZ
class ProjectOpener;
class VolumeLibrary;

class ScreenSaver {
public:
    // What the screen saver reaches of the session; any member may be empty.
    struct Services {
        VolumeLibrary* library = nullptr;
        // The active VR back end (null without one) and whether VR is in use.
        std::function<KZ::VR::IVRBackend*()> vr;
        std::function<bool()> isVRActive;
        // The open project's name; false without a project.
        std::function<bool(std::string&)> projectName;
        std::function<void()> resetProjectPosition;
        // Foveated rendering of the open project, when it is a voxel project.
        std::function<void(bool)> setProjectFoveated;
        // Key frames: the camera transformation reset, the intro sequence.
        std::function<void()> resetCameraTransformation;
        std::function<void(bool)> setPlayIntroSequence;
        std::function<void()> disableDroneCamera;
        // Views 1 and 2 of the virtual display hidden.
        std::function<void()> hideDisplayViews;
    };

    static constexpr float k_idleSeconds = 15.0f;
    static constexpr float k_cycleSeconds = 38.0f;
    // Movement that counts while watching for stillness, and movement that ends the loop.
    static constexpr float k_stillnessTolerance = 0.005f;
    static constexpr float k_wakeDistance = 0.05f;

    explicit ScreenSaver(Services services);
    ~ScreenSaver();
    ScreenSaver(const ScreenSaver&) = delete;
    ScreenSaver& operator=(const ScreenSaver&) = delete;

    void SetProjectOpener(std::shared_ptr<ProjectOpener> opener) { m_opener = std::move(opener); }
    // The tool chain whose default tools exhibit mode puts back in both hands (any type with
    // SelectDefaultTools; the tool chains sit above this library). The saver keeps a share;
    // an empty one selects nothing.
    template <class Chain>
    void SetToolchain(std::shared_ptr<Chain> toolchain) {
        Chain* chain = toolchain.get();
        m_selectDefaultTools = chain ? std::function<void()>([chain] { chain->SelectDefaultTools(); }) : nullptr;
        m_toolchain = std::move(toolchain);
    }
    bool HasToolchain() const { return m_toolchain != nullptr; }

    // Switching on puts the default tools back and hides the display's views 1 and 2;
    // switching off only stops the updates (a running loop is not ended).
    void SetIsExhibitMode(bool on);
    bool GetIsExhibitMode() const { return m_exhibitMode; }
    bool GetIsScreenSaverOn() const { return m_on; }
    float GetIdleSeconds() const { return m_idleTimer; }

    // dt in seconds; the application calls it every frame while exhibit mode is on.
    void Update(float dt);
    // Distance of the headset from the reference head position (0 without VR).
    float GetHeadMovement() const;
    // Opens the next matching project after the open one (library order, wrapping), or the
    // first matching one when none is open; changes nothing when there is none.
    void ShowNextProject();

    // The "exhibitModeKeywords" setting as keywords: split at commas (a run of commas is one
    // separator), trimmed, empty ones dropped; a setting without any keyword gives one empty
    // keyword, which matches everything.
    static std::vector<std::string> SplitKeywords(const std::string& setting);

private:
    bool CurrentHead(glm::vec3& head) const;

    Services m_services;
    std::shared_ptr<ProjectOpener> m_opener;
    std::shared_ptr<void> m_toolchain;
    std::function<void()> m_selectDefaultTools;
    glm::vec3 m_headPosition{0.0f};
    float m_cycleTimer = 0.0f;
    float m_idleTimer = 0.0f;
    bool m_on = false;
    bool m_exhibitMode = false;
    bool m_headsetWorn = false;
};
