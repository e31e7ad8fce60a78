#pragma once
// The watch worn on the primary wrist hand in the headset. The tool chains attach it to the
// wrist every frame; it sits at an offset on the controller that depends on the headset's
// maker, since their controllers differ in shape. Its transform anchors what hangs on the wrist.
// It shows the local time on four seven-segment displays (hours and minutes).
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace KZ {
class Camera;
class IMaterialFactory;
class Model;
class SceneNode;
class Texture;
}  // namespace KZ

class Wristwatch {
public:
    // Headset makers as the VR back ends report them.
    static constexpr int k_htc = 0;
    static constexpr int k_oculus = 1;
    static constexpr int k_windowsMR = 2;
    static constexpr int k_other = 3;
    // The displays: hour tens, hour units, minute tens, minute units.
    static constexpr int k_displayCount = 4;

    // The model string of the current back end's controller, asked only for Windows Mixed
    // Reality; may be empty.
    using ControllerModel = std::function<std::string()>;
    // The local time of day: hour 0 to 23, minute 0 to 59.
    struct TimeOfDay {
        int hour = 0;
        int minute = 0;
    };
    using Clock = std::function<TimeOfDay()>;

    explicit Wristwatch(ControllerModel controllerModel = {});
    ~Wristwatch();
    Wristwatch(const Wristwatch&) = delete;
    Wristwatch& operator=(const Wristwatch&) = delete;

    // Loads the digit images and the model (both need the OpenGL context); without a
    // material factory the watch keeps no model and shows its digits nowhere.
    void Init(KZ::IMaterialFactory* materials);
    // The local clock unless replaced (tests set their own).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    void SetHeadsetKind(int kind) { m_headsetKind = kind; }
    int GetHeadsetKind() const { return m_headsetKind; }
    // Places the watch on the wrist: the controller's pose with the maker's offset applied in
    // the controller's own frame.
    void AttachToWrist(const glm::mat4& wrist);
    const glm::mat4& GetTransform() const { return m_transform; }

    // Shows the clock's time; a display is rewritten only when its digit changes.
    void Update(float dt);
    void NonGUIDraw(KZ::Model& model, const KZ::Camera& camera);

    // The digit a display was last given, -1 while it still shows the model's own image.
    int GetDisplayDigit(int display) const { return m_displayDigits[display]; }
    // How often a display was written (a rewrite costs a texture switch).
    int GetDisplayWrites(int display) const { return m_displayWrites[display]; }
    KZ::SceneNode* GetModel() const { return m_modelRoot.get(); }

    // The offset on the controller (metres, controller frame); other kinds sit at the wrist.
    static glm::vec3 WatchOffset(int headsetKind, bool primaryWristHand, const std::string& controllerModel);
    static TimeOfDay LocalTime();

private:
    void ShowDigit(int display, int digit);

    ControllerModel m_controllerModel;
    Clock m_clock;
    int m_headsetKind = k_other;
    glm::mat4 m_transform{1.0f};
    std::unique_ptr<KZ::SceneNode> m_modelRoot;
    std::array<std::shared_ptr<KZ::Texture>, 10> m_digitTextures;
    int m_shownHour = 0;
    int m_shownMinute = 0;
    std::array<int, k_displayCount> m_displayDigits{-1, -1, -1, -1};
    std::array<int, k_displayCount> m_displayWrites{};
};
