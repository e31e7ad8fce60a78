#pragma once
// The watch worn on the primary wrist hand in the headset. The tool chains attach it to the
// wrist every frame; it sits at an offset on the controller that depends on the headset's
// maker, since their controllers differ in shape. Its transform anchors what hangs on the wrist.
#include <functional>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class Wristwatch {
public:
    // Headset makers as the VR back ends report them.
    static constexpr int k_htc = 0;
    static constexpr int k_oculus = 1;
    static constexpr int k_windowsMR = 2;
    static constexpr int k_other = 3;

    // The model string of the current back end's controller, asked only for Windows Mixed
    // Reality; may be empty.
    using ControllerModel = std::function<std::string()>;

    explicit Wristwatch(ControllerModel controllerModel = {});

    void SetHeadsetKind(int kind) { m_headsetKind = kind; }
    int GetHeadsetKind() const { return m_headsetKind; }
    // Places the watch on the wrist: the controller's pose with the maker's offset applied in
    // the controller's own frame.
    void AttachToWrist(const glm::mat4& wrist);
    const glm::mat4& GetTransform() const { return m_transform; }

    // The offset on the controller (metres, controller frame); other kinds sit at the wrist.
    static glm::vec3 WatchOffset(int headsetKind, bool primaryWristHand, const std::string& controllerModel);

private:
    ControllerModel m_controllerModel;
    int m_headsetKind = k_other;
    glm::mat4 m_transform{1.0f};
};
