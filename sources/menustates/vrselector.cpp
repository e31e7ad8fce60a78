/*
 * Switches the program between the desktop, the choice of a headset and a running headset, and
 * runs the 2D panel that offers this. Menu events go through two action tables; the headset ones
 * end in TrySetState, which builds a back end and hands it to EnterVR. m_state and m_vr together
 * say where the selector stands, and UpdateButtons derives the panel's look from them. Mouse
 * events are passed to the controls by hand, using the window size that the last Update stored.
 * Init comes first, then Update and Draw in each frame.
 */
#include "menustates/vrselector.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kztextengine/kztextengine.h"
#include "menustates/layoutactions.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "rendering/kzvr/oculusvr/oculusvr.h"
#include "rendering/kzvr/vivevr/vivevr.h"
#include "menustates/menustatemachine.h"
#include "platform/x11layer.h"

namespace {

// The order must match ButtonIndex: Init stores the element found under name i in m_buttons[i],
// and the rest of the code reads that array through the enum. A new control needs an entry at the
// same place in both.
constexpr const char* k_buttonNames[7] = {"vr_enable", "vr_oculus", "vr_vive", "catalogue",
                                          "split_eye", "fullscreen", "muteButton2D"};
enum ButtonIndex { k_enable, k_oculusButton, k_viveButton, k_catalogue, k_splitEye, k_fullscreenButton, k_mute };

const glm::vec4 k_available(1.0f, 1.0f, 1.0f, 0.39f);
const glm::vec4 k_unavailable(0.3f, 0.3f, 0.3f, 0.1f);

glm::vec4 MuteColour(bool muted) { return muted ? glm::vec4(0.8f, 0.2f, 0.2f, 0.5f) : glm::vec4(1.0f); }

// Null is accepted because Init leaves a null entry for each control the layout lacks.
void SetColour(KZ::GUIElement* element, const glm::vec4& rgba) {
    if (element) element->GetRenderProxy().SetColor(rgba);
}

// Switched off, a control neither shows nor takes the pointer.
void SetOn(KZ::GUIElement* element, bool on) {
    if (!element) return;
    element->SetActive(on);
    element->m_visible = on;
}

// Init accepts any input element, so a control may be present without being a check box. The cast
// skips that case as well as null.
void SetChecked(KZ::GUIElement* element, bool checked) {
    if (auto* box = dynamic_cast<KZ::GUICheckBox*>(element)) box->SetChecked(checked);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

}  // namespace

VRSelector::~VRSelector() = default;

// May run without an event manager or a layout file. ResetVR comes early because it needs m_menus
// to close an open menu, and it drops a back end left from before.
void VRSelector::Init(KZ::EventManager* events, MenuStateMachine* menus, std::shared_ptr<MenuToolchain> toolchain,
                      const std::string& layout) {
    m_menus = menus;
    m_toolchain = std::move(toolchain);
    ResetVR();
    // Without the file (the loader says why) the selector still answers the menu events; a
    // control the file lacks, or gives another kind, is left out with a warning.
    m_root = KZ::GUILoader::GetInstance().LoadDOC(layout);
    CheckLayoutActions(m_root.get(), layout, HeadsetSwitches(), Actions());
    // These are plain pointers into the tree m_root holds. They are cleared even when loading
    // failed, so none is left pointing into a tree that has been replaced.
    m_prompt = nullptr;
    m_buttons.fill(nullptr);
    if (m_root) {
        m_prompt = dynamic_cast<KZ::GUILabel*>(m_root->FindElement("Promt"));
        if (!m_prompt) Print(LogWarning, "%s has no label Promt; the status line is not shown", layout.c_str());
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            KZ::GUIElement* control = m_root->FindElement(k_buttonNames[i]);
            if (!control)
                Print(LogWarning, "%s has no element %s; that control is left out", layout.c_str(), k_buttonNames[i]);
            else if (!dynamic_cast<KZ::GUIInputElement*>(control))
                Print(LogWarning, "%s: %s is not a button; that control is left out", layout.c_str(), k_buttonNames[i]);
            else
                m_buttons[i] = control;
        }
    }
    m_promptFont = KZ::TextEngine::GetInstance().GetFontIndex("VRPromt");
    SetStatus("", k_white);
    if (events) {
        // The controls learn the manager they send through, but take the pointer only from
        // this selector's own mouse handlers.
        if (m_root) {
            m_root->RegisterEvents(*events, MenuMask::k_state);
            m_root->UnregisterEvents();
        }
        events->AddReceiver<KZ::BasicEvents::OnMouseButtonEvent>(this);
        events->AddReceiver<KZ::BasicEvents::OnMouseMoveEvent>(this);
        events->AddReceiver<MenuEvent>(this);
    }
    m_state = k_desktop;
    // UpdateButtons never touches this tint, so setting it once is enough.
    SetColour(m_buttons[k_fullscreenButton], glm::vec4(1.0f, 1.0f, 1.0f, 0.6f));
    UpdateButtons();
}

// Closes one menu level, releases the back end and resets the camera. It leaves m_state alone:
// each caller sets the state that fits, or the panel would show a headset that is gone.
void VRSelector::ResetVR() {
    if (m_menus && m_menus->IsMenuOpen()) m_menus->PopState();
    m_vr.reset();
    if (m_services.resetCameraTransformation) m_services.resetCameraTransformation();
}

// Stores the text and colour without touching the label. UpdateButtons copies them over, so it has
// to run afterwards for the change to be seen.
void VRSelector::SetStatus(const std::string& text, const Colour& colour) {
    m_statusText = text;
    m_statusColour = colour;
}

// Does not refresh the panel; both callers, TrySetState and Update, call UpdateButtons after it.
void VRSelector::SwitchOff() {
    SetStatus("", k_white);
    m_state = k_desktop;
    if (m_services.setDroneEnabled) m_services.setDroneEnabled(false);
    ResetVR();
    if (m_services.setFoveated) m_services.setFoveated(false);
}

// Tells whether the selector ended in the requested state. A headset that fails leaves it in
// k_selecting, not in the state it came from, because the previous back end is released before the
// new one starts. A value outside the four states changes no state and gives false.
bool VRSelector::TrySetState(int32_t state) {
    if (m_services.applyDefaultAudioDevices) m_services.applyDefaultAudioDevices();
    switch (state) {
        case k_desktop: SwitchOff(); break;
        case k_selecting:
            SetStatus("Select VR device:", k_white);
            // Coming from the desktop there is no headset to release, so an open menu and the
            // camera are left as they are.
            if (m_state == k_oculus || m_state == k_openVR) ResetVR();
            m_state = k_selecting;
            break;
        case k_oculus:
        case k_openVR: {
            std::shared_ptr<KZ::VR::IVRBackend> headset;
            // The service, when set, replaces both built-in back ends, and may return null, which
            // counts as no headset found.
            if (m_services.makeHeadset)
                headset = m_services.makeHeadset(state);
            else if (state == k_oculus)
                headset = std::make_shared<KZ::VR::OculusVR>();
            else
                headset = std::make_shared<KZ::VR::ViveVR>();
            // The selector lets go of the old back end before the new one's Init, so it does not
            // hold two started headsets at once.
            m_vr.reset();
            if (headset && headset->Init(0, 0) && headset->IsReady()) {
                m_vr = std::move(headset);
                EnterVR(state);
                // EnterVR clears m_vr when the eye targets cannot be made. That case falls through
                // to the failure path below.
                if (m_vr) {
                    UpdateButtons();
                    return true;
                }
            }
            // Back to choosing, so that the headset buttons are offered again and the user can
            // retry or pick the other one. ResetVR also closes a menu that was open over the old
            // headset.
            m_state = k_selecting;
            SetStatus(state == k_oculus ? "No oculus detected" : "No HMD detected", k_red);
            ResetVR();
            break;
        }
        default: break;
    }
    UpdateButtons();
    return m_state == state;
}

// Needs m_vr to hold a back end whose Init succeeded. Failure is reported by leaving m_vr null
// with m_state unchanged, which TrySetState checks. The intro is stopped and the project selection
// reset before the targets are tried, so both happen even when that fails.
void VRSelector::EnterVR(int32_t kind) {
    if (m_services.resetProjectSelection) m_services.resetProjectSelection();
    if (m_services.stopIntro) m_services.stopIntro();
    m_vr->SetSplitEye(Settings().GetBoolVariable("splitEyeDisplay"));
    m_vr->CreateViewTargets();
    if (!m_vr->HasViewTargets()) {
        // Without eye targets nothing could be drawn into the headset.
        Print(LogWarning, "VR selector: the headset's eye targets could not be made");
        m_vr.reset();
        return;
    }
    m_state = kind;
    SetStatus("", k_white);
    // m_lastVRState survives a return to the desktop. Oculus, desktop, Oculus keeps the
    // toolchains; Oculus, desktop, OpenVR resets them; with 0, no earlier headset is known and
    // nothing is reset.
    if (kind != m_lastVRState && m_lastVRState != 0 && m_services.resetToolchains) m_services.resetToolchains();
    m_lastVRState = kind;
    if (m_services.setFoveated) m_services.setFoveated(true);
}

// Gives null for a control that Init left out, so callers test the result.
KZ::GUIInputElement* VRSelector::Button(int index) const {
    return dynamic_cast<KZ::GUIInputElement*>(m_buttons[static_cast<size_t>(index)]);
}

// Rebuilds the look of the panel from m_state, m_vr and the stored status, so it may be called at
// any time and repeatedly. The fullscreen and mute controls are not handled here; Update keeps
// their check marks current.
void VRSelector::UpdateButtons() {
    const KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    const glm::vec4 accent = loader.HasColorVariable("AccentBrightSolid") ? loader.GetColorVariable("AccentBrightSolid")
                                                                           : glm::vec4(0.3f, 0.59f, 0.74f, 1.0f);
    const bool headset = m_state == k_oculus || m_state == k_openVR;
    // The two headset buttons can be used just while choosing. SwitchHeadset also accepts a change
    // from one headset to the other, but that event cannot come from these buttons, as they are
    // off by then.
    SetOn(m_buttons[k_oculusButton], m_state == k_selecting);
    SetOn(m_buttons[k_viveButton], m_state == k_selecting);
    SetColour(m_buttons[k_enable], m_state == k_desktop ? k_available : accent);
    SetColour(m_buttons[k_oculusButton], m_state == k_oculus ? accent : m_state == k_selecting ? k_available : k_unavailable);
    SetColour(m_buttons[k_viveButton], m_state == k_openVR ? accent : m_state == k_selecting ? k_available : k_unavailable);
    SetColour(m_buttons[k_catalogue], headset ? k_unavailable : k_available);
    // The check mark follows the back end itself, not the saved setting; without a back end it is
    // cleared.
    const bool split = headset && m_vr && m_vr->GetSplitEye();
    SetOn(m_buttons[k_splitEye], headset);
    SetChecked(m_buttons[k_splitEye], split);
    SetColour(m_buttons[k_splitEye], split ? accent : headset ? k_available : k_unavailable);
    if (m_prompt) {
        m_prompt->m_text = m_statusText;
        m_prompt->m_fontIndex = m_promptFont;
        m_prompt->m_color = m_statusColour;
    }
}

// The switches between the desktop and the headsets: refused while a high-quality capture runs.
const VRSelector::MenuTable& VRSelector::HeadsetSwitches() {
    using E = MenuEvent;
    // vr_enable is a toggle: from the desktop it starts the choice, and from choosing or from
    // either headset it goes back to the desktop.
    static const MenuTable s_table{
        {"vr_enable", [](VRSelector& v, const E&) { v.TrySetState(v.m_state == k_desktop ? k_selecting : k_desktop); }},
        {"vr_oculus", [](VRSelector& v, const E&) { v.SwitchHeadset(k_oculus, k_openVR); }},
        {"vr_vive", [](VRSelector& v, const E&) { v.SwitchHeadset(k_openVR, k_oculus); }},
    };
    return s_table;
}

// Unlike the headset switches, these stay available during a high-quality capture.
const VRSelector::MenuTable& VRSelector::Actions() {
    using E = MenuEvent;
    static const MenuTable s_table{
        {"vr_tutorial", &VRSelector::OnTutorial},
        {"catalogue", &VRSelector::OnCatalogue},
        {"split_eye", [](VRSelector& v, const E& e) {
             // The running headset changes at once. The setting is saved even without one, and
             // EnterVR reads it for the next headset.
             if (v.m_vr) v.m_vr->SetSplitEye(e.checked);
             v.Settings().SetBoolVariable("splitEyeDisplay", e.checked);
             v.Settings().SaveConfig();
         }},
        {"fullscreen", [](VRSelector& v, const E& e) { v.SetFullscreen(e.checked); }},
        {"mute_button", [](VRSelector& v, const E& e) {
             // The colour is set here for an immediate response; the next Update overwrites it
             // with what isMuted reports.
             if (v.m_services.setMuted) v.m_services.setMuted(e.checked);
             SetColour(v.m_buttons[k_mute], MuteColour(e.checked));
         }},
    };
    return s_table;
}

bool VRSelector::KnowsAction(std::string_view name) { return HeadsetSwitches().Knows(name) || Actions().Knows(name); }

// The headset table is asked with Knows before it dispatches, so that a switch refused during a
// capture ends here. Events of other menus return early and leave the panel as it is.
void VRSelector::EventReceiver_OnEvent(const MenuEvent& event) {
    if (HeadsetSwitches().Knows(event.action)) {
        if (m_services.isCapturingHighQuality && m_services.isCapturingHighQuality()) return;
        HeadsetSwitches().Dispatch(*this, event);
    } else if (!Actions().Dispatch(*this, event)) {
        return;  // another menu's event
    }
    UpdateButtons();
}

// Ignored on the desktop, where no choice has been opened, and when the wanted headset already
// runs, so a repeated event does not restart it.
void VRSelector::SwitchHeadset(int32_t to, int32_t otherHeadset) {
    if (m_state != k_selecting && m_state != otherHeadset) return;
    TrySetState(to);
    // After a failed switch m_vr is null, and the previously reported kind stays.
    if (m_services.setHeadsetKind && m_vr) m_services.setHeadsetKind(m_vr->GetHeadsetKind());
}

// startTutorial is asked in the OpenVR state alone; any other state, a missing service or a false
// answer ends in the same message. Once the tutorial has started, menus are popped until a single
// state remains, so none covers it.
void VRSelector::OnTutorial(const MenuEvent&) {
    if (m_state == k_openVR && m_services.startTutorial && m_services.startTutorial()) {
        SetStatus("", k_white);
        while (m_menus && m_menus->GetStateCount() > 1) m_menus->PopState();
    } else {
        SetStatus("No tutorial available", k_red);
    }
}

// Pictures are taken this way from the desktop or while choosing; a running headset has its own
// camera tool. The saving message gets a 2 second timer that Update counts down, while the
// refusals set none.
void VRSelector::OnCatalogue(const MenuEvent&) {
    if (m_state == k_desktop || m_state == k_selecting) {
        if (m_services.takePicture && m_services.takePicture()) {
            SetStatus("Saving image...", k_white);
            m_statusTimer = 2.0f;
        } else {
            SetStatus("No picture can be taken now", k_red);
        }
    } else {
        SetStatus("Use VR camera tool", k_red);
    }
}

// Passes the left button's press or release to every control, wherever the pointer is. The event
// is given no position here; controls learn that from the move handler.
void VRSelector::EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseButtonEvent& event) {
    if (event.button != 0) return;
    KZ::BasicEvents::GUIPointerButtonEvent button;
    button.pressed = event.state == 1;
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i)
        if (KZ::GUIInputElement* input = Button(i)) input->OnPointerButton(button);
}

// In a 1920 x 1080 window the centre maps to (0, 0), the top right corner to (1.78, 1) and the
// bottom edge to y = -1. Draw uses the same units, so a change to one must be made in the other.
void VRSelector::EventReceiver_OnEvent(const KZ::BasicEvents::OnMouseMoveEvent& event) {
    const float w = static_cast<float>(m_screenSizes.m_windowWidth);
    const float h = static_cast<float>(m_screenSizes.m_windowHeight);
    // Without a window size the division by h below has no meaning, so the move is dropped.
    if (w <= 0.0f || h <= 0.0f) return;
    // Window pixels to the panel's units: y up, the window's height 2.
    const KZ::BasicEvents::GUIPointerMoveEvent move{(2.0f * event.x - w) / h, 1.0f - 2.0f * event.y / h, 0};
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i)
        if (KZ::GUIInputElement* input = Button(i)) input->OnPointerMove(move);
}

void VRSelector::Update(const KZ::ScreenBufferSizes& sizes, const glm::vec2& pointScale, float seconds) {
    const bool introPlaying = m_services.isIntroPlaying && m_services.isIntroPlaying();
    // Held at 0 while the intro plays and counted from its end, so MakeTitle starts its fade at
    // full strength.
    m_introFadeTime = introPlaying ? 0.0f : m_introFadeTime + seconds;
    const bool muted = m_services.isMuted && m_services.isMuted();
    SetChecked(m_buttons[k_mute], muted);
    SetColour(m_buttons[k_mute], MuteColour(muted));
    // Stored before the layout runs: the mouse handler and Draw read these sizes and the scale
    // later.
    m_screenSizes = sizes;
    m_pointScale = pointScale;
    if (m_root && sizes.m_windowWidth > 0 && sizes.m_windowHeight > 0) {
        const KZ::GUIScreen screen{1.0f, static_cast<float>(sizes.m_windowWidth) / static_cast<float>(sizes.m_windowHeight),
                                   sizes.m_windowWidth, sizes.m_windowHeight, pointScale};
        m_root->Update(screen, seconds, true);
    }
    // True just in the frame where the timer crosses zero: with 0.01 s left and a 0.016 s frame
    // the text is cleared now. Afterwards the timer is negative and the test fails, so later
    // messages are not wiped each frame.
    if (m_statusTimer > 0.0f && m_statusTimer - seconds <= 0.0f) {
        SetStatus("", m_statusColour);
        UpdateButtons();
    }
    // Read back each frame because a child window's state depends on its current parent, which can
    // change without a click on this control.
    SetChecked(m_buttons[k_fullscreenButton], GetFullscreen());
    m_statusTimer -= seconds;
    // A positive value is a delayed switch-off, with the same steps as TrySetState(k_desktop).
    // Setting it to exactly 0 makes it happen once.
    if (m_vrOffTimer > 0.0f) {
        m_vrOffTimer -= seconds;
        if (m_vrOffTimer <= 0.0f) {
            m_vrOffTimer = 0.0f;
            if (m_services.applyDefaultAudioDevices) m_services.applyDefaultAudioDevices();
            SwitchOff();
            UpdateButtons();
        }
    }
}

void VRSelector::Draw() {
    // An open menu replaces the panel on the desktop and while choosing. With a headset running
    // the panel stays in the window even when a menu is open.
    const bool menuOver = m_menus && m_menus->IsMenuOpen() && (m_state == k_desktop || m_state == k_selecting);
    if (m_isHidden || menuOver) {
        if (m_root) m_root->m_visible = false;
        return;
    }
    const float ww = static_cast<float>(m_screenSizes.m_windowWidth);
    const float wh = static_cast<float>(m_screenSizes.m_windowHeight);
    if (ww <= 0.0f || wh <= 0.0f) return;
    glEnable(GL_FRAMEBUFFER_SRGB);
    // The labels were placed in points at the density the panel was laid out with.
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    // The scale is points per pixel: 0.75 gives 72 / 0.75 = 96 pixels per inch.
    if (m_pointScale.x > 0.0f && m_pointScale.y > 0.0f)
        text.SetScreenSize(static_cast<int32_t>(std::lround(72.0f / m_pointScale.x)),
                           static_cast<int32_t>(std::lround(72.0f / m_pointScale.y)));
    if (m_root) {
        m_root->m_visible = true;
        glm::mat4 projection(1.0f);
        // Shrinks x by height / width, so that the panel's edge at x = width / height lands on the
        // clip edge: 1.78 * 0.5625 = 1 for 1920 x 1080.
        projection[0][0] = wh / ww;
        m_root->Draw(projection, true);
    }
    std::string name, citation;
    if (m_services.projectTitle && m_services.projectTitle(name, citation)) {
        const std::array<int32_t, 2> screen = text.GetScreenSize();
        // At least 1, because both values are divisors below.
        const float tw = static_cast<float>(std::max(1, screen[0]));
        const float th = static_cast<float>(std::max(1, screen[1]));
        // Pixels to points: 1920 x 1080 at 96 per inch is 1440 x 810 points. That area, 1166400,
        // selects "Large" in MakeTitle.
        const float wp = ww * 72.0f / tw;
        const float hp = wh * 72.0f / th;
        const Title title = MakeTitle(name, citation, wp * hp, m_introFadeTime);
        const int32_t font = text.GetFontIndex(title.style);
        const Colour colour{255, 255, 255, title.alpha};
        const std::array<int32_t, 2> size = text.MeasureText(title.text, colour, font);
        text.DrawText(title.text, colour, font, {0.05f * wp, 0.975f * hp - static_cast<float>(size[1]) * 72.0f / th}, 0, true);
    }
    text.Render();
}

// Pure function of its arguments. The name becomes a bold first line; a citation of nothing but
// white space adds no second line, so the measured height stays that of one line.
VRSelector::Title VRSelector::MakeTitle(const std::string& name, const std::string& citation, float areaPoints,
                                       float introFadeSeconds) {
    Title title;
    title.text = "<b>" + name + "</b>";
    const std::string trimmed = Trimmed(citation);
    if (!trimmed.empty()) title.text += "\n" + trimmed;
    // The first limit is exclusive and the others inclusive: exactly 1200000 is still "Large",
    // exactly 250000 is "Medium".
    title.style = areaPoints > 1200000.0f    ? "Heading2"
                  : areaPoints >= 1000000.0f ? "Large"
                  : areaPoints >= 250000.0f  ? "Medium"
                  : areaPoints >= 150000.0f  ? "Regular"
                                             : "Small";
    // Fades out within about 1.8 s after the intro.
    title.alpha = std::max(0, static_cast<int32_t>(200.0f - 150.0f * std::sqrt(std::max(0.0f, introFadeSeconds))));
    return title;
}

// Sets the state directly, without the services, the status text or the panel refresh that
// TrySetState brings. For the desktop and choosing states the given back end is ignored and the
// current one released. A refused call changes nothing.
bool VRSelector::SetVR(std::shared_ptr<KZ::VR::IVRBackend> backend, int32_t state) {
    if (state == k_desktop || state == k_selecting) {
        m_vr.reset();
        m_state = state;
        return true;
    }
    if ((state != k_oculus && state != k_openVR) || !backend) {
        Print(LogWarning, "VR selector: state %d without a back end refused", state);
        return false;
    }
    m_vr = std::move(backend);
    m_state = state;
    return true;
}

// A child window counts as full screen while its parent is the root window, that is, while it is
// detached from its host. A window of its own goes by the flag SetFullscreen keeps.
bool VRSelector::GetFullscreen() const {
    if (!Settings().GetBoolVariable("childWindow")) return m_fullscreen;
    const unsigned long root = Platform::X11::GetRootWindow();
    return m_window && root && Platform::X11::GetWindowParent(m_window) == root;
}

void VRSelector::SetFullscreen(bool on) {
    if (!m_window) return;
    if (!Settings().GetBoolVariable("childWindow")) {
        Platform::X11::WindowPlace place;
        // The place is taken only on the way from windowed to full screen. A second request to
        // switch on would otherwise record the full-screen size as the one to return to.
        if (on && !m_fullscreen && Platform::X11::GetWindowPlace(m_window, place))
            m_windowedPlace = {place.x, place.y, place.width, place.height};
        if (!Platform::X11::FillScreen(m_window, on)) {
            Print(LogWarning, "VR selector: the window cannot change mode");
            return;
        }
        // Set after FillScreen has succeeded, so a refused change leaves the flag, and the check
        // box that follows it, as they were.
        m_fullscreen = on;
        // Back to its size and place from before.
        const auto& [x, y, width, height] = m_windowedPlace;
        if (!on && width > 0 && !Platform::X11::SetWindowPlace(m_window, {x, y, width, height}))
            Print(LogWarning, "VR selector: the window cannot go back to its place");
        return;
    }
    if (on) {
        const unsigned long root = Platform::X11::GetRootWindow();
        const unsigned long parent = Platform::X11::GetWindowParent(m_window);
        // Stopping here also protects the stored host: for a detached window the parent is the
        // root, and storing that would lose the window to dock into.
        if (!root || !parent || parent == root) return;  // already on the desktop
        // The host is remembered where the close callback looks for it, so closing the
        // detached window docks it too.
        if (!Platform::X11::SetWindowUserData(m_window, parent) || !Platform::X11::ReparentWindow(m_window, 0) ||
            !Platform::X11::FillScreen(m_window, true))
            Print(LogWarning, "VR selector: the child window cannot leave its host");
        return;
    }
    // The host stored when the window was detached. Zero means there is none to return to, and the
    // call does nothing.
    const unsigned long host = Platform::X11::GetWindowUserData(m_window);
    if (!host) return;
    // Full screen is left before the window is handed back to its host.
    Platform::X11::FillScreen(m_window, false);
    if (!Platform::X11::ReparentWindow(m_window, host))
        Print(LogWarning, "VR selector: the host window 0x%lx is gone; the window stays on the desktop", host);
}

// Settings supplied through the services take precedence over the program's default ones; the
// returned object is shared, not a copy.
ConfigSettings& VRSelector::Settings() const {
    return m_services.settings ? *m_services.settings : ConfigManager::Default();
}
