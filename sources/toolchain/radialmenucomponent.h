#pragma once
// A tool's small four-way menu at the hand. Pressing the touch pad opens it where the
// controller is, its sections 0.1 up, down, left and right of that point in an upright plane
// turned towards the user's centre; moving the whole controller into a section selects it and
// releasing the touch pad (or a trigger pressed while open) activates it. The display draws it
// as the hand's radial view from this component's copy of the machine's radial template.
// Frame thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "interactiveobject/objectscene.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "toolchain/crawlingdashes.h"
#include "toolchain/toolcomponent.h"

class GeometryRenderer;
class InteractiveSphere;
class MenuStateMachine;
class VirtualDisplay;
namespace KZ {
class GUIElement;
class VRWorldTransform;
}

// What the component reaches of the session; any may be null or empty.
struct RadialMenuServices {
    VirtualDisplay* display = nullptr;
    // Asked at each use: the machine may go before the tools do.
    std::function<MenuStateMachine*()> menus;
    const KZ::VRWorldTransform* world = nullptr;
    // Where the dashed guides to the sections are drawn (the frame's shared geometry).
    GeometryRenderer* lines = nullptr;
    // The phase the guides crawl with, shared with the other hand's lines; without it the menu
    // keeps its own.
    CrawlingDashes* dashes = nullptr;
    // True while a room or a narration recording hears of the radial menus.
    std::function<bool()> sharing;
    std::function<void(bool rightHand, bool open, uint8_t section)> report;
};

// The tool holds its radial menu apart from its other components (Toolchain::GetRadialMenu), and
// the toolchain manager hands it the tool hand's input; a tool list may name it, so that a tool
// has one without the list's radial flag.
class RadialMenuComponent : public ToolComponent {
public:
    using TypeFamily = RadialMenuComponent;
    enum Section : int { k_up = 0, k_down = 1, k_left = 2, k_right = 3, k_center = 4, k_none = 5 };
    enum Event : int { k_enter = 0, k_leave = 1, k_click = 2, k_hold = 3 };
    // How far the controller may stray from the opening point before the menu closes.
    static constexpr float k_closeDistance = 0.5f;
    static constexpr float k_sectionRadius = 0.075f;

    RadialMenuComponent(RadialMenuServices services, bool rightHand);
    ~RadialMenuComponent();
    // A menu made before the session's services were known (named by the tool list) gets them
    // here, with its visual; labels set before then show on it.
    void SetServices(RadialMenuServices services);
    bool HasServices() const { return m_services.display || m_services.menus; }

    // An empty callable removes the entry; sections outside 0-4 or events outside 0-3 are
    // refused (logged).
    void SetCallback(int section, int event, std::function<void()> callback);
    void SetLabel(int section, const std::string& text);
    std::string GetLabel(int section) const;
    // The texture name of a section's icon; empty for none.
    void SetIcon(int section, const std::string& texture);
    std::string GetIcon(int section) const;
    bool HasCallback(int section, int event) const;
    // Runs a section's callback of that kind, as the pointer would; nothing when unbound.
    void Trigger(int section, int event);
    // Makes this menu's visual the one the hand's radial view draws.
    void RegisterRadialHandler(bool rightHand);
    static int SectionFromSuffix(const std::string& suffix);

    // Controller input of the tool's hand; true when consumed.
    bool OnButtonPress(const KZ::VR::IControllerPtr& controller, int button);
    bool OnButtonUnpress(const KZ::VR::IControllerPtr& controller, int button);
    void OnButtonUntouch(const KZ::VR::IControllerPtr& controller, int button);
    void Update(const KZ::VR::IControllerPtr& controller, float seconds);
    using ToolComponent::OnButtonPress;
    using ToolComponent::OnButtonUnpress;
    using ToolComponent::OnButtonUntouch;
    using ToolComponent::Update;

    bool IsOpen() const;
    int GetSection() const { return m_section; }
    KZ::GUIElement* GetVisual() const { return m_visual.get(); }
    const glm::vec3& GetCentre() const { return m_centre; }

private:
    void Call(int event, int section);
    bool Bound(int event, int section) const;
    // Tells the display which sections are active; false when none is.
    bool PublishActiveSections();
    void SelectSection(int section);
    void Place(const KZ::VR::IController& controller);
    void Show(bool shown);
    void Pulse(const KZ::VR::IControllerPtr& controller) const;
    glm::vec3 ScenePosition(const KZ::VR::IController& controller) const;
    void Report();
    // Dashed guides from the hand to the centre and from the centre to each active section.
    void DrawGuides(const glm::vec3& hand, float seconds);
    MenuStateMachine* Menus() const { return m_services.menus ? m_services.menus() : nullptr; }

    RadialMenuServices m_services;
    CrawlingDashes m_ownDashes;
    bool m_rightHand;
    int m_section = k_none;
    int m_lastSection = k_none;
    std::array<std::map<int, std::function<void()>>, 4> m_callbacks;
    std::map<int, std::string> m_labels;
    std::map<int, std::string> m_icons;
    std::unique_ptr<KZ::GUIElement> m_visual;
    bool m_reopenCloses = false;
    bool m_triggerArmed = false;
    glm::mat4 m_orientation{1.0f};
    glm::vec3 m_centre{0.0f};
    // Where the section spheres were last put: a placement that does not move the menu (a
    // trigger released on the spot) must not hide that the spheres still stand elsewhere.
    glm::mat4 m_sphereOrientation{1.0f};
    glm::vec3 m_sphereCentre{0.0f};
    bool m_spheresPlaced = false;
    ObjectScene m_sphereScene;
    std::array<std::shared_ptr<InteractiveSphere>, 4> m_spheres;
    std::shared_ptr<InteractiveObject> m_lastSphere;
    unsigned m_activeSections = 0;
};
