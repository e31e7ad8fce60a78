/*
 * Turns controller events and frame ticks into actions of the tool each hand holds. Both hands
 * live in parallel two-element arrays indexed 0 for right and 1 for left, while a tool's own
 * m_hand counts the other way round. An event is matched to a hand, offered to the tool's
 * components, then to its radial menu, and last to the menu pointer, the object mover or the menu
 * machine. Tool changes end in SetHandTool, which keeps the previous tool and the reported names
 * in step. Update moves grabbed objects and refreshes pointers, tools and reports; NonGUIDraw then
 * builds one model from the local tools and the remote hands.
 */
#include "toolchain/toolchainmanager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include <glm/gtc/type_ptr.hpp>

#include "configsettings/configsettings.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kzscene/kzmodel.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "toolchain/buttonlabel.h"
#include "toolchain/countingradialmenu.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/sharedhandstate.h"
#include "toolchain/locomotionservices.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolmenuhandler.h"
#include "tutorial/tutorial.h"
#include "virtualdisplay/virtualdisplay.h"

// m_labels is built from m_services, not from the moved-from parameter, so m_services has to stay
// declared before it in the class. The factory gets a pointer to the context inside this object,
// which therefore has to stay valid as long as the factory may use it.
ToolchainManager::ToolchainManager(ToolchainServices services)
    : m_services(std::move(services)), m_labels(m_services.labels) {
    // Tools whose list names the menu pointer or the object mover share these.
    m_services.context.menuActions = m_menuActions;
    m_services.context.objectMover = m_mover;
    m_factory.SetRegistry(m_services.registry.get());
    m_factory.SetContext(&m_services.context);
}

ToolchainManager::~ToolchainManager() = default;

void ToolchainManager::Init() {
    m_factory.LoadToolList();
    m_labels.LoadConstants();
}

// Leaves icon untouched and returns false when the tool list has no such name.
bool ToolchainManager::GetToolIcon(const std::string& toolName, MenuToolIcon& icon) const {
    const ToolDescription* tool = m_factory.GetDescription(toolName);
    if (!tool) return false;
    icon = {tool->icon, tool->displayName, tool->description};
    return true;
}

// Without a projectOpen callback the lists are rebuilt as if no project were open.
std::vector<std::string> ToolchainManager::RebuildDisabledToolList() {
    m_factory.RebuildToolLists(m_services.projectOpen && m_services.projectOpen());
    return m_factory.GetToolList();
}

// An unknown name returns false and the hand keeps the tool it has; it is not emptied.
bool ToolchainManager::SetTool(bool rightHand, const std::string& toolName) {
    ToolchainPtr tool = rightHand ? m_factory.GetRightTool(toolName) : m_factory.GetLeftTool(toolName);
    if (!tool) return false;
    SetHandTool(rightHand ? 0 : 1, tool);
    return true;
}

// Wiring and history run only for a non-null tool that differs from the current one. Setting
// CutplaneTool and then transformTool leaves CutplaneTool in m_previous; setting transformTool
// again changes nothing there. A null tool empties the hand but keeps m_previous.
void ToolchainManager::SetHandTool(int hand, const ToolchainPtr& tool) {
    const size_t h = static_cast<size_t>(hand & 1);
    if (tool && tool != m_tools[h]) {
        if (m_tools[h]) m_previous[h] = m_tools[h];
        // The tool's hand number is the reverse of the index here: index 0, the right hand,
        // becomes 1, and index 1 becomes 0.
        tool->m_hand = h == 0 ? 1 : 0;
        tool->m_controller = m_controllers[h];
        if (DefaultToolDevices* devices = tool->GetDevices()) devices->SetControllers(m_devices, m_controllers[1], m_controllers[0]);
    }
    m_tools[h] = tool;
    // A tool with a radial menu shows its own in the hand's radial view.
    if (RadialMenuComponent* radial = RadialOf(hand)) radial->RegisterRadialHandler(h == 0);
    std::string name = tool ? tool->GetName() : std::string();
    // The room hears of a change only: the same tool again is no news to the other users.
    if (name == m_names[h]) return;
    // The name is stored before the report, since the report sends both hands' names, right first.
    m_names[h] = std::move(name);
    if (m_services.reportToolNames) m_services.reportToolNames(m_names[0], m_names[1]);
}

// menus is a function and not a copied pointer, so a radial menu made earlier sees null once
// DetachMenus has run. The other pointers are copied as they are now. context.shared has to be set
// before this is called, because the address of its dashes is taken through it.
RadialMenuServices ToolchainManager::RadialServices() {
    RadialMenuServices services;
    services.display = m_services.display;
    services.menus = [this] { return m_services.menus; };
    services.world = m_services.world;
    services.lines = m_services.geometry;
    services.dashes = &m_services.context.shared->dashes;
    services.sharing = m_services.shareRadialMenus;
    services.report = m_services.reportRadialMenu;
    return services;
}

// Three cases: a menu that already has services is returned as it is, one without them receives
// them here, and a tool whose description asks for a radial menu but has none gets a new one. For
// other tools the result is null, as for an empty hand, so callers test it each time.
RadialMenuComponent* ToolchainManager::RadialOf(int hand) {
    const ToolchainPtr& tool = m_tools[static_cast<size_t>(hand & 1)];
    if (!tool) return nullptr;
    RadialMenuComponent* radial = tool->GetRadialMenu();
    // A menu the tool list named was made without the session; it is this hand's from now on.
    if (radial && !radial->HasServices()) radial->SetServices(RadialServices());
    if (radial || !tool->GetDescription().radial) return radial;
    tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialServices(), tool->IsRightHand()));
    return tool->GetRadialMenu();
}

// Matches the hand's tool name exactly against the table; a tool that is not listed keeps the
// sections it has. To fill another tool's menu from the session, add a row and raise the array's
// size.
void ToolchainManager::FillRadialMenu(int hand, RadialMenuComponent& radial) {
    // The tools whose radial menu is filled from the session rather than from their layout.
    using Fill = void (*)(RadialMenuComponent&, const ToolchainServices&);
    static const std::array<std::pair<std::string_view, Fill>, 1> k_fills = {{
        {"CountingTool",
         [](RadialMenuComponent& r, const ToolchainServices& s) {
             FillCountingRadialMenu(r, s.countingPoints, s.countProofreader, s.proofreadingFinished);
         }},
    }};
    const std::string& name = m_names[static_cast<size_t>(hand & 1)];
    for (const auto& [tool, fill] : k_fills)
        if (tool == name) fill(radial, m_services);
}

// Looks the tool up by name without putting it in a hand, so m_tools and m_previous stay as they
// are.
MenuToolHandler* ToolchainManager::GetMenuHandler(bool rightHand, const std::string& toolName) {
    ToolchainPtr tool = rightHand ? m_factory.FindTool(toolName) : m_factory.FindLeftTool(toolName);
    return tool ? tool->GetMenuHandler() : nullptr;
}

void ToolchainManager::ResetToolchains() {
    // The hands keep their tools; the factory makes the others again when asked.
    const std::string right = m_names[0];
    // The names are copied because SetTool may write to m_names while it still reads its argument.
    const std::string left = m_names[1];
    m_factory.LoadToolList();
    if (!right.empty()) SetTool(true, right);
    if (!left.empty()) SetTool(false, left);
}

// The null test has to come first: an empty hand's entry is null too, so a null controller would
// otherwise compare equal to it and pass for that hand.
int ToolchainManager::HandOf(const KZ::VR::IControllerPtr& controller) const {
    if (!controller) return -1;
    if (controller == m_controllers[0]) return 0;
    if (controller == m_controllers[1]) return 1;
    return -1;
}

// Gives the controller's pose in scene space. Without a world transform, controller space counts
// as scene space, and the position simply goes into the fourth column of the orientation.
glm::mat4 ToolchainManager::WorldPose(const KZ::VR::IController& controller) const {
    const glm::mat4& orientation = controller.GetOrientation();
    if (m_services.world) return m_services.world->TransformMatrixAt(orientation, controller.GetPosition());
    glm::mat4 pose = orientation;
    pose[3] = glm::vec4(controller.GetPosition(), 1.0f);
    return pose;
}

glm::vec3 ToolchainManager::WorldTip(const KZ::VR::IController& controller) const {
    return m_services.world ? m_services.world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
}

Tutorial* ToolchainManager::GetTutorial() const {
    const LocomotionServices* services = m_services.context.locomotion.get();
    return services ? services->tutorial : nullptr;
}

// False when there is no tutorial or it is not running, so a flag left over from an ended tutorial
// restricts nothing.
bool ToolchainManager::TutorialFlag(const char* name) const {
    const Tutorial* tutorial = GetTutorial();
    return tutorial && tutorial->IsRunning() && tutorial->GetVar(name);
}

void ToolchainManager::TutorialEvent(const char* name) {
    Tutorial* tutorial = GetTutorial();
    if (tutorial && tutorial->IsRunning()) tutorial->OnEvent(name);
}

bool ToolchainManager::MenuOpen() const { return m_services.menus && m_services.menus->IsMenuOpen(); }

void ToolchainManager::SelectTool(int hand, const std::string& name) {
    if (m_services.menus)
        m_services.menus->SelectTool(hand == 0, name);
    else
        SetTool(hand == 0, name);
}

// The order of the two selections matters: the second pushes the first into m_previous, so a short
// grip click then brings the cut plane. This also holds for a hand that already had the
// transformation tool, as it passes through the cut plane and back.
void ToolchainManager::SelectDefaultTools() {
    for (int hand : {1, 0}) {
        if (!m_controllers[static_cast<size_t>(hand)]) continue;
        SelectTool(hand, k_firstTool);
        SelectTool(hand, k_defaultTool);
    }
}

// Holds its own reference to the tool during the event, so a component that makes the hand change
// tools does not destroy the tool it is running in. The index is not masked here: callers have to
// turn away the -1 of HandOf first.
void ToolchainManager::Dispatch(int hand, const std::function<bool(ToolComponent&)>& event) {
    if (const ToolchainPtr tool = m_tools[static_cast<size_t>(hand)]) tool->DispatchInput(event);
}

// Swaps by name through SelectTool, so the tool given up becomes the previous one and a second
// click goes back. The limit is inclusive: with frames of 0.1 s, a grip held over two updates has
// 0.2 s and swaps, over three it has 0.3 s and does not.
void ToolchainManager::OnGripClick(int hand) {
    const size_t h = static_cast<size_t>(hand);
    if (m_services.demoMode && m_services.demoMode()) return;
    if (m_gripTime[h] > k_gripClickSeconds || !m_previous[h]) return;
    SelectTool(hand, m_previous[h]->GetName());
    // Not every controller type has haptics; for one that is no IHandController, or for an empty
    // hand, the cast gives null and the pulse is left out.
    if (auto* controller = dynamic_cast<KZ::VR::IHandController*>(m_controllers[h].get()))
        controller->TriggerHapticPulse(k_swapPulse, 0);
}

// Runs in a fixed order: changed hands are cleared while the old controllers are still known, then
// the new ones are stored, then tools are chosen, then wired. Choosing tools earlier would give
// them the old controllers through SetHandTool.
void ToolchainManager::OnControllersChanged(const std::list<KZ::VR::IControllerPtr>& devices, KZ::VR::IControllerPtr left,
                                            KZ::VR::IControllerPtr right) {
    // A hand that changes lets go of what it held, and a new controller starts without tools.
    for (int hand = 0; hand < 2; ++hand) {
        const KZ::VR::IControllerPtr& now = hand == 0 ? right : left;
        const size_t h = static_cast<size_t>(hand);
        if (now == m_controllers[h]) continue;
        m_mover->Release(hand);
        m_tools[h].reset();
        m_previous[h].reset();
        m_names[h].clear();
        m_gripHeld[h] = false;
        m_gripTime[h] = 0.0f;
    }
    // The caller may hand back this object's own list, which then needs no copy.
    if (&devices != &m_devices) m_devices = devices;
    if (m_services.display) {
        for (int hand = 0; hand < 2; ++hand) {
            m_services.display->HideCursor(hand);
            m_services.display->ReleaseCursor(hand);
        }
    }
    // right and left are moved from here, so the code below has to read m_controllers instead.
    m_controllers = {std::move(right), std::move(left)};
    if (m_services.display) m_services.display->SetControllers(m_controllers[0], m_controllers[1]);
    if (m_controllers[0]) m_controllers[0]->SetRightHand(true);
    if (m_controllers[1]) m_controllers[1]->SetRightHand(false);
    // Each new hand starts with the transformation tool, the cut plane one step back.
    for (int hand : {1, 0}) {
        // A hand that kept its controller still has its tool and is passed over, so a change of
        // the left controller does not reset the right hand.
        if (!m_controllers[static_cast<size_t>(hand)] || m_tools[static_cast<size_t>(hand)]) continue;
        SelectTool(hand, k_firstTool);
        SelectTool(hand, k_defaultTool);
    }
    // Needed for the hand that did not change as well: its tool's devices still hold the old
    // device list and the other hand's old controller, and SetHandTool wires a tool only when it
    // is new to the hand.
    for (int hand : {1, 0}) {
        const ToolchainPtr& tool = m_tools[static_cast<size_t>(hand)];
        if (!tool) continue;
        tool->m_controller = m_controllers[static_cast<size_t>(hand)];
        if (DefaultToolDevices* devices = tool->GetDevices()) devices->SetControllers(m_devices, m_controllers[1], m_controllers[0]);
    }
}

void ToolchainManager::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    const int hand = HandOf(controller);
    if (hand < 0) return;
    Dispatch(hand, [&](ToolComponent& c) { return c.OnButtonTouch(controller, other, button); });
}

// The tool's components hear the press first, unless it is a trigger on a menu, then the radial
// menu, which may keep it. Only what is left reaches the menu pointer, the object mover or the
// menu machine.
void ToolchainManager::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    const int hand = HandOf(controller);
    if (hand < 0) return;
    // A trigger aimed at a menu control or the tablet is theirs: it places, cuts, erases or
    // drags nothing.
    const bool onMenu = button == KZ::VR::ButtonTrigger && m_services.display &&
                        m_menuActions[static_cast<size_t>(hand)]->PointsAtMenu();
    // Written at each trigger press, so that the release is judged by where the press began and
    // not by where the pointer has moved since.
    if (button == KZ::VR::ButtonTrigger) m_triggerOnMenu[static_cast<size_t>(hand)] = onMenu;
    if (!onMenu) Dispatch(hand, [&](ToolComponent& c) { return c.OnButtonPress(controller, other, button); });
    // The timing starts before the radial menu can end the method, so a grip press is timed even
    // if the menu takes it.
    if (button == KZ::VR::ButtonGrip) {
        m_gripHeld[static_cast<size_t>(hand)] = true;
        m_gripTime[static_cast<size_t>(hand)] = 0.0f;
    }
    if (RadialMenuComponent* radial = RadialOf(hand)) {
        // The sections are filled before the press is passed on, so the menu handles it with the
        // session's present state.
        if (button == KZ::VR::ButtonPad) FillRadialMenu(hand, *radial);
        // A trigger pressed while the radial menu is open is the menu's.
        if (radial->OnButtonPress(controller, button)) return;
    }
    switch (button) {
        case KZ::VR::ButtonTrigger:
            if (m_services.display) m_menuActions[static_cast<size_t>(hand)]->OnTriggerPress(*m_services.display, PointedTablet());
            break;
        case KZ::VR::ButtonGrip:
            // A tutorial step may keep the hands off the objects.
            if (m_services.objects && !TutorialFlag("NoObjectMover")) {
                // Compared with the state after Grab, so the tutorial hears only of a grip that
                // actually took hold of something.
                const bool was = m_mover->IsGrabbing(hand);
                m_mover->Grab(*m_services.objects, hand, WorldPose(*controller), WorldTip(*controller));
                if (!was && m_mover->IsGrabbing(hand)) TutorialEvent("MenuMoveStep");
            }
            break;
        case KZ::VR::ButtonMenu:
            if (m_services.menus) m_services.menus->OnMenuButton();
            break;
        default: break;
    }
}

// Mirrors the press by its origin: a trigger pressed off the menus and released over one still
// reaches the tool, so that whatever it began can end, while one pressed on a menu stays hidden
// from the tool even if the pointer has left.
void ToolchainManager::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    const int hand = HandOf(controller);
    if (hand < 0) return;
    // Releasing a trigger that clicked or dragged on a menu casts, places or ends nothing.
    bool& onMenu = m_triggerOnMenu[static_cast<size_t>(hand)];
    const bool menuRelease = button == KZ::VR::ButtonTrigger && onMenu;
    if (button == KZ::VR::ButtonTrigger) onMenu = false;
    if (!menuRelease) Dispatch(hand, [&](ToolComponent& c) { return c.OnButtonUnpress(controller, other, button); });
    if (button == KZ::VR::ButtonGrip && m_gripHeld[static_cast<size_t>(hand)]) {
        // The grip also lets go of what it held (below); the click test comes first.
        OnGripClick(hand);
        m_gripHeld[static_cast<size_t>(hand)] = false;
        m_gripTime[static_cast<size_t>(hand)] = 0.0f;
    }
    if (RadialMenuComponent* radial = RadialOf(hand); radial && radial->OnButtonUnpress(controller, button)) return;
    if (button == KZ::VR::ButtonTrigger && m_services.display)
        m_menuActions[static_cast<size_t>(hand)]->OnTriggerRelease(*m_services.display, PointedTablet());
    else if (button == KZ::VR::ButtonGrip && m_mover->IsGrabbing(hand)) {
        m_mover->Release(hand);
        TutorialEvent("MenuMoveStep");
    }
}

// The tool hears the end of the touch first, then the radial menu, if the hand's tool has one.
void ToolchainManager::OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) {
    const int hand = HandOf(controller);
    if (hand < 0) return;
    Dispatch(hand, [&](ToolComponent& c) { return c.OnButtonUntouch(controller, other, button); });
    if (RadialMenuComponent* radial = RadialOf(hand)) radial->OnButtonUntouch(controller, button);
}

// With no controller in the wrist hand, m_wristAnchor keeps its last pose and attachToWrist is not
// called.
void ToolchainManager::UpdateWristAnchors() {
    // The watch sits on the primary wrist hand: the left one unless the setting says right.
    const bool rightWrist = m_services.context.Settings().GetBoolVariable("isPrimaryWristHand");
    const KZ::VR::IControllerPtr& wrist = m_controllers[rightWrist ? 0 : 1];
    if (!wrist) return;
    m_wristAnchor = WorldPose(*wrist);
    if (m_services.attachToWrist) m_services.attachToWrist(m_wristAnchor);
}

void ToolchainManager::Update(float seconds) {
    UpdateWristAnchors();
    const bool menuOpen = MenuOpen();
    std::array<DefaultToolObjectMover::Hand, 2> held;
    for (size_t h = 0; h < 2; ++h)
        if (const KZ::VR::IControllerPtr& controller = m_controllers[h])
            held[h] = {true, WorldPose(*controller), WorldTip(*controller)};
    // Both hands go to the mover in one call, before the loop below, so the outline test further
    // down sees objects where they are this frame. A hand without a controller keeps its default
    // entry.
    m_mover->MoveHands(held);
    for (int hand = 0; hand < 2; ++hand) {
        const KZ::VR::IControllerPtr& controller = m_controllers[static_cast<size_t>(hand)];
        if (!controller) continue;
        DefaultToolMenuAction& pointer = *m_menuActions[static_cast<size_t>(hand)];
        if (m_services.display) {
            pointer.Update(*m_services.display, controller, menuOpen, PointedTablet());
            pointer.Point(*controller, m_tools[static_cast<size_t>(hand)].get(), m_services.pointer);
        }
        DrawTutorialButtonLabels(m_services.labels, *controller, GetTutorial());
        if (RadialMenuComponent* radial = RadialOf(hand)) {
            radial->Update(controller, seconds);
            // The pad is the menu's while it is open: no swipe of that touch counts.
            if (radial->IsOpen())
                if (SwipeControlComponent* swipe = m_tools[static_cast<size_t>(hand)]->GetSwipeControl()) swipe->CancelSwipe();
        }
        if (const ToolchainPtr& tool = m_tools[static_cast<size_t>(hand)]) {
            // The controller shows its outline while it holds an object or its tip is inside one
            // it could take.
            if (DefaultToolScene* scene = tool->GetScene())
                scene->SetHighlighted(m_mover->IsGrabbing(hand) ||
                                      (m_services.objects && m_services.objects->GetClosestObject(WorldTip(*controller), 0.0f)));
            tool->Update(seconds);
            m_labels.DrawLabels(*controller, tool.get());
        }
    }
    if (m_services.logToolTime) {
        // Reused between frames, so that the key costs no allocation once it has grown.
        m_usageKey.clear();
        // With CutplaneTool on the right and an empty left hand the key is
        // "CutplaneToolR_NoToolL".
        m_usageKey += m_tools[0] ? m_names[0] : std::string_view("NoTool");
        m_usageKey += "R_";
        m_usageKey += m_tools[1] ? m_names[1] : std::string_view("NoTool");
        m_usageKey += 'L';
        m_services.logToolTime(m_usageKey, seconds);
    }
    // The argument order is left, right, the reverse of reportToolNames. An absent hand is sent as
    // the identity, which NonGUIDraw takes on the receiving side as a hand not to draw.
    if (m_services.reportHandPoses) {
        const glm::mat4 right = m_controllers[0] ? WorldPose(*m_controllers[0]) : glm::mat4(1.0f);
        const glm::mat4 left = m_controllers[1] ? WorldPose(*m_controllers[1]) : glm::mat4(1.0f);
        m_services.reportHandPoses(left, right);
    }
    // Advanced here, once a frame, because NonGUIDraw runs once per view and would advance it
    // several times. The model does not exist before the first draw.
    if (m_drawModel) m_drawModel->UpdateClock();
    // A room that lost this user's tool names (a state reset, a late join) hears them again.
    if (m_services.reportToolNames && m_services.roomLacksToolNames && m_services.roomLacksToolNames())
        m_services.reportToolNames(m_names[0], m_names[1]);
    // Added last, so the button events before this update and the time they are judged by stay in
    // step: a grip pressed and released between two updates has a time of 0 and counts as a click.
    for (size_t h = 0; h < 2; ++h)
        if (m_gripHeld[h]) m_gripTime[h] += seconds;
}

namespace {

// One NaN or infinity among the sixteen values is enough to reject the pose.
bool Finite(const glm::mat4& m) {
    const float* v = glm::value_ptr(m);
    return std::all_of(v, v + 16, [](float x) { return std::isfinite(x); });
}

}  // namespace

// The model is cleared and filled anew for each view, first with the local tools and then with the
// remote hands. m_remoteDrawn is reset before the early return, so it reads 0 when there is no
// remote source.
void ToolchainManager::NonGUIDraw(const KZ::Camera& camera) {
    if (!m_drawModel) m_drawModel = std::make_unique<KZ::Model>();
    m_drawModel->Clear();
    for (const ToolchainPtr& tool : m_tools) {
        DefaultToolScene* scene = tool ? tool->GetScene() : nullptr;
        if (scene && !scene->IsHidden()) scene->NonGUIDraw(*m_drawModel, camera);
    }
    m_remoteDrawn = 0;
    if (!m_services.remoteHands) return;
    m_services.remoteHands(m_remoteHands);
    for (const RemoteHand& hand : m_remoteHands) {
        // A hand that sends nothing (the identity) or a pose that is not a number draws nothing,
        // nor does a tool this program does not know.
        if (hand.pose == glm::mat4(1.0f) || !Finite(hand.pose) || hand.tool.empty()) continue;
        // The hand argument follows the tools' numbering, 1 for right, and not the index of
        // m_tools.
        const ToolchainPtr tool = m_factory.GetDisplayTool(hand.tool, hand.right ? 1 : 0);
        DefaultToolScene* scene = tool ? tool->GetScene() : nullptr;
        if (!scene || scene->IsHidden()) continue;
        // The shared pose is in scene space, but a controller stores position and rotation apart
        // and in its own space. So the translation is cut off and both parts go through the
        // inverse world transform. A pose translated by (2, 1, 0) gives that point as the position
        // and a matrix whose last column is (0, 0, 0, 1).
        glm::mat4 orientation = hand.pose;
        orientation[3] = glm::vec4(0.0f, 0.0f, 0.0f, hand.pose[3][3]);
        const glm::vec3 at(hand.pose[3]);
        m_remoteController->SetPosition(m_services.world ? m_services.world->InverseTransformPoint(at) : at);
        m_remoteController->SetRotation(m_services.world ? m_services.world->InverseTransformMatrix(orientation) : orientation);
        m_remoteController->SetRightHand(hand.right);
        // All remote hands share this one controller, so each has to be drawn before the next one
        // moves it; collecting the tools and drawing them after the loop would put them all at the
        // last pose.
        tool->m_controller = m_remoteController;
        tool->m_hand = hand.right ? 1 : 0;
        scene->NonGUIDraw(*m_drawModel, camera);
        ++m_remoteDrawn;
    }
}
