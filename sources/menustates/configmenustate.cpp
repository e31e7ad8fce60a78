/*
 * Runs the configuration menu as one window whose content list is swapped per tab. Each tab's
 * layout is loaded once in Init; SetupTab moves its list into the window, clears the handler map
 * and lets the tab's builder set the controls and enter new handlers. Events are looked up in that
 * map by action name, so only the shown tab's actions and the common ones are answered. Handlers
 * write the settings, save them and pass the change to a session service if there is one. Update
 * polls just the Audio and General tabs.
 */
#include "menustates/configmenustate.h"

#include <string_view>
#include <vector>

#include "configsettings/configsettings.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/configmenucontrols.h"
#include "menustates/configmenuservices.h"
#include "menustates/layoutactions.h"
#include "menustates/menustatemachine.h"

using namespace ConfigControls;

namespace {

// One tab: its button, the label with its plain and highlighted text, and the layout file its list
// comes from.
struct TabInfo {
    const char* button;
    const char* label;
    const char* caption;
    const char* activeCaption;
    const char* layout;
};

// Indexed by tab number, as is m_tabLayouts, so the rows must stay in the order of the tab
// constants.
constexpr TabInfo k_tabs[ConfigMenuState::k_tabCount] = {
    {"button_generalTab", "GeneralLabel", "General", "<b><c#e89c38ff>General</c></b>", "ConfigMenu_General.xml"},
    {"button_octreeTab", "OctreeLabel", "Rendering", "<b><c#e89c38ff>Rendering</c></b>", "ConfigMenu_Octree.xml"},
    {"button_captureTab", "VideoLabel", "Video", "<b><c#e89c38ff>Video</c></b>", "ConfigMenu_VideoCapture.xml"},
    {"button_audioTab", "AudioLabel", "Audio", "<b><c#e89c38ff>Audio</c></b>", "ConfigMenu_Audio.xml"},
    {"button_controllerTab", "ControllerLabel", "Controller", "<b><c#e89c38ff>Controller</c></b>",
     "ConfigMenu_Controller.xml"},
};

// The order in which the tab buttons are reset.
constexpr int k_tabButtonOrder[ConfigMenuState::k_tabCount] = {1, 2, 3, 0, 4};

// The argument with which the application asks for the Rendering tab again after a room or
// sky change, rather than a user's press of its button.
constexpr std::string_view k_refreshArgument = "refresh";

// An object whose functions are all empty. It lets Services() return a reference without a
// machine, so callers need to test just the function they want.
const ConfigMenuServices& NoServices() {
    static const ConfigMenuServices s_none;
    return s_none;
}

}  // namespace

ConfigMenuState::ConfigMenuState(MenuStateMachine* machine) : MenuEventState(machine, k_menuId) {}

// The list shown belongs to the menu's tree until it is detached: one owner at any time, so
// the tree and the layouts each delete what they hold once.
ConfigMenuState::~ConfigMenuState() {
    m_lister.reset();
    m_events.clear();
}

// Handlers call this when they run instead of keeping the reference from build time.
const ConfigMenuServices& ConfigMenuState::Services() const {
    MenuStateMachine* machine = GetMachine();
    return machine ? machine->Services().Of<ConfigMenuServices>() : NoServices();
}

// Searches the window's tree alone. A control inside a tab's list is found only while that list is
// attached, so builders must run after SetupTab has moved it in.
KZ::GUIElement* ConfigMenuState::Find(const std::string& name) const { return m_root ? m_root->FindElement(name) : nullptr; }

KZ::GUIElement* ConfigMenuState::GetTabLayout(int tab) const {
    return tab >= 0 && tab < k_tabCount ? m_tabLayouts[static_cast<size_t>(tab)].get() : nullptr;
}

int32_t ConfigMenuState::ClientState() const {
    const ConfigMenuServices& s = Services();
    return s.clientState ? s.clientState() : 0;
}

// On false the contents of `values` are not to be used: there is no function, or it reported no
// world state.
bool ConfigMenuState::Shared(ConfigSharedValues& values) const {
    const ConfigMenuServices& s = Services();
    return s.sharedValues && s.sharedValues(values);
}

// The window and the tab layouts must be loaded before ActivateTab, which looks up buttons in the
// one and takes a list from the other.
void ConfigMenuState::Init() {
    RegisterMenuEvents();
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    m_root = loader.LoadDOC("ConfigMenu.xml");
    for (int tab = 0; tab < k_tabCount; ++tab) m_tabLayouts[static_cast<size_t>(tab)] = loader.LoadDOC(k_tabs[tab].layout);
    m_inputItemTemplate = loader.LoadDOC("AudioInputListItem.xml");
    m_outputItemTemplate = loader.LoadDOC("AudioOutputListItem.xml");
    // Cleared before the first tab is shown, as SetupTab sets the flag of the tab it checks.
    m_tabChecked.fill(false);
    ActivateTab(k_general);
    // The shown tab's list was checked under its own layout's name.
    const KZ::GUIElement* list = Find("ScrollingList");
    // Kept in a local because the views passed to CheckActions point into these strings.
    const std::vector<std::string> listed = list ? LayoutActions(*list) : std::vector<std::string>();
    CheckActions(m_root.get(), "ConfigMenu.xml", std::vector<std::string_view>(listed.begin(), listed.end()));
}

void ConfigMenuState::OnMenuButton() {
    if (MenuStateMachine* machine = GetMachine()) machine->PopState();
}

void ConfigMenuState::EventReceiver_OnEvent(const MenuEvent& event) {
    const auto found = m_events.find(event.action);
    if (found == m_events.end()) {
        Print(LogWarning, "Unknown event: %s", event.action.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return;
    }
    // A copy, because the handler may switch tabs: SetupTab then clears m_events, which would
    // destroy the function while it runs.
    const Handler handler = found->second;
    handler(event);
}

// Puts the buttons and labels in their unselected look; ActivateTab then changes the chosen one.
// Elements missing from the layout are passed over.
void ConfigMenuState::ResetTabButtons() {
    const glm::vec4 faint = KZ::GUILoader::GetInstance().GetColorVariable("FaintBackground");
    for (int tab : k_tabButtonOrder) {
        KZ::GUIElement* button = Find(k_tabs[tab].button);
        if (!button) continue;
        button->m_renderProxy.SetColor(faint);
        if (KZ::GUIElement* line = button->FindElement("ActiveLine")) line->m_visible = true;
    }
    for (const TabInfo& info : k_tabs) SetText(Find(info.label), info.caption);
}

// Also runs for the tab already shown, which rebuilds it and so reads its settings afresh. A
// number out of range changes nothing.
void ConfigMenuState::ActivateTab(int tab) {
    if (tab < 0 || tab >= k_tabCount) return;
    ResetTabButtons();
    const TabInfo& info = k_tabs[tab];
    if (KZ::GUIElement* button = Find(info.button)) {
        SetColorVariable(button, "Background");
        if (KZ::GUIElement* line = button->FindElement("ActiveLine")) line->m_visible = false;
    }
    SetText(Find(info.label), info.activeCaption);
    // Must be set before SetupTab, which takes the layout and the builder from it.
    m_currentTab = tab;
    SetupTab();
}

// Gives the shown list back to the layout it came from, so that it can be found there when its tab
// is opened again. m_shownList is -1 when no list is attached.
void ConfigMenuState::DetachList() {
    KZ::GUIElement* content = Find("TabContent");
    if (!content || m_shownList < 0) return;
    std::unique_ptr<KZ::GUIElement> list = content->RemoveChildByName("ScrollingList");
    // m_shownList is set only after a list was taken from that layout, so the layout exists here.
    if (list) m_tabLayouts[static_cast<size_t>(m_shownList)]->AddChild(std::move(list));
    m_shownList = -1;
}

// Takes the old tab down before the new one goes up: handlers, label pointers, event registration,
// then the list. The builders run once the new list is in the tree, since they find their controls
// through Find.
void ConfigMenuState::SetupTab() {
    ++m_buildCount;
    m_events.clear();
    // These point into the list about to be detached; a tab that does not set them must find them
    // null.
    m_workingSetLabel = m_maxDepthLabel = m_skyboxLabel = nullptr;
    KZ::GUIElement* content = Find("TabContent");
    // Done while the old list is still attached, so that its elements are unregistered along with
    // the content.
    if (content) content->UnregisterEvents();
    DetachList();
    KZ::GUIElement* layout = m_tabLayouts[static_cast<size_t>(m_currentTab)].get();
    if (content && layout) {
        if (std::unique_ptr<KZ::GUIElement> list = layout->RemoveChildByName("ScrollingList")) {
            content->AddChild(std::move(list));
            m_shownList = m_currentTab;
        }
    }
    // Forces both device lists to be rebuilt at the first poll, even if neither count nor current
    // device has changed since the last visit.
    if (m_currentTab == k_audio) m_inputListDirty = m_outputListDirty = true;
    if (KZ::EventManager* events = GetEventManager(); content && events) content->RegisterEvents(*events, MenuMask::k_state);
    // The smallest positive normal float: the list scrolls freely, without snapping to items.
    if (auto* list = dynamic_cast<KZ::GUIScrollWindow*>(Find("ScrollingList"))) list->SetItemLength(1.17549435e-38f);

    // Entered again for each tab, because the map was cleared above; without them the tab buttons
    // and the close button would have no handler.
    AddCommonEvents();
    switch (m_currentTab) {
        case k_general: BuildGeneralTab(); break;
        case k_rendering: BuildRenderingTab(); break;
        case k_video: BuildVideoTab(); break;
        case k_audio: BuildAudioTab(); break;
        case k_controller: BuildControllerTab(); break;
        default: break;
    }
    CheckTabActions();
}

// Checks a tab's layout the first time it is shown. It runs after the builder because a tab's
// handlers exist only from then on. The two row templates are checked with the Audio tab, whose
// builder enters the device selection actions.
void ConfigMenuState::CheckTabActions() {
    bool& checked = m_tabChecked[static_cast<size_t>(m_currentTab)];
    if (checked) return;
    checked = true;
    CheckActions(Find("ScrollingList"), k_tabs[m_currentTab].layout);
    if (m_currentTab != k_audio) return;
    CheckActions(m_inputItemTemplate.get(), "AudioInputListItem.xml");
    CheckActions(m_outputItemTemplate.get(), "AudioOutputListItem.xml");
}

void ConfigMenuState::AddCommonEvents() {
    AddEvent("volaction_close", [this](const MenuEvent&) {
        if (MenuStateMachine* machine = GetMachine()) machine->PopState();
    });
    AddEvent("button_generalTab", [this](const MenuEvent&) { ActivateTab(k_general); });
    AddEvent("button_octreeTab", [this](const MenuEvent& event) {
        // The application's refresh after a room or sky change only concerns a shown Rendering tab.
        if (event.argument == k_refreshArgument && m_currentTab != k_rendering) return;
        ActivateTab(k_rendering);
    });
    AddEvent("button_captureTab", [this](const MenuEvent&) { ActivateTab(k_video); });
    AddEvent("button_audioTab", [this](const MenuEvent&) { ActivateTab(k_audio); });
    AddEvent("button_controllerTab", [this](const MenuEvent&) { ActivateTab(k_controller); });
}

// Ties a check box to a boolean setting: shows the stored value now, and writes and saves it at
// each event. `variable` is captured by value because the handler outlives this call.
void ConfigMenuState::AddCheckBox(const std::string& element, const std::string& action, const std::string& variable) {
    SetChecked(Find(element), Settings().GetBoolVariable(variable.c_str()));
    AddEvent(action, [this, variable](const MenuEvent& event) {
        Settings().SetBoolVariable(variable.c_str(), event.checked);
        Settings().SaveConfig();
    });
}

// The slider gets the raw value and the label the scaled one: 0.8 with scale 100 and "%.0f%%"
// reads "80%".
void ConfigMenuState::ShowSlider(const std::string& slider, const std::string& label, float value, const char* format,
                                 float scale) {
    SetSlider(Find(slider), value);
    SetText(Find(label), Format(format, value * scale));
}

// `format` is captured as a bare pointer, so it must outlive the handler, as a string literal
// does; the names are copied.
void ConfigMenuState::AddSlider(const std::string& slider, const std::string& label, const std::string& action,
                                const std::string& variable, const char* format, float scale) {
    ShowSlider(slider, label, Settings().GetFloatVariable(variable.c_str()), format, scale);
    AddEvent(action, [this, slider, label, variable, format, scale](const MenuEvent& event) {
        // While the drag lasts only the display follows. The setting is written and saved with the
        // closing event, which avoids a save per movement.
        if (!event.inProgress) {
            Settings().SetFloatVariable(variable.c_str(), event.value);
            Settings().SaveConfig();
        }
        ShowSlider(slider, label, event.value, format, scale);
    });
}

void ConfigMenuState::Update(float seconds, const KZ::Camera*) {
    if (m_currentTab == k_audio) PollAudio(seconds);
    if (m_currentTab == k_general) UpdateSharedCutMesh();
}

// ---- General ----------------------------------------------------------------------------

namespace {

struct CheckBoxRow {
    const char* element;
    const char* action;
    const char* variable;
};

// The plain switches of the General tab; "check_cutMesh", "check_interpolateVoxels" and
// "check_colorBlind" do more and are entered on their own.
constexpr CheckBoxRow k_generalSwitches[] = {
    {"check_swc_loop", "loop_control", "loopControl"},
    {"check_component_color", "single_color_swc", "componentColoring"},
    {"scaleBar", "scaleBar", "scaleBar"},
    {"distanceFade", "distanceFade", "distanceFade"},
    {"RenderToolsForScreenshot", "RenderToolsForScreenshot", "RenderToolsForScreenshot"},
    {"demoMode", "demoMode", "demoMode"},
    {"cutSWC", "cutSWC", "cutSWC"},
    {"check_renderInsideOfMeshes", "renderInsideOfMeshes", "renderMeshBackFaces"},
    {"check_showBoundingBox", "showBoundingBox", "showBoundingBox"},
    {"check_showCitation", "showCitation", "showCitation"},
    {"check_showLabels", "showLabels", "showLabels"},
    {"check_watertight", "watertightROI", "watertight"},
    {"check_showButtonLabels", "showButtonLabels", "showButtonLabels"},
    {"check_hideKeyFrameIndicatorsByDefault", "hideKeyFrameIndicatorsByDefault", "hideKeyFrameIndicatorsByDefault"},
    {"check_enableTexMeshShading", "enableTexMeshShading", "meshTexLuminanceOn"},
    {"check_pdbChainColoring", "pdbChainColoring", "pdbChainColoring"},
    {"check_enablePDBInteraction", "enablePDBInteraction", "enablePDBInteraction"},
};

// The parent of `child` under `root`; null when it is not there.
KZ::GUIElement* ParentOf(KZ::GUIElement& root, const KZ::GUIElement* child) {
    // Depth first: a child is compared, then its own subtree is searched before the next child.
    // `root` itself is not compared, so asking for the root's own parent gives null.
    for (size_t i = 0; i < root.GetChildCount(); ++i) {
        KZ::GUIElement* element = root.GetChild(i);
        if (element == child) return &root;
        if (KZ::GUIElement* found = ParentOf(*element, child)) return found;
    }
    return nullptr;
}

}  // namespace

void ConfigMenuState::BuildGeneralTab() {
    const ConfigMenuServices& s = Services();
    // While a room or a narration shares them, the cut-mesh controls show the shared values.
    ConfigSharedValues shared;
    const bool narration = s.narrationPlaying && s.narrationPlaying();
    // Shared values are asked for only while connected or narrating. If they cannot be had, the
    // local settings are shown, as they are outside a session.
    const bool useShared = (Connected() || narration) && Shared(shared);
    const bool cutMeshes = useShared ? shared.cutMeshes : Settings().GetBoolVariable("cutMesh");
    const float cutDistance = useShared ? shared.meshCutDistance : Settings().GetFloatVariable("surfaceCutOffset");

    for (const CheckBoxRow& row : k_generalSwitches) AddCheckBox(row.element, row.action, row.variable);
    SetChecked(Find("check_cutMesh"), cutMeshes);
    // Entered by hand and not through AddCheckBox, because the change also goes to the shared
    // state. The local setting is saved in either case.
    AddEvent("volaction_cutMesh", [this](const MenuEvent& event) {
        Settings().SetBoolVariable("cutMesh", event.checked);
        Settings().SaveConfig();
        if (const auto& update = Services().updateCutMeshes) update(event.checked);
    });
    SetChecked(Find("check_interpolateVoxels"), Settings().GetBoolVariable("interpolateVoxels"));
    AddEvent("interpolateVoxels", [this](const MenuEvent& event) {
        // The textures are uploaded again with the new filtering.
        if (const auto& clear = Services().clearBlockCaches) clear();
        Settings().SetBoolVariable("interpolateVoxels", event.checked);
        Settings().SaveConfig();
    });
    SetChecked(Find("check_colorBlind"), Settings().GetBoolVariable("useColorBlindMode"));
    // Fetched once while building, so the handler keeps acting on the project that was current
    // then, not on one opened later. It may be empty, which the handler tests.
    std::function<void(bool)> colors = s.channelColorSetter ? s.channelColorSetter() : nullptr;
    AddEvent("colorBlind", [this, colors](const MenuEvent& event) {
        Settings().SetBoolVariable("useColorBlindMode", event.checked);
        Settings().SaveConfig();
        if (colors) colors(event.checked);
    });

    AddSlider("RadiusSizeSlider", "radius_multiplier_value", "radiusMultiplier", "radiusMultiplier", "%.1fx", 1.0f);
    // Shown apart from AddSlider because the distance may be the shared one, and the handler below
    // must also send the final value on.
    ShowSlider("CutSurfaceOffsetSlider", "surfaceCutOffset_label", cutDistance, "%.1f", 1.0f);
    AddEvent("surfaceCutOffset", [this](const MenuEvent& event) {
        if (!event.inProgress) {
            Settings().SetFloatVariable("surfaceCutOffset", event.value);
            Settings().SaveConfig();
            // Sent with the closing event only, so the shared state is not updated for each step
            // of a drag.
            if (const auto& update = Services().updateMeshCutDistance) update(event.value);
        }
        ShowSlider("CutSurfaceOffsetSlider", "surfaceCutOffset_label", event.value, "%.1f", 1.0f);
    });
    AddSlider("menuBrightnessSlider", "menuBrightnessValue", "menuBrightness", "menuBrightness", "%.0f%%", 100.0f);
    AddSlider("headClippingRadiusSlider", "headClippingRadiusValue", "headClippingRadius", "headClippingRadius", "%.1fx",
              1.0f);

    // The difference shader is offered only for a project whose render is not a colour one.
    const int difference = s.differenceShader ? s.differenceShader() : -1;
    if (KZ::GUIElement* box = Find("check_useDifferenceShader"); box && difference < 0) {
        box->UnregisterEvents();
        // The box is kept in m_removedElements instead of being destroyed here. It does not return
        // to the list, so a later build of this tab finds none and takes the other branch, where
        // SetChecked ignores the null.
        if (KZ::GUIElement* parent = ParentOf(*m_root, box)) m_removedElements.push_back(parent->RemoveChild(box));
        if (KZ::GUIElement* caption = Find("useDifferenceShaderLabel")) caption->m_visible = false;
    } else {
        SetChecked(box, difference > 0);
    }
    AddEvent("useDifferenceShader", [this](const MenuEvent& event) {
        if (const auto& set = Services().setDifferenceShader) set(event.checked);
    });
    AddEvent("button_startExhibitMode", [this](const MenuEvent&) {
        if (const auto& start = Services().startExhibitMode) start();
        // Pops twice: this menu and then the state beneath it. The machine is held in a local, so
        // the second pop reads nothing from this state.
        if (MenuStateMachine* machine = GetMachine()) {
            machine->PopState();
            machine->PopState();
        }
    });
}

// Follows changes others make while the General tab is open. Only the controls are updated; the
// local settings keep their own values. Without the `changed` flag nothing is touched, so a slider
// being dragged is not reset at every frame.
void ConfigMenuState::UpdateSharedCutMesh() {
    const ConfigMenuServices& s = Services();
    const bool narration = s.narrationPlaying && s.narrationPlaying();
    if (!Connected() && !narration) return;
    ConfigSharedValues shared;
    if (!Shared(shared) || !shared.changed) return;
    SetChecked(Find("check_cutMesh"), shared.cutMeshes);
    ShowSlider("CutSurfaceOffsetSlider", "surfaceCutOffset_label", shared.meshCutDistance, "%.1f", 1.0f);
}

// ---- Controller -------------------------------------------------------------------------

void ConfigMenuState::BuildControllerTab() {
    AddSlider("controllerSmoothingSlider", "controllerSmoothingValue", "controllerSmoothingSlider", "controllerSmoothing",
              "%.1f", 1.0f);
    // True is shown as "Left". The handler flips the stored flag and reads it back for the label,
    // so the text follows the setting.
    SetText(Find("option_label_hand"), Settings().GetBoolVariable("isPrimaryWristHand") ? "Left" : "Right");
    AddEvent("switch_hand", [this](const MenuEvent&) {
        Settings().SetBoolVariable("isPrimaryWristHand", !Settings().GetBoolVariable("isPrimaryWristHand"));
        Settings().SaveConfig();
        SetText(Find("option_label_hand"), Settings().GetBoolVariable("isPrimaryWristHand") ? "Left" : "Right");
    });
    AddCheckBox("check_swipeToRotate", "swipeToRotate", "swipeToRotate");
}
