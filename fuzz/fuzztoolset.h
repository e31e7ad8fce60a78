#pragma once
// For the fuzz targets that drive several tools at once: every built-in part registered, a
// context whose world is the project's own space, and the tools of a list made and put in one
// fuzz hand. Register the target's own tools on Registry() before Make.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "fuzzhand.h"
#include "toolchain/componentregistry.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolfactory.h"

namespace QvFuzz {

class ToolSet {
public:
    ToolSet() {
        m_registry.RegisterAll();
        m_context.worldToProject = [](const glm::vec3& scene, glm::vec3& p) {
            p = scene;
            return true;
        };
        m_factory.SetRegistry(&m_registry);
        m_factory.SetContext(&m_context);
    }
    ToolSet(const ToolSet&) = delete;
    ToolSet& operator=(const ToolSet&) = delete;

    ComponentRegistry& Registry() { return m_registry; }

    // The named tools of the list text, in that order, each held in the hand; false when the
    // list does not make one of them.
    bool Make(const std::string& list, const std::vector<const char*>& names) {
        m_factory.LoadToolListText(list);
        for (const char* name : names) {
            ToolchainPtr tool = m_factory.FindTool(name);
            if (!tool) return false;
            tool->m_controller = m_hand;
            tool->GetDevices()->SetControllers({m_hand}, nullptr, m_hand);
            m_tools.push_back(tool);
        }
        return true;
    }

    const std::shared_ptr<Hand>& GetHand() const { return m_hand; }
    std::vector<ToolchainPtr>& Tools() { return m_tools; }

private:
    ComponentRegistry m_registry;
    ToolContext m_context;
    ToolFactory m_factory;
    std::shared_ptr<Hand> m_hand = std::make_shared<Hand>();
    std::vector<ToolchainPtr> m_tools;
};

}  // namespace QvFuzz
