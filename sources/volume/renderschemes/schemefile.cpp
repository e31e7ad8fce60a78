// Reading the render-scheme file: renders, their parameters, options and rules, the options
// every render shares, then every variant's program and the palettes.
#include <pugixml.hpp>

#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzparameterreader.h"

namespace {

using Render = RenderSchemes::Render;

// V picks the reader call at compile time, and a type other than float, vec2 or vec3 is read as a
// vec4. The attribute readers below pass an empty string for a missing attribute, so the text is
// parsed from "" then.
template <typename V>
V ReadComponents(const char* text) {
    const KZ::ParameterReader reader(text ? text : "");
    V value{};
    if constexpr (std::is_same_v<V, float>) reader.ToFloat(value);
    else if constexpr (std::is_same_v<V, glm::vec2>) reader.ToVec2(value);
    else if constexpr (std::is_same_v<V, glm::vec3>) reader.ToVec3(value);
    else reader.ToVec4(value);
    return value;
}

// Appends one parameter to the list of its own type. A missing text attribute reads as empty and a
// missing flag as false, so a sparse element still yields an entry.
template <typename V>
void AppendParameter(const pugi::xml_node& node, std::vector<Render::Parameter<V>>& list) {
    Render::Parameter<V> p;
    p.name = node.attribute("name").as_string();
    p.uniform = node.attribute("uniform").as_string();
    p.logScale = node.attribute("logScale").as_bool();
    p.isDouble = node.attribute("double").as_bool();
    p.unit = node.attribute("unit").as_bool();
    p.multiChannel = node.attribute("multiChannel").as_bool();
    p.min = ReadComponents<V>(node.attribute("min").as_string());
    p.max = ReadComponents<V>(node.attribute("max").as_string());
    // The default is converted to its stored form with the minimum, logScale and unit flags, so
    // those fields have to be filled before this line.
    p.value = Render::Parameter<V>::ToStored(ReadComponents<V>(node.attribute("default").as_string()), p.min,
                                             p.logScale, p.unit);
    list.push_back(std::move(p));
}

Render::Option ReadOption(const pugi::xml_node& node) {
    Render::Option option;
    option.name = node.attribute("name").as_string();
    option.text = node.attribute("text").as_string();
    option.icon = node.attribute("icon").as_string();
    option.defines = node.attribute("defines").as_string();
    option.hideif = node.attribute("hideif").as_string();
    option.addDivider = node.attribute("addDivider").as_string();
    return option;
}

// Builds one render from its element without compiling anything. If defaultDefines is absent,
// pugixml hands back an empty node whose attribute reads as an empty string, so no check is
// needed.
Render ReadRender(const pugi::xml_node& node) {
    const std::string name = node.attribute("name").as_string();
    Print(LogInfo, "render: %s", name.c_str());
    Render render(name, node.attribute("fshader").as_string(), node.attribute("vshader").as_string(),
                  node.child("defaultDefines").attribute("list").as_string());
    for (const auto& parameter : node.children("parameter")) {
        const std::string type = parameter.attribute("type").as_string();
        // The type text selects the list. A parameter with another type, or with none, is skipped
        // without a message. Within a list the order of the file is kept.
        if (type == "float") AppendParameter(parameter, render.GetFloatVect());
        else if (type == "vec2") AppendParameter(parameter, render.GetVect2());
        else if (type == "vec3") AppendParameter(parameter, render.GetVect3());
        else if (type == "vec4") AppendParameter(parameter, render.GetVect4());
    }
    std::vector<Render::Option> options;
    for (const auto& option : node.children("option")) options.push_back(ReadOption(option));
    std::map<std::string, Render::Rule> rules;
    for (const auto& ruleNode : node.children("option_rule")) {
        Render::Rule rule;
        rule.condition = ruleNode.attribute("condition").as_string();
        for (const auto& active : ruleNode.children("active")) rule.activated.push_back(active.attribute("name").as_string());
        for (const auto& inactive : ruleNode.children("inactive"))
            rule.deactivated.push_back(inactive.attribute("name").as_string());
        // Rules are keyed by their condition, so a later rule with the same condition replaces the
        // earlier one whole and their names are not merged. The key is still intact here because
        // std::move only casts; the contents move during the assignment.
        rules[rule.condition] = std::move(rule);
    }
    render.SetOptionsAndRules(std::move(options), std::move(rules));
    return render;
}

}  // namespace

bool RenderSchemes::ParseSchemeText(const std::string& text, std::vector<Render>& renders,
                                    std::vector<Render::Option>& globalOptions) {
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());  // what the parser delivers is read
    // The default parse flags of pugixml drop the XML declaration and comments, so the first child
    // is the root element even when the file starts with those.
    const pugi::xml_node root = document.first_child();
    if (!root) {
        Print(LogError, "No root node in document!");
        PrintFunc("File:%s\nline:%d\n", "foundation/voxels/renderschemes/renderschemes", 486);
        return false;
    }
    // Both result lists are appended to and not cleared. A global option carries just a name and
    // its defines; its other fields keep their defaults.
    for (const auto& option : root.children("global_option")) {
        Render::Option global;
        global.name = option.attribute("name").as_string();
        global.defines = option.attribute("defines").as_string();
        globalOptions.push_back(std::move(global));
    }
    Print(LogInfo, "loading: renderArray");
    for (const auto& node : root.children("render")) renders.push_back(ReadRender(node));
    return true;
}

// The file is read and parsed into local lists first, so a missing file or one without a root
// returns before the process-wide render list is touched.
void RenderSchemes::OpenSchemeFile(const char* path) {
    Print(LogInfo, "Reading SchemeFile: %s", path);
    KZ::FileHandle file = KZ::FileSystem::OpenFile(path, KZ::IFile::FILE_READ, KZ::Location::Resources);
    std::string text;
    bool readable = file.Valid();
    if (readable) {
        text.resize(static_cast<size_t>(file.GetSize()));
        // An empty file skips the read and counts as readable; it is then refused by
        // ParseSchemeText for having no root node.
        readable = text.empty() || file.Read(text.data(), text.size());
    }
    if (!readable) {
        Print(LogError, "Missing file: %s", path);
        PrintFunc("File:%s\nline:%d\n", "foundation/voxels/renderschemes/renderschemes", 471);
        return;
    }
    std::vector<Render> renders;
    std::vector<Render::Option> globals;
    if (!ParseSchemeText(text, renders, globals)) return;
    auto& all = GetRenders();
    all.insert(all.end(), renders.begin(), renders.end());
    // Reload needs the complete set of global options, which is why it runs after parsing and not
    // inside ReadRender. It covers the whole list, including renders that were there before this
    // call.
    for (auto& render : all) render.Reload(globals);
    LoadPalettes();
}
