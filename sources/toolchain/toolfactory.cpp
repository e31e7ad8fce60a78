#include "toolchain/toolfactory.h"

#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

bool ToolFactory::LoadToolList(const std::string& fileName) {
    KZ::FileHandle file = KZ::FileSystem::OpenFile(fileName);
    if (!file.Valid()) {
        Print(LogError, "Missing file: %s", fileName.c_str());
        return false;
    }
    return LoadToolListText(file.ReadAll());
}

bool ToolFactory::LoadToolListText(const std::string& text) {
    m_tools.clear();
    m_userToolNames.clear();
    m_right.clear();
    m_left.clear();
    m_disabled.clear();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        Print(LogError, "Tool list does not parse: %s at byte %lld", parsed.description(), static_cast<long long>(parsed.offset));
        return false;
    }
    std::map<std::string, ToolDescription> tools;
    std::vector<std::string> offered;
    for (pugi::xml_node node = document.child("tools").child("tool"); node; node = node.next_sibling("tool")) {
        ToolDescription tool;
        tool.name = node.attribute("name").value();
        tool.displayName = node.attribute("displayName").value();
        tool.icon = node.attribute("icon").value();
        tool.description = node.attribute("description").value();
        tool.menu = node.attribute("menu").value();
        tool.user = node.attribute("user").as_bool(true);
        tool.needsProject = node.attribute("needsProject").as_bool(false);
        tool.radial = node.attribute("radial").as_bool(false);
        if (tool.name.empty() || tools.count(tool.name) != 0) {
            Print(LogError, "Tool list: a tool %s", tool.name.empty() ? "without a name" : ("named twice: " + tool.name).c_str());
            return false;
        }
        if (tool.displayName.empty()) tool.displayName = tool.name;
        if (tool.user) offered.push_back(tool.name);
        tools.emplace(tool.name, std::move(tool));
    }
    m_tools = std::move(tools);
    m_userToolNames = std::move(offered);
    return true;
}

const ToolDescription* ToolFactory::GetDescription(const std::string& name) const {
    const auto found = m_tools.find(name);
    return found == m_tools.end() ? nullptr : &found->second;
}

ToolchainPtr ToolFactory::Get(std::map<std::string, ToolchainPtr>& hand, const std::string& name, bool right) {
    if (const auto made = hand.find(name); made != hand.end()) return made->second;
    const ToolDescription* tool = GetDescription(name);
    if (!tool) return nullptr;
    ToolchainPtr chain = std::make_shared<Toolchain>(*tool, right);
    hand.emplace(name, chain);
    return chain;
}

void ToolFactory::RebuildToolLists(bool projectOpen) {
    m_disabled.clear();
    for (const std::string& name : m_userToolNames) {
        const ToolDescription& tool = m_tools.at(name);
        if (tool.needsProject && !projectOpen) m_disabled.push_back(tool.displayName);
    }
}
