/*
 * Runs the volume menu from loading to closing: it reads the layout and templates, ties action
 * names to handlers and keeps the movie, frame and option controls in step with the project. Init
 * needs a current project; without one it loads no layout, and Update and the project commands
 * return early. Many handlers change the project and then only set m_rebuildControls, so the next
 * Update rebuilds the shader controls once, however many events asked for it. Pause narrows the
 * events to the wrist's bit, and Resume widens them again and asks for a rebuild. Service
 * callbacks may be unset, so each is tested before it is called.
 */
#include "menustates/densevoxelactionmenustate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <json/json.h>

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/colorswitchmenustate.h"
#include "menustates/configmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/meshreviewmenustate.h"
#include "menustates/volumemenulayout.h"
#include "menustates/volumemenuproject.h"

namespace {

// The loaded colour in the form SetColor takes back (sRGB; alpha as it is).
glm::vec4 SrgbOf(const KZ::GUIElement* element) {
    // A missing element gives transparent black instead of a failure, so Init can pass
    // FindElement's result straight in.
    if (!element) return glm::vec4(0.0f);
    const glm::vec4 linear = const_cast<KZ::GUIElement*>(element)->m_renderProxy.GetColor();
    // The exponent is 1/2.2, the usual gamma approximation: a linear 0.5 becomes about 0.73. Alpha
    // is not a colour level and is left out of it.
    const float e = 0.45454544f;
    return {std::pow(linear.r, e), std::pow(linear.g, e), std::pow(linear.b, e), linear.a};
}

// A template file's tree; a missing file is logged by the loader and leaves an empty tree, so
// that a broken data file never reaches through a null.
std::unique_ptr<KZ::GUIElement> LoadTemplate(const char* file) {
    std::unique_ptr<KZ::GUIElement> tree = KZ::GUILoader::GetInstance().LoadDOC(file);
    if (!tree) {
        Print(LogError, "Volume menu template %s is missing", file);
        tree = std::make_unique<KZ::GUIElement>();
    }
    return tree;
}

// The named element of a template's tree; an empty element (said) when the file lacks it.
std::unique_ptr<KZ::GUIElement> TakeElement(std::unique_ptr<KZ::GUIElement> tree, const char* name, const char* file) {
    // The element is detached and handed to the caller, and the rest of the tree is freed because
    // this function owns it. When the file itself was missing the tree is empty, so both messages
    // are logged.
    std::unique_ptr<KZ::GUIElement> element = tree->RemoveChildByName(name);
    if (!element) {
        Print(LogError, "%s has no element \"%s\"", file, name);
        element = std::make_unique<KZ::GUIElement>();
    }
    return element;
}

}  // namespace

// Divider and palette item are cut out of their files, while the slider and channel templates stay
// whole trees. Each member is non-null afterwards, even when its file is missing, so later code
// can use them without a check.
DenseVoxelActionMenuState::DenseVoxelActionMenuState(MenuStateMachine* machine) : MenuEventState(machine, k_menuId) {
    m_dividerTemplate = TakeElement(LoadTemplate("DividerTemplate.xml"), "Divider", "DividerTemplate.xml");
    m_paletteItemTemplate = TakeElement(LoadTemplate("PaletteItemTemplate.xml"), "Palette", "PaletteItemTemplate.xml");
    m_sliderTemplate = LoadTemplate("SliderTemplate.xml");
    m_doubleSliderTemplate = LoadTemplate("DoubleSliderTemplate.xml");
    m_channelControlsTemplate = LoadTemplate("ChannelControls.xml");
}

DenseVoxelActionMenuState::~DenseVoxelActionMenuState() {
    m_valueLabels.clear();
    m_events.clear();
    // The event manager refers to this object as a receiver, so both registrations must go before
    // the object does; a later event would otherwise reach freed memory.
    if (KZ::EventManager* events = GetEventManager()) {
        events->RemoveReceiver<MenuEvent>(this);
        events->RemoveReceiver<VoiceCmd::VoiceCommandEvent>(this);
    }
}

const VolumeMenuServices& DenseVoxelActionMenuState::Services() const {
    // Stands in when there is no state machine, so callers can keep the returned reference and
    // need only test the individual callbacks.
    static const VolumeMenuServices s_none;
    MenuStateMachine* machine = GetMachine();
    return machine ? machine->Services().Of<VolumeMenuServices>() : s_none;
}

// A null element, or one that is not a label, is ignored, because the cast gives null for both.
void DenseVoxelActionMenuState::SetLabel(KZ::GUIElement* element, const std::string& text) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(element)) label->m_text = text;
}

void DenseVoxelActionMenuState::SetColorVariable(KZ::GUIElement* element, const char* variable) {
    if (element) element->m_renderProxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
}

void DenseVoxelActionMenuState::Init() {
    const VolumeMenuServices& services = Services();
    m_project = services.currentProject ? services.currentProject() : nullptr;
    // Everything below reads the project, so Init ends here without one and m_root stays null.
    // Handlers that touch the tree therefore test m_root themselves.
    if (!m_project) return;
    // Only noted here; AfterStart opens the review menu on top once this state has started.
    m_reviewPending = m_project->IsMeshReviewMode();

    m_root = KZ::GUILoader::GetInstance().LoadDOC("VolumeActionMenu.xml");
    if (!m_root) {
        Print(LogError, "VolumeActionMenu.xml is missing: the volume menu shows nothing");
        // The empty tree lets every lookup below simply find nothing, so the rest of Init needs no
        // second path for a missing layout.
        m_root = std::make_unique<KZ::GUIElement>();
    }
    RegisterMenuEvents();

    m_frameHzSlider = m_root->Find<KZ::GUISlider>("FrameHzSlider");
    if (m_frameHzSlider) {
        m_frameHzSlider->SetValue(1.0f);
        // The range stops half a step below the index end: with an end of 5 it runs from 0 to 4.5,
        // and the end itself lies outside it.
        m_frameHzSlider->SetRange(0.0f, static_cast<float>(m_project->GetFrameHzIndexEnd()) - 0.5f);
        m_frameHzSlider->SetValue(static_cast<float>(m_project->GetFrameHzIndex()));
    }
    m_frameHzLabel = m_root->Find<KZ::GUILabel>("FrameHzLabel");
    m_playPause = m_root->Find<KZ::GUICheckBox>("PlayPauseCheckBox");
    m_loop = m_root->Find<KZ::GUICheckBox>("LoopCheckBox");
    m_frameSliderHeld = false;
    m_frameSlider = m_root->Find<KZ::GUISlider>("FrameSlider");
    m_frameLabel = m_root->Find<KZ::GUILabel>("Framelabel");
    // Must follow the lookup of m_frameSlider, since SetFrameRange does nothing without it.
    SetFrameRange();
    m_sliderBox = m_root->FindElement("SliderBox");
    m_checkBoxPanel = m_root->FindElement("CheckBoxPanel");

    // The template of the option boxes is never shown or clicked.
    m_checkBoxTemplate = m_root->RemoveChildByName("CheckBoxTemplate");
    if (m_checkBoxTemplate) m_checkBoxTemplate->UnregisterEvents();
    if (!m_checkBoxTemplate) {
        Print(LogError, "VolumeActionMenu.xml has no element \"CheckBoxTemplate\"");
        m_checkBoxTemplate = std::make_unique<KZ::GUICheckBox>();
    }

    if (services.attachedProject && services.attachedProject())
        SetColorVariable(m_root->FindElement("ThumbnailBackground"), "Accent");

    UpdateFrameLabel(m_project->GetCurrentFrameId(), true);
    BuildShaderControls();

    const bool locked = services.isLocationLocked && services.isLocationLocked();
    SetColorVariable(m_root->FindElement("LockButton"), locked ? "Accent" : "InactiveGray");

    m_backgroundColor = SrgbOf(m_root->FindElement("Background"));
    m_sliderPanelColor = SrgbOf(m_root->FindElement("SliderPanel"));
    m_sliderBoxColor = SrgbOf(m_root->FindElement("SliderBox"));
    m_saveIcon = m_root->FindElement("Save icon");
    // Looked up once here, so FlagUnsaved can recolour the icon without another lookup while a
    // handle is being dragged.
    m_unsavedColor = KZ::GUILoader::GetInstance().GetColorVariable("Accent");
    m_savedColor = KZ::GUILoader::GetInstance().GetColorVariable("AccentDark");
    FillEvents();
    CheckActions(m_root.get(), "VolumeActionMenu.xml");
    CheckActions(m_checkBoxTemplate.get(), "VolumeActionMenu.xml");
    CheckActions(m_paletteItemTemplate.get(), "PaletteItemTemplate.xml");
    CheckActions(m_sliderTemplate.get(), "SliderTemplate.xml");
    CheckActions(m_doubleSliderTemplate.get(), "DoubleSliderTemplate.xml");
    CheckActions(m_channelControlsTemplate.get(), "ChannelControls.xml");
    if (KZ::EventManager* events = GetEventManager()) {
        events->AddReceiver<VoiceCmd::VoiceCommandEvent>(this, 0xFF);
        // This flag goes with the voice registration: Pause clears it when it removes the receiver
        // and Resume sets it again.
        m_listensToVoice = true;
    }
}

void DenseVoxelActionMenuState::AfterStart() {
    if (!m_reviewPending) return;
    // Cleared before the push, so the review menu is opened once per Init even if this runs again.
    m_reviewPending = false;
    if (MenuStateMachine* machine = GetMachine()) machine->PushState<MeshReviewMenuState>();
}

// The handler keeps the pointer, not a copy of the text, so action must outlive this state; a
// string literal does.
void DenseVoxelActionMenuState::AddPendingCommand(const char* action) {
    // The command behind this control comes with the menu's commands; until then the press is
    // said, not swallowed.
    AddEvent(action, [action](const MenuEvent& event) {
        Print(LogWarning, "Volume menu: the command \"%s\" (argument \"%s\") is not handled yet", action,
              event.argument.c_str());
    });
}

// The handlers capture this and read m_project when they run, not when they are added, because
// wrist_selection_action can replace it.
void DenseVoxelActionMenuState::FillEvents() {
    AddEvent("volaction_close", [this](const MenuEvent& event) { OnClose(event); });
    AddEvent("palette", [this](const MenuEvent& event) { OnPalette(event); });
    AddEvent("volaction_loop", [this](const MenuEvent&) {
        if (!m_project) return;
        m_project->ToggleLoop();
        // Only the movie controls change here, so they are updated directly instead of asking for
        // a full rebuild.
        UpdateMovieControls();
    });
    AddEvent("mm_help", [this](const MenuEvent&) {
        if (MenuStateMachine* machine = GetMachine()) machine->PushState<HelpMenuState>(1);
    });
    AddEvent("volaction_play_movie", [this](const MenuEvent&) {
        if (!m_project) return;
        m_project->SetPlayState(!m_project->IsPlaying(), true);
        m_rebuildControls = true;
    });
    AddEvent("volaction_previous_frame", [this](const MenuEvent&) {
        if (!m_project) return;
        m_project->LoadPreviousFrame();
        m_rebuildControls = true;
    });
    AddEvent("volaction_next_frame", [this](const MenuEvent&) {
        if (!m_project) return;
        m_project->LoadNextFrame();
        m_rebuildControls = true;
    });
    AddEvent("frameHzSlider", [this](const MenuEvent& event) {
        if (!m_project) return;
        const int index = VolumeMenuLayout::FrameRateIndex(event.value, m_project->GetFrameHzIndexEnd());
        // Many slider positions share one index, so a drag within the same step ends here and
        // changes nothing in the project.
        if (index == m_project->GetFrameHzIndex()) return;
        m_project->SetFrameHzIndex(index, true);
        UpdateMovieControls();
    });
    AddEvent("volaction_colorSwitch", [this](const MenuEvent&) {
        if (MenuStateMachine* machine = GetMachine()) machine->PushState<ColorSwitchMenuState>();
    });
    AddEvent("volaction_transferFunction", [this](const MenuEvent& event) { OnTransferFunction(event); });
    AddEvent("slider_action_frame", [this](const MenuEvent& event) {
        if (!m_project) return;
        // A value that is not finite counts as frame 0, because converting it to an integer would
        // be undefined.
        const float value = std::isfinite(event.value) ? event.value : 0.0f;
        const int last = m_project->GetFrameCount() - 1;
        // Limits are checked before the cast, so an oversized value never reaches it. With 10
        // frames, -1 gives 0, 4.7 gives 4 and 12.3 gives 9.
        const int frame = value <= 0.0f ? 0 : value >= static_cast<float>(last) ? last : static_cast<int>(value);
        // Loading waits for the release; during the drag only the label follows.
        // UpdateMovieControls then moves the handle to the frame that the project reports.
        if (!event.inProgress) {
            m_project->LoadFrame(frame, true);
            m_project->UpdateKeyFrameTime();
            UpdateMovieControls();
        }
        // The slider is not moved from here, since the handle is what the user is dragging.
        UpdateFrameLabel(frame, false);
        // While this is set, Update leaves label and handle alone; otherwise it would put back the
        // loaded frame at each update during the drag.
        m_frameSliderHeld = event.inProgress;
    });
    AddEvent("volaction_regen_content", [this](const MenuEvent&) { m_rebuildControls = true; });
    AddEvent("volaction_config", [this](const MenuEvent&) {
        if (MenuStateMachine* machine = GetMachine()) machine->PushState<ConfigMenuState>();
    });
    AddEvent("volaction_save", [this](const MenuEvent& event) { OnSave(event); });
    AddEvent("volaction_show_tablet", [this](const MenuEvent& event) {
        const VolumeMenuServices& services = Services();
        if (services.showTablet) services.showTablet(event.checked);
        m_rebuildControls = true;
    });
    AddEvent("lock_menu_transform", [this](const MenuEvent& event) {
        const VolumeMenuServices& services = Services();
        if (services.setLocationLocked) services.setLocationLocked(event.checked);
        if (m_root) SetColorVariable(m_root->FindElement("LockButton"), event.checked ? "Accent" : "InactiveGray");
    });
    AddEvent("channel_select", [this](const MenuEvent& event) {
        if (!m_project || !m_root) return;
        KZ::GUIElement* anchor = m_root->FindElement("ChannelButtonsAnchor");
        if (!anchor) return;
        // The button's position under the anchor is the channel control state: the child at index
        // 0 selects the whole volume and the one at index 2 selects channel 2. Any other child
        // placed among the buttons shifts these numbers.
        for (size_t i = 0; i < anchor->GetChildCount(); ++i) {
            auto* button = dynamic_cast<KZ::GUIInputElement*>(anchor->GetChild(i));
            if (button && button->GetArgument() == event.argument) m_project->SetChannelControlState(static_cast<int>(i));
        }
        m_rebuildControls = true;
    });
    AddEvent("checkbox_channel_select", [this](const MenuEvent& event) { OnChannelCheckBox(event); });
    AddEvent("slider_action", [this](const MenuEvent& event) { OnSliderAction(event); });
    AddEvent("wrist_slider_action", [this](const MenuEvent& event) { OnWristSliderAction(event); });
    AddEvent("double_slider_action", [this](const MenuEvent& event) { OnDoubleSliderAction(event); });
    AddEvent("wrist_selection_action", [this](const MenuEvent&) {
        const VolumeMenuServices& services = Services();
        VolumeMenuProject* current = services.currentProject ? services.currentProject() : nullptr;
        if (!current) return;
        // The old project is kept when the services name none. After a switch the frame range is
        // set again, since the new project may have another number of frames.
        m_project = current;
        SetFrameRange();
        m_rebuildControls = true;
    });
    AddEvent("checkbox_action", [this](const MenuEvent& event) { OnCheckBoxAction(event); });
    AddEvent("update_shader_settings", [this](const MenuEvent&) { m_rebuildControls = true; });
    AddEvent("shader_preset", [this](const MenuEvent& event) {
        int32_t preset = 0;
        if (!m_project || !ParseMenuArgument(event, preset)) return;
        // Presets count from 1 in the menu and from 0 in the project, so the argument "1" selects
        // preset 0.
        m_project->SetShaderPreset(preset - 1);
        m_project->CreateHistogram();
        m_project->CalculateColoc();
        m_rebuildControls = true;
    });
    AddEvent("auto_window", [this](const MenuEvent&) {
        const VolumeMenuServices& services = Services();
        // Acts on the project the services call current, so it works on the selected one even
        // before m_project has followed.
        if (VolumeMenuProject* current = services.currentProject ? services.currentProject() : nullptr) current->AutoWindow();
    });
    AddEvent("auto_threshold", [this](const MenuEvent&) {
        const VolumeMenuServices& services = Services();
        if (VolumeMenuProject* current = services.currentProject ? services.currentProject() : nullptr)
            current->AutoThreshold();
    });
    AddEvent("first_project_settings", [this](const MenuEvent& event) { SelectProject(0, event); });
    AddEvent("second_project_settings", [this](const MenuEvent& event) { SelectProject(1, event); });
}

void DenseVoxelActionMenuState::SelectProject(int selection, const MenuEvent& event) {
    const VolumeMenuServices& services = Services();
    // Choosing between two projects makes sense only when a second one is attached, so without
    // both the press changes nothing.
    if (!services.attachedProject || !services.attachedProject() || !services.firstProject || !services.firstProject())
        return;
    // Must come before the event below, whose handler asks the services for the current project
    // and would otherwise pick up the old one.
    if (services.selectProject) services.selectProject(selection);
    if (m_root) {
        SetColorVariable(m_root->FindElement("ThumbnailBackground"), selection == 0 ? "Accent" : "Line");
        SetColorVariable(m_root->FindElement("SecondThumbnailBackground"), selection == 0 ? "Line" : "Accent");
    }
    // The wrist menu and this state follow the new current project alike.
    if (KZ::EventManager* events = GetEventManager()) {
        MenuEvent follow;
        follow.action = "wrist_selection_action";
        follow.argument = event.argument;
        follow.inProgress = false;
        // m_project is not set here; this state's own wrist_selection_action handler does that.
        // The wrist's bit is used because it stays registered during Pause.
        events->SendEvent(follow, MenuMask::k_wrist);
    }
}

void DenseVoxelActionMenuState::Update(float seconds, const KZ::Camera*) {
    if (!m_project) return;
    if (m_heldSlider) {
        m_focusHoldAge += seconds;
        // Both conditions are needed: the focus lasts at least k_focusHoldSeconds after the
        // release, and beyond that for as long as the pointer stays on the slider.
        if (m_focusHoldAge >= k_focusHoldSeconds && !m_heldSlider->IsPointerOver()) EndSliderFocusHold();
    }
    if (m_rebuildControls) {
        // Cleared before the build, so a request made while building is kept for the next Update.
        m_rebuildControls = false;
        BuildShaderControls();
    } else if (m_project->AreMovieControlsDirty()) {
        // The order matters: UpdateMovieControls sets the flag again while the rate slider is
        // being dragged, and clearing it afterwards would lose that reminder.
        m_project->SetAreMovieControlsDirty(false);
        UpdateMovieControls();
    }
    if (!m_frameSliderHeld) UpdateFrameLabel(m_project->GetCurrentFrameId(), true);
    UpdateOptionCheckBoxes();
}

void DenseVoxelActionMenuState::Pause() {
    // Ends the focus at once, without waiting for the hold time, because the menu is about to be
    // covered.
    EndSliderFocusHold();
    // Covered: only events sent to the wrist's bit still reach this menu.
    if (m_root) m_root->UnregisterEvents();
    if (KZ::EventManager* events = GetEventManager(); events && m_project) {
        // Removed and added again with the narrower mask. The project test matches Init, which
        // registers nothing without one.
        events->RemoveReceiver<MenuEvent>(this);
        events->AddReceiver<MenuEvent>(this, MenuMask::k_wrist);
        // A covered menu hears no voice: the command belongs to the menu on top.
        events->RemoveReceiver<VoiceCmd::VoiceCommandEvent>(this);
        m_listensToVoice = false;
    }
}

void DenseVoxelActionMenuState::Resume() {
    MenuEventState::Resume();
    if (KZ::EventManager* events = GetEventManager(); events && m_project) {
        events->AddReceiver<MenuEvent>(this, MenuMask::k_allStates);
        events->AddReceiver<VoiceCmd::VoiceCommandEvent>(this, 0xFF);
        m_listensToVoice = true;
    }
    // The render or project may have changed while another menu was on top, so the controls are
    // built anew from the current values.
    m_rebuildControls = true;
}

void DenseVoxelActionMenuState::OnMenuButton() {
    if (MenuStateMachine* machine = GetMachine()) machine->PopState();
}

void DenseVoxelActionMenuState::SetFrameRange() {
    // One frame has nothing to pick (the block is hidden then); an empty range would only
    // make the slider complain.
    if (m_frameSlider) m_frameSlider->SetRange(0.0f, static_cast<float>(std::max(m_project->GetFrameCount() - 1, 1)));
}

void DenseVoxelActionMenuState::UpdateFrameLabel(int frame, bool moveSlider) {
    // Update calls this for every frame drawn, so the text is formatted only when the number
    // differs from the one last shown.
    if (m_frameLabel && frame != m_shownFrame) {
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof(buffer), "<b>Frame:</b> %d ", frame);
        // The longest integer makes a text of 26 characters, well inside the buffer, so n is also
        // the length written. A negative n, which means formatting failed, gives an empty text.
        m_frameText.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        m_frameLabel->m_text = m_frameText;
        m_shownFrame = frame;
    }
    // Frame numbers are set as whole floats, so the exact comparison is enough to skip needless
    // writes to the slider.
    if (moveSlider && m_frameSlider && m_frameSlider->GetValue() != static_cast<float>(frame))
        m_frameSlider->SetValue(static_cast<float>(frame));
}

void DenseVoxelActionMenuState::UpdateMovieControls() {
    if (!m_project) return;
    UpdateFrameLabel(m_project->GetCurrentFrameId(), true);
    if (m_playPause) m_playPause->SetChecked(m_project->IsPlaying());
    // Checked while looping is off.
    if (m_loop) m_loop->SetChecked(!m_project->IsLooping());
    if (m_frameHzLabel) {
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof(buffer), "%.1f <b>Hz</b>", static_cast<double>(m_project->GetFrameHzValue()));
        // The rate is shown with one decimal, so 7.5 reads "7.5 <b>Hz</b>". The label's string is
        // filled directly, without a temporary.
        m_frameHzLabel->m_text.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    if (!m_frameHzSlider) return;
    // A handle in use is not pulled away. Setting the flag makes a later Update come back here
    // until the drag ends, and the handle then settles on the project's index.
    if (m_frameHzSlider->IsDragging())
        m_project->SetAreMovieControlsDirty(true);  // placed again once it is let go
    else
        m_frameHzSlider->SetValue(static_cast<float>(m_project->GetFrameHzIndex()));
}
