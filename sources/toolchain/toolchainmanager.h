#pragma once
// The tool in each hand and the controllers that drive them: the tool factory with the tool
// list, the tool chain each hand holds, and per hand the default components that point at
// the menus (trigger on the control under the cursor, menu button to the menu machine) and
// grab scene objects (grip). The back end's controller events arrive here; Update runs once
// a frame on the frame thread.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string_view>
#include <string>

#include <glm/mat4x4.hpp>

#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menumachineservices.h"
#include "toolchain/controllerlabels.h"
#include "toolchain/defaulttoolmenuaction.h"
#include "toolchain/defaulttoolobjectmover.h"
#include "toolchain/toolfactory.h"

class ComponentRegistry;
class CountingPointManager;
class CountProofreader;
class GeometryRenderer;
class RadialMenuComponent;
struct RadialMenuServices;
class MenuStateMachine;
class Tutorial;
class ObjectScene;
class Tablet;
class VirtualDisplay;
namespace KZ {
class Camera;
class Model;
class VRWorldTransform;
}  // namespace KZ

// One hand of another user as the shared state holds it: its scene pose and tool name.
struct RemoteHand {
    int slot = 0;
    bool right = false;
    glm::mat4 pose{1.0f};
    std::string tool;
};

// What the tools reach of the session; the core fills it. Pointers may be null.
struct ToolchainServices {
    VirtualDisplay* display = nullptr;
    MenuStateMachine* menus = nullptr;
    ObjectScene* objects = nullptr;
    const KZ::VRWorldTransform* world = nullptr;
    std::function<bool()> projectOpen;
    // The wrist anchor of the primary wrist hand, every frame (the wristwatch takes it).
    std::function<void(const glm::mat4&)> attachToWrist;
    // The hands' tool names for the other users of a room.
    std::function<void(const std::string& right, const std::string& left)> reportToolNames;
    // The open project's counting points (the counting tool's radial menu); null for none.
    std::function<CountingPointManager*()> countingPoints;
    // Its proofreader, and what "Next Region" does when no region is left.
    std::function<CountProofreader*()> countProofreader;
    std::function<void()> proofreadingFinished;
    // True while a room or a narration recording hears of the radial menus, and the report.
    std::function<bool()> shareRadialMenus;
    std::function<void(bool rightHand, bool open, uint8_t section)> reportRadialMenu;
    // The frame's shared geometry (the radial menus' guide lines); may be null.
    GeometryRenderer* geometry = nullptr;
    // The component classes by name; without it tools have no components.
    std::shared_ptr<const ComponentRegistry> registry;
    // Adds the frame's time to the usage time of the hands' tools ("<right>R_<left>L").
    std::function<void(const std::string& key, float seconds)> logToolTime;
    // A grip click swaps tools only outside demo mode.
    std::function<bool()> demoMode;
    // What the tools' components reach of the session.
    ToolContext context;
    // What the button labels need.
    ControllerLabelServices labels;
    // The hands' scene poses for the other users (the identity for a hand without controller).
    std::function<void(const glm::mat4& left, const glm::mat4& right)> reportHandPoses;
    // True while the room's shared state lacks this user's tool name of a hand (the names are
    // then sent again).
    std::function<bool()> roomLacksToolNames;
    // The other users' hands to draw this frame (the list is refilled, not grown anew).
    std::function<void(std::vector<RemoteHand>& hands)> remoteHands;
    // The tablet the hands may point at instead of the menus; null for none.
    std::function<Tablet*()> tablet;
    // The menu pointers' laser and touch-pad scrolling.
    MenuPointerServices pointer;
};

class ToolchainManager : public MenuToolchain, public KZ::VR::InputListener {
public:
    explicit ToolchainManager(ToolchainServices services);
    ~ToolchainManager();

    // Reads the tool list and the button labels' constants.
    void Init();
    ToolFactory& GetToolFactory() { return m_factory; }
    ControllerLabels& GetLabels() { return m_labels; }
    const std::string& GetRightToolName() const { return m_names[0]; }
    const std::string& GetLeftToolName() const { return m_names[1]; }
    void SetRightTool(const ToolchainPtr& tool) { SetHandTool(0, tool); }
    void SetLeftTool(const ToolchainPtr& tool) { SetHandTool(1, tool); }
    // Each hand with a controller gets the transformation tool, the cut plane one step back
    // (exhibit mode switched on or off).
    void SelectDefaultTools();
    // Every tool of both hands is made again on its next use.
    void ResetToolchains();
    void SetToolTimeLog(std::function<void(const std::string& key, float seconds)> log) {
        m_services.logToolTime = std::move(log);
    }
    // The menu machine is going before the tools: nothing reaches it from now on.
    void DetachMenus() { m_services.menus = nullptr; }

    // Per frame: wrist anchors, then each hand's pointing and grabbing.
    void Update(float seconds);
    void UpdateWristAnchors();
    // Per view: the hands' controllers with their tools, then the other users' hands.
    void NonGUIDraw(const KZ::Camera& camera);
    // The other users' hands drawn by the last NonGUIDraw.
    int GetRemoteHandsDrawn() const { return m_remoteDrawn; }
    const glm::mat4& GetWristAnchor() const { return m_wristAnchor; }
    const KZ::VR::IControllerPtr& GetController(int hand) const { return m_controllers[static_cast<size_t>(hand & 1)]; }
    const DefaultToolMenuAction& GetMenuAction(int hand) const { return *m_menuActions[static_cast<size_t>(hand & 1)]; }
    bool IsGrabbing(int hand) const { return m_mover->IsGrabbing(hand); }
    // The radial menu of the hand's tool; null when the tool has none.
    RadialMenuComponent* GetRadialMenu(bool rightHand) { return RadialOf(rightHand ? 0 : 1); }

    // MenuToolchain
    const std::vector<std::string>& GetUserToolNames() const override { return m_factory.GetUserToolNames(); }
    bool GetToolIcon(const std::string& toolName, MenuToolIcon& icon) const override;
    std::vector<std::string> RebuildDisabledToolList() override;
    const std::string& GetToolName(bool rightHand) const override { return m_names[rightHand ? 0 : 1]; }
    bool SetTool(bool rightHand, const std::string& toolName) override;
    MenuToolHandler* GetMenuHandler(bool rightHand, const std::string& toolName) override;

    // The hand's active tool and the one before it (which a short grip click brings back).
    const ToolchainPtr& GetTool(bool rightHand) const { return m_tools[rightHand ? 0 : 1]; }
    const ToolchainPtr& GetPreviousTool(bool rightHand) const { return m_previous[rightHand ? 0 : 1]; }
    // A grip held at most this long and released swaps back to the previous tool.
    static constexpr float k_gripClickSeconds = 0.25f;
    // The haptic pulse of that swap, in milliseconds of the back end's pulse.
    static constexpr float k_swapPulse = 0.2f;
    // Both hands without a tool get these, the first as the previous tool.
    static constexpr const char* k_firstTool = "CutplaneTool";
    static constexpr const char* k_defaultTool = "transformTool";

    // KZ::VR::InputListener
    void OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void OnControllersChanged(const std::list<KZ::VR::IControllerPtr>& devices, KZ::VR::IControllerPtr left,
                              KZ::VR::IControllerPtr right) override;

private:
    // 0 right, 1 left, -1 for a controller that is neither hand.
    int HandOf(const KZ::VR::IControllerPtr& controller) const;
    void SetHandTool(int hand, const ToolchainPtr& tool);
    // Through the menu machine when there is one, so that its menus follow.
    void SelectTool(int hand, const std::string& name);
    // Hands one event to the components of the hand's active tool.
    void Dispatch(int hand, const std::function<bool(ToolComponent&)>& event);
    void OnGripClick(int hand);
    glm::mat4 WorldPose(const KZ::VR::IController& controller) const;
    glm::vec3 WorldTip(const KZ::VR::IController& controller) const;
    bool MenuOpen() const;
    Tablet* PointedTablet() const { return m_services.tablet ? m_services.tablet() : nullptr; }
    // The tutorial the tools report to (null for none); flags and events only while it runs.
    Tutorial* GetTutorial() const;
    bool TutorialFlag(const char* name) const;
    void TutorialEvent(const char* name);
    // The radial menu of the hand's tool, made with its services on first use; null for none.
    RadialMenuComponent* RadialOf(int hand);
    RadialMenuServices RadialServices();
    // The tool's own sections, filled as its touch pad goes down.
    void FillRadialMenu(int hand, RadialMenuComponent& radial);

    ToolchainServices m_services;
    ToolFactory m_factory;
    ControllerLabels m_labels;
    std::array<ToolchainPtr, 2> m_tools;
    std::array<ToolchainPtr, 2> m_previous;
    std::array<bool, 2> m_gripHeld{false, false};
    std::array<float, 2> m_gripTime{0.0f, 0.0f};
    // A trigger pressed on a menu: its release is the menu's too.
    std::array<bool, 2> m_triggerOnMenu{false, false};
    std::list<KZ::VR::IControllerPtr> m_devices;
    std::string m_usageKey;
    std::vector<RemoteHand> m_remoteHands;
    int m_remoteDrawn = 0;
    // Posed in turn at every remote hand that is drawn.
    std::shared_ptr<KZ::VR::DesktopController> m_remoteController =
        std::make_shared<KZ::VR::DesktopController>("multiplayerFakeController");
    std::unique_ptr<KZ::Model> m_drawModel;
    std::array<std::string, 2> m_names;
    std::array<KZ::VR::IControllerPtr, 2> m_controllers;
    std::array<std::shared_ptr<DefaultToolMenuAction>, 2> m_menuActions{std::make_shared<DefaultToolMenuAction>(),
                                                                        std::make_shared<DefaultToolMenuAction>()};
    std::shared_ptr<DefaultToolObjectMover> m_mover = std::make_shared<DefaultToolObjectMover>();
    glm::mat4 m_wristAnchor{1.0f};
};
