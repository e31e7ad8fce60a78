/*
 * Shows the tool's hand controller as a loaded model whose parts follow the live input. Init reads
 * the file names, moving parts and nodes to hide from the tool's XML; SetHand then picks one file
 * for the headset and hand, and LoadModel builds the node tree from it, so Init has to come first.
 * For a frame, NonGUIDraw poses the tree through Draw and DrawController, draws the outline if
 * Draw armed it, then draws the model. m_root owns the tree, while the marker, highlight,
 * indicator and part pointers only point into it and change with each load.
 */
#include "toolchain/defaulttoolscene.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzmodelmaterial.h"
#include "rendering/kzscene/kzrenderproxy.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/componentparameter.h"
#include "toolchain/toolchain.h"

// The order has to match the ModelFile enum: Init stores the parameter at index i in
// m_modelFiles[i] and ChooseModel reads it back by enum value, so name 3, windowsModelLeft, fills
// files[WindowsLeft].
const std::array<const char*, DefaultToolScene::ModelFileCount> DefaultToolScene::k_modelParameters = {
    "viveModel",         "oculusModelLeft",  "oculusModelRight", "windowsModelLeft",
    "windowsModelRight", "reverbModelLeft", "reverbModelRight"};

// The whole string has to match, case included; a longer name that merely starts with one of these
// gets the ordinary Windows model.
bool IsReverbController(const std::string& model) {
    static const std::array<std::string_view, 2> k_reverbModels = {"WindowsMR: 0x045E/0x066A/0/1",
                                                                   "WindowsMR: 0x045E/0x066A/0/2"};
    return std::find(k_reverbModels.begin(), k_reverbModels.end(), model) != k_reverbModels.end();
}

namespace {

// The button a part's "button<Name>" input follows; any other name is the menu button.
KZ::VR::Button ButtonNamed(std::string_view name) {
    static const std::array<std::pair<std::string_view, KZ::VR::Button>, 3> k_buttons = {
        {{"Grip", KZ::VR::ButtonGrip}, {"Touchpad", KZ::VR::ButtonPad}, {"Trigger", KZ::VR::ButtonTrigger}}};
    for (const auto& [known, button] : k_buttons)
        if (known == name) return button;
    return KZ::VR::ButtonMenu;
}

// An input that starts with neither prefix leaves inputKind at k_inputNone, and Pose then keeps
// the part at rest.
MovingPart ReadPart(const pugi::xml_node& part) {
    const ComponentParameterMap p = ReadComponentParameters(part);
    MovingPart m;
    m.nodeName = p.Get("node").As<std::string>();
    m.scale = p.Get("scale").As<float>();
    // Any text but the exact word "rotate" means a translation.
    m.transformKind = p.Get("transformType").As<std::string>() == "rotate" ? MovingPart::k_rotate : MovingPart::k_translate;
    const std::string input = p.Get("input").As<std::string>();
    if (input.rfind("axis", 0) == 0) {
        m.inputKind = MovingPart::k_inputAxis;
        // The index follows the four letters of the prefix: "axis1" gives 1, while a bare "axis"
        // gives 0, as atoi reports no error. The range is checked in Pose, where the controller's
        // axes are known.
        m.axisIndex = std::atoi(input.c_str() + 4);
    } else if (input.rfind("button", 0) == 0) {
        m.inputKind = MovingPart::k_inputButton;
        // Skips the six letters of the prefix, so "buttonGrip" looks up "Grip".
        m.button = ButtonNamed(std::string_view(input).substr(6));
    }
    // A single "axis" takes precedence over "axis_x"; both fill firstAxis, the direction driven by
    // the first input value.
    m.firstAxis = p.Has("axis") ? p.Get("axis").As<glm::vec3>() : p.Get("axis_x").As<glm::vec3>();
    m.secondAxis = p.Get("axis_y").As<glm::vec3>();
    return m;
}

// Hands out the session's materials and keeps the colour each plain-coloured model material
// asks for, so that the controller's parts (body, trigger, stick) show their own colours: the
// framework's render proxies are white until told otherwise.
class ColourKeepingFactory : public KZ::IMaterialFactory {
public:
    explicit ColourKeepingFactory(KZ::IMaterialFactory& inner) : m_inner(inner) {}
    std::shared_ptr<KZ::MaterialInstance> CreateMaterialInstance(const KZ::ModelMaterial& material,
                                                                 const std::string& name) override {
        std::shared_ptr<KZ::MaterialInstance> instance = m_inner.CreateMaterialInstance(material, name);
        const KZ::ModelMaterialChannel& diffuse = material.channels[2];
        // The keys are raw pointers that own nothing, so Paint has to run while the loaded nodes
        // still hold their materials. If the inner factory returns one instance twice, the later
        // colour replaces the earlier.
        if (instance && diffuse.mode == 1) m_colours[instance.get()] = diffuse.color;
        return instance;
    }
    // Walks the node and all its descendants. A proxy whose material recorded no colour keeps the
    // one it has.
    void Paint(KZ::SceneNode& node) const {
        for (KZ::RenderProxy& proxy : node.m_renderProxies) {
            const auto found = m_colours.find(proxy.GetMaterial().get());
            if (found != m_colours.end()) proxy.SetColor(found->second);
        }
        for (int i = 0; i < node.GetChildCount(); ++i) Paint(*node.GetChild(i));
    }

private:
    KZ::IMaterialFactory& m_inner;
    std::map<const KZ::MaterialInstance*, glm::vec4> m_colours;
};

}  // namespace

// Starts from rest and not from the node's current matrix, so repeated frames do not add up. With
// rest on the left, the turn or shift happens in the part's own rest frame. At scale 0.5 a stick x
// of 0.8 turns a rotating part by 0.4 radians about firstAxis; at scale 0.01 a pressed button
// shifts a translating one by 0.01 x firstAxis.
glm::mat4 MovingPart::Pose(const std::list<glm::vec2>& axes, const std::list<int>& buttons) const {
    float a = 0.0f;
    float b = 0.0f;
    if (inputKind == k_inputAxis && axisIndex >= 0 && static_cast<size_t>(axisIndex) < axes.size()) {
        const glm::vec2& axis = *std::next(axes.begin(), axisIndex);
        a = axis.x;
        b = axis.y;
    } else if (inputKind == k_inputButton && button >= 0 && static_cast<size_t>(button) < buttons.size()) {
        // Only the bit of value 2 counts: states 2 and 3 move the part fully, state 1 not at all.
        // b stays 0, so secondAxis has no effect for a button.
        a = (*std::next(buttons.begin(), button) & 2) ? 1.0f : 0.0f;
    }
    if (transformKind == k_rotate) {
        // A zero axis cannot turn anything.
        if (a == 0.0f || glm::dot(firstAxis, firstAxis) == 0.0f) return rest;
        return rest * glm::rotate(glm::mat4(1.0f), a * scale, firstAxis);
    }
    return rest * glm::translate(glm::mat4(1.0f), a * scale * firstAxis) *
           glm::translate(glm::mat4(1.0f), b * scale * secondAxis);
}

DefaultToolScene::DefaultToolScene(Toolchain* toolchain) : ToolComponent(toolchain) {}
DefaultToolScene::~DefaultToolScene() = default;

// The touch is only noted here; DrawController shows or hides the marker from the flag at the next
// draw.
bool DefaultToolScene::OnButtonTouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonPad) SetTrackpadTouched(true);
    return false;
}

bool DefaultToolScene::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonPad) SetTrackpadTouched(false);
    return false;
}

// A missing element yields a null pugixml node, in which the loops below find nothing to add.
// Parts and names are appended to their lists, not replaced.
void DefaultToolScene::Init(const pugi::xml_node& element) {
    const pugi::xml_node handle = element.child("handlePrimary");
    const ComponentParameterMap p = ReadComponentParameters(handle);
    for (size_t i = 0; i < m_modelFiles.size(); ++i) m_modelFiles[i] = p.Get(k_modelParameters[i]).As<std::string>();
    if (p.Has("indicator")) m_indicatorFile = p.Get("indicator").As<std::string>();
    for (pugi::xml_node part = handle.child("MovingParts").child("part"); part; part = part.next_sibling("part"))
        m_parts.push_back(ReadPart(part));
    for (pugi::xml_node hide = handle.child("node_to_hide"); hide; hide = hide.next_sibling("node_to_hide"))
        m_nodesToHide.emplace_back(hide.attribute("name").value());
}

// The result refers into `files` and lives only as long as that array. A kind without a branch
// here, such as SetHand's -1, takes the Vive file for either hand. A Windows headset whose right
// controller passes the reverb test gives files[ReverbRight], index 6.
const std::string& DefaultToolScene::ChooseModel(const std::array<std::string, ModelFileCount>& files, int kind,
                                                 const std::string& controllerModel, bool right) {
    if (kind == KZ::VR::HeadsetOculus) return files[right ? OculusRight : OculusLeft];
    if (kind == KZ::VR::HeadsetWindowsMR) {
        if (IsReverbController(controllerModel)) return files[right ? ReverbRight : ReverbLeft];
        return files[right ? WindowsRight : WindowsLeft];
    }
    return files[Vive];
}

// The kind stays -1 and the name empty unless the context has a headset function to fill them. The
// model is loaded anew at each call, even when the choice is the same.
void DefaultToolScene::SetHand(bool right) {
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    int kind = -1;
    std::string controllerModel;
    if (context && context->headset) context->headset(right, kind, controllerModel);
    m_chosenModel = ChooseModel(m_modelFiles, kind, controllerModel, right);
    m_touched = false;
    LoadModel();
}

void DefaultToolScene::LoadModel() {
    // Destroying the tree would leave the node pointers dangling, so they are cleared with it,
    // ahead of the early returns below. After such a return there is no model and DrawController
    // does nothing.
    m_root.reset();
    m_marker = m_highlight = m_indicator = nullptr;
    for (MovingPart& part : m_parts) part.node = nullptr;
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    // Models are loaded only where a session with graphics gives its materials.
    KZ::IMaterialFactory* materials = context && context->materials ? context->materials() : nullptr;
    if (!materials || m_chosenModel.empty()) return;
    // Serves this load only. The loader is given its address, so it is declared first and
    // destroyed after the loader.
    ColourKeepingFactory colours(*materials);
    KZ::ModelLoader loader;
    loader.SetMaterialFactory(&colours);
    m_root = loader.Load(std::filesystem::path(m_chosenModel), false);
    if (!m_root) {
        Print(LogWarning, "Tool %s: the controller model %s did not load", m_toolchain->GetName().c_str(), m_chosenModel.c_str());
        return;
    }
    if (!m_indicatorFile.empty()) {
        // Joined to the tree before painting and uploading, so that both cover it too. The new
        // name is what FindChild looks for further down, and release() hands the node over to the
        // root.
        if (std::unique_ptr<KZ::SceneNode> indicator = loader.Load(std::filesystem::path(m_indicatorFile), false)) {
            indicator->m_name = "indicator";
            m_root->AddChild(indicator.release());
        }
    }
    colours.Paint(*m_root);
    m_root->UploadMeshes(true);
    m_root->UpdateProxyVisibility(true);
    // The rest matrix is read before DrawController first overwrites it; taken later, it would
    // already contain a pose. A part the model lacks keeps a null node and is skipped when posing.
    for (MovingPart& part : m_parts) {
        part.node = part.nodeName.empty() ? nullptr : m_root->FindChild(part.nodeName);
        if (part.node && !part.node->m_localMatrix.empty()) part.rest = part.node->m_localMatrix[0];
    }
    for (const std::string& name : m_nodesToHide) {
        if (KZ::SceneNode* node = m_root->FindChild(name)) {
            node->m_visible = 0;
            node->UpdateProxyVisibility(true);
        }
    }
    m_indicator = m_root->FindChild("indicator");
    m_marker = m_root->FindChild("track_pip_group1");
    m_highlight = m_root->FindChild("body_highlight");
    // Starts hidden to agree with m_touched, which SetHand clears before loading.
    if (m_marker) {
        m_marker->m_visible = 0;
        m_marker->UpdateProxyVisibility(true);
    }
    // The normal pass skips the hidden node; its own proxies stay drawable for the highlight
    // pass, which lists the node directly.
    if (m_highlight) m_highlight->m_visible = 0;
}

namespace {

// An unchanged state returns early, so the proxies are updated only on a real switch and not at
// each draw.
void SetVisible(KZ::SceneNode* node, bool visible) {
    if (!node || (node->m_visible != 0) == visible) return;
    node->m_visible = visible ? 1 : 0;
    node->UpdateProxyVisibility(true);
}

void SetLocal(KZ::SceneNode& node, const glm::mat4& matrix) {
    if (node.m_localMatrix.empty()) node.m_localMatrix.resize(1);
    node.m_localMatrix[0] = matrix;
    node.MarkDirty();
}

}  // namespace

// A loaded m_root implies a toolchain, since LoadModel gets no materials without one; m_toolchain
// is therefore used without a null test.
void DefaultToolScene::DrawController(const KZ::VR::IController& controller) {
    if (!m_root) return;
    const ToolContext* context = m_toolchain->GetContext();
    const KZ::VRWorldTransform* world = context ? context->world : nullptr;
    const glm::vec3 at = world ? world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
    glm::mat4 pose = world ? world->TransformMatrix(controller.GetOrientation()) : controller.GetOrientation();
    // Column 3 of a glm matrix is its translation. Whatever the orientation carried there is
    // replaced, so that only the transformed position places the model.
    pose[3] = glm::vec4(at, 1.0f);
    SetLocal(*m_root, pose);
    static const std::list<glm::vec2> s_noAxes;
    static const std::list<int> s_noButtons;
    // The lists are the controller's own; a device without input moves nothing.
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(const_cast<KZ::VR::IController*>(&controller));
    const std::list<glm::vec2>& axes = hand ? hand->GetAxes() : s_noAxes;
    const std::list<int>& buttons = hand ? hand->GetButtonStates() : s_noButtons;
    for (const MovingPart& part : m_parts)
        if (part.node) SetLocal(*part.node, part.Pose(axes, buttons));
    SetVisible(m_marker, m_touched);
    SetVisible(m_indicator, m_indicatorVisible);
}

void DefaultToolScene::Draw(const KZ::VR::IController& controller) {
    DrawController(controller);
    // Disarmed first, so that an outline armed by an earlier draw is not repeated once
    // highlighting is off or the model has no highlight node.
    m_highlightArmed = false;
    if (!m_highlighted || !m_highlight) return;
    if (!m_highlightModel) m_highlightModel = std::make_unique<KZ::Model>();
    m_highlightModel->Clear();
    // The node is hidden for the normal pass; listed directly, its proxies are.
    m_highlightModel->SetRootNode(m_highlight);
    m_highlightArmed = true;
}

void DefaultToolScene::DrawHighlight(const KZ::Camera& camera) {
    if (!m_highlightArmed || !m_highlightModel) return;
    if (!m_highlightShaderLooked) {
        // Taken from the cache at the first highlight, where a context surely exists (the
        // tool list is read before any is needed).
        m_highlightShaderLooked = true;
        // With the flag already set, a program that fails to build is tried and warned about once
        // per scene object; later calls stop at the null test below.
        KZ::Shader* shader = KZ::ShaderManager::GetInstance().GetShader("HighlightedSurface.fs", "HighlightedSurface.vs", "");
        m_highlightShader = shader && shader->GetProgramID() != KZ::Shader::k_noProgram ? shader : nullptr;
        if (!m_highlightShader) Print(LogWarning, "Tool scenes: the highlight program did not build; controllers show no outline");
    }
    if (!m_highlightShader) return;
    GLint depthFunction = GL_LESS;
    // Only the depth function is saved and restored. Culling is on and depth writes stay on
    // afterwards, whatever they were before, so later drawing starts from that state.
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glDisable(GL_CULL_FACE);
    // Lets the surface cover nearer things as well; with depth writes on, its depth replaces what
    // was stored there.
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    m_highlightShader->Use();
    const KZ::ProgramUniforms uniforms(*m_highlightShader);
    uniforms.Float("u_instanced", 1.0f);
    uniforms.Vec4("u_highlightColor", glm::vec4(k_highlightColor[0], k_highlightColor[1], k_highlightColor[2], k_highlightColor[3]));
    // A see-through pass first, then the surface itself; the second draw empties the list.
    uniforms.Float("u_mode", 1.0f);
    m_highlightModel->DrawWithShader(camera, *m_highlightShader, false);
    uniforms.Float("u_mode", 0.0f);
    m_highlightModel->DrawWithShader(camera, *m_highlightShader, true);
    glEnable(GL_CULL_FACE);
    glDepthFunc(static_cast<GLenum>(depthFunction));
}

// The order matters: Draw sets the pose and arms the outline that DrawHighlight tests for, and the
// controller itself comes last. The model receives a plain pointer, and m_root keeps the tree.
void DefaultToolScene::NonGUIDraw(KZ::Model& model, const KZ::Camera& camera) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!controller || !m_root) return;
    Draw(*controller);
    DrawHighlight(camera);
    model.SetRootNode(m_root.get()).Draw(camera);
}
