/*
 * Gives each channel a colour when the end of its wire is dragged onto a column of ten slots, or
 * when a colour-blind preset is toggled. Init loads the layout and keeps pointers to elements
 * inside it; events then reload the colours or apply a preset, and Update turns finished drags
 * into colour ids and feeds the wires' shader parameters. Update places the ends by the ids in
 * m_colorIds, which ReadColors fetches from the project and SetColor writes to both.
 */
#include "menustates/colorswitchmenustate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "configsettings/configsettings.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguidraggable.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "menustates/layoutactions.h"
#include "menustates/menustatemachine.h"
#include "menustates/volumemenuproject.h"

namespace {

constexpr float k_margin = 0.1f;
// The presets, by channel: red, green, blue, violet; and the colour-blind violet, yellow,
// light blue, blue (white for a single channel).
constexpr std::array<int32_t, 4> k_standard{0, 3, 5, 6};
constexpr std::array<int32_t, 4> k_colorBlind{6, 2, 4, 5};
constexpr int32_t k_white = 7;

// A laid-out element's centre and half size, in GUI units.
struct Box {
    glm::vec2 c, h;
};
// Top is the larger y: left 1, right 3, top 2 and bottom -2 give centre (2, 0) and half size (1,
// 2).
Box BoxOf(const KZ::GUIElement& e) {
    const KZ::GUIRect r = e.GetRect();
    return {{0.5f * (r.left + r.right), 0.5f * (r.top + r.bottom)}, {0.5f * (r.right - r.left), 0.5f * (r.top - r.bottom)}};
}

}  // namespace

// Init gave the event manager this object's address, so it has to be taken out before the object
// goes.
ColorSwitchMenuState::~ColorSwitchMenuState() {
    if (KZ::EventManager* events = GetEventManager()) events->RemoveReceiver<MenuEvent>(this);
}

// Looked up afresh on each use instead of stored, so callers have to test for null every time.
VolumeMenuProject* ColorSwitchMenuState::Project() const {
    MenuStateMachine* machine = GetMachine();
    if (!machine) return nullptr;
    const VolumeMenuServices& services = machine->Services().Of<VolumeMenuServices>();
    return services.currentProject ? services.currentProject() : nullptr;
}

// Ten slots, 0.2 of the half height apart, counted from the top. With blockY 0 and halfHeight 1, y
// = 0.95 gives 0, y = 0.3 gives 3.25 and so 3, and anything far below is held at 9.
int ColorSwitchMenuState::SlotAt(float y, float blockY, float halfHeight) {
    const float slot = (blockY + 0.95f * halfHeight - y) / (0.2f * halfHeight);
    // A zero half height makes the quotient infinite or NaN; NaN would pass through clamp, and
    // casting it to int is undefined.
    if (!std::isfinite(slot)) return 0;
    return static_cast<int>(std::clamp(std::round(slot), 0.0f, 9.0f));  // round: halves away from zero
}

// Inverse of SlotAt for whole slots: slot 3 with blockY 0 and halfHeight 1 lies at 0.35. Both have
// to share their constants, or a dropped end would settle at another slot.
float ColorSwitchMenuState::SlotY(int slot, float blockY, float halfHeight) {
    return blockY + 0.95f * halfHeight - 0.2f * halfHeight * static_cast<float>(slot);
}

void ColorSwitchMenuState::Init() {
    VolumeMenuProject* project = Project();
    // The exit works without a project, so the receiver joins in any case.
    if (KZ::EventManager* events = GetEventManager()) events->AddReceiver<MenuEvent>(this, MenuMask::k_allStates);
    if (!project) return;
    m_hasProject = true;
    m_root = KZ::GUILoader::GetInstance().LoadDOC("ColorSwitchMenu.xml");
    CheckLayoutActions(m_root.get(), "ColorSwitchMenu.xml", Actions());
    if (!m_root) {
        m_root = std::make_unique<KZ::GUIElement>();  // the loader has said why
    }
    m_channelCount = std::clamp(project->GetChannelCount(), 0, k_channels);
    ShowChannels();
    m_colorsBlock = m_root->FindElement("ColorsBlock");
    m_channelBlock = m_root->FindElement("ChannelBlock");
    ReadColors();
    if (auto* box = dynamic_cast<KZ::GUICheckBox*>(m_root->FindElement("colorblind_checkbox")))
        box->SetChecked(Settings().GetBoolVariable("useColorBlindMode"));
}

void ColorSwitchMenuState::ShowChannels() {
    if (!m_root) return;
    for (int i = 0; i < k_channels; ++i) {
        // Channels count from 0 here and from 1 in the layout, so channel 0 is "wire1". Elements
        // the layout lacks stay null and are skipped.
        const std::string n = std::to_string(i + 1);
        const bool shown = i < m_channelCount;
        m_wires[size_t(i)] = m_root->FindElement("wire" + n);
        m_channelLabels[size_t(i)] = m_root->FindElement("Channel#" + n);
        m_endPoints[size_t(i)] = dynamic_cast<KZ::GUIDraggable*>(m_root->FindElement("EndPoint" + n));
        for (KZ::GUIElement* element : {m_wires[size_t(i)], m_channelLabels[size_t(i)],
                                        m_root->FindElement("Channel#" + n + "Background"),
                                        static_cast<KZ::GUIElement*>(m_endPoints[size_t(i)])})
            if (element) element->m_visible = shown;
    }
}

void ColorSwitchMenuState::ReadColors() {
    VolumeMenuProject* project = Project();
    if (!project) return;
    for (int i = 0; i < m_channelCount; ++i) {
        const int id = project->GetColorIdForChannel(i);
        // A project without a known colour for the channel keeps the slot it had.
        if (id >= 0 && id <= 9) m_colorIds[size_t(i)] = id;
    }
}

void ColorSwitchMenuState::SetColor(int channel, int id) {
    m_colorIds[size_t(channel)] = id;
    if (VolumeMenuProject* project = Project()) project->SetColorIdForChannel(channel, id);
}

void ColorSwitchMenuState::SetColorBlindMode(bool on) {
    Settings().SetBoolVariable("useColorBlindMode", on);
    Settings().SaveConfig();
}

void ColorSwitchMenuState::RefreshKeyFrame() {
    MenuStateMachine* machine = GetMachine();
    if (!machine) return;
    if (const auto& refresh = machine->Services().Of<VolumeMenuServices>().refreshWorldStateKeyFrame) refresh();
}

// Toggles the mode and picks the colours by its previous value. With one channel or none,
// switching on makes channel 0 white, and switching off leaves its colour alone.
void ColorSwitchMenuState::ColorBlindPreset() {
    VolumeMenuProject* project = Project();
    if (!project) return;
    const int channels = project->GetChannelCount();
    const bool wasOn = Settings().GetBoolVariable("useColorBlindMode");
    SetColorBlindMode(!wasOn);
    if (channels > 1) {
        // All four, whatever the count above one: a channel added later finds its colour.
        const std::array<int32_t, 4>& preset = wasOn ? k_standard : k_colorBlind;
        for (int i = 0; i < k_channels; ++i) SetColor(i, preset[size_t(i)]);
    } else if (!wasOn) {
        SetColor(0, k_white);
    }
    RefreshKeyFrame();
}

void ColorSwitchMenuState::OnMenuButton() {
    if (MenuStateMachine* machine = GetMachine()) machine->PopState();
}

const ColorSwitchMenuState::MenuTable& ColorSwitchMenuState::Actions() {
    using S = ColorSwitchMenuState;
    using E = MenuEvent;
    static const MenuTable s_table{
        {"colorSwitch_exit", [](S& s, const E&) {
             if (MenuStateMachine* machine = s.GetMachine()) machine->PopState();
         }},
        // The others act on the project's colours, and do nothing without one.
        {"color_blind", [](S& s, const E&) {
             if (s.HasProject()) s.ColorBlindPreset();
         }},
        {"wrist_selection_action", [](S& s, const E&) {
             if (!s.HasProject()) return;
             // The count goes first, since both calls after it loop up to it.
             s.m_channelCount = std::clamp(s.Project()->GetChannelCount(), 0, k_channels);
             s.ReadColors();
             s.ShowChannels();
         }},
        {"update_shader_settings", [](S& s, const E&) {
             if (s.HasProject()) s.ReadColors();
         }},
    };
    return s_table;
}

bool ColorSwitchMenuState::KnowsAction(std::string_view name) { return Actions().Knows(name); }

// Dispatch's result is dropped, so an action the table does not know is ignored.
void ColorSwitchMenuState::EventReceiver_OnEvent(const MenuEvent& event) { Actions().Dispatch(*this, event); }

// Needs a project at Init as well as now, because Init loads no layout without one.
bool ColorSwitchMenuState::HasProject() const { return m_hasProject && Project(); }

// Works in two passes: the first settles where each end lies, the second turns positions into wire
// parameters. They are separate because the first leaves a dragged channel early, while its wire
// still has to follow.
void ColorSwitchMenuState::Update(float, const KZ::Camera*) {
    if (!m_hasProject || !m_root || !m_colorsBlock || !m_channelBlock || !m_wires[0]) return;
    const Box w = BoxOf(*m_wires[0]), k = BoxOf(*m_colorsBlock), b = BoxOf(*m_channelBlock);
    const glm::vec2 wc = w.c, wh = w.h, kc = k.c, kh = k.h, bc = b.c, bh = b.h;
    // Before the first layout there is nothing to place against.
    if (wh.x <= 0.0f || wh.y <= 0.0f || kh.y <= 0.0f) return;
    const float h = kh.y;
    for (int i = 0; i < m_channelCount; ++i) {
        const size_t c = size_t(i);
        // Fraction of the way down the first wire's box, 0 at its top and 1 at its bottom: centre
        // 0, half height 2 and a label at y = 1 give 1 - 0.5 * 3 / 2 = 0.25. That one box is the
        // reference for every channel.
        if (m_channelLabels[c]) m_labelV[c] = 1.0f - 0.5f * (BoxOf(*m_channelLabels[c]).c.y - (wc.y - wh.y)) / wh.y;
        KZ::GUIDraggable* end = m_endPoints[c];
        if (!end) continue;
        const glm::vec2 p = end->GetPosition();
        // The drop region reaches from the channels' block, past the gap, over the colour
        // column (with a margin): a drop on a swatch or near it takes it; beyond, the drag ends.
        if (p.x - k_margin > kc.x + kh.x || p.x < bc.x + bh.x + k_margin || p.y - k_margin > kc.y + kh.y ||
            p.y + k_margin < kc.y - kh.y) {
            end->StopDragging();
            // With the flag cleared no slot is chosen, so the end goes back to the colour it had.
            m_wasDragging[c] = false;
        }
        if (end->IsDragging()) {
            m_wasDragging[c] = true;
            continue;
        }
        // The flag is left from an earlier call and the end no longer drags, so this is the
        // release: the settings are saved and the key frame refreshed once per drop. A hand-picked
        // colour also ends the colour-blind mode.
        if (m_wasDragging[c]) {
            const int slot = SlotAt(p.y, bc.y, h);
            SetColor(i, slot);
            m_wasDragging[c] = false;
            SetColorBlindMode(false);
            if (auto* box = dynamic_cast<KZ::GUICheckBox*>(m_root->FindElement("colorblind_checkbox"))) box->SetChecked(false);
            RefreshKeyFrame();
        }
        // Reached for ends that are not being dragged, so colours changed by a preset or a reload
        // show up here without a call of their own. The end sits half its own width left of the
        // column.
        end->SetPosition({kc.x - kh.x - BoxOf(*end).h.x, SlotY(m_colorIds[c], bc.y, h)});
    }
    for (int i = 0; i < m_channelCount; ++i) {
        const size_t c = size_t(i);
        if (!m_endPoints[c]) continue;
        const glm::vec2 p = m_endPoints[c]->GetPosition();
        const float v = 1.0f - 0.5f * (p.y - (wc.y - wh.y)) / wh.y;
        // Runs from 0 at the wire box's left edge to 1 at its right edge.
        const float u = 0.5f * (p.x - (wc.x - wh.x)) / wh.x;
        m_endPointUV[c] = {u, v};
        if (m_wires[c])
            if (const auto& material = m_wires[c]->m_renderProxy.GetMaterial())
                material->SetVec3("u_splineParam", glm::vec3(m_labelV[c], v, u));
    }
}
