#pragma once
// A controller script: timed poses and button changes of the head and both hands, one step a
// line, replayed by the scripted OpenVR runtime. Lines:
//   SECONDS head X Y Z [DX DY DZ]           the headset's position (and the direction it
//                                           looks, -z when not given)
//   SECONDS right|left pose X Y Z DX DY DZ  a hand's position and the direction it points
//   SECONDS right|left press|release trigger|grip|menu|pad
//   SECONDS right|left touch|untouch trigger|grip|menu|pad
//   SECONDS right|left axis X Y             the touch pad's or stick's position (-1 to 1)
//   SECONDS menu ACTION                     a menu action, as a click on its control sends it
//   SECONDS right|left aim CONTROL          the hand points at a named control of the menus
//                                           (tool:NAME for a toolbar button), answered by the
//                                           player's aim resolver when the step is replayed
// Positions are the runtime's tracking space (metres, y up); '#' starts a comment; times
// never go back. Parsing stops at the first bad line, which is kept with its number and
// reason: the steps before it still replay.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace OpenVR {

class ScriptedRuntime;

struct ControllerStep {
    enum Kind : int32_t { Head, Pose, Press, Release, Touch, Untouch, Axis, Menu, Aim };
    double seconds = 0.0;
    int line = 0;
    Kind kind = Head;
    int hand = 0;  // 0 right, 1 left
    // Axis steps keep X and Y in the first two.
    float position[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, -1.0f};
    uint32_t button = 0;  // the runtime's button id
    std::string action;   // of a menu step; the control of an aim step
};

struct ControllerScript {
    // Beyond these a script is refused at that line.
    static constexpr size_t k_maxSteps = 100000;
    static constexpr size_t k_maxLineLength = 1024;
    static constexpr double k_maxSeconds = 86400.0;
    static constexpr float k_maxCoordinate = 1000.0f;

    std::vector<ControllerStep> steps;
    // The first bad line (0 for none) and why.
    int badLine = 0;
    std::string reason;
};

ControllerScript ParseControllerScript(const std::string& text);

// Replays a script into a scripted runtime: the headset is device 0, the right hand device 1
// and the left hand device 2, connected with their roles at Begin.
class ControllerScriptPlayer {
public:
    static constexpr uint32_t k_head = 0;
    static constexpr uint32_t k_rightHand = 1;
    static constexpr uint32_t k_leftHand = 2;

    // Where the hand (right or left) at `position` (tracking space) must point to hit
    // `control`: true with the direction, which may move the hand (to where the control can be
    // hit from); false with why.
    using AimResolver = std::function<bool(bool rightHand, const std::string& control, float position[3],
                                           float direction[3], std::string& why)>;

    ControllerScriptPlayer(ScriptedRuntime& runtime, ControllerScript script);
    // Without one, an aim step stops the replay.
    void SetAimResolver(AimResolver resolver) { m_aim = std::move(resolver); }
    // Connects the three devices, at rest in front of the origin.
    void Begin();
    // Applies every step up to `seconds` since the start. True while steps are left; a bad
    // line ends the replay once reached (its number and reason are logged once).
    bool Advance(double seconds);
    bool IsStopped() const { return m_stopped; }
    size_t GetStepsPlayed() const { return m_next; }
    // The menu actions reached since the last call, in script order; the caller sends them.
    std::vector<std::string> TakeMenuActions() { return std::exchange(m_menuActions, {}); }

private:
    // False when the step cannot be replayed (an aim at a control that is not there).
    bool Apply(const ControllerStep& step);

    ScriptedRuntime& m_runtime;
    ControllerScript m_script;
    AimResolver m_aim;
    size_t m_next = 0;
    std::vector<std::string> m_menuActions;
    bool m_stopped = false;
};

}  // namespace OpenVR
