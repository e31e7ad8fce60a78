#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "configsettings/configsettings.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/worldstatetrack.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzgui/kzguitimeline.h"
#include "menustates/layoutactions.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "toolchain/components/keyframetool/keyframetimeline.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/narratortool/menucontrols.h"

namespace {

constexpr const char* k_rotationButtons[] = {"x_pos", "x_neg", "y_pos", "y_neg", "z_pos", "z_neg", "custom"};
// The names the timeline looks up every frame, made once: a name this long would be a heap
// string at each lookup.
const std::string k_timeline = "keyframe_timeline";
const std::string k_cursor = "keyframe_timeline_cursor";
const std::string k_cursorLabel = "keyframe_timeline_cursor_label";
const std::string k_keyFrameOptions = "key_event_options";
const std::string k_rotationRoot = "360_buttons_root";
const std::string k_holdSlider = "keyframe_hold_slider";
const std::string k_holdValue = "keyframe_hold_slider_value";
const std::string k_moveBox = "move_keyframe_checkbox";
const std::string k_captureButton = "keyframe_capture_button";
const std::string k_playButton = "keyframe_pause_play_button";
const std::string k_jumpButtons[] = {"jump_previous_button", "jump_next_button"};
const std::string k_markerColours[] = {"AccentBrightSolid", "AccentSolid"};
constexpr const char k_markerPrefix[] = "keyframe_event_";
constexpr const char k_barPrefix[] = "keyframe_rotation_";

bool IsMarker(const KZ::GUIElement& e) { return e.GetName().find("keyframe_event") != std::string::npos; }
bool IsRotationBar(const KZ::GUIElement& e) { return e.GetName().find("keyframe_rotation") != std::string::npos; }

// `name` := prefix and the number, in the string's own storage.
void NumberedName(std::string& name, const char* prefix, int number) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    name.assign(prefix);
    name.append(digits, end);
}

// The next element of the pool (in the order it was taken), or none when it is empty.
std::unique_ptr<KZ::GUIElement> TakeSpare(std::vector<std::unique_ptr<KZ::GUIElement>>& pool) {
    if (pool.empty()) return nullptr;
    std::unique_ptr<KZ::GUIElement> element = std::move(pool.back());
    pool.pop_back();
    return element;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void SetChecked(KZ::GUIElement* root, const std::string& name, bool checked) {
    if (auto* box = root ? root->Find<KZ::GUICheckBox>(name) : nullptr) box->SetChecked(checked);
}

void SetShown(KZ::GUIElement* element, bool shown) {
    if (!element) return;
    element->SetVisible(shown);
    element->SetActive(shown);
}

}  // namespace

KeyFrameToolMenuHandler::KeyFrameToolMenuHandler(Toolchain* toolchain, KeyFrameToolServices services)
    : ToolComponent(toolchain),
      ToolMenuHandler(toolchain ? toolchain->GetDescription() : ToolDescription(), toolchain && toolchain->IsRightHand()),
      m_services(std::move(services)) {
    std::unique_ptr<KZ::GUIElement> doc = KZ::GUILoader::GetInstance().LoadDOC("RotationKeyframeTemplate.xml");
    CheckLayoutActions(doc.get(), "RotationKeyframeTemplate.xml", Actions(), Commands());
    if (doc)
        m_rotationTemplate = doc->FindElement("keyframe_rotation") ? doc->FindElement("keyframe_rotation")->Clone() : nullptr;
}

KeyFrameToolMenuHandler::~KeyFrameToolMenuHandler() = default;

KeyFrameToolLogic* KeyFrameToolMenuHandler::Logic() const {
    return m_toolchain ? m_toolchain->GetComponent<KeyFrameToolLogic>() : nullptr;
}

bool KeyFrameToolMenuHandler::OwnMenuDirty() const {
    const KeyFrameManager* keys = Keys();
    if (!keys) return false;
    const auto dirty = keys->GetAreMenusDirty();
    return IsRight() ? dirty.first : dirty.second;
}

std::unique_ptr<KZ::GUIElement> KeyFrameToolMenuHandler::LoadMenu() {
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC("KeyFrameToolMenu.xml");
    m_root = root.get();
    CheckLayoutActions(m_root, "KeyFrameToolMenu.xml", Actions(), Commands());
    if (!m_root) return root;
    float zoom = Settings().GetFloatVariable(IsRight() ? "timelineZoomR" : "timelineZoomL");
    if (!std::isfinite(zoom) || zoom <= 0.0f) zoom = 1.0f;
    if (auto* slider = m_root->Find<KZ::GUISlider>("keyframe_timeline_zoom_slider")) slider->SetValue(zoom);
    MenuControls::SetText(m_root->FindElement("keyframe_timeline_zoom_value"), Format("%.1f", zoom));
    if (auto* timeline = m_root->Find<KZ::GUITimeline>("keyframe_timeline")) timeline->SetZoom(zoom);
    if (const KeyFrameManager* keys = Keys()) RebuildTimeline(keys->GetTotalTime(), true);
    RefreshTimeline();
    return root;
}

void KeyFrameToolMenuHandler::SetDisabled(bool disabled) {
    ToolMenuHandler::SetDisabled(disabled);
    if (disabled) m_root = nullptr;
}

void KeyFrameToolMenuHandler::RefreshTimeline() {
    KeyFrameManager* keys = Keys();
    if (!keys || !m_root) return;
    const int t = keys->GetTime();
    RebuildTimeline(keys->GetTotalTime(), OwnMenuDirty() || t != keys->GetLastTime());
    const int total = std::max(keys->GetTotalTime(), 1);
    if (KZ::GUIElement* cursor = m_root->FindElement(k_cursor))
        cursor->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, float(t) / float(total) * 100.0f);
    MenuControls::SetText(m_root->FindElement(k_cursorLabel), Format("<b>%.1f</b>", t * 0.001));
    std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(KeyFrameTimeline::k_worldStateTrack);
    const std::pair<int, int> at = track ? track->GetKeyFrameAt(t) : std::make_pair(-1, -1);
    const bool onKeyFrame = at != std::make_pair(-1, -1);
    SetShown(m_root->FindElement(k_keyFrameOptions), onKeyFrame);
    const int first = track ? track->GetFirstKeyFrameTime() : -1;
    const bool notFirst = onKeyFrame && first >= 0 && first != at.first;
    SetShown(m_root->FindElement(k_rotationRoot), notFirst);
    keys->SetShowRotationHandle(notFirst);
    if (onKeyFrame) {
        if (auto* slider = m_root->Find<KZ::GUISlider>(k_holdSlider)) slider->SetValue(at.second * 0.001f);
        MenuControls::SetText(m_root->FindElement(k_holdValue), Format("%.1f", at.second * 0.001));
    }
    if (!notFirst) return;
    const StateSync::WorldState* world = m_services.worldState ? m_services.worldState() : nullptr;
    const glm::vec3 direction =
        world ? world->Read<glm::vec3>(StateSync::Global::k_rotationDirection) : glm::vec3(0.0f);
    const std::string selected = KeyFrameTimeline::RotationButton(direction);
    if (KZ::GUIElement* buttons = m_root->FindElement(k_rotationRoot))
        for (const char* name : k_rotationButtons) {
            KZ::GUIElement* button = buttons->FindElement(name);
            MenuControls::SetColour(button, selected == name ? "AccentDarker" : "AccentDark");
            SetChecked(buttons, name, selected == name);
        }
}

void KeyFrameToolMenuHandler::AddKeyFrameMarker(KZ::GUIElement& timeline, int start, int hold, int n, int total) {
    // A marker of an earlier build is set up again in place; only a new one allocates.
    std::unique_ptr<KZ::GUIElement> marker = TakeSpare(m_spareMarkers);
    KZ::GUILabel* label = nullptr;
    NumberedName(m_markerName, k_markerPrefix, start);
    if (marker) {
        marker->SetName(m_markerName);
        label = dynamic_cast<KZ::GUILabel*>(marker->GetChild(0));
    } else {
        marker = std::make_unique<KZ::GUIElement>();
        marker->Init(m_markerName);
        marker->AddLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Pt, 5.0f);
        marker->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Pt, 40.0f);
        marker->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, -15.0f);
        marker->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 0.0f);
        auto made = std::make_unique<KZ::GUILabel>();
        made->Init(m_markerName);
        label = made.get();
        marker->AddChild(std::move(made));
    }
    marker->m_renderProxy.SetColor(
        glm::vec4(glm::vec3(KZ::GUILoader::GetInstance().GetColorVariable(k_markerColours[n % 2])), 1.0f));
    if (hold != 0)
        marker->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, float(hold) / float(total) * 100.0f);
    else
        marker->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Pt, 5.0f);
    marker->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 100.0f / float(total) * float(start));
    if (label) {
        m_markerName += "_label";
        label->SetName(m_markerName);
        char text[16];
        text[0] = ' ';
        char* end = std::to_chars(text + 1, text + sizeof text - 1, n).ptr;
        *end++ = ' ';
        label->m_text.assign(text, end);
    }
    timeline.AddChild(std::move(marker));
}

void KeyFrameToolMenuHandler::RebuildTimeline(int total, bool force) {
    KeyFrameManager* keys = Keys();
    auto* timeline = m_root ? m_root->Find<KZ::GUITimeline>(k_timeline) : nullptr;
    if (!keys || !timeline) return;
    total = std::max(total, 1);
    if (force || OwnMenuDirty()) {
        // The markers and bars leave the timeline into pools (in their order) and come back
        // set up for the track as it is now: a rebuild after a time move makes nothing new.
        timeline->TakeChildren(IsMarker, m_spareMarkers);
        timeline->TakeChildren(IsRotationBar, m_spareBars);
        std::reverse(m_spareMarkers.begin(), m_spareMarkers.end());
        std::reverse(m_spareBars.begin(), m_spareBars.end());
        std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(KeyFrameTimeline::k_worldStateTrack);
        auto* states = dynamic_cast<WorldStateTrack*>(track.get());
        if (track)
            track->GetKeyFrames(m_keyFrames);
        else
            m_keyFrames.clear();
        // A bar from the end of the previous hold to each key frame that turns the data.
        int previousEnd = -1;
        for (const auto& [start, hold] : m_keyFrames) {
            if (previousEnd >= 0 && states && states->HasRotationAt(start) && m_rotationTemplate) {
                std::unique_ptr<KZ::GUIElement> bar = TakeSpare(m_spareBars);
                if (!bar) bar = m_rotationTemplate->Clone();
                NumberedName(m_markerName, k_barPrefix, previousEnd);
                bar->SetName(m_markerName);
                bar->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 100.0f / float(total) * float(previousEnd));
                bar->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel,
                                         float(start - previousEnd) * 100.0f / float(total));
                MenuControls::SetColour(bar.get(), "ContrastAccent");
                timeline->AddChild(std::move(bar));
            }
            previousEnd = start + hold;
        }
        int n = 1;
        for (const auto& [start, hold] : m_keyFrames) AddKeyFrameMarker(*timeline, start, hold, n++, total);
        auto dirty = keys->GetAreMenusDirty();
        (IsRight() ? dirty.first : dirty.second) = false;
        keys->SetAreMenusDirty(dirty.first, dirty.second);
        const KeyFrameToolLogic* logic = Logic();
        const bool move = logic && logic->GetMoveKeyFrame();
        SetChecked(m_root, k_moveBox, move);
        for (const std::string& jump : k_jumpButtons)
            MenuControls::SetColour(m_root->FindElement(jump), move ? "InactiveGray" : "Accent");
        SetChecked(m_root, k_captureButton, keys->GetIsCapturing());
        SetChecked(m_root, k_playButton, keys->GetPlayKeyFrameSequence());
    }
    timeline->SetDuration(total);
}

void KeyFrameToolMenuHandler::UncheckWhenEmpty(const char* button, bool& empty) {
    KeyFrameManager* keys = Keys();
    std::shared_ptr<ITrack> track = keys ? keys->GetKeyFrameTrack(KeyFrameTimeline::k_worldStateTrack) : nullptr;
    empty = !track || track->GetKeyFrameTimes().empty();
    if (empty) SetChecked(m_root, button, false);
}

void KeyFrameToolMenuHandler::Rotate(const MenuEvent& event) {
    KeyFrameManager* keys = Keys();
    MultiplayerClient* client = m_services.client ? m_services.client() : nullptr;
    if (!keys || !client) return;
    if (!event.checked) {
        client->UpdateRotationCount(0);
        client->UpdateRotationDirection(glm::vec3(0.0f));
    } else if (!event.argument.empty()) {
        // A value too short to carry its sign names no rotation: nothing changes.
        if (event.argument.size() < 5) {
            Print(LogWarning, "Key-frame menu: rotation \"%s\" names no axis; ignored", event.argument.c_str());
            return;
        }
        client->UpdateRotationCount(1);
        glm::vec3 direction(0.0f);
        if (KeyFrameTimeline::RotationDirection(event.argument, direction)) client->UpdateRotationDirection(direction);
    } else {
        client->UpdateRotationCount(1);
        client->UpdateRotationDirection(keys->GetRotationDirection());
    }
    if (std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(KeyFrameTimeline::k_worldStateTrack)) track->AddKeyFrame(keys->GetTime(), 0, false);
    keys->SetAreMenusDirty(true, true);
    RefreshTimeline();
}

void KeyFrameToolMenuHandler::Capture(bool on) {
    KeyFrameManager* keys = Keys();
    if (!keys) return;
    if (!on) {
        if (m_services.endVideo) m_services.endVideo();
        return;
    }
    keys->SetTime(0, true);
    keys->SetPlayKeyFrameSequence(false);
    const std::string name = KeyFrameTimeline::VideoName(m_services.projectName ? m_services.projectName() : std::string(),
                                                         KZ::FileSystem::GenDateTimeSecStr());
    const glm::ivec2 size = KeyFrameTimeline::VideoSize(Settings().GetIntVariable("videoCaptureResolution"),
                                                        Settings().GetStringVariable("videoCaptureMode"));
    if (!m_services.startVideo || !m_services.startVideo(name, size)) SetChecked(m_root, "keyframe_capture_button", false);
}

const KeyFrameToolMenuHandler::CommandTable& KeyFrameToolMenuHandler::Commands() {
    static const CommandTable s_table{
        {"delete_all_keyframes", &KeyFrameToolMenuHandler::ArmDeleteAll},
    };
    return s_table;
}

const KeyFrameToolMenuHandler::MenuTable& KeyFrameToolMenuHandler::Actions() {
    using H = KeyFrameToolMenuHandler;
    using E = MenuEvent;
    static const MenuTable s_table{
        {"keyframe_timeline_zoom", &H::OnZoom},
        {"keyframe_hold", &H::OnHold},
        {"keyframe_pause_play", &H::OnPausePlay},
        {"jump_next", [](H& h, const E&) { h.Jump(true); }},
        {"jump_previous", [](H& h, const E&) { h.Jump(false); }},
        {"move_keyframe", [](H& h, const E& e) {
             if (KeyFrameToolLogic* logic = h.Logic()) logic->SetMoveKeyFrame(e.checked);
             h.EventKeys().SetAreMenusDirty(true, true);
         }},
        {"delete_keyframe", [](H& h, const E&) {
             KeyFrameManager& keys = h.EventKeys();
             keys.DeleteCurrentKeyFrame(KeyFrameTimeline::k_worldStateTrack);
             keys.SetAreMenusDirty(true, true);
             h.RefreshTimeline();
         }},
        // The button's release from the controller that pressed it: a hold still running ends.
        {"delete_all_keyframes", [](H& h, const E& e) { if (e.pointer == h.m_deletePointer) h.CancelDeleteAll(); }},
        {"360", &H::Rotate},
        {"keyframe_capture", &H::OnCapture},
    };
    return s_table;
}

bool KeyFrameToolMenuHandler::KnowsAction(std::string_view name) { return Actions().Knows(name) || Commands().Knows(name); }

KeyFrameManager& KeyFrameToolMenuHandler::EventKeys() const { return *Keys(); }

void KeyFrameToolMenuHandler::EventReceiver_OnEvent(const MenuEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    // Every action works on the project's key frames: none without them.
    if (!Keys()) return;
    Actions().Dispatch(*this, event);
}

void KeyFrameToolMenuHandler::OnZoom(const MenuEvent& event) {
    if (!std::isfinite(event.value) || event.value <= 0.0f) return;
    Settings().SetFloatVariable(IsRight() ? "timelineZoomR" : "timelineZoomL", event.value);
    Settings().SaveConfig();
    MenuControls::SetText(m_root ? m_root->FindElement("keyframe_timeline_zoom_value") : nullptr, Format("%.1f", event.value));
    if (auto* timeline = m_root ? m_root->Find<KZ::GUITimeline>("keyframe_timeline") : nullptr) timeline->SetZoom(event.value);
}

void KeyFrameToolMenuHandler::OnHold(const MenuEvent& event) {
    KeyFrameManager& keys = EventKeys();
    if (auto* slider = m_root ? m_root->Find<KZ::GUISlider>("keyframe_hold_slider") : nullptr) slider->SetValue(event.value);
    MenuControls::SetText(m_root ? m_root->FindElement("keyframe_hold_slider_value") : nullptr, Format("%.1f", event.value));
    const std::pair<int, int> at = keys.GetKeyFrameTime(KeyFrameTimeline::k_worldStateTrack);
    if (at == std::make_pair(-1, -1)) return;
    keys.SetTime(at.first, false);
    if (std::shared_ptr<ITrack> track = keys.GetKeyFrameTrack(KeyFrameTimeline::k_worldStateTrack))
        track->MoveKeyFrame(at.first, at.first, KeyFrameTimeline::HoldMilliseconds(event.value));
    keys.SetAreMenusDirty(true, true);
}

void KeyFrameToolMenuHandler::OnPausePlay(const MenuEvent& event) {
    bool empty = false;
    UncheckWhenEmpty("keyframe_pause_play_button", empty);
    if (empty) return;
    if (KeyFrameToolLogic* logic = Logic()) logic->SetMoveKeyFrame(false);
    KeyFrameManager& keys = EventKeys();
    keys.SetPlayKeyFrameSequence(event.checked);
    keys.SetAreMenusDirty(true, true);
}

void KeyFrameToolMenuHandler::Jump(bool next) {
    EventKeys().JumpTimeToKeyFrame(KeyFrameTimeline::k_worldStateTrack, next);
    RefreshTimeline();
}

void KeyFrameToolMenuHandler::OnCapture(const MenuEvent& event) {
    bool empty = false;
    UncheckWhenEmpty("keyframe_capture_button", empty);
    if (empty) return;
    Capture(event.checked);
    EventKeys().SetAreMenusDirty(true, true);
}

void KeyFrameToolMenuHandler::EventReceiver_OnEvent(const ToolCommandEvent& event) {
    ToolMenuHandler::EventReceiver_OnEvent(event);
    Commands().Dispatch(*this, event);
}

void KeyFrameToolMenuHandler::ArmDeleteAll(const ToolCommandEvent& event) {
    if (!m_services.projectName || m_services.projectName().empty()) return;
    m_deleteArmed = true;
    m_deletePointer = event.pointer;
}

void KeyFrameToolMenuHandler::CancelDeleteAll() {
    m_deleteArmed = false;
    m_deleteTimer = 0.0f;
    if (KZ::GUIElement* bar = m_root ? m_root->FindElement("delete_all_keyframes_progress") : nullptr)
        bar->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, 0.0f);
}

void KeyFrameToolMenuHandler::Update(float dt) {
    KeyFrameManager* keys = Keys();
    if (m_deleteArmed && keys) {
        DefaultToolDevices* devices = m_toolchain ? m_toolchain->GetDevices() : nullptr;
        const KZ::VR::IControllerPtr watched =
            !devices ? nullptr : m_deletePointer == 0 ? devices->GetPrimaryController() : devices->GetSecondaryController();
        if (!MenuControls::TriggerPressed(watched)) {
            CancelDeleteAll();
        } else {
            m_deleteTimer += std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
            if (m_deleteTimer > k_deleteAllSeconds) {
                CancelDeleteAll();
                if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(m_toolchain->m_controller.get()))
                    hand->TriggerHapticPulse(1.0f, 0);
                keys->DeleteAllKeyFrames();
                RebuildTimeline(keys->GetTotalTime(), true);
            } else if (KZ::GUIElement* bar = m_root ? m_root->FindElement("delete_all_keyframes_progress") : nullptr) {
                bar->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, m_deleteTimer / k_deleteAllSeconds * 100.0f);
            }
        }
    }
    RefreshTimeline();
}
