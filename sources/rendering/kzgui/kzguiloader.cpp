/*
 * Builds trees of GUI elements from XML layout files. SetColorVariablesPath stores the folder and
 * reads the colour variables; LoadDOC then reads a layout from that folder, and CreateElementAt
 * turns the body node and its nested element nodes into widgets, depth first. Elements refer by
 * name to two tables held by the loader, the colour texts and the actor prototypes, so both have
 * to be filled before a layout that uses them is loaded. Faulty attributes are mostly logged and
 * replaced by a default, while a file that cannot be opened or has no body gives null.
 */
#include "rendering/kzgui/kzguiloader.h"

#include <pugixml.hpp>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguidraggable.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzgui/kzguitimeline.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kztextengine/kztextengine.h"

namespace KZ {

namespace {

constexpr const char* k_sourceName = "kzframework/kzgui/kzguiloader";
// Layout and colour files are small; anything larger is not one of ours.
constexpr int64_t k_maxFileSize = 16 * 1024 * 1024;

// The callers pass fixed numbers, so the printed line does not follow edits to this file.
void ReportLocation(int line) { PrintFunc("File:%s\nline:%d\n", k_sourceName, line); }

struct ClassName {
    const char* name;
    GUIElementClass kind;
};

// Names are compared exactly, including case. Plain has no entry because it is what ClassOf
// returns when nothing matches.
constexpr ClassName k_classes[] = {
    {"Label", GUIElementClass::Label},
    {"Static", GUIElementClass::Static},
    {"Button", GUIElementClass::Button},
    {"DraggableWindow", GUIElementClass::DraggableWindow},
    {"Slider", GUIElementClass::Slider},
    {"ScrubbingSlider", GUIElementClass::ScrubbingSlider},
    {"Timeline", GUIElementClass::Timeline},
    {"DoubleSlider", GUIElementClass::DoubleSlider},
    {"DoubleScrubbingSlider", GUIElementClass::DoubleScrubbingSlider},
    {"MultiSlider", GUIElementClass::MultiSlider},
    {"MultiScrubbingSlider", GUIElementClass::MultiScrubbingSlider},
    {"CheckBox", GUIElementClass::CheckBox},
    {"RadioButton", GUIElementClass::RadioButton},
    {"ScrollWindow", GUIElementClass::ScrollWindow},
    {"Draggable", GUIElementClass::Draggable},
    {"Histogram", GUIElementClass::Histogram},
};

struct AnchorName {
    const char* prefix;
    GUIAnchor anchor;
};

// Each prefix includes its dot and is compared from the start of the attribute name, so "left."
// does not match "cleft.rel". No prefix begins another one, so the order of the entries is free.
constexpr AnchorName k_anchors[] = {
    {"left.", GUIAnchor::Left},          {"right.", GUIAnchor::Right},
    {"width.", GUIAnchor::Width},        {"top.", GUIAnchor::Top},
    {"bottom.", GUIAnchor::Bottom},      {"height.", GUIAnchor::Height},
    {"constAspect.", GUIAnchor::ConstAspect}, {"cleft.", GUIAnchor::CenterLeft},
    {"cright.", GUIAnchor::CenterRight}, {"cbottom.", GUIAnchor::CenterBottom},
    {"ctop.", GUIAnchor::CenterTop},
};

// The position of a word gives its bit, so the order must stay that of the alignment flags in
// GUILabel: TOP is 1 << 0 = 1 and HCENTER is 1 << 5 = 32.
constexpr const char* k_alignWords[] = {"TOP", "BOTTOM", "VCENTER", "LEFT", "RIGHT", "HCENTER"};

// An unknown or empty word gives 0, which ParseAlignment takes as "not given".
int32_t AlignmentFlag(const char* word) {
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(word, k_alignWords[i]) == 0) return 1 << i;
    return 0;
}

// Empty parts are kept: "1,,2" gives three parts and an empty text gives one empty part. The
// callers' checks on the number of values rely on this.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Leading digits (after blanks and a sign), kept to the low 8 bits as they accumulate.
int32_t WholeNumberLow8(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Masking at each step gives the same low bits as masking the full number and cannot overflow:
    // "300" runs through 3 and 30 to 300 & 255 = 44. Text without leading digits gives 0.
    uint32_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = (value * 10u + static_cast<uint32_t>(text[i] - '0')) & 0xFFu;
    // Negative numbers wrap around within the byte, so "-1" becomes 255.
    if (negative) value = (0u - value) & 0xFFu;
    return static_cast<int32_t>(value);
}

// Text made only of blanks gives an empty string.
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// False means only that the file could not be opened. A file that is too large or fails to read
// returns true with an empty text, so LoadDOC goes on to report a missing root node rather than a
// missing file.
bool ReadWholeFile(const std::string& path, std::string& text) {
    FileHandle file = FileSystem::OpenFile(path, IFile::FILE_READ, Location::Resources);
    if (!file.Valid()) return false;
    const int64_t size = static_cast<int64_t>(file.GetSize());
    if (size < 0 || size > k_maxFileSize) {
        Print(LogError, "GUI file %s has %lld bytes: not read", path.c_str(), static_cast<long long>(size));
        text.clear();
        return true;
    }
    text.resize(static_cast<size_t>(size));
    // A failed read may have filled part of the buffer, so the text is dropped as a whole.
    if (size > 0 && !file.Read(text.data(), static_cast<size_t>(size))) text.clear();
    return true;
}

int32_t SecondsToMilliseconds(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0;
    // The test is written as a negation so that NaN, for which every comparison is false, is
    // rejected too. It has to come before the cast, which is undefined for values out of range:
    // 2.5 seconds gives 2500, while 3000000 seconds would be 3000000000 and falls back to 10000.
    if (!(ms > INT32_MIN && ms < INT32_MAX)) {
        Print(LogError, "Timeline of %g seconds is outside the supported span: 10 seconds used",
              static_cast<double>(seconds));
        return 10000;
    }
    return static_cast<int32_t>(ms);
}

}  // namespace

// The loader is built on the first call, which also registers the built-in actors.
GUILoader& GUILoader::GetInstance() {
    static GUILoader s_loader;
    return s_loader;
}

// These names are matched exactly, as spelled here, against the actor attribute of an element. Two
// of them lead to the same actor class, each with a prototype of its own.
GUILoader::GUILoader() {
    RegisterActor("SlidingButton", std::make_unique<GUISlidingButtonActor>());
    RegisterActor("HighlightGrowButton", std::make_unique<GUIHighlightGrowActor>());
    RegisterActor("VRSelectorButtom", std::make_unique<GUIHighlightGrowActor>());
}

// Takes ownership of the prototype; registering a name again replaces the earlier one. Elements
// receive clones, never the prototype itself.
void GUILoader::RegisterActor(const std::string& name, std::unique_ptr<GUIActor> prototype) {
    Print(LogInfo, "Registered GUI actor %s class", name.c_str());
    m_actors[name] = std::move(prototype);
}

void GUILoader::SetColorVariablesPath(const std::string& folder) {
    // The folder is put directly in front of file names, so it has to end with a separator.
    // LoadDOC uses the same prefix.
    m_folder = folder;
    LoadColorVariables();
}

void GUILoader::LoadColorVariables() {
    // Emptied before the file is opened, so a file that cannot be opened leaves no colours for
    // GetColorVariable; that case is not logged here.
    m_colors.clear();
    std::string text;
    if (!ReadWholeFile(m_folder + "_ColorVariables.xml", text)) return;
    LoadColorVariablesFromText(text.data(), text.size());
}

// Fills two tables from each valid entry: the raw text, which CreateElementAt puts in place of a
// "$name" colour, and the scaled vector, which GetColorVariable returns. A name that appears again
// overrides the earlier entry.
void GUILoader::LoadColorVariablesFromText(const char* text, size_t size) {
    pugi::xml_document document;
    document.load_buffer(text, size);
    // With its default options pugixml leaves out the XML declaration and comments, so the first
    // child is the root element.
    const pugi::xml_node root = document.first_child();
    for (pugi::xml_node entry = root.first_child(); entry; entry = entry.next_sibling("color")) {
        // The walk starts at the first child whatever its kind, which may be text; only the later
        // steps look for "color" by name.
        if (entry.type() != pugi::node_element) continue;
        const std::string name = entry.attribute("name").value();
        const std::string value = entry.attribute("value").value();
        const std::vector<std::string> parts = Split(value);
        if (parts.size() != 4) {
            Print(LogError, "Color variable %s has the value \"%s\": four numbers 0 to 255 expected", name.c_str(),
                  value.c_str());
            continue;
        }
        glm::vec4 color(0.0f);
        bool valid = true;
        for (int i = 0; i < 4 && valid; ++i) {
            try {
                // The range 0 to 255 is scaled to 0 to 1, so 51 becomes 0.2. std::stof throws on
                // text that is not a number or does not fit a float; the catch then drops this one
                // variable and the loop goes on with the next.
                color[i] = std::stof(Trim(parts[static_cast<size_t>(i)])) / 255.0f;
            } catch (const std::exception& error) {
                Print(LogError, "Color variable %s has the value \"%s\": %s", name.c_str(), value.c_str(), error.what());
                valid = false;
            }
        }
        if (!valid) continue;
        // Reached only when all four numbers were read, so a bad entry never leaves a half-filled
        // colour in either table.
        m_colorTexts[name] = value;
        m_colors[name] = color;
    }
}

// An unknown name is logged and gives zero in all four components, alpha included, so a caller
// cannot tell it from a variable defined as "0,0,0,0".
glm::vec4 GUILoader::GetColorVariable(const std::string& name) const {
    const auto found = m_colors.find(name);
    if (found != m_colors.end()) return found->second;
    Print(LogError, "%s", ("Unknown color variable " + name + " requested.").c_str());
    ReportLocation(150);
    return glm::vec4(0.0f);
}

// Plain stands for both an empty and an unknown class name; CreateElementAt looks at the name
// again to log only the unknown ones.
GUIElementClass GUILoader::ClassOf(const std::string& name) {
    for (const ClassName& entry : k_classes)
        if (name == entry.name) return entry.kind;
    return GUIElementClass::Plain;
}

// Splits an attribute name into anchor and unit: "left.pt" with the value 20 becomes Left, Pt, 20.
// Any ending other than "rel" and "pt" counts as Abs. A name that fits no prefix still returns a
// rule, with the value set and the default anchor and unit.
GUILayoutConstraint GUILoader::ParseRule(const char* name, float value) {
    GUILayoutConstraint rule;
    rule.value = value;
    for (const AnchorName& entry : k_anchors) {
        const size_t length = std::strlen(entry.prefix);
        if (std::strncmp(name, entry.prefix, length) != 0) continue;
        rule.anchor = entry.anchor;
        const char* unit = name + length;
        rule.unit = std::strcmp(unit, "rel") == 0 ? GUIUnit::Rel : std::strcmp(unit, "pt") == 0 ? GUIUnit::Pt : GUIUnit::Abs;
        break;
    }
    return rule;
}

int32_t GUILoader::ParseAlignment(const char* align0, const char* align1) {
    int32_t flags = AlignmentFlag(align0);
    // The default applies when the first word is missing or unknown, and the second word is added
    // to it. "TOP" with "LEFT" gives 1 | 8 = 9; without any words the result is 16 | 2 = 18.
    if (flags == 0) flags = 18;  // RIGHT and BOTTOM
    return flags | AlignmentFlag(align1);
}

// The result has one value for each comma-separated part, so callers can check the count. An empty
// text gives a single 0, not an empty list.
std::vector<int32_t> GUILoader::ParseBytes(const std::string& text) {
    std::vector<int32_t> values;
    for (const std::string& part : Split(text)) values.push_back(WholeNumberLow8(part));
    return values;
}

// The caller owns the returned tree.
std::unique_ptr<GUIElement> GUILoader::LoadDOC(const std::string& fileName) {
    Print(LogInfo, "GUILoader::LoadDOC Reading GUI xml file: %s", fileName.c_str());
    Print(LogInfo, "Reading SchemeFile: %s", fileName.c_str());
    std::string text;
    if (!ReadWholeFile(m_folder + fileName, text)) {
        Print(LogError, "Missing file: %s", fileName.c_str());
        ReportLocation(85);
        return nullptr;
    }
    return LoadDOCFromText(text.data(), text.size(), fileName);
}

std::unique_ptr<GUIElement> GUILoader::LoadDOCFromText(const char* text, size_t size, const std::string& fileName) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text, size);
    // A parse error is only a warning, because pugixml keeps the nodes read up to that point. If
    // the body is among them, the element tree is built from what is there.
    if (!parsed) Print(LogWarning, "GUI file %s: %s at byte %lld", fileName.c_str(), parsed.description(),
                       static_cast<long long>(parsed.offset));
    // The body must be a direct child of the root element. On an empty document first_child()
    // gives a null node, whose child() is null as well, so this ends in the error below.
    const pugi::xml_node body = document.first_child().child("body");
    if (!body) {
        Print(LogError, "No root node in document!");
        ReportLocation(100);
        return nullptr;
    }
    std::unique_ptr<GUIElement> element = CreateElement(body);
    // Four zero distances make the body fill its parent. They are added after the body's own rules
    // because ResolveLayout lets a later edge rule override an earlier one; with all four edges
    // set, sizes and aspect ratios have no effect either.
    element->AddLayoutConstraint(GUIAnchor::Top, GUIUnit::Abs, 0.0f);
    element->AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Abs, 0.0f);
    element->AddLayoutConstraint(GUIAnchor::Right, GUIUnit::Abs, 0.0f);
    element->AddLayoutConstraint(GUIAnchor::Bottom, GUIUnit::Abs, 0.0f);
    return element;
}

std::unique_ptr<GUIElement> GUILoader::CreateElement(const pugi::xml_node& node) { return CreateElementAt(node, 0); }

// Gathers everything from the node first (class, proxy, layout rules, actor, values), then builds
// the widget of that class, and finally adds the rules and the children. The shared values are
// read for every class, but only the cases that need them use them.
std::unique_ptr<GUIElement> GUILoader::CreateElementAt(const pugi::xml_node& node, int depth) {
    const std::string name = node.attribute("name").value();
    const std::string className = node.attribute("class").value();
    const GUIElementClass kind = ClassOf(className);
    // A missing class attribute is a normal way to ask for a plain element, so only a name that
    // matched nothing is logged.
    if (kind == GUIElementClass::Plain && !className.empty())
        Print(LogError, "GUI element '%s' has the unknown class \"%s\": built as a plain element", name.c_str(),
              className.c_str());
    int32_t fontIndex = -1;
    int32_t alignment = 0;
    if (kind == GUIElementClass::Label) {
        fontIndex = TextEngine::GetInstance().GetFontIndex(node.attribute("font").value());
        alignment = ParseAlignment(node.attribute("align0").value(), node.attribute("align1").value());
    }
    // Plain elements and labels get no mesh, material or colour from the proxy node; a label's
    // text is drawn by the text engine instead.
    const bool drawn = kind != GUIElementClass::Plain && kind != GUIElementClass::Label;

    RenderProxy proxy;
    if (const pugi::xml_node proxyNode = node.child("proxy")) {
        std::string color = proxyNode.attribute("color").value();
        // A leading "$" refers to a colour variable, whose text replaces the reference and is
        // parsed below like a colour written in place.
        if (!color.empty() && color[0] == '$') {
            const std::string variable = color.substr(1);
            const auto found = m_colorTexts.find(variable);
            if (found != m_colorTexts.end()) {
                color = found->second;
            } else {
                Print(LogError, "%s", ("Unknown color variable " + variable + " found while parsing GUI XML.").c_str());
                ReportLocation(328);
                // An unknown variable leaves its bare name as the colour text. A name without
                // commas, such as "accent", then parses to one number, fails the count of four,
                // and the proxy keeps its default colour.
                color = variable;
            }
        }
        if (drawn) {
            proxy.SetMesh(GUIGraphics::CreateQuad({0.0f, 0.0f}, {1.0f, 1.0f}));
            std::shared_ptr<MaterialInstance> instance =
                GUIGraphics::CreateMaterialInstance(proxyNode.attribute("shader").value(), name);
            // Null when GUI graphics are switched off or the shader has no program; the proxy then
            // goes without material and textures, but still takes its colour and texture
            // coordinates.
            if (instance) {
                proxy.SetMaterial(instance);
                // The order of the names sets the order of the texture list. An absent attribute
                // reads as an empty string, which AddTexture skips.
                for (const char* texture : {"texture0", "texture1", "texture2", "texture3"})
                    GUIGraphics::AddTexture(*instance, proxyNode.attribute(texture).value());
            }
            if (!color.empty()) {
                const std::vector<int32_t> rgba = ParseBytes(color);
                if (rgba.size() == 4)
                    proxy.SetColor(glm::vec4(rgba[0], rgba[1], rgba[2], rgba[3]) / 255.0f);
                else
                    Print(LogError, "GUI element '%s' has the colour \"%s\": four numbers 0 to 255 expected",
                          name.c_str(), color.c_str());
            }
            // The default is used only when the attribute is absent; a present one with the wrong
            // number of values is ignored and the proxy keeps its own setting. ParseBytes reads
            // whole numbers, so these are limited to 0 to 255.
            const std::vector<int32_t> uv0 = ParseBytes(proxyNode.attribute("uv0").as_string("0,0"));
            if (uv0.size() == 2) proxy.SetUV0(glm::vec2(uv0[0], uv0[1]));
            const std::vector<int32_t> uvt = ParseBytes(proxyNode.attribute("uvt").as_string("1,1"));
            if (uvt.size() == 2) proxy.SetUVT(glm::vec2(uvt[0], uvt[1]));
        }
    }

    std::vector<GUILayoutConstraint> rules;
    // Rules keep the order of the attributes in the file, which matters because ResolveLayout
    // gives precedence by order. A value that is not a number reads as 0.
    if (const pugi::xml_node position = node.child("position"))
        for (const pugi::xml_attribute attribute : position.attributes())
            rules.push_back(ParseRule(attribute.name(), attribute.as_float()));

    const std::string action = node.attribute("action").value();
    const std::string argument = node.attribute("argument").value();
    const float seconds = node.attribute("seconds").as_float(10.0f);
    std::unique_ptr<GUIActor> actor;
    // Each element gets its own clone, so elements naming the same actor do not share one object.
    // Without an actor attribute, or with an unknown name, the pointer stays null and Init
    // receives null.
    if (const char* actorName = node.attribute("actor").value(); *actorName) {
        const auto found = m_actors.find(actorName);
        if (found != m_actors.end())
            actor = found->second->Clone();
        else
            Print(LogError, "GUI element '%s' names the unknown actor \"%s\": default actor used", name.c_str(),
                  actorName);
    }
    const float minimum = node.attribute("min").as_float(0.0f);
    const float maximum = node.attribute("max").as_float(0.0f);
    const float increment = node.attribute("increment").as_float(-1.0f);
    // Moves the actor out of the shared local, so it may run only once per element; each input
    // case below calls it a single time.
    auto finishInput = [&](GUIInputElement& element) {
        element.Init(name, std::move(actor));
        element.SetRenderProxy(proxy);
        element.SetAction(action);
        element.SetArgument(argument);
    };

    std::unique_ptr<GUIElement> element;
    // Every kind that ClassOf can return has a case, so the element is set when the switch ends. A
    // new class needs both an entry in k_classes and a case here; without the case, the rules
    // below would be added through a null pointer.
    switch (kind) {
        case GUIElementClass::Label: {
            auto label = std::make_unique<GUILabel>();
            label->Init(name, std::move(actor));
            label->m_text = node.attribute("text").value();
            label->m_fontIndex = fontIndex;
            label->m_styleFlag = true;
            label->m_alignment = alignment;
            element = std::move(label);
            break;
        }
        case GUIElementClass::Button:
        case GUIElementClass::DraggableWindow:
        case GUIElementClass::CheckBox: {
            std::unique_ptr<GUIInputElement> input;
            if (kind == GUIElementClass::Button) input = std::make_unique<GUIButton>();
            else if (kind == GUIElementClass::DraggableWindow) input = std::make_unique<GUIDraggableWindow>();
            else input = std::make_unique<GUICheckBox>();
            finishInput(*input);
            if (auto* box = dynamic_cast<GUICheckBox*>(input.get())) box->SetChecked(node.attribute("checked").as_bool(false));
            element = std::move(input);
            break;
        }
        case GUIElementClass::Slider:
        case GUIElementClass::ScrubbingSlider: {
            std::unique_ptr<GUISlider> slider = kind == GUIElementClass::Slider ? std::make_unique<GUISlider>()
                                                                                : std::make_unique<GUIScrubbingSlider>();
            slider->SetRange(minimum, maximum);
            slider->SetIncrement(increment);
            finishInput(*slider);
            element = std::move(slider);
            break;
        }
        case GUIElementClass::DoubleSlider:
        case GUIElementClass::DoubleScrubbingSlider: {
            std::unique_ptr<GUIDoubleSlider> slider = kind == GUIElementClass::DoubleSlider
                                                          ? std::make_unique<GUIDoubleSlider>()
                                                          : std::make_unique<GUIDoubleScrubbingSlider>();
            slider->SetRange(minimum, maximum);
            slider->SetMinIncrement(node.attribute("minIncrement").as_float(-1.0f));
            slider->SetMinDecrement(node.attribute("minDecrement").as_float(-1.0f));
            slider->SetMaxIncrement(node.attribute("maxIncrement").as_float(-1.0f));
            slider->SetMaxDecrement(node.attribute("maxDecrement").as_float(-1.0f));
            finishInput(*slider);
            element = std::move(slider);
            break;
        }
        case GUIElementClass::MultiSlider:
        case GUIElementClass::MultiScrubbingSlider: {
            std::unique_ptr<GUIMultiSlider> slider = kind == GUIElementClass::MultiSlider
                                                         ? std::make_unique<GUIMultiSlider>()
                                                         : std::make_unique<GUIMultiScrubbingSlider>();
            slider->SetRange(minimum, maximum);
            slider->SetIncrement(increment);
            finishInput(*slider);
            element = std::move(slider);
            break;
        }
        case GUIElementClass::Timeline: {
            auto timeline = std::make_unique<GUITimeline>();
            timeline->Init(name, std::move(actor));
            timeline->SetRenderProxy(proxy);
            timeline->SetDuration(SecondsToMilliseconds(seconds));
            // The first width rule is taken, matching ResolveLayout, where a second width has no
            // effect. The value is passed as written, without regard to its unit.
            for (const GUILayoutConstraint& rule : rules)
                if (rule.anchor == GUIAnchor::Width) {
                    timeline->SetLength(rule.value);
                    break;
                }
            element = std::move(timeline);
            break;
        }
        case GUIElementClass::RadioButton: {
            // The radio button takes its action and name through the constructor instead of Init
            // and SetAction.
            auto radio = std::make_unique<GUIRadioButton>(action, name);
            radio->SetRenderProxy(proxy);
            element = std::move(radio);
            break;
        }
        case GUIElementClass::ScrollWindow: {
            auto window = std::make_unique<GUIScrollWindow>();
            window->SetInternalLength(node.attribute("internalLengthPt").as_float(0.0f));
            const std::string direction = node.attribute("direction").value();
            // Any other direction, or none, leaves the window on its default axis.
            if (direction == "horizontal") window->SetAxis(GUIScrollWindow::k_axisX);
            else if (direction == "vertical") window->SetAxis(GUIScrollWindow::k_axisY);
            window->Init(name, std::move(actor));
            window->SetRenderProxy(proxy);
            element = std::move(window);
            break;
        }
        case GUIElementClass::Draggable: {
            auto draggable = std::make_unique<GUIDraggable>();
            draggable->Init(name, std::move(actor));
            draggable->SetRenderProxy(proxy);
            draggable->SetAction(action);
            element = std::move(draggable);
            break;
        }
        case GUIElementClass::Histogram: {
            auto histogram = std::make_unique<GUIHistogram>();
            histogram->Init(name, std::move(actor));
            histogram->SetRenderProxy(proxy);
            element = std::move(histogram);
            break;
        }
        case GUIElementClass::Static:
        case GUIElementClass::Plain: {
            element = std::make_unique<GUIElement>();
            element->Init(name, std::move(actor));
            // Static and Plain use the same element class; what sets them apart is that only
            // Static gets the proxy and so can show a quad.
            if (kind == GUIElementClass::Static) element->SetRenderProxy(proxy);
            break;
        }
    }
    for (const GUILayoutConstraint& rule : rules) element->AddLayoutConstraint(rule.anchor, rule.unit, rule.value);
    for (const pugi::xml_node child : node.children("element")) {
        // The limit bounds the recursion, so a deeply nested file cannot exhaust the stack. The
        // body is at depth 0, and an element at depth k_maxDepth - 1 is still built but loses its
        // children. Leaving the loop at the first child logs this once per parent.
        if (depth + 1 >= k_maxDepth) {
            Print(LogError, "GUI element '%s' nests deeper than %d levels: its children are left out", name.c_str(),
                  k_maxDepth);
            break;
        }
        // The parent takes ownership of the finished child, whose own subtree is already complete
        // at this point.
        element->AddChild(CreateElementAt(child, depth + 1));
    }
    return element;
}

}  // namespace KZ
