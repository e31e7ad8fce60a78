#pragma once
// The tutorial: a list of steps from "Tutorial.xml". While it runs, the current step shows its
// text on a panel one unit in front of the user's centre and ends on its end event (reported by
// the tools) or once its duration has passed; its flags tell the tools what to show or leave
// off. The core owns one and hands it to the tools; nothing starts it but Start ("vr_tutorial").
// Frame thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tutorial/tutorialstep.h"

class GeometryRenderer;
namespace KZ {
class Texture;
class VRWorldTransform;
}  // namespace KZ

struct TutorialServices {
    const KZ::VRWorldTransform* world = nullptr;
    // Where the panel is drawn; none draws nothing.
    GeometryRenderer* geometry = nullptr;
    // The panel's texture for a text (white on translucent grey, 900 x 300 pixels).
    std::function<std::shared_ptr<KZ::Texture>(const std::string& text)> panel;
};

class Tutorial {
public:
    // Beyond these a file is refused: a tutorial is a short walk through the controls.
    static constexpr size_t k_maxSteps = 1000;
    static constexpr size_t k_maxFileBytes = 1 << 20;

    explicit Tutorial(TutorialServices services = {});

    // Reads the steps from the resource location. A missing file leaves the steps as they
    // were; one that does not parse or has no `tutorial` element leaves none. Both are logged
    // and return false. The tutorial is not started either way.
    bool Init(const std::string& fileName = "Tutorial.xml");
    bool LoadText(const std::string& text, const std::string& fileName = "Tutorial.xml");

    // Runs from the first step; false (logged) when there are no steps, and nothing starts.
    bool Start();
    void Stop();
    bool IsRunning() const { return m_running; }
    // The current step's flag; false when not running or the step has no such flag.
    bool GetVar(const std::string& name) const;
    // Completes the current step when `name` is its end event.
    void OnEvent(const std::string& name);
    // Advances time (seconds), draws the current step's panel, ends timed steps.
    void Update(float seconds);

    int32_t GetCurrentStep() const { return m_current; }
    int32_t GetElapsedMilliseconds() const { return m_elapsed; }
    const std::vector<TutorialStep>& GetSteps() const { return m_steps; }

private:
    void Advance();
    void DrawPanel(const TutorialStep& step);

    TutorialServices m_services;
    std::vector<TutorialStep> m_steps;
    int32_t m_current = 0;
    bool m_running = false;
    int32_t m_elapsed = 0;
};
