#pragma once
// The parts a tool is made of. Each component hears the controller events of its tool's hand
// and a per-frame update; it reaches its siblings only through its Toolchain. Components are
// found by a type id drawn at run time on a class's first request, so ids depend on the order
// of first use: they are never stored or sent anywhere.
#include <cstdint>
#include <list>
#include <memory>

#include <glm/vec3.hpp>

#include "rendering/kzvr/kzvrcontroller.h"

namespace pugi {
class xml_node;
}

class ConfigSettings;
class Toolchain;
class DefaultToolScene;
class DefaultToolDevices;
class ToolMenuHandler;
class LinePointerComponent;

// The next free component type id; every class's id is taken from here once.
int32_t DrawComponentTypeId();

// The id of a component class. Scene classes and menu handlers name their family's base
// as `TypeFamily`, so a tool holds at most one of each.
template <class T>
int32_t ComponentTypeId() {
    static const int32_t s_id = DrawComponentTypeId();
    return s_id;
}
template <class T>
int32_t ComponentTypeIdOf() {
    return ComponentTypeId<typename T::TypeFamily>();
}

class ToolComponent {
public:
    using TypeFamily = ToolComponent;
    // Input modes: an "always" component hears every event; a "queue" one only while no
    // component before it has taken the event.
    static constexpr int32_t k_queue = 0;
    static constexpr int32_t k_always = 1;

    explicit ToolComponent(Toolchain* toolchain) : m_toolchain(toolchain) {}
    virtual ~ToolComponent() = default;
    ToolComponent(const ToolComponent&) = delete;
    ToolComponent& operator=(const ToolComponent&) = delete;

    // Each returns whether the component took the event.
    virtual bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button);
    virtual bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button);
    virtual bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button);
    virtual bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button);
    // Reads the component's own element of the tool list.
    virtual void Init(const pugi::xml_node& element);
    virtual void Update(float dt) {}
    virtual bool IsHidden() const { return true; }
    // A tool with a disabled component is offered greyed out.
    virtual bool IsDisabled() const { return false; }

    DefaultToolScene* GetScene() const;
    DefaultToolDevices* GetDevices() const;
    ToolMenuHandler* GetMenuHandler() const;
    LinePointerComponent* GetLinePointer() const;
    Toolchain* GetToolchain() const { return m_toolchain; }
    // The settings of the tool's engine (the process's default ones without a tool).
    ConfigSettings& Settings() const;

    // The pointer tip in the scene, and in the current project (the origin without one).
    glm::vec3 GetControllerTipPosition(const KZ::VR::IController& controller) const;
    glm::vec3 GetControllerTipInProject(const KZ::VR::IController& controller) const;

    int32_t m_inputMode = k_always;
    int32_t m_priority = 0;

protected:
    Toolchain* m_toolchain;
};

// Which controllers exist: the two hands, and the primary and secondary controller (the right
// hand first, then any other hand controller the back end tracks).
class DefaultToolDevices : public ToolComponent {
public:
    using TypeFamily = DefaultToolDevices;
    using ToolComponent::ToolComponent;

    bool IsHidden() const override { return false; }
    KZ::VR::IControllerPtr GetLeftController() const { return m_left ? m_left : m_secondary; }
    KZ::VR::IControllerPtr GetRightController() const { return m_right ? m_right : m_primary; }
    KZ::VR::IControllerPtr GetPrimaryController() const { return m_primary; }
    KZ::VR::IControllerPtr GetSecondaryController() const { return m_secondary; }
    void SetControllers(const std::list<KZ::VR::IControllerPtr>& devices, KZ::VR::IControllerPtr left,
                        KZ::VR::IControllerPtr right);
    bool HasSecondaryController() const { return m_secondary != nullptr; }
    bool IsRightPrimary() const { return true; }

private:
    KZ::VR::IControllerPtr m_left;
    KZ::VR::IControllerPtr m_right;
    KZ::VR::IControllerPtr m_primary;
    KZ::VR::IControllerPtr m_secondary;
    std::list<KZ::VR::IControllerPtr> m_devices;
};

// Draws a controller's pointing laser for the other components of its tool; it has no state
// of its own.
class LinePointerComponent : public ToolComponent {
public:
    using TypeFamily = LinePointerComponent;
    using ToolComponent::ToolComponent;
    // A length not above 0 (or not a number) draws the longest laser.
    static constexpr float k_longestLaser = 1000.0f;
    // The laser starts this far ahead of the controller, clear of its model.
    static constexpr float k_laserStart = 0.05f;

    bool IsHidden() const override { return false; }
    void ShowLaser() {}
    // Along the controller's -z in the scene, from its position; `share` copies the laser to
    // the other users of a room. Nothing without the tool's geometry renderer.
    void DrawLaser(const KZ::VR::IController& controller, float length, float width, const glm::ivec3& colour,
                   bool share) const;
};
