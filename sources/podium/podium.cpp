/*
 * Builds the podium, switches its mode, draws it and takes it down. The constructor loads the
 * models, makes one button per row of k_buttonTable, then places, labels and wires the buttons by
 * key before registering their spheres with the object scene. The buttons share one model, whose
 * list of matrices NonGUIDraw walks to draw each instance. SetMode swaps the session's preview and
 * the active image layer between recorder and viewer. The destructor hands the session its own
 * preview back and withdraws the spheres and actions that reach into this object.
 */
#include "podium/podium.h"

#include <cmath>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "imagearc/imagearc.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzassert.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzrenderproxy.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "podium/podiumbutton.h"
#include "podium/preview.h"

namespace {

// The key ties a row to its entry in m_buttons and to its action in InstallActions, so all three
// must agree. Rows may share a place: "record" and "togglePlay" both have angle 90 and radius 0.5,
// and would overlap if shown together.
struct ButtonRow {
    const char* key;
    const char* label;  // null: no label (an arrow icon stands beside it)
    const char* font;
    float angle;
    float radius;
    float size;
};

// In creation order.
const ButtonRow k_buttonTable[] = {
    {"prevSlide", nullptr, "", 60, 0.6f, 0.03f},
    {"nextSlide", nullptr, "", 50, 0.6f, 0.03f},
    {"autoScroll", "Auto Scroll OFF", "Medium", 125, 0.7f, 0.03f},
    {"prevScript", nullptr, "", 130, 0.6f, 0.03f},
    {"nextScript", nullptr, "", 120, 0.6f, 0.03f},
    {"record", "Start Recording", "Medium", 90, 0.5f, 0.03f},
    {"recordAccept", "Save Narration", "Medium", 80, 0.5f, 0.03f},
    {"recordDecline", "Delete Narration", "Medium", 100, 0.5f, 0.03f},
    {"minimize", "Minimize Podium", "Medium", 130, 0.5f, 0.015f},
    {"fullScript", "Display Full Script", "Medium", 120, 0.5f, 0.03f},
    {"toggleTeleprompter", "Toggle Teleprompter", "Medium", 105, 0.6f, 0.03f},
    {"toggleDroneCamera", "Toggle Studio Camera", "Medium", 105, 0.7f, 0.03f},
    {"toggleFixedPosition", "Toggle Fixed Location", "Medium", 50, 0.5f, 0.03f},
    {"resetPosition", "Reset Podium Position", "ControllerLabel", 0, 0.0f, 0.015f},
    {"showPreview", "Show Slides", "Medium", 65, 0.5f, 0.03f},
    {"stateSwitch", "Current Mode: Recorder", "Medium", 90, 0.7f, 0.03f},
    {"togglePlay", "Playing", "Medium", 90, 0.5f, 0.03f},
    {"stop", "Stop", "Medium", 105, 0.5f, 0.03f},
    {"toggleFastForward", "Fast Forward", "Medium", 80, 0.5f, 0.03f},
    {"resetTeleprompterPosition", "Reset Teleprompter", "Medium", 70, 0.7f, 0.03f},
};

// Indexed by the Label enum in the header, so both must keep the same order and length: "Move
// Podium" is entry 4, as is MovePodiumLabel.
const char* const k_labelTexts[] = {"Scripts", "Slides", "Move Teleprompter", "Move Studio Camera", "Move Podium",
                                    "Resume"};

// Returns null without materials or when loading fails, so whoever uses a model must test it
// first. Only the failed load is logged.
std::unique_ptr<KZ::SceneNode> LoadModel(KZ::IMaterialFactory* materials, const char* path, bool instancing) {
    // Models need materials, and so the OpenGL context; without them the podium has none.
    if (!materials)
        return nullptr;
    KZ::ModelLoader loader;
    loader.SetMaterialFactory(materials);
    std::unique_ptr<KZ::SceneNode> root = loader.Load(path, instancing);
    if (root)
        root->UpdateProxyVisibility(true);
    else
        Print(LogWarning, "Podium: the model %s cannot be loaded", path);
    return root;
}

// Proxies keep their colours linear; SetColor takes them as sRGB again.
glm::vec4 FromLinear(const glm::vec4& linear) {
    // Undoes a gamma of 2.2 on the colour channels and leaves alpha alone: a linear 0.5 becomes
    // about 0.73.
    return glm::vec4(std::pow(linear.r, 1.0f / 2.2f), std::pow(linear.g, 1.0f / 2.2f), std::pow(linear.b, 1.0f / 2.2f),
                     linear.a);
}

}  // namespace

// The order matters: the button model is loaded before the buttons that receive its pointer, and
// all buttons exist before CreateButtons and InstallActions look them up.
Podium::Podium(const PodiumServices& services) : m_services(services) {
    m_buttons.reserve(8);
    m_offset = ConfigManager::GetVec2Variable("podiumOffset");

    m_ringModel = LoadModel(m_services.materials, "models/Podium/HalfSquareTorus.bdae", false);
    m_playButtonModel = LoadModel(m_services.materials, "models/PlayPauseButton/PlayButton.bdae", false);
    m_buttonModel = LoadModel(m_services.materials, "models/Podium/Button.bdae", true);

    // Buttons get the address of the podium's own copy of the services, not of the constructor's
    // argument, which may be gone after this call. The model pointer is null if the load failed.
    for (const ButtonRow& row : k_buttonTable)
        m_buttons.emplace(row.key, std::make_unique<PodiumButton>(&m_services, m_buttonModel.get()));

    m_podiumHandle = std::make_shared<InteractiveSphere>();
    m_podiumHandle->SetRadius(0.03f);
    m_teleprompterHandle = std::make_shared<InteractiveSphere>();
    m_studioCameraHandle = std::make_shared<InteractiveSphere>();
    m_resumeButton = std::make_shared<StaticInteractiveSphere>();
    m_resumeButton->SetRadius(0.045f);
    m_resumeButton->SetOnGrab([this] {
        // State 3 is Paused in podiumactions.cpp. In other states a grab does nothing.
        if (m_services.narration && NarrationState() == 3)
            m_services.narration->ResumePlaying();
    });

    // Without a label service both icon pointers stay null.
    if (m_services.labels) {
        KZ::TextureManager& textures = KZ::TextureManager::GetInstance();
        m_previousIcon = textures.GetTexture("previous_icon.pvr", true);
        m_nextIcon = textures.GetTexture("next_icon.pvr", true);
    }
    for (int i = 0; i < LabelCount; ++i)
        m_labels[i] = PodiumLabels::Render(m_services, k_labelTexts[i], "Medium", m_labelExtents[i]);

    CreateButtons();
    InstallActions();

    if (ObjectScene* objects = m_services.objects) {
        // Walks the table, not the map, so the spheres are registered in a fixed order; an
        // unordered map promises none.
        for (const ButtonRow& row : k_buttonTable)
            objects->Add(m_buttons.at(row.key)->GetSphere(), k_objectGroup);
        objects->Add(m_podiumHandle, k_objectGroup);
        objects->Add(m_teleprompterHandle, k_objectGroup);
        objects->Add(m_studioCameraHandle, k_objectGroup);
        objects->Add(m_resumeButton, k_objectGroup);
    }

    // Taken before SetMode can install the project preview, so m_corePreview remains the session's
    // own one, to return to in recorder mode and on destruction.
    m_corePreview = CurrentPreview();
    if (m_services.createProjectPreview) {
        m_projectPreview = m_services.createProjectPreview();
        if (m_projectPreview)
            m_projectPreview->Reload();
    }
}

Podium::~Podium() {
    // The constructor reads this variable back, so the offset survives a restart.
    ConfigManager::SetVec2Variable("podiumOffset", m_offset);
    ConfigManager::SaveConfig();
    // The session must not keep pointing at the preview that goes with the podium; the
    // session's own preview stays its owner's to delete.
    if (m_projectPreview && CurrentPreview() == m_projectPreview.get() && m_services.setPreview)
        m_services.setPreview(m_corePreview);
    m_projectPreview.reset();
    // The registry must not hand out spheres whose actions reach a podium that is gone.
    if (ObjectScene* objects = m_services.objects) {
        for (const auto& [key, button] : m_buttons)
            objects->Remove(button->GetSphere(), k_objectGroup);
        objects->Remove(m_podiumHandle, k_objectGroup);
        objects->Remove(m_teleprompterHandle, k_objectGroup);
        objects->Remove(m_studioCameraHandle, k_objectGroup);
        objects->Remove(m_resumeButton, k_objectGroup);
    }
    // The spheres are shared pointers and may outlive the podium in other hands. Their actions
    // captured this, so they are cleared even after leaving the registry.
    for (const auto& [key, button] : m_buttons)
        button->SetAction(nullptr);
    m_resumeButton->SetOnGrab(nullptr);
    m_buttons.clear();
}

// Needs m_buttons filled for the whole table, as at() throws on a missing key. For "record" it
// stores the place (90, 0.5, 0) and the size 0.03.
void Podium::CreateButtons() {
    for (const ButtonRow& row : k_buttonTable) {
        PodiumButton& button = *m_buttons.at(row.key);
        button.m_place = glm::vec3(row.angle, row.radius, 0.0f);
        button.m_size = row.size;
        if (row.label) {
            button.m_labelled = true;
            button.SetLabel(row.label, row.font);
        }
    }
    // This row has angle 0 and radius 0, so it gives no place on an arc; the button is marked
    // absolute and without a model instead.
    PodiumButton& reset = *m_buttons.at("resetPosition");
    reset.m_absolute = true;
    reset.m_hasModel = false;
}

PodiumButton* Podium::GetButton(const std::string& key) const {
    auto it = m_buttons.find(key);
    return it == m_buttons.end() ? nullptr : it->second.get();
}

// Asks the session on every call instead of caching, so slide buttons follow the preview that
// SetMode installed. The result may be null.
Preview* Podium::CurrentPreview() const { return m_services.getPreview ? m_services.getPreview() : nullptr; }

void Podium::SetPreviewVisible(bool visible) const {
    if (Preview* preview = CurrentPreview())
        preview->SetIsVisible(visible);
}

// A missing narration service reads as 0, the idle state, so it does not block the switch back to
// recorder mode.
int Podium::NarrationState() const { return m_services.narration ? m_services.narration->GetState() : 0; }

// Stores any value, but one that is neither Recorder nor Viewer changes nothing else. Calling it
// again with the current mode still reapplies the preview and layers and resets the arc.
void Podium::SetMode(int mode) {
    m_mode = mode;
    if (mode != PodiumMode::Recorder && mode != PodiumMode::Viewer)
        return;
    const bool recorder = mode == PodiumMode::Recorder;
    // In viewer mode this may pass null, when no project preview was created.
    if (m_services.setPreview)
        m_services.setPreview(recorder ? m_corePreview : m_projectPreview.get());
    if (ImageRender* images = m_services.imageRender) {
        // Exactly one of the two layers is left on: Recorder turns layer 0 on and layer 1 off,
        // Viewer the reverse.
        images->SetLayerActive(recorder ? 0 : 1, true);
        images->SetLayerActive(recorder ? 1 : 0, false);
        images->SetLayerVisible(recorder ? 0 : 1, true);
        images->SetLayerVisible(recorder ? 1 : 0, false);
    }
    if (m_services.imageArc)
        m_services.imageArc->ResetAngles();
}

// The button model's visibility gates the ring too: if that model is missing or hidden, nothing is
// drawn. An empty matrix list draws the ring alone.
void Podium::NonGUIDraw(KZ::Model& renderer) {
    if (!m_buttonModel || !m_buttonModel->m_visible || !m_services.camera)
        return;
    const KZ::Camera& camera = *m_services.camera;
    if (m_ringModel) {
        renderer.SetRootNode(m_ringModel.get());
        renderer.Draw(camera);
    }
    // Each part of the button model once per visible button: the button's placement times
    // the part's own matrix, in the button's colour.
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    // The inverse view matrix takes the camera's origin to its position in the world.
    const glm::vec3 eye(camera.GetInverseViewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const std::vector<glm::mat4>& instances = m_buttonModel->m_localMatrix;
    for (int i = 0; i < m_buttonModel->GetChildCount(); ++i) {
        KZ::SceneNode* child = m_buttonModel->GetChild(i);
        const glm::mat4 own = child->m_localMatrix.empty() ? glm::mat4(1.0f) : child->m_localMatrix.front();
        for (const KZ::RenderProxy& proxy : child->m_renderProxies) {
            if (!proxy.IsVisible())
                continue;
            const std::vector<glm::vec4>& colours = proxy.GetColors();
            // Works on a copy because colours refers to the original proxy's list, which must not
            // change while the loop reads it.
            KZ::RenderProxy copy = proxy;
            for (size_t j = 0; j < instances.size(); ++j) {
                // The part's own matrix applies first, then the button's placement; swapping them
                // would misplace parts that are offset within the model.
                copy.SetWorldMatrix(instances[j] * own);
                // Instances beyond the colour list set no colour of their own: with five instances
                // and three colours, the last two go without.
                if (j < colours.size())
                    copy.SetColor(FromLinear(colours[j]));
                copy.Draw(viewProjection, eye);
            }
            copy.ResetColors();
        }
    }
}
