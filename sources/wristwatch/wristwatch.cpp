/*
 * Shows the time on a watch model and keeps that model at an offset from the controller. Init
 * loads the digit textures and the model, Update turns the clock's reading into digits for
 * ShowDigit, and AttachToWrist computes the pose that NonGUIDraw's tree is drawn with. A missing
 * model is tolerated throughout: the digits and the transform are still kept, and only the work on
 * the scene tree is skipped.
 */
#include "wristwatch/wristwatch.h"

#include "configsettings/configmanager.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzassert.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"

namespace {

// The Windows Mixed Reality controllers that sit closer to the hand than the others.
bool IsCompactWindowsMRController(const std::string& model) {
    // The whole string has to match; anything else, an empty string included, counts as one of the
    // other controllers.
    return model == "WindowsMR: 0x045E/0x066A/0/1" || model == "WindowsMR: 0x045E/0x066A/0/2";
}

// Indexed by ShowDigit's display number, so the order must stay hour tens, hour units, minute
// tens, minute units.
const char* const k_displayNodes[Wristwatch::k_displayCount] = {"segDisplay_0", "segDisplay_1", "segDisplay_2",
                                                                 "segDisplay_3"};

// Colours the render proxies of the named node itself; a name the model lacks is passed over
// silently.
void ColourNode(KZ::SceneNode& root, const char* name, const glm::vec4& colour) {
    if (KZ::SceneNode* node = root.FindChild(name))
        for (KZ::RenderProxy& proxy : node->m_renderProxies) proxy.SetColor(colour);
}

}  // namespace

Wristwatch::Wristwatch(ControllerModel controllerModel)
    : m_controllerModel(std::move(controllerModel)), m_clock(&Wristwatch::LocalTime) {}

// Defined here because the header only declares KZ::SceneNode, and the unique_ptr needs the
// complete type to delete it.
Wristwatch::~Wristwatch() = default;

void Wristwatch::Init(KZ::IMaterialFactory* materials) {
    if (!materials) return;
    // The digit is both the array index and part of the file name, from 7_segment_0.pvr to
    // 7_segment_9.pvr.
    for (int digit = 0; digit < 10; ++digit)
        m_digitTextures[digit] =
            KZ::TextureManager::GetInstance().GetTexture("7_segment_" + std::to_string(digit) + ".pvr", true);
    KZ::ModelLoader loader;
    loader.SetMaterialFactory(materials);
    m_modelRoot = loader.Load("models/Wristwatch/Wristwatch.bdae", false);
    if (!m_modelRoot) {
        Print(LogWarning, "Wristwatch: the model cannot be loaded");
        return;
    }
    m_modelRoot->UpdateProxyVisibility(true);
    ColourNode(*m_modelRoot, "WatchBody", glm::vec4(0.3f, 0.3f, 0.3f, 1.0f));
    ColourNode(*m_modelRoot, "WatchBody2", glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

void Wristwatch::Update(float) {
    if (!m_clock) return;
    const TimeOfDay now = m_clock();
    // Both start at 0, so a display keeps the model's own image until its value first differs.
    if (now.hour != m_shownHour) {
        // Going from 12 to 13 writes only the units, while 19 to 20 writes 2 to display 0 and 0 to
        // display 1.
        if (now.hour / 10 != m_shownHour / 10) ShowDigit(0, now.hour / 10);
        ShowDigit(1, now.hour % 10);
        m_shownHour = now.hour;
    }
    if (now.minute != m_shownMinute) {
        if (now.minute / 10 != m_shownMinute / 10) ShowDigit(2, now.minute / 10);
        ShowDigit(3, now.minute % 10);
        m_shownMinute = now.minute;
    }
}

// `display` is used as an index unchecked and must be 0 to 3.
void Wristwatch::ShowDigit(int display, int digit) {
    // A clock outside its range shows nothing new rather than reading past the images.
    if (digit < 0 || digit > 9) return;
    // Recorded before the model is looked at, so the getters report the digit even when there is
    // nothing to draw it on.
    m_displayDigits[display] = digit;
    ++m_displayWrites[display];
    KZ::SceneNode* node = m_modelRoot ? m_modelRoot->FindChild(k_displayNodes[display]) : nullptr;
    if (!node || !m_digitTextures[digit]) return;
    for (KZ::RenderProxy& proxy : node->m_renderProxies) {
        const std::shared_ptr<KZ::MaterialInstance>& material = proxy.GetMaterial();
        if (!material) continue;
        std::vector<KZ::TexturePtr>& textures = material->GetTextures();
        // Only the first texture slot is the digit's image; further textures of the material are
        // left as they are.
        if (textures.empty())
            textures.push_back(m_digitTextures[digit]);
        else
            textures.front() = m_digitTextures[digit];
    }
}

void Wristwatch::NonGUIDraw(KZ::Model& model, const KZ::Camera& camera) {
    if (!m_modelRoot) return;
    // The caller's model is pointed at the watch's tree before each draw, while m_modelRoot goes
    // on owning that tree.
    model.SetRootNode(m_modelRoot.get());
    model.Draw(camera);
}

glm::vec3 Wristwatch::WatchOffset(int headsetKind, bool primaryWristHand, const std::string& controllerModel) {
    // Not all rows mirror: the other Windows controllers sit lower on the secondary hand.
    switch (headsetKind) {
        case k_htc: return primaryWristHand ? glm::vec3(-0.03f, -0.02f, -0.01f) : glm::vec3(-0.03f, 0.02f, -0.01f);
        case k_oculus: return primaryWristHand ? glm::vec3(-0.02f, -0.02f, 0.0f) : glm::vec3(-0.02f, 0.02f, 0.0f);
        case k_windowsMR:
            // The compact controllers put the watch 5 cm along y instead of 15 cm.
            if (IsCompactWindowsMRController(controllerModel))
                return primaryWristHand ? glm::vec3(-0.03f, -0.05f, 0.0f) : glm::vec3(-0.03f, 0.05f, 0.0f);
            return primaryWristHand ? glm::vec3(-0.03f, -0.15f, 0.0f) : glm::vec3(-0.03f, 0.15f, -0.03f);
        default: return glm::vec3(0.0f);
    }
}

void Wristwatch::AttachToWrist(const glm::mat4& wrist) {
    const bool primary = ConfigManager::GetBoolVariable("isPrimaryWristHand");
    const std::string model = m_headsetKind == k_windowsMR && m_controllerModel ? m_controllerModel() : std::string();
    m_transform = wrist;
    // The w of 1 lets the wrist's translation apply after its rotation has turned the offset. An
    // unrotated wrist at (1, 2, 3) with the Oculus primary offset (-0.02, -0.02, 0) gives (0.98,
    // 1.98, 3). Only column 3 is replaced, so the watch keeps the wrist's orientation.
    m_transform[3] = wrist * glm::vec4(WatchOffset(m_headsetKind, primary, model), 1.0f);
    if (m_modelRoot) {
        // assign leaves exactly one local matrix, however many the loaded root had.
        m_modelRoot->m_localMatrix.assign(1, m_transform);
        m_modelRoot->MarkDirty();
    }
}
