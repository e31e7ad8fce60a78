/*
 * Keeps a tool's components in a table indexed by type id, which may have empty slots, and passes
 * frames and events to them. DispatchInput walks a separate list that SortComponents builds from
 * the table, so sort again after adding or replacing a component; until then events miss the new
 * one and still reach the old. Update and IsDisabled read the table itself and need no sort.
 */
#include "toolchain/toolchain.h"

#include <algorithm>

#include "configsettings/configmanager.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/teleportcomponent.h"
#include "toolchain/toolmenuhandler.h"

Toolchain::Toolchain(ToolDescription description, bool rightHand, const ToolContext* context)
    : m_hand(rightHand ? 1 : 0), m_description(std::move(description)), m_context(context) {
    if (!m_description.menu.empty()) m_menuHandler = std::make_unique<ToolMenuHandler>(m_description, rightHand);
}

Toolchain::~Toolchain() = default;

// The handler is borrowed, so it must stay alive while set here.
void Toolchain::SetMenuHandler(ToolMenuHandler* handler) {
    m_ownMenuHandler = handler;
    m_menuHandler.reset();
}

void Toolchain::SetMenuHandler(std::unique_ptr<ToolMenuHandler> handler) {
    // GetMenuHandler prefers the borrowed pointer, which would otherwise hide the new handler.
    m_ownMenuHandler = nullptr;
    m_menuHandler = std::move(handler);
}

void Toolchain::SetRadialMenu(std::unique_ptr<RadialMenuComponent> radial) { m_radialMenu = std::move(radial); }

DefaultToolScene* Toolchain::GetScene() const { return GetComponent<DefaultToolScene>(); }
TeleportComponent* Toolchain::GetTeleport() const { return GetComponent<TeleportComponent>(); }
SwipeControlComponent* Toolchain::GetSwipeControl() const { return GetComponent<SwipeControlComponent>(); }

void Toolchain::SortComponents() {
    m_orderedComponents.clear();
    for (const auto& component : m_components)
        if (component) m_orderedComponents.push_back(component);
    // "Always" components first (among themselves in type-id order), then the others by
    // descending priority.
    std::stable_sort(m_orderedComponents.begin(), m_orderedComponents.end(),
                     [](const std::shared_ptr<ToolComponent>& a, const std::shared_ptr<ToolComponent>& b) {
                         const bool alwaysA = a->m_inputMode == ToolComponent::k_always;
                         const bool alwaysB = b->m_inputMode == ToolComponent::k_always;
                         if (alwaysA != alwaysB) return alwaysA;
                         // Ignoring priority here makes these equal, and the stable sort then
                         // keeps their table order.
                         if (alwaysA) return false;
                         return a->m_priority > b->m_priority;
                     });
}

bool Toolchain::DispatchInput(const std::function<bool(ToolComponent&)>& event) {
    bool handled = false;
    for (const auto& component : m_orderedComponents) {
        if (component->m_inputMode == ToolComponent::k_always) {
            // The event is called before the "or", so an earlier taker cannot short-circuit it.
            handled = event(*component) || handled;
        } else if (component->m_inputMode == ToolComponent::k_queue) {
            // Once an event is taken, by an "always" component or a higher priority, the remaining
            // queue ones never see it. A component in neither mode is skipped.
            if (handled) return true;
            handled = event(*component);
        }
    }
    return handled;
}

void Toolchain::Update(float dt) {
    for (const auto& component : m_components)
        if (component) component->Update(dt);
}

void Toolchain::InitScene() {
    // The flag stays set while the scene is absent or hidden, so repeated calls are cheap and the
    // first one with a visible scene does the work.
    if (!m_sceneNeedsInit) return;
    DefaultToolScene* scene = GetScene();
    if (!scene || scene->IsHidden()) return;
    scene->SetHand(m_hand == 1);
    m_sceneNeedsInit = false;
}

bool Toolchain::IsDisabled() const {
    return std::any_of(m_components.begin(), m_components.end(),
                       [](const std::shared_ptr<ToolComponent>& c) { return c && c->IsDisabled(); });
}

ConfigSettings& Toolchain::GetSettings() const {
    return m_context ? m_context->Settings() : ConfigManager::Default();
}

ConfigSettings& ToolContext::Settings() const {
    return settings ? *settings : ConfigManager::Default();
}
