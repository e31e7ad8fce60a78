/*
 * Runs a hand-held menu from controller events and a per-frame tick. A pad press places the menu
 * and shows the hand's radial view, Update turns the hand's position into a section and fires the
 * leave, enter and hold callbacks, and releasing the pad or an armed trigger fires the click.
 * Whether the menu is open is not stored here: IsOpen asks the display, so without a display it
 * never opens. m_section carries the choice from Update to the release handlers, which act on what
 * the last Update found.
 */
#include "toolchain/radialmenucomponent.h"

#include <cmath>

#include "configsettings/configsettings.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "toolchain/crawlingdashes.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr float k_offset = 0.1f;
const char* const k_group = "Default";

// The display's view number for a hand's radial menu. IsOpen and Show both go through it, so they
// speak of the same view.
int RadialView(bool rightHand) { return rightHand ? 5 : 4; }

// The first label inside a section's visual.
KZ::GUILabel* SectionLabel(KZ::GUIElement& section) {
    // Looks at direct children only; a label nested deeper is not found and the result is null.
    for (size_t i = 0; i < section.GetChildCount(); ++i)
        if (auto* label = dynamic_cast<KZ::GUILabel*>(section.GetChild(i))) return label;
    return nullptr;
}

// The icon place inside a section's visual: the child whose name ends in "Icon".
KZ::GUIElement* SectionIcon(KZ::GUIElement& section) {
    for (size_t i = 0; i < section.GetChildCount(); ++i) {
        KZ::GUIElement* child = section.GetChild(i);
        const std::string& name = child->GetName();
        // The length test must come first: for a name under four characters size() - 4 would wrap
        // round to a huge position.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, "Icon") == 0) return child;
    }
    return nullptr;
}

}  // namespace

RadialMenuComponent::RadialMenuComponent(RadialMenuServices services, bool rightHand)
    : ToolComponent(nullptr), m_services(std::move(services)), m_rightHand(rightHand) {
    // The visual is this menu's own copy, so its labels, icons and colours are set without
    // touching the template. Without a machine or a template m_visual stays null, and SetServices
    // can try again later.
    if (MenuStateMachine* menus = Menus())
        if (const KZ::GUIElement* source = menus->GetRadialMenuTemplate()) m_visual = source->Clone();
    // A section shows an icon only once a tool gives it one.
    for (size_t i = 0; m_visual && i < m_visual->GetChildCount(); ++i)
        if (KZ::GUIElement* icon = SectionIcon(*m_visual->GetChild(i))) icon->SetVisible(false);
    // Sphere i stands for section i. They start disabled, and Update enables those of the active
    // sections while the menu is open.
    for (auto& sphere : m_spheres) {
        sphere = std::make_shared<InteractiveSphere>();
        sphere->SetRadius(k_sectionRadius);
        sphere->m_enabled = false;
        m_sphereScene.Add(sphere, k_group);
    }
}

RadialMenuComponent::~RadialMenuComponent() {
    // The hand's radial view must not go on drawing a visual that is gone.
    if (MenuStateMachine* menus = Menus(); menus && m_visual) menus->ReleaseRadialMenuHandler(m_visual.get());
}

void RadialMenuComponent::SetServices(RadialMenuServices services) {
    m_services = std::move(services);
    // A visual that already exists is kept with whatever was set on it; only the services are
    // replaced.
    if (m_visual) return;
    if (MenuStateMachine* menus = Menus())
        if (const KZ::GUIElement* source = menus->GetRadialMenuTemplate()) m_visual = source->Clone();
    // SetLabel writes to m_labels, so the loop walks a copy rather than the map being written.
    const std::map<int, std::string> labels = m_labels;
    for (const auto& [section, text] : labels) SetLabel(section, text);
}

void RadialMenuComponent::SetCallback(int section, int event, std::function<void()> callback) {
    // The event becomes an array index below, so the range has to be checked before m_callbacks is
    // touched.
    if (section < k_up || section > k_center || event < k_enter || event > k_hold) {
        Print(LogWarning, "Radial menu: no section %d or event %d", section, event);
        return;
    }
    auto& map = m_callbacks[static_cast<size_t>(event)];
    if (callback)
        map[section] = std::move(callback);
    else
        map.erase(section);
}

void RadialMenuComponent::SetLabel(int section, const std::string& text) {
    // Stored even when there is no visual yet, which is what lets SetServices show it on one made
    // later.
    m_labels[section] = text;
    // The section's own label on the radial view shows it too.
    if (m_visual && section >= 0 && static_cast<size_t>(section) < m_visual->GetChildCount())
        if (KZ::GUILabel* label = SectionLabel(*m_visual->GetChild(static_cast<size_t>(section)))) label->m_text = text;
}

std::string RadialMenuComponent::GetLabel(int section) const {
    const auto found = m_labels.find(section);
    return found == m_labels.end() ? std::string() : found->second;
}

// The name is remembered before the visual is looked at, so GetIcon gives the same answer whether
// or not the icon can be shown.
void RadialMenuComponent::SetIcon(int section, const std::string& texture) {
    if (texture.empty())
        m_icons.erase(section);
    else
        m_icons[section] = texture;
    // The section's icon place on the radial view shows the texture, or nothing without one.
    if (!m_visual || section < 0 || static_cast<size_t>(section) >= m_visual->GetChildCount()) return;
    KZ::GUIElement* icon = SectionIcon(*m_visual->GetChild(static_cast<size_t>(section)));
    if (!icon) return;
    icon->SetVisible(!texture.empty());
    if (texture.empty()) return;
    if (auto material = KZ::GUIGraphics::CreateMaterialInstance("SpriteTextured", "Radial icon " + texture)) {
        KZ::GUIGraphics::AddTexture(*material, texture);
        // Icon files keep their first row on top.
        if (!icon->m_renderProxy.GetMesh())
            icon->m_renderProxy.SetMesh(KZ::GUIGraphics::CreateQuad({0.0f, 0.0f}, {1.0f, 1.0f}, true));
        icon->m_renderProxy.SetColor(glm::vec4(1.0f));
        icon->m_renderProxy.SetMaterial(std::move(material));
        icon->SetRenderProxy(icon->m_renderProxy);
    }
}

std::string RadialMenuComponent::GetIcon(int section) const {
    const auto found = m_icons.find(section);
    return found == m_icons.end() ? std::string() : found->second;
}

bool RadialMenuComponent::HasCallback(int section, int event) const {
    // The range test precedes Bound, which indexes m_callbacks by the event without checking it.
    return section >= k_up && section <= k_center && event >= k_enter && event <= k_hold && Bound(event, section);
}

void RadialMenuComponent::Trigger(int section, int event) {
    if (HasCallback(section, event)) Call(event, section);
}

void RadialMenuComponent::RegisterRadialHandler(bool rightHand) {
    if (MenuStateMachine* menus = Menus(); menus && m_visual) menus->SetRadialMenuHandler(m_visual.get(), rightHand);
}

int RadialMenuComponent::SectionFromSuffix(const std::string& suffix) {
    // The order has to follow the Section enum because the index itself is returned: "_left"
    // stands at 2, which is k_left. An unknown suffix gives k_none.
    static const char* const k_suffixes[] = {"_up", "_down", "_left", "_right", "_center"};
    for (int i = 0; i < 5; ++i)
        if (suffix == k_suffixes[i]) return i;
    return k_none;
}

bool RadialMenuComponent::IsOpen() const {
    return m_services.display && m_services.display->IsViewVisible(RadialView(m_rightHand));
}

bool RadialMenuComponent::Bound(int event, int section) const {
    return m_callbacks[static_cast<size_t>(event)].count(section) != 0;
}

// The event must be within 0-3, but any section may be passed. k_none never has an entry, since
// SetCallback refuses it, so calls made before a section is chosen do nothing.
void RadialMenuComponent::Call(int event, int section) {
    const auto& map = m_callbacks[static_cast<size_t>(event)];
    const auto found = map.find(section);
    if (found == map.end()) return;
    // A callback may rebind this very entry: it runs from a copy.
    const std::function<void()> callback = found->second;
    callback();
}

// Sets one bit for each direction that has a callback of any kind: up and right alone give 1 + 8 =
// 9. The centre is left out, so a menu with callbacks only there counts as empty and a pad press
// does not open it.
bool RadialMenuComponent::PublishActiveSections() {
    unsigned mask = 0;
    for (int section = k_up; section <= k_right; ++section)
        for (int event = k_enter; event <= k_hold; ++event)
            if (Bound(event, section)) mask |= 1u << section;
    m_activeSections = mask;
    if (m_services.display) m_services.display->SetActiveRadialSections(m_rightHand, mask);
    return mask != 0;
}

// The section number doubles as the index of the visual's child. Every child is coloured again, so
// the earlier highlight goes at the same time.
void RadialMenuComponent::SelectSection(int section) {
    if (m_services.display) m_services.display->SetSelectedRadial(section, m_rightHand);
    if (!m_visual) return;
    const glm::vec4 accent = KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid");
    const glm::vec4 other(40.0f / 255.0f, 40.0f / 255.0f, 40.0f / 255.0f, 1.0f);
    for (size_t i = 0; i < m_visual->GetChildCount(); ++i)
        m_visual->GetChild(i)->m_renderProxy.SetColor(static_cast<int>(i) == section ? accent : other);
}

glm::vec3 RadialMenuComponent::ScenePosition(const KZ::VR::IController& controller) const {
    return m_services.world ? m_services.world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
}

void RadialMenuComponent::Place(const KZ::VR::IController& controller) {
    m_centre = ScenePosition(controller);
    // Upright (z is up), facing the user's centre point across the horizontal plane.
    const glm::vec3 towards = (m_services.world ? m_services.world->GetTransformedCenter() : glm::vec3(0.0f)) - m_centre;
    glm::vec2 d(towards.x, towards.y);
    const float length = std::hypot(d.x, d.y);
    // Right above (or below) the centre there is no horizontal direction to face: the menu
    // keeps the way it faced last.
    if (length > 1e-6f && std::isfinite(length)) {
        d /= length;
        // The columns are side, up and the horizontal direction to the user's centre, a
        // right-handed frame. A centre straight along +y gives d = (0, 1), so side is (-1, 0, 0),
        // up (0, 0, 1) and the facing direction (0, 1, 0).
        m_orientation = glm::mat4(glm::vec4(-d.y, d.x, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 1.0f, 0.0f),
                                  glm::vec4(d.x, d.y, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    }
    if (m_services.display) {
        // The position goes into the display's copy only. m_orientation stays without a
        // translation; Update and DrawGuides read its columns as directions.
        glm::mat4 transform = m_orientation;
        transform[3] = glm::vec4(m_centre, 1.0f);
        m_services.display->SetRadialTransform(transform, m_rightHand);
    }
}

void RadialMenuComponent::Show(bool shown) {
    if (m_services.display) m_services.display->SetViewVisible(RadialView(m_rightHand), shown);
}

void RadialMenuComponent::Pulse(const KZ::VR::IControllerPtr& controller) const {
    // Only hand controllers have haptics.
    if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get())) hand->TriggerHapticPulse(1.0f, 0);
}

bool RadialMenuComponent::OnButtonPress(const KZ::VR::IControllerPtr& controller, int button) {
    if (!controller || Settings().GetBoolVariable("demoMode")) return false;
    if (button == KZ::VR::ButtonPad) {
        // Registered anew at each pad press and release, so that the hand's view draws this menu
        // even if another visual was set for it in between.
        RegisterRadialHandler(m_rightHand);
        if (IsOpen()) {
            // Only a mark: the menu stays up until the pad is released, so a section can still be
            // clicked with this press.
            m_reopenCloses = true;
        } else if (PublishActiveSections()) {
            Place(*controller);
            Show(true);
            if (m_services.display) m_services.display->StartScaleTimer(m_rightHand);
            Call(k_enter, m_section);
            m_section = k_none;
        }
        return false;
    }
    if (button == KZ::VR::ButtonTrigger && IsOpen()) {
        // Armed only by a press made while the menu is open, so a trigger already held when the
        // menu appears does not click when it is let go.
        m_triggerArmed = true;
        return true;
    }
    return false;
}

bool RadialMenuComponent::OnButtonUnpress(const KZ::VR::IControllerPtr& controller, int button) {
    if (!controller) return false;
    if (button == KZ::VR::ButtonTrigger) {
        Place(*controller);
        if (!IsOpen() || !m_triggerArmed) return false;
        Pulse(controller);
        // The click runs before m_section is cleared and the view hidden, so the callback still
        // finds the menu open with its chosen section.
        Call(k_click, m_section);
        SelectSection(k_center);
        m_section = k_none;
        Show(false);
        m_triggerArmed = false;
        return true;
    }
    if (button != KZ::VR::ButtonPad) return false;
    RegisterRadialHandler(m_rightHand);
    if (IsOpen()) {
        Pulse(controller);
        // Without a click callback the release leaves the menu open. For example, the first press
        // opens it, a release at an unbound centre keeps it up, the second press sets
        // m_reopenCloses and its release closes it.
        if (Bound(k_click, m_section)) {
            Call(k_click, m_section);
            Show(false);
        }
        if (m_reopenCloses) Show(false);
        SelectSection(k_center);
        m_section = k_none;
        m_triggerArmed = false;
    }
    m_reopenCloses = false;
    // The pad's release is consumed even when the menu was not open, unlike its press, which never
    // is.
    return true;
}

void RadialMenuComponent::OnButtonUntouch(const KZ::VR::IControllerPtr&, int button) {
    // Once a release has clicked and hidden the menu, the untouch that follows sends no leave.
    if (button == KZ::VR::ButtonPad && IsOpen()) Call(k_leave, m_section);
}

void RadialMenuComponent::Update(const KZ::VR::IControllerPtr& controller, float seconds) {
    if (!controller) return;
    if (!IsOpen()) {
        for (auto& sphere : m_spheres) sphere->m_enabled = false;
        // Reporting goes on while the menu is closed, so listeners also learn that it has shut.
        Report();
        return;
    }
    // Callbacks may be bound or removed while the menu is open, so the mask is built again each
    // frame.
    PublishActiveSections();
    if (!m_spheresPlaced || m_centre != m_sphereCentre || m_orientation != m_sphereOrientation) {
        const glm::vec3 up(0.0f, 0.0f, 1.0f);
        const glm::vec3 side(m_orientation[0]);
        // Listed in Section order, because the index of a sphere is later taken as its section.
        // With side at (-1, 0, 0) the left sphere stands 0.1 towards +x and the right one 0.1
        // towards -x.
        const glm::vec3 places[4] = {m_centre + k_offset * up, m_centre - k_offset * up, m_centre - k_offset * side,
                                     m_centre + k_offset * side};
        for (size_t i = 0; i < m_spheres.size(); ++i) {
            glm::mat4 place(1.0f);
            place[3] = glm::vec4(places[i], 1.0f);
            m_spheres[i]->SetModelMatrix(place);
        }
        m_sphereCentre = m_centre;
        m_sphereOrientation = m_orientation;
        m_spheresPlaced = true;
    }
    const glm::vec3 position = ScenePosition(*controller);
    // Written as a negated comparison so that a NaN distance, which fails every comparison, closes
    // the menu too.
    if (!(glm::length(position - m_centre) <= k_closeDistance)) {
        // Carried away: closed without a click.
        Show(false);
        m_reopenCloses = false;
        m_triggerArmed = false;
        // Nothing is reported in this frame; the next Update finds the menu closed and reports
        // that.
        return;
    }
    // The spheres of the active sections alone can be entered.
    for (size_t i = 0; i < m_spheres.size(); ++i) m_spheres[i]->m_enabled = ((m_activeSections >> i) & 1u) != 0;
    const ObjectScene::ObjectPtr sphere = m_sphereScene.GetClosestObject(position, 0.0f);
    if (!sphere) {
        // Outside the enabled spheres the hand counts as being at the centre, however far it has
        // moved within the closing distance.
        m_section = k_center;
    } else if (sphere != m_lastSphere) {
        // The pulse and the lookup happen only on reaching another sphere, so a hand resting in
        // one does not buzz every frame.
        Pulse(controller);
        for (size_t i = 0; i < m_spheres.size(); ++i)
            if (m_spheres[i] == sphere) m_section = static_cast<int>(i);
    }
    m_lastSphere = sphere;
    if (m_section != m_lastSection) {
        // The old section is left before the new one is entered, with the highlight moved in
        // between. The hold callback below then runs in every open frame, including the one of the
        // change.
        Call(k_leave, m_lastSection);
        SelectSection(m_section);
        m_lastSection = m_section;
        RegisterRadialHandler(m_rightHand);
        Call(k_enter, m_section);
    }
    Call(k_hold, m_section);
    DrawGuides(position, seconds);
    Report();
}

void RadialMenuComponent::DrawGuides(const glm::vec3& hand, float seconds) {
    if (!m_services.lines || m_activeSections == 0) return;
    // Only this user sees them; the dashes crawl with the frame time.
    const float width = 0.0015f;
    const glm::ivec4 grey(120, 120, 120, 120);
    GeometryRenderer& lines = *m_services.lines;
    CrawlingDashes& dashes = m_services.dashes ? *m_services.dashes : m_ownDashes;
    dashes.Draw(lines, hand, m_centre, width, grey, seconds, false);
    const glm::vec3 side(m_orientation[0]), up(m_orientation[1]), towards(m_orientation[2]);
    // (e, f): up, down, left and right in the menu's plane.
    const glm::vec2 ends[4] = {{0.5f, 0.0f}, {-0.5f, 0.0f}, {0.0f, -0.5f}, {0.0f, 0.5f}};
    for (int section = k_up; section <= k_right; ++section) {
        if (((m_activeSections >> section) & 1u) == 0) continue;
        const glm::vec2 e = ends[section];
        // Both ends lie 0.05 behind the menu's plane, away from the user's centre. For up, e is
        // (0.5, 0), so the guide ends 0.05 above its start, halfway to the height of the sphere at
        // 0.1.
        dashes.Draw(lines, m_centre - 0.05f * towards, m_centre + 0.1f * (e.x * up + e.y * side - 0.5f * towards),
                               width, grey, seconds, false);
    }
}

void RadialMenuComponent::Report() {
    if (!m_services.report || !m_services.sharing || !m_services.sharing()) return;
    // m_section stays within 0-5, k_none included, so it fits the byte.
    m_services.report(m_rightHand, IsOpen(), static_cast<uint8_t>(m_section));
}
