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
#include <string>

#include <glm/mat4x4.hpp>

#include "kzframework/kzvr/kzvrbackend.h"
#include "menustates/menumachineservices.h"
#include "toolchain/defaulttoolmenuaction.h"
#include "toolchain/defaulttoolobjectmover.h"
#include "toolchain/toolfactory.h"

class CountingPointManager;
class GeometryRenderer;
class RadialMenuComponent;
class MenuStateMachine;
class ObjectScene;
class VirtualDisplay;
namespace KZ {
class VRWorldTransform;
}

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
    // True while a room or a narration recording hears of the radial menus, and the report.
    std::function<bool()> shareRadialMenus;
    std::function<void(bool rightHand, bool open, uint8_t section)> reportRadialMenu;
    // The frame's shared geometry (the radial menus' guide lines); may be null.
    GeometryRenderer* geometry = nullptr;
};

class ToolchainManager : public MenuToolchain, public KZ::VR::InputListener {
public:
    explicit ToolchainManager(ToolchainServices services);

    ToolFactory& GetToolFactory() { return m_factory; }
    const std::string& GetRightToolName() const { return m_names[0]; }
    const std::string& GetLeftToolName() const { return m_names[1]; }
    void SetRightTool(const ToolchainPtr& tool) { SetHandTool(0, tool); }
    void SetLeftTool(const ToolchainPtr& tool) { SetHandTool(1, tool); }
    // Every tool of both hands is made again on its next use.
    void ResetToolchains();
    // The menu machine is going before the tools: nothing reaches it from now on.
    void DetachMenus() { m_services.menus = nullptr; }

    // Per frame: wrist anchors, then each hand's pointing and grabbing.
    void Update(float seconds);
    void UpdateWristAnchors();
    const glm::mat4& GetWristAnchor() const { return m_wristAnchor; }
    const KZ::VR::IControllerPtr& GetController(int hand) const { return m_controllers[static_cast<size_t>(hand & 1)]; }
    const DefaultToolMenuAction& GetMenuAction(int hand) const { return m_menuActions[static_cast<size_t>(hand & 1)]; }
    bool IsGrabbing(int hand) const { return m_mover.IsGrabbing(hand); }
    // The radial menu of the hand's tool; null when the tool has none.
    RadialMenuComponent* GetRadialMenu(bool rightHand) { return RadialOf(rightHand ? 0 : 1); }

    // MenuToolchain
    const std::vector<std::string>& GetUserToolNames() const override { return m_factory.GetUserToolNames(); }
    bool GetToolIcon(const std::string& toolName, MenuToolIcon& icon) const override;
    std::vector<std::string> RebuildDisabledToolList() override;
    const std::string& GetToolName(bool rightHand) const override { return m_names[rightHand ? 0 : 1]; }
    bool SetTool(bool rightHand, const std::string& toolName) override;
    MenuToolHandler* GetMenuHandler(bool rightHand, const std::string& toolName) override;

    // KZ::VR::InputListener
    void OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void OnButtonTouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int) override {}
    void OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void OnControllersChanged(const std::list<KZ::VR::IControllerPtr>& devices, KZ::VR::IControllerPtr left,
                              KZ::VR::IControllerPtr right) override;

private:
    // 0 right, 1 left, -1 for a controller that is neither hand.
    int HandOf(const KZ::VR::IControllerPtr& controller) const;
    void SetHandTool(int hand, const ToolchainPtr& tool);
    glm::mat4 WorldPose(const KZ::VR::IController& controller) const;
    glm::vec3 WorldTip(const KZ::VR::IController& controller) const;
    bool MenuOpen() const;
    // The radial menu of the hand's tool, made with its services on first use; null for none.
    RadialMenuComponent* RadialOf(int hand);
    // The tool's own sections, filled as its touch pad goes down.
    void FillRadialMenu(int hand, RadialMenuComponent& radial);

    ToolchainServices m_services;
    ToolFactory m_factory;
    std::array<ToolchainPtr, 2> m_tools;
    std::array<std::string, 2> m_names;
    std::array<KZ::VR::IControllerPtr, 2> m_controllers;
    std::array<DefaultToolMenuAction, 2> m_menuActions;
    DefaultToolObjectMover m_mover;
    glm::mat4 m_wristAnchor{1.0f};
};
