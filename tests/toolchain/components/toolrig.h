#pragma once
// One tool built headless from a tool list text, held by a scripted right hand: its
// components reach the scene through the identity (scene units are project units).
#include <functional>
#include <memory>

#include "fakehand.h"
#include "toolchain/componentregistry.h"
#include "toolchain/toolfactory.h"

namespace QvTest {

struct ToolRig {
    // Registers the session's classes and the tool's own, then loads `list` and takes `name`.
    bool Build(const char* list, const char* name, const std::function<void(ComponentRegistry&)>& addTool) {
        registry.RegisterAll();
        addTool(registry);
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
    bool Press(int button) {
        return tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, nullptr, button); });
    }
    bool Release(int button) {
        return tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(hand, nullptr, button); });
    }
    void Click(int button) {
        Press(button);
        Release(button);
    }

    ComponentRegistry registry;
    ToolContext context;
    ToolFactory factory;
    ToolchainPtr tool;
    std::shared_ptr<FakeHand> hand = std::make_shared<FakeHand>();
};

}  // namespace QvTest
