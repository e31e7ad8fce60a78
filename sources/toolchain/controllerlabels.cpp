/*
 * Reads named vectors and label texts from an XML document into maps with joined-up string keys,
 * then builds the same keys again at each drawing to find them. The constants must therefore be
 * loaded before labels can appear: a missing vector reads as zero, and a missing text as empty,
 * which draws nothing. DrawLabels picks the radial sections or the buttons, and DrawLabel places
 * each label relative to the controller or the radial menu and hands it to the geometry renderer.
 */
#include "toolchain/controllerlabels.h"

#include <string_view>

#include <pugixml.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzparameterreader.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/namedvalues.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

// A suffix's position here is the section number passed to the radial menu's GetLabel, so
// reordering the array would give sections each other's texts.
constexpr std::array<const char*, 5> k_radialSuffixes = {"_up", "_down", "_left", "_right", "_center"};

// The kinds with one set of offsets for both hands; the others have one per hand.
constexpr std::string_view k_sharedOffsetKinds[] = {"vive", "radialMenu"};

glm::vec4 ReadVec4(const pugi::xml_node& node) {
    glm::vec4 value(0.0f);
    KZ::ParameterReader(node.attribute("value").value()).ToVec4(value);
    return value;
}

// Conversion to integers drops the fraction, so 127.9 becomes 127.
glm::ivec4 Truncated(const glm::vec4& colour) { return glm::ivec4(colour); }

}  // namespace

// True means that the file was opened and its text handed on; a text that does not parse is
// reported in the log and not in the result.
bool ControllerLabels::LoadConstants(const std::string& fileName) {
    KZ::FileHandle file = KZ::FileSystem::OpenFile(fileName);
    if (!file.Valid()) {
        Print(LogError, "Missing file: %s", fileName.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    LoadConstantsText(file.ReadAll());
    return true;
}

void ControllerLabels::LoadConstantsText(const std::string& text) {
    pugi::xml_document document;
    // Leaves before either map is touched, so constants loaded earlier stay as they were.
    if (!document.load_buffer(text.data(), text.size())) {
        Print(LogWarning, "The controller constants do not parse: no button labels");
        return;
    }
    const pugi::xml_node root = document.child("constants");
    // Colours are read before the strings, because measuring the strings below looks up
    // font_color.
    for (pugi::xml_node v = root.child("colors").child("vec4"); v; v = v.next_sibling("vec4"))
        m_constants[v.attribute("name").value()] = ReadVec4(v);
    for (const char* group : {"device", "component"}) {
        for (pugi::xml_node d = root.child("offsets").child(group); d; d = d.next_sibling(group)) {
            // The key is the group's name followed by the vector's name and must equal what
            // OffsetKeyInto builds: "vive" with "_menu_offset" gives "vive_menu_offset".
            const std::string prefix = d.attribute("name").value();
            for (pugi::xml_node v = d.child("vec4"); v; v = v.next_sibling("vec4"))
                m_constants[prefix + v.attribute("name").value()] = ReadVec4(v);
        }
    }
    for (pugi::xml_node t = root.child("strings").child("tool"); t; t = t.next_sibling("tool")) {
        const std::string tool = t.attribute("name").value();
        for (pugi::xml_node s = t.child("string"); s; s = s.next_sibling("string")) {
            const char* given = s.attribute("state").value();
            // A missing state attribute reads as an empty string and counts as state 0. Tool "A"
            // with the string "_trigger_str" and no state is thus stored as "A_trigger_str0", the
            // key LabelKeyInto makes for state 0.
            const std::string state = *given ? given : "0";
            const std::string key = tool + s.attribute("name").value() + state;
            m_texts[key] = s.attribute("value").value();
            const glm::vec4 font = GetConstant("font_color");
            // These texts are fixed, so they are measured once here and DrawLabel just looks the
            // size up. Without a measuring service the size is 0 by 0.
            m_extents[key] = m_services.measure ? m_services.measure(m_texts[key], glm::vec4(Truncated(font)))
                                                : std::array<int32_t, 2>{0, 0};
        }
    }
}

glm::vec4 ControllerLabels::GetConstant(const std::string& key) const {
    const auto found = m_constants.find(key);
    return found == m_constants.end() ? glm::vec4(0.0f) : found->second;
}

const std::string& ControllerLabels::GetText(const std::string& key) const {
    // The static empty string lets a miss return a reference as well, without adding an entry to
    // the map.
    static const std::string s_none;
    const auto found = m_texts.find(key);
    return found == m_texts.end() ? s_none : found->second;
}

// Every other headset kind, including the -1 that DrawLabel starts from, is treated as "vive".
const char* ControllerLabels::ControllerKind(int headsetKind, const std::string& controllerModel) {
    if (headsetKind == KZ::VR::HeadsetOculus) return "oculus";
    if (headsetKind == KZ::VR::HeadsetWindowsMR) return IsReverbController(controllerModel) ? "reverb" : "win";
    return "vive";
}

// Builds the key in the caller's buffer, replacing its content. "oculus", right, "_grip" and
// reference give "oculus_r_grip_ref_offset"; "vive" has no hand part and gives "vive_grip_offset"
// without reference.
void ControllerLabels::OffsetKeyInto(std::string& key, const std::string& kind, bool right, const std::string& suffix,
                                     bool reference) {
    key = kind;
    if (!IsNamed(k_sharedOffsetKinds, kind)) key += right ? "_r" : "_l";
    key += suffix;
    key += reference ? "_ref_offset" : "_offset";
}

std::string ControllerLabels::OffsetKey(const std::string& kind, bool right, const std::string& suffix, bool reference) {
    std::string key;
    OffsetKeyInto(key, kind, right, suffix, reference);
    return key;
}

void ControllerLabels::LabelKeyInto(std::string& key, const std::string& tool, const std::string& suffix, int32_t state) {
    key = tool;
    key += suffix;
    key += "_str";
    key += std::to_string(state);
}

std::string ControllerLabels::LabelKey(const std::string& tool, const std::string& suffix, int32_t state) {
    std::string key;
    LabelKeyInto(key, tool, suffix, state);
    return key;
}

void ControllerLabels::DrawLabels(const KZ::VR::IController& controller, const Toolchain* tool) {
    if (!tool || (m_services.show && !m_services.show())) return;
    const bool right = controller.IsRightHand();
    // While this hand's radial menu is visible, its five sections take the place of the button
    // labels. Otherwise the trigger and dial texts follow the tool's label state, while menu and
    // grip stay at state 0.
    if (m_services.radialVisible && m_services.radialVisible(right)) {
        for (const char* suffix : k_radialSuffixes) DrawLabel(controller, *tool, suffix, false, 0);
        return;
    }
    DrawLabel(controller, *tool, "_menu", true, 0);
    DrawLabel(controller, *tool, "_grip", true, 0);
    DrawLabel(controller, *tool, "_trigger", true, tool->m_labelState);
    DrawLabel(controller, *tool, "_dial", true, tool->m_labelState);
}

void ControllerLabels::DrawLabel(const KZ::VR::IController& controller, const Toolchain& tool, const std::string& suffix,
                                 bool withLine, int32_t state) {
    const bool right = controller.IsRightHand();
    int headsetKind = -1;
    std::string model;
    if (m_services.headset) m_services.headset(right, headsetKind, model);
    std::string kind = ControllerKind(headsetKind, model);
    // The array's size stands for "not a radial section"; a match below replaces it with an index
    // from 0 to 4.
    size_t radialSection = k_radialSuffixes.size();
    for (size_t i = 0; i < k_radialSuffixes.size(); ++i)
        if (suffix == k_radialSuffixes[i]) radialSection = i;
    const bool radial = radialSection < k_radialSuffixes.size();
    // Keys and texts go through buffers kept between frames: a frame's labels allocate nothing.
    LabelKeyInto(m_key, tool.GetName(), suffix, state);
    // Radial texts come from the menu component and not from the loaded strings, since tools
    // relabel sections while running. The kind is overridden so that the offsets are those of the
    // menu, whatever the controller.
    if (radial) {
        kind = "radialMenu";
        m_radialText.clear();
        if (const RadialMenuComponent* menu = tool.GetRadialMenu()) m_radialText = menu->GetLabel(static_cast<int>(radialSection));
    }
    const std::string& text = radial ? m_radialText : GetText(m_key);
    if (text.empty()) return;
    // The search is case-sensitive, and the service is asked only for a text that contains the
    // word.
    if (m_services.hideTeleport && text.find("Teleport") != std::string::npos && m_services.hideTeleport()) return;
    if (!m_services.geometry) return;

    // The offset keys have a buffer of their own, because m_key is still needed for the size
    // lookup below.
    OffsetKeyInto(m_offsetKey, kind, right, suffix, false);
    const glm::vec4 offset = GetConstant(m_offsetKey);
    OffsetKeyInto(m_offsetKey, kind, right, suffix, true);
    const glm::vec4 reference = GetConstant(m_offsetKey);
    const glm::vec4 font = GetConstant("font_color");
    std::array<int32_t, 2> extent{0, 0};
    // A radial text can change between frames and has no stored size, so it is measured at each
    // drawing.
    if (radial) {
        if (m_services.measure) extent = m_services.measure(text, glm::vec4(Truncated(font)));
    } else if (const auto found = m_extents.find(m_key); found != m_extents.end()) {
        extent = found->second;
    }
    glm::mat4 orientation = controller.GetOrientation();
    glm::vec3 position = controller.GetPosition();
    if (radial && m_services.radialTransform) {
        // The radial menu's frame, brought back into tracking space.
        glm::mat4 frame = m_services.radialTransform(right);
        // The position is taken out before the column is reset, leaving the matrix with the axes
        // alone, as toScene adds the position separately.
        const glm::vec3 at(frame[3]);
        frame[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        orientation = m_services.world ? m_services.world->InverseTransformMatrix(frame) : frame;
        position = m_services.world ? m_services.world->InverseTransformPoint(at) : at;
    }
    // Turns an offset in the local frame into a scene point: rotate, add the position, then apply
    // the world transform. With no rotation, position (0, 1, 0) and offset (0, 0.02, 0.05) give
    // (0, 1.02, 0.05) before that last step.
    auto toScene = [&](const glm::vec4& local) {
        const glm::vec3 p = position + glm::vec3(orientation * local);
        return m_services.world ? m_services.world->TransformPoint(p) : p;
    };
    const glm::vec3 point = toScene(offset);
    GeometryRenderer& geometry = *m_services.geometry;
    // Our billboards multiply their texture by the vertex colour: white keeps the label's own
    // colours.
    geometry.AddVertex(point, BillboardSize(extent), glm::ivec4(255, 255, 255, 255));
    const std::shared_ptr<KZ::Texture> texture =
        m_services.texture ? m_services.texture(text, font, GetConstant("bg_color"), extent) : nullptr;
    // Half the size is passed as the anchor, 60 by 20 for a label of 120 by 40; integer division
    // rounds an odd size down.
    geometry.SetBillboardTexture(texture, glm::ivec2(extent[0], extent[1]), glm::ivec2(extent[0] / 2, extent[1] / 2));
    geometry.EndBillboards();
    // A faint line, with alpha 10 of 255, joins the label to its reference point. Radial sections
    // have none.
    if (withLine && !radial) {
        geometry.AddVertex(point, k_lineSize, glm::ivec4(255, 255, 255, 10));
        geometry.AddVertex(toScene(reference), k_lineSize, glm::ivec4(255, 255, 255, 10));
        geometry.EndLineStrip();
    }
}
