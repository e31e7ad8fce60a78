#pragma once
// The tool list ("Toolchain.xml"): which tools exist, in which order they are offered, their
// icons and menus. Each tool has one Toolchain per hand, made on first use. Frame thread only.
#include <map>
#include <string>
#include <vector>

#include "toolchain/toolchain.h"

class ToolFactory {
public:
    // Reads the list; false (with the reason logged) for a file that is missing or does not
    // parse, or a tool without a name or named twice. The list is then left empty.
    bool LoadToolList(const std::string& fileName = "Toolchain.xml");
    bool LoadToolListText(const std::string& text);

    const std::vector<std::string>& GetUserToolNames() const { return m_userToolNames; }
    // The right-hand tool chain of that name (made on first use); null for an unknown name.
    ToolchainPtr FindTool(const std::string& name) { return Get(m_right, name, true); }
    ToolchainPtr FindLeftTool(const std::string& name) { return Get(m_left, name, false); }
    ToolchainPtr GetRightTool(const std::string& name) { return FindTool(name); }
    ToolchainPtr GetLeftTool(const std::string& name) { return FindLeftTool(name); }
    const ToolDescription* GetDescription(const std::string& name) const;

    // The display names of the offered tools that cannot be used now (without a project,
    // those that need one).
    void RebuildToolLists(bool projectOpen);
    std::vector<std::string> GetToolList() const { return m_disabled; }

private:
    ToolchainPtr Get(std::map<std::string, ToolchainPtr>& hand, const std::string& name, bool right);

    std::map<std::string, ToolDescription> m_tools;
    std::vector<std::string> m_userToolNames;
    std::map<std::string, ToolchainPtr> m_right;
    std::map<std::string, ToolchainPtr> m_left;
    std::vector<std::string> m_disabled;
};
