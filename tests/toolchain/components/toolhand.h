#pragma once
// A scripted hand controller for the tool tests: the pointer tip where the test puts it, the
// button states it sets, the touch pad position and the haptic pulses it was given.
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "rendering/kzvr/kzvrbackend.h"
#include "toolchain/componentregistry.h"
#include "toolchain/toolfactory.h"

namespace QvTest {

class ToolHand : public KZ::VR::IHandController {
public:
    ToolHand() : IHandController("hand", 1) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, 0, 0, 0};
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& position) override { m_position = position; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    void SetButton(int button, int state) { *std::next(m_buttons.begin(), button) = state; }
    void SetPad(const glm::vec2& position) { m_axes.front() = position; }
    void TipAt(const glm::vec3& tip) {
        m_position = glm::vec3(0.0f);
        m_position = tip - GetTipPosition();
    }
    std::vector<float> pulses;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// One tool of a tool list in the hand above, with the framework's classes and the tool's own
// registered; the scene and the project coincide unless the test maps them.
struct ToolHarness {
    bool Load(const char* list, const std::string& name, const std::function<void(ComponentRegistry&)>& registerTool) {
        registry.RegisterAll();
        registerTool(registry);
        if (!context.worldToProject)
            context.worldToProject = [](const glm::vec3& scene, glm::vec3& project) {
                project = scene;
                return true;
            };
        factory.SetRegistry(&registry);
        factory.SetContext(&context);
        if (!factory.LoadToolListText(list)) return false;
        tool = factory.FindTool(name);
        if (!tool) return false;
        tool->m_controller = hand;
        tool->GetDevices()->SetControllers({hand}, nullptr, hand);
        return true;
    }
    // The button's state follows, as the runtime sets it before the event.
    void Press(int button) {
        hand->SetButton(button, 2);
        tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, nullptr, button); });
    }
    void Release(int button) {
        hand->SetButton(button, 0);
        tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(hand, nullptr, button); });
    }

    ComponentRegistry registry;
    ToolContext context;
    ToolFactory factory;
    ToolchainPtr tool;
    std::shared_ptr<ToolHand> hand = std::make_shared<ToolHand>();
};

}  // namespace QvTest
