#include "panels/flipmenu.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "interactiveobject/interactiveobject.h"
#include "rendering/kzscene/kzscenenode.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

void SetNodeVisible(KZ::SceneNode* root, const char* name, bool visible) {
    KZ::SceneNode* node = root ? root->FindChild(name) : nullptr;
    if (!node) return;
    node->m_visible = visible ? 1 : 0;
    node->UpdateProxyVisibility(true);
}

}  // namespace

FlipMenu::FlipMenu(Services services) : m_services(std::move(services)) {
    m_items.reserve(8);
    m_items.max_load_factor(1.0f);
    AddItem("GrabMove", "models/FlipMenu/Hand.bdae", {0.0f, 0.0f, -0.1f}, "Grab-To-Move",
            ConfigManager::GetBoolVariable("grabMove"), [this] { ToggleGrabMove(); });
    const bool podium = m_services.podiumShown && m_services.podiumShown();
    AddItem("Podium", "models/FlipMenu/Podium.bdae", {0.0f, 0.0f, 0.1f}, "Podium", podium, [this] {
        if (!m_services.podiumShown || !m_services.setPodiumShown) return;
        const bool shown = !m_services.podiumShown();
        m_services.setPodiumShown(shown);
        SetItemState("Podium", shown);
    });
    AddItem("CutSurfaces", "models/FlipMenu/Cut.bdae", {0.1f, 0.0f, 0.0f}, "Cut Surfaces",
            ConfigManager::GetBoolVariable("cutMesh"), [this] {
                const bool cut = !ConfigManager::GetBoolVariable("cutMesh");
                ConfigManager::SetBoolVariable("cutMesh", cut);
                ConfigManager::SaveConfig();
                SetItemState("CutSurfaces", cut);
            });
    AddItem("Mute", "models/Microphone/Microphone.bdae", {-0.1f, 0.0f, 0.0f}, "Mute/Unmute", IsMuted(),
            [this] { ToggleMute(); });
}

FlipMenu::~FlipMenu() = default;

void FlipMenu::AddItem(const std::string& name, const std::string& model, const glm::vec3& offset,
                       const std::string& label, bool state, std::function<void()> action) {
    auto item = std::make_unique<FlipMenuItem>(m_services.scene, model, offset);
    item->SetState(state);
    item->SetLabel(label);
    item->SetAction(std::move(action));
    m_items[name] = std::move(item);
}

void FlipMenu::Init() {
    const bool on = ConfigManager::GetBoolVariable("grabMove");
    SetItemState("GrabMove", on);
    ShowHand(on);
}

FlipMenuItem* FlipMenu::GetItem(const std::string& name) const {
    const auto found = m_items.find(name);
    return found == m_items.end() ? nullptr : found->second.get();
}

void FlipMenu::SetItemState(const std::string& name, bool on) {
    if (FlipMenuItem* item = GetItem(name)) item->SetState(on);
}

void FlipMenu::ShowHand(bool closed) {
    KZ::SceneNode* hand = GetItem("GrabMove")->GetModel();
    SetNodeVisible(hand, "Open", !closed);
    SetNodeVisible(hand, "Closed", closed);
}

void FlipMenu::ToggleGrabMove() {
    const bool on = !ConfigManager::GetBoolVariable("grabMove");
    ConfigManager::SetBoolVariable("grabMove", on);
    ConfigManager::SaveConfig();
    SetItemState("GrabMove", on);
    ShowHand(on);
}

void FlipMenu::ToggleMute() {
    // A demonstration keeps the microphone as it is.
    if (ConfigManager::GetBoolVariable("demoMode") || !m_services.setMuted) return;
    const bool muted = !IsMuted();
    m_services.setMuted(muted);
    FlipMenuItem* item = GetItem("Mute");
    item->SetState(muted);
    item->SetColor(muted ? FlipMenuItem::k_mutedColour : FlipMenuItem::k_offColour);
}

void FlipMenu::Update(float) {
    // Muting by other means (the multiplayer tool) shows here; the item's state stays.
    GetItem("Mute")->SetColor(IsMuted() ? FlipMenuItem::k_mutedColour : FlipMenuItem::k_offColour);
    SetItemState("CutSurfaces", ConfigManager::GetBoolVariable("cutMesh"));
    // The buttons follow the previous frame's openness: a menu that just closed can no
    // longer be triggered from the next frame on.
    for (const auto& entry : m_items) entry.second->GetButton()->m_enabled = m_open;
    if (!m_services.vrInUse || !m_services.vrInUse() || !m_services.scene.world) {
        m_open = false;
        m_openness = 0.0f;
        return;
    }
    glm::mat4 basis = m_wristTransform;
    basis[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    basis = glm::rotate(basis, 1.5707964f, glm::vec3(0.0f, 0.0f, 1.0f));
    basis = glm::rotate(basis, 3.1415927f, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 up = glm::normalize(glm::vec3(basis[1]));
    const glm::vec3 headBack = glm::normalize(glm::vec3(m_services.scene.world->GetCombinedMatrix()[2]));
    m_openness = glm::dot(up, headBack);
    m_open = m_openness > k_openThreshold;
    const glm::vec3 centre = glm::vec3(m_wristTransform[3]) + 0.031f * up;
    for (const auto& entry : m_items) entry.second->UpdateTransform(basis, centre, m_openness);
}

void FlipMenu::NonGUIDraw(KZ::Model& model) {
    if (!m_open) return;
    SetNodeVisible(GetItem("Mute")->GetModel(), "MicSign", IsMuted());
    for (const auto& entry : m_items) entry.second->Draw(model);
}
