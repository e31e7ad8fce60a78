/*
 * Turns the XML tool list into ready-built toolchains, kept in one map per hand and purpose and
 * looked up by tool name. A load clears the old state, reads each tool's description, builds its
 * copies from the shared defaults plus its own components, and finally sorts the names to offer.
 * Display copies get their scene during the load, working copies when they are fetched for a hand.
 * The list of disabled tools is separate: it stays empty after a load until it is rebuilt.
 */
#include "toolchain/toolfactory.h"

#include <algorithm>
#include <cstring>

#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "toolchain/componentregistry.h"
#include "toolchain/defaulttoolscene.h"

namespace {

// The tool that offers the others is not offered itself.
constexpr const char* k_selectorTool = "ToolSelector";

ToolDescription ReadTool(const pugi::xml_node& node) {
    ToolDescription tool;
    tool.name = node.attribute("name").value();
    tool.displayName = node.attribute("displayName").value();
    tool.icon = node.attribute("icon").value();
    tool.voiceCmd = node.attribute("voiceCmd").value();
    tool.order = node.attribute("order").as_int(0);
    // The description's own element; our older lists wrote it as an attribute.
    const pugi::xml_node description = node.child("description");
    tool.description = description ? description.attribute("text").value() : node.attribute("description").value();
    tool.menu = node.attribute("menu").value();
    // A tool is offered unless the list says otherwise, while needsProject and radial must be
    // asked for.
    tool.user = node.attribute("user").as_bool(true);
    tool.needsProject = node.attribute("needsProject").as_bool(false);
    tool.radial = node.attribute("radial").as_bool(false);
    // Tools without a name are dropped by the loader, so each kept tool has some text to display.
    if (tool.displayName.empty()) tool.displayName = tool.name;
    return tool;
}

}  // namespace

void ToolFactory::Clear() {
    m_tools.clear();
    m_userToolNames.clear();
    m_right.clear();
    m_left.clear();
    m_rightDisplay.clear();
    m_leftDisplay.clear();
    m_disabled.clear();
}

bool ToolFactory::LoadToolList(const std::string& fileName) {
    Print(LogInfo, "Reading tools list: %s", fileName.c_str());
    KZ::FileHandle file = KZ::FileSystem::OpenFile(fileName);
    if (!file.Valid()) {
        // The text loader clears for itself, but this path never reaches it; without this call the
        // previous list would survive a missing file.
        Clear();
        Print(LogError, "Missing file: %s", fileName.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    return LoadToolListText(file.ReadAll());
}

void ToolFactory::AddComponents(Toolchain& tool, const ToolDescription& description, const pugi::xml_node& element,
                                bool log) const {
    // A missing element is a null node in pugixml, so a list without defaults simply runs this
    // loop zero times.
    for (pugi::xml_node node = element.child("component"); node; node = node.next_sibling("component")) {
        const std::string className = node.attribute("class").value();
        ToolComponent* component = m_registry ? m_registry->Create(tool, className) : nullptr;
        if (!component) {
            if (log) Print(LogWarning, "Tool %s: no component class \"%s\"; left out", description.name.c_str(), className.c_str());
            continue;
        }
        // Init comes before the two assignments below, so an input mode or priority that a
        // component sets in its Init is overwritten by the list's values.
        component->Init(node);
        // Only the exact text "queue" selects queueing; a missing or misspelt attribute means
        // always.
        component->m_inputMode = std::strcmp(node.attribute("inputmode").value(), "queue") == 0 ? ToolComponent::k_queue
                                                                                                 : ToolComponent::k_always;
        component->m_priority = node.attribute("priority").as_int(0);
    }
}

ToolchainPtr ToolFactory::Build(const ToolDescription& description, const pugi::xml_node& element,
                                const pugi::xml_node& defaults, bool right, bool log) const {
    auto tool = std::make_shared<Toolchain>(description, right, m_context);
    // The defaults first: a tool that lists one of their classes itself replaces it (with its
    // own input mode, say).
    AddComponents(*tool, description, defaults, log);
    AddComponents(*tool, description, element, log);
    // Sorting waits until both passes are done, when the components have their final priority and
    // input mode.
    tool->SortComponents();
    if (log && !tool->GetScene()) Print(LogWarning, "Tool %s has no scene component: it shows no controller", description.name.c_str());
    if (log && !tool->GetDevices())
        Print(LogWarning, "Tool %s has no DefaultToolDevices component: it hears of no controllers", description.name.c_str());
    return tool;
}

// Only a parse error gives false. Text that parses but has no "tools" element gives true and an
// empty list.
bool ToolFactory::LoadToolListText(const std::string& text) {
    Clear();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        Print(LogError, "Tool list does not parse: %s at byte %lld", parsed.description(), static_cast<long long>(parsed.offset));
        return false;
    }
    const pugi::xml_node defaults = document.child("tools").child("defaults");
    for (pugi::xml_node node = document.child("tools").first_child(); node; node = node.next_sibling()) {
        // The walk covers all children in document order, so the "defaults" element and XML
        // comments are passed over here. Both accepted element names are treated alike.
        if (std::strcmp(node.name(), "tool") != 0 && std::strcmp(node.name(), "premium_tool") != 0) continue;
        ToolDescription tool = ReadTool(node);
        if (tool.name.empty()) {
            Print(LogWarning, "Tool list: a tool without a name is left out");
            continue;
        }
        if (m_tools.count(tool.name)) Print(LogWarning, "Tool list: %s is named twice; the later one holds", tool.name.c_str());
        // Display copies first: they draw the other users' hands and are made ready now.
        for (bool right : {true, false}) {
            ToolchainPtr display = Build(tool, node, defaults, right, false);
            display->InitScene();
            (right ? m_rightDisplay : m_leftDisplay)[tool.name] = std::move(display);
        }
        // Only this build logs, so a bad component is reported once per tool and not four times.
        // The scene is not initialised here; Ready does that on fetching.
        m_right[tool.name] = Build(tool, node, defaults, true, true);
        m_left[tool.name] = Build(tool, node, defaults, false, false);
        // The description is moved last because the four builds above still read it.
        m_tools[tool.name] = std::move(tool);
    }
    std::vector<std::pair<std::string, int32_t>> offered;
    // A tool with user="false" is still built and can be found by name; it is only kept out of the
    // offered names.
    for (const auto& [name, tool] : m_tools)
        if (tool.user && name != k_selectorTool) offered.emplace_back(name, tool.order);
    std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (auto& entry : offered) m_userToolNames.push_back(std::move(entry.first));
    return true;
}

// Uses find because operator[] would add an empty entry for an unknown name.
ToolchainPtr ToolFactory::Find(const std::map<std::string, ToolchainPtr>& hand, const std::string& name) {
    const auto found = hand.find(name);
    return found == hand.end() ? nullptr : found->second;
}

// InitScene runs on every fetch, not just the first; a null tool passes straight through.
ToolchainPtr ToolFactory::Ready(ToolchainPtr tool) {
    if (tool) tool->InitScene();
    return tool;
}

// The pointer leads into m_tools, so it must not be kept across another load, which clears the
// map.
const ToolDescription* ToolFactory::GetDescription(const std::string& name) const {
    const auto found = m_tools.find(name);
    return found == m_tools.end() ? nullptr : &found->second;
}

void ToolFactory::RebuildToolLists(bool projectOpen) {
    m_disabled.clear();
    for (const std::string& name : m_userToolNames) {
        // at() finds every name, since the offered names are taken from m_tools and both are
        // cleared together.
        const ToolDescription& tool = m_tools.at(name);
        const ToolchainPtr right = Find(m_right, name);
        // Only the right-hand working copy is asked, and it speaks for both hands. A tool that
        // needs a project is listed while none is open; once one is, only its components can
        // disable it.
        if ((tool.needsProject && !projectOpen) || (right && right->IsDisabled())) m_disabled.push_back(tool.displayName);
    }
}
