#pragma once
// One tool on one hand, as the tool list describes it: its name, icon, display name and
// description, whether the local user is offered it, its own menu when it has one, and the
// components that give it its behaviour. The components are held by type id; the dispatch
// order puts the "always" components first, then the "queue" ones by descending priority.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "rendering/kzvr/kzvrcontroller.h"
#include "toolchain/sharedhandstate.h"
#include "toolchain/toolcomponent.h"

class ConfigSettings;
class DefaultToolMenuAction;
class DefaultToolObjectMover;
class GeometryRenderer;
class LineRunSync;
class RadialMenuComponent;
class SwipeControlComponent;
class TeleportComponent;
class ToolMenuHandler;
class VoxelProject;
struct LocomotionServices;
namespace KZ {
class IMaterialFactory;
class VRWorldTransform;
}  // namespace KZ

struct ToolDescription {
    std::string name;
    std::string displayName;
    std::string icon;
    std::string description;
    // The layout of the tool's own menu; empty for a tool without one.
    std::string menu;
    // Spoken word that selects the tool.
    std::string voiceCmd;
    // Sort key of the tool lists.
    int32_t order = 0;
    // Offered on the toolbar; tools the program hands out itself are not.
    bool user = true;
    // Usable only with a project open.
    bool needsProject = false;
    // Has a radial menu at the hand.
    bool radial = false;

    static ToolDescription Named(std::string toolName) {
        ToolDescription tool;
        tool.name = std::move(toolName);
        return tool;
    }
};

// What the components reach of the session through their tool. Pointers may be null.
struct ToolContext {
    const KZ::VRWorldTransform* world = nullptr;
    // The engine's settings; null reads the process's default ones.
    ConfigSettings* settings = nullptr;
    ConfigSettings& Settings() const;
    // A scene point in the current project's coordinates; false without a project.
    std::function<bool(const glm::vec3& scene, glm::vec3& project)> worldToProject;
    // The projects the tools edit: the current one, the attached one, the other of the two,
    // and whether edits of the current one apply to the attached one too. Null or false
    // without them.
    std::function<VoxelProject*()> currentProject;
    std::function<VoxelProject*()> attachedProject;
    std::function<VoxelProject*()> previousProject;
    std::function<bool()> hasBoundProject;
    // The active headset's kind (-1 without one) and the controller model name of a hand.
    std::function<void(bool right, int& kind, std::string& controllerModel)> headset;
    // The session's materials, with which controller models load; unset, scenes load none.
    std::function<KZ::IMaterialFactory*()> materials;
    // What the teleport and the swipe gestures reach; none leaves them idle.
    std::shared_ptr<const LocomotionServices> locomotion;
    // The parts the toolchain manager drives for every tool: each hand's menu pointer (0 right,
    // 1 left) and the one object mover of both hands. A tool list that names them gets these
    // very parts, so that nothing points or grabs twice; null without a manager.
    std::array<std::shared_ptr<DefaultToolMenuAction>, 2> menuActions;
    std::shared_ptr<DefaultToolObjectMover> objectMover;
    // What both hands' tools share (the drag, the dashes' phase): one per context, so one per
    // engine.
    std::shared_ptr<SharedHandState> shared = std::make_shared<SharedHandState>();
    // The frame's shared geometry (the lasers), and what copies a run to the other users.
    GeometryRenderer* geometry = nullptr;
    LineRunSync* lines = nullptr;
};

class Toolchain {
public:
    Toolchain(ToolDescription description, bool rightHand, const ToolContext* context = nullptr);
    ~Toolchain();
    Toolchain(const Toolchain&) = delete;
    Toolchain& operator=(const Toolchain&) = delete;

    const std::string& GetName() const { return m_description.name; }
    const ToolDescription& GetDescription() const { return m_description; }
    bool IsRightHand() const { return m_hand == 1; }
    // Icon texture, display name, description.
    std::array<std::string, 3> GetIcon() const {
        return {m_description.icon, m_description.displayName, m_description.description};
    }
    ToolMenuHandler* GetMenuHandler() const { return m_ownMenuHandler ? m_ownMenuHandler : m_menuHandler.get(); }
    // A tool's own handler class, which lives as one of the tool's components, replaces the
    // plain one.
    void SetMenuHandler(ToolMenuHandler* handler);
    // A tool whose menu needs its own handler, owned by the tool, replaces the plain one.
    void SetMenuHandler(std::unique_ptr<ToolMenuHandler> handler);
    // Null for a tool without one; the tool chains give it its services when the tool is first
    // taken into the hand.
    RadialMenuComponent* GetRadialMenu() const { return m_radialMenu.get(); }
    void SetRadialMenu(std::unique_ptr<RadialMenuComponent> radial);

    // Components. AddComponent replaces a component of the same id (so a second scene replaces
    // the first); GetComponent never grows the table.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        const size_t id = static_cast<size_t>(ComponentTypeIdOf<T>());
        if (id >= m_components.size()) m_components.resize(id + 1);
        auto component = std::make_shared<T>(this, std::forward<Args>(args)...);
        T* raw = component.get();
        m_components[id] = std::move(component);
        return raw;
    }
    // Stores a part shared with its owner (the manager's pointer or mover) as this tool's.
    template <class T>
    T* AdoptComponent(std::shared_ptr<T> component) {
        const size_t id = static_cast<size_t>(ComponentTypeIdOf<T>());
        if (id >= m_components.size()) m_components.resize(id + 1);
        T* raw = component.get();
        m_components[id] = std::move(component);
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        const size_t id = static_cast<size_t>(ComponentTypeIdOf<T>());
        return id < m_components.size() ? static_cast<T*>(m_components[id].get()) : nullptr;
    }
    DefaultToolScene* GetScene() const;
    DefaultToolDevices* GetDevices() const { return GetComponent<DefaultToolDevices>(); }
    // Null for a tool without one.
    TeleportComponent* GetTeleport() const;
    SwipeControlComponent* GetSwipeControl() const;
    const std::vector<std::shared_ptr<ToolComponent>>& GetComponents() const { return m_components; }
    const std::vector<std::shared_ptr<ToolComponent>>& GetOrderedComponents() const { return m_orderedComponents; }
    void SortComponents();
    // Hands one event to the components in dispatch order; true when one took it.
    bool DispatchInput(const std::function<bool(ToolComponent&)>& event);
    // Every component, in type-id order, whatever its mode.
    void Update(float dt);
    // Loads the scene's controller model for the tool's hand once it is needed.
    void InitScene();
    // True when a component says the tool cannot be used now.
    bool IsDisabled() const;

    const std::string& GetVoiceCmd() const { return m_description.voiceCmd; }
    int32_t GetOrder() const { return m_description.order; }
    uint8_t m_hand = 1;
    int32_t m_labelState = 0;
    bool m_sceneNeedsInit = true;
    KZ::VR::IControllerPtr m_controller;
    const ToolContext* GetContext() const { return m_context; }
    // The settings of the engine the tool belongs to (the process's default ones without).
    ConfigSettings& GetSettings() const;

private:
    ToolDescription m_description;
    const ToolContext* m_context;
    std::vector<std::shared_ptr<ToolComponent>> m_components;
    std::vector<std::shared_ptr<ToolComponent>> m_orderedComponents;
    std::unique_ptr<ToolMenuHandler> m_menuHandler;
    ToolMenuHandler* m_ownMenuHandler = nullptr;
    std::unique_ptr<RadialMenuComponent> m_radialMenu;
};

using ToolchainPtr = std::shared_ptr<Toolchain>;
