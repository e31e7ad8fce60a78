#pragma once
// The tool list ("Toolchain.xml"): which tools exist, in which order they are offered, their
// icons, menus and components. Each tool is built four times at load: a right- and a left-hand
// working copy, and a right- and a left-hand display copy that draws the tool in another
// user's hand. Frame thread only.
#include <map>
#include <string>
#include <vector>

#include "toolchain/toolchain.h"

class ComponentRegistry;

class ToolFactory {
public:
    // The registry that makes the components by class name, and what the tools reach of the
    // session; both outlive the factory. Without a registry tools have no components.
    void SetRegistry(const ComponentRegistry* registry) { m_registry = registry; }
    void SetContext(const ToolContext* context) { m_context = context; }

    // Reads the list; false (with the reason logged) for a file that is missing or does not
    // parse. The maps are then left empty. A later tool of a name replaces an earlier one; a
    // component of an unknown class is left out, and a tool without scene or devices
    // component is kept (it draws nothing, or hears of no controllers), each with a log line.
    bool LoadToolList(const std::string& fileName = "Toolchain.xml");
    bool LoadToolListText(const std::string& text);

    // The offered tools by their order (the list's own order among equals).
    const std::vector<std::string>& GetUserToolNames() const { return m_userToolNames; }
    // The working copy of that name, its scene made ready for the hand; null for an unknown name.
    ToolchainPtr GetRightTool(const std::string& name) { return Ready(Find(m_right, name)); }
    ToolchainPtr GetLeftTool(const std::string& name) { return Ready(Find(m_left, name)); }
    // The same without readying the scene.
    ToolchainPtr FindTool(const std::string& name) const { return Find(m_right, name); }
    ToolchainPtr FindLeftTool(const std::string& name) const { return Find(m_left, name); }
    // The display copy of a hand (1 right, 0 left).
    ToolchainPtr GetDisplayTool(const std::string& name, int hand) const {
        return Find(hand == 1 ? m_rightDisplay : m_leftDisplay, name);
    }
    const ToolDescription* GetDescription(const std::string& name) const;
    const std::map<std::string, ToolchainPtr>& GetRightTools() const { return m_right; }

    // The display names of the offered tools that cannot be used now (without a project,
    // those that need one; and those a component reports disabled).
    void RebuildToolLists(bool projectOpen);
    std::vector<std::string> GetToolList() const { return m_disabled; }

private:
    static ToolchainPtr Find(const std::map<std::string, ToolchainPtr>& hand, const std::string& name);
    static ToolchainPtr Ready(ToolchainPtr tool);
    // The list's defaults (the "defaults" element) that join every tool, then the tool's own
    // components, which replace a default of the same class.
    ToolchainPtr Build(const ToolDescription& description, const pugi::xml_node& element, const pugi::xml_node& defaults,
                       bool right, bool log) const;
    void AddComponents(Toolchain& tool, const ToolDescription& description, const pugi::xml_node& element, bool log) const;
    void Clear();

    const ComponentRegistry* m_registry = nullptr;
    const ToolContext* m_context = nullptr;
    std::map<std::string, ToolDescription> m_tools;
    std::vector<std::string> m_userToolNames;
    std::map<std::string, ToolchainPtr> m_right;
    std::map<std::string, ToolchainPtr> m_left;
    std::map<std::string, ToolchainPtr> m_rightDisplay;
    std::map<std::string, ToolchainPtr> m_leftDisplay;
    std::vector<std::string> m_disabled;
};
