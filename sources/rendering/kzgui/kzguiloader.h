#pragma once
// Builds element trees from layout XML in the GUI folder, keeps the named colour variables
// of "_ColorVariables.xml" and the registry of actor kinds. One per process.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include <glm/vec4.hpp>

#include "rendering/kzgui/kzguielement.h"

namespace pugi {
class xml_node;
}

namespace KZ {

class GUILoader {
public:
    static GUILoader& GetInstance();
    GUILoader(const GUILoader&) = delete;
    GUILoader& operator=(const GUILoader&) = delete;

    // The folder ends with a slash ("Menus/"); the colour variables are loaded from it.
    void SetColorVariablesPath(const std::string& folder);
    const std::string& GetFolder() const { return m_folder; }
    void LoadColorVariables();
    // Reads colour entries from the text of a colour variable file (added to the tables).
    void LoadColorVariablesFromText(const char* text, size_t size);
    // Transparent black (and a log line) for an unknown name.
    glm::vec4 GetColorVariable(const std::string& name) const;
    bool HasColorVariable(const std::string& name) const { return m_colors.count(name) != 0; }

    // The root of a new tree owned by the caller, or none (logged) when the file is missing
    // or has no `body`.
    std::unique_ptr<GUIElement> LoadDOC(const std::string& fileName);
    // The same from the text of a layout file.
    std::unique_ptr<GUIElement> LoadDOCFromText(const char* text, size_t size, const std::string& fileName);
    std::unique_ptr<GUIElement> CreateElement(const pugi::xml_node& node);

    // Stores the prototype of an actor kind; a second registration of a name replaces it.
    void RegisterActor(const std::string& name, std::unique_ptr<GUIActor> prototype);
    bool HasActor(const std::string& name) const { return m_actors.count(name) != 0; }

    static GUIElementClass ClassOf(const std::string& name);
    // "left.pt" and the like; anchor None for an unknown prefix, Abs for an unknown unit.
    static GUILayoutConstraint ParseRule(const char* name, float value);
    // Text engine alignment flags of align0 and align1.
    static int32_t ParseAlignment(const char* align0, const char* align1);
    // Parts of a comma-separated list read as whole numbers kept to their low 8 bits.
    static std::vector<int32_t> ParseBytes(const std::string& text);

    // Layout files deeper than this are refused below that level.
    static constexpr int k_maxDepth = 64;

private:
    GUILoader();
    std::unique_ptr<GUIElement> CreateElementAt(const pugi::xml_node& node, int depth);

    std::map<std::string, std::unique_ptr<GUIActor>> m_actors;
    std::map<std::string, glm::vec4> m_colors;
    std::map<std::string, std::string> m_colorTexts;
    std::string m_folder;
};

}  // namespace KZ
