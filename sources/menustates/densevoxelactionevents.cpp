// The volume menu's slider events and channel check boxes: a dragged handle writes its render
// parameter (the whole value, or the selected channel's component) and its value text on
// every event; the render's parameters go to the room and the histogram is recomputed only
// when the handle is let go. The menu's and the wrist's channel boxes mirror each other.
// A held handle's event allocates nothing: names are kept, texts written into their labels.
#include <cmath>
#include <sstream>
#include <string_view>
#include <vector>

#include <json/json.h>

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/namedvalues.h"
#include "menustates/volumemenulayout.h"
#include "menustates/wristmenu.h"

namespace {

// Made once: a literal longer than the small-string room would allocate on every lookup.
const std::string& IntensityName() {
    static const std::string s_name = "Intensity";
    return s_name;
}
const std::string& FourthIntensityName() {
    // The two spaces are part of the name: it is passed to FindFloatParameter as it stands, so an
    // edit here must match the parameter's own name.
    static const std::string s_name = "Intensity  Ch. 4";
    return s_name;
}
// Channels count from 1 here and the index is not checked. SetMenuChannelBox refuses anything
// outside 1-4 before it calls this, and a new caller must do the same.
const std::string& ChannelBoxName(int channel) {
    static const std::string s_names[4] = {"Channel1CheckBox", "Channel2CheckBox", "Channel3CheckBox", "Channel4CheckBox"};
    return s_names[channel - 1];
}

constexpr int k_sliderNarrationPlaying = 2;

// The render parameters that change nothing the histogram counts: letting their handle go
// leaves it as it is.
constexpr std::string_view k_histogramBlindParameters[] = {"Stride", "Opacity"};

// The channel index 0-3 of a channel event; anything else is said and refused.
bool ReadChannel(const MenuEvent& event, int32_t& channel) {
    // An argument that does not parse is refused without a message from this function; only a
    // number outside 0-3 is reported below. Callers must not use channel after a false return.
    if (!ParseMenuArgument(event, channel)) return false;
    if (channel >= 0 && channel <= 3) return true;
    Print(LogWarning, "Menu event %s: channel %d is outside 0-3", event.action.c_str(), channel);
    return false;
}

}  // namespace

// ---- the common steps --------------------------------------------------------------------

void DenseVoxelActionMenuState::FlagUnsaved() {
    // Every event of a held handle flags again: the icon is recoloured once, when the
    // settings stop being saved (the colour's conversion would cost each event more than the
    // parameter itself).
    if (m_unsaved) return;
    m_unsaved = true;
    if (m_saveIcon) m_saveIcon->m_renderProxy.SetColor(m_unsavedColor);
}

// Sends the whole current render as JSON text, together with whether the project is attached.
// Without a project, a callback or a render nothing is sent.
void DenseVoxelActionMenuState::ShareUniforms() {
    const VolumeMenuSharing& sharing = Services().sharing;
    // A narration that plays back owns the shared values.
    if (!m_project || !sharing.shaderUniforms || (sharing.narrationState && sharing.narrationState() == k_sliderNarrationPlaying))
        return;
    RenderSchemesRender* render = m_project->GetCurrentRender();
    if (!render) return;
    // The writer is built at the first send and kept for later ones. The empty indentation puts
    // the JSON on one line.
    if (!m_jsonWriter) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        m_jsonWriter.reset(builder.newStreamWriter());
    }
    std::ostringstream text;
    m_jsonWriter->write(render->Serialize(), &text);
    sharing.shaderUniforms(m_project->IsAttached(), text.str());
}

// Writes into the label's own string, so its storage can be reused from one event to the next. A
// key without a label is ignored, since not every parameter has a value text on show.
void DenseVoxelActionMenuState::SetValueText(const std::string& key, float value) {
    const auto found = m_valueLabels.find(key);
    if (found == m_valueLabels.end() || !found->second) return;
    VolumeMenuLayout::FormatShaderValue(value, found->second->m_text);
}

// Shows a pair in native units under two keys made from its name: a pair named "X" fills the
// labels "XMin" and "XMax". Without a project the values are formatted as data type 4.
void DenseVoxelActionMenuState::SetVec2Texts(const std::string& name, const RenderSchemesRender::Vec2Parameter& parameter) {
    const glm::vec2 native = parameter.GetNativeValue();
    const int dataType = m_project ? m_project->GetDataType() : 4;
    for (int side = 0; side < 2; ++side) {
        // The key is built in a member string so that its capacity survives between events.
        m_textKey.assign(name);
        m_textKey.append(side == 0 ? "Min" : "Max");
        const auto found = m_valueLabels.find(m_textKey);
        if (found != m_valueLabels.end() && found->second)
            VolumeMenuLayout::FormatDataValue(native[side], dataType, found->second->m_text);
    }
    if (!m_root) return;
    // The cast gives null both for a missing element and for one of another type, so a menu
    // without this double slider just skips the steps.
    if (auto* slider = dynamic_cast<KZ::GUIDoubleSlider*>(m_root->FindElement(name)))
        SetDoubleSliderSteps(*slider, parameter);
}

void DenseVoxelActionMenuState::RefreshKeyFrame() {
    const VolumeMenuSharing& sharing = Services().sharing;
    if (sharing.refreshKeyFrame) sharing.refreshKeyFrame();
}

// Works on the project that the services call current, not on m_project, which follows a change of
// project only once wrist_selection_action has been handled.
void DenseVoxelActionMenuState::RefreshHistogram() {
    const VolumeMenuServices& services = Services();
    VolumeMenuProject* current = services.currentProject ? services.currentProject() : nullptr;
    if (!current) return;
    current->UpdateHistogram();
    current->CalculateColoc();
}

// Takes the channel as 1-4, the way the channel control state counts, while menu events carry 0-3.
// A box that already shows the wanted state is not touched.
void DenseVoxelActionMenuState::SetMenuChannelBox(int channel, bool checked) {
    if (!m_root || channel < 1 || channel > 4) return;
    auto* box = dynamic_cast<KZ::GUICheckBox*>(m_root->FindElement(ChannelBoxName(channel)));
    if (box && box->IsChecked() != checked) box->SetChecked(checked);
}

// Counts channels from 0, unlike SetMenuChannelBox: for channel 4 OnSliderAction passes 4 there
// and 3 here.
void DenseVoxelActionMenuState::SetWristChannelBox(int channel, bool checked) {
    MenuStateMachine* machine = GetMachine();
    if (WristMenu* wrist = machine ? machine->GetWristMenu() : nullptr) wrist->SetChannelChecked(channel, !checked);
}

// Addresses the wrist's bit, which this state keeps listening to even while another menu covers
// it. The event is marked as finished, so a receiver treats it like a released handle. Without an
// event manager it is dropped.
void DenseVoxelActionMenuState::SendMenuEvent(const char* action, const std::string& argument, float value, bool checked) {
    KZ::EventManager* events = GetEventManager();
    if (!events) return;
    MenuEvent event;
    event.action = action;
    event.argument = argument;
    event.value = value;
    event.checked = checked;
    event.inProgress = false;
    events->SendEvent(event, MenuMask::k_wrist);
}

// ---- "slider_action" ---------------------------------------------------------------------

RenderSchemesRender* DenseVoxelActionMenuState::BeginSliderEvent(const MenuEvent& event) {
    // The steps shared by single and double sliders, run before the value is looked at. A null
    // return means there is no project or no render, and the caller must stop there.
    FlagUnsaved();
    if (event.inProgress) {
        // A handle being dragged has the focus outright, so a hold left from an earlier release is
        // dropped first; otherwise Update could end the focus in the middle of the drag.
        m_heldSlider = nullptr;
        SetSliderFocus(event.argument, true);
    } else {
        HoldSliderFocus(event.argument);
    }
    if (!event.inProgress) ShareUniforms();
    if (!m_project) return nullptr;
    // True on every event of a drag and false on the release, so the project leaves the adjusting
    // state only if the release event arrives here.
    m_project->SetIsAdjustingUniforms(event.inProgress);
    return m_project->GetCurrentRender();
}

void DenseVoxelActionMenuState::HoldSliderFocus(const std::string& name) {
    m_heldSlider = nullptr;
    const VolumeMenuServices& services = Services();
    if (m_root && services.menuCoversVolume && services.menuCoversVolume()) {
        // The slider of that parameter under the pointer (a channel's and the global one may
        // share a name); found once here, then only asked whether the pointer left.
        std::vector<KZ::GUIElement*> open{m_root.get()};
        // Walks the tree with an explicit stack and stops at the first match. Children of hidden
        // elements are visited too, because only the slider's own visibility is tested.
        while (!open.empty() && !m_heldSlider) {
            KZ::GUIElement* element = open.back();
            open.pop_back();
            auto* slider = dynamic_cast<KZ::GUISliderBase*>(element);
            if (slider && element->m_visible && slider->GetArgument() == name && slider->IsPointerOver()) m_heldSlider = slider;
            for (size_t i = 0; i < element->GetChildCount(); ++i) open.push_back(element->GetChild(i));
        }
    }
    // The hold starts at age zero. Update adds the frame time and ends the hold once the minimum
    // time has passed and the pointer has left the slider.
    m_focusHoldAge = 0.0f;
    // With no slider found under the pointer the focus goes off at once instead of being held.
    SetSliderFocus(name, m_heldSlider != nullptr);
}

// Does nothing when no slider is held, so Pause can call it without checking first.
void DenseVoxelActionMenuState::EndSliderFocusHold() {
    if (!m_heldSlider) return;
    m_heldSlider = nullptr;
    SetSliderFocus(m_focusName, false);
}

void DenseVoxelActionMenuState::OnSliderAction(const MenuEvent& event) {
    RenderSchemesRender* render = BeginSliderEvent(event);
    if (!render) return;
    const float v = event.value;
    // Must come before any comparison with a minimum: NaN is unequal to everything, so it would
    // tick the channel's box as well as end up in the render.
    if (!std::isfinite(v)) {
        Print(LogWarning, "Slider %s: the value is not a number; nothing changes", event.argument.c_str());
        return;
    }
    const bool released = !event.inProgress;
    // States 1-4 mean that the sliders act on that one channel; any other state means they act on
    // the whole volume. Vector components count from 0, so state 2 writes component 1.
    const int c = m_project->GetChannelControlState();
    const bool perChannelControls = c >= 1 && c <= 4;
    RenderSchemesRender::Vec3Parameter* intensity = perChannelControls ? render->GetVec3Parameter(IntensityName()) : nullptr;
    // The intensity vector has three components only, so channel 4 keeps its intensity in a float
    // parameter of its own.
    RenderSchemesRender::FloatParameter* fourth = c == 4 ? render->FindFloatParameter(FourthIntensityName()) : nullptr;
    // The per-channel steps need the render's per-channel intensity (and channel 4's own).
    if (perChannelControls && intensity && (c < 4 || fourth)) {
        // A channel counts as off when its intensity sits exactly at the minimum, so dragging the
        // handle fully down unticks the box and any higher value ticks it.
        if (event.argument == IntensityName())
            SetMenuChannelBox(c, c == 4 ? v != fourth->min : v != intensity->min[c - 1]);
        // Four-component parameters are tried first because they cover all four channels; channel
        // 4 writes component 3. Their text shows the raw value, while the other branches show the
        // native one.
        if (RenderSchemesRender::Vec4Parameter* perChannel = render->GetVec4Parameter(event.argument)) {
            perChannel->value[c - 1] = v;
            SetValueText(event.argument, v);
            RefreshKeyFrame();
            if (released) RefreshHistogram();
            return;
        }
        // The slider is called "Intensity" for every channel. For channel 4 the value therefore
        // goes to the separate float, but its text still belongs to the label of that shared name.
        if (c == 4 && event.argument == IntensityName()) {
            fourth->value = v;
            SetValueText(IntensityName(), fourth->GetNativeValue());
            SetWristChannelBox(3, v != fourth->min);
            RefreshKeyFrame();
            if (released) RefreshHistogram();
            return;
        }
        // A three-component parameter has no place for channel 4. With channel 4 selected the
        // lookup is skipped, and such a name goes on to the float parameters below.
        RenderSchemesRender::Vec3Parameter* perChannel = c <= 3 ? render->GetVec3Parameter(event.argument) : nullptr;
        if (perChannel) {
            perChannel->value[c - 1] = v;
            SetValueText(event.argument, perChannel->GetNativeValue()[c - 1]);
            if (event.argument == IntensityName()) SetWristChannelBox(c - 1, v != perChannel->min[c - 1]);
            RefreshKeyFrame();
            if (released) RefreshHistogram();
            return;
        }
    }
    // Reached in whole-volume mode, and also with a channel selected when the name has no
    // per-channel form.
    RenderSchemesRender::FloatParameter* parameter = render->FindFloatParameter(event.argument);
    // A name the render lacks changes nothing.
    if (!parameter) return;
    parameter->value = v;
    SetValueText(parameter->name, parameter->GetNativeValue());
    RefreshKeyFrame();
    // The per-channel branches above recompute on every release without consulting this list.
    if (released && !IsNamed(k_histogramBlindParameters, parameter->name)) RefreshHistogram();
}

// ---- "double_slider_action" --------------------------------------------------------------

void DenseVoxelActionMenuState::OnDoubleSliderAction(const MenuEvent& event) {
    RenderSchemesRender* render = BeginSliderEvent(event);
    if (!render) return;
    const float x = event.value;
    const float y = event.value2;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        Print(LogWarning, "Slider %s: a handle's value is not a number; nothing changes", event.argument.c_str());
        return;
    }
    const int c = m_project->GetChannelControlState();
    bool changed = false;
    if (c >= 1 && c <= 4) {
        // An argument "X" gives the names "RGBA X Low" and "RGBA X High". Both are built in member
        // strings to keep their storage.
        m_lowName.assign("RGBA ").append(event.argument).append(" Low");
        m_highName.assign("RGBA ").append(event.argument).append(" High");
        RenderSchemesRender::Vec4Parameter* low = render->GetVec4Parameter(m_lowName);
        RenderSchemesRender::Vec4Parameter* high = render->GetVec4Parameter(m_highName);
        RenderSchemesRender::Vec2Parameter* pair = render->GetVec2Parameter(event.argument);
        // All three are needed: two to store the channel's limits and the pair to convert them for
        // display. If one is missing nothing changes, and the whole-volume pair is not used
        // instead.
        if (!low || !high || !pair) return;
        // The handles may cross, so the values are sorted: x = 0.8 and y = 0.2 store low 0.2 and
        // high 0.8.
        low->value[c - 1] = std::min(x, y);
        high->value[c - 1] = std::max(x, y);
        // The texts and steps read the channel's pair; the render's own pair stays as it was.
        const glm::vec2 kept = pair->value;
        pair->value = glm::vec2(low->value[c - 1], high->value[c - 1]);
        SetVec2Texts(event.argument, *pair);
        // Put back before the key frame and histogram are refreshed, so that neither sees the
        // borrowed channel values.
        pair->value = kept;
        changed = true;
    } else {
        for (RenderSchemesRender::Vec2Parameter& pair : render->GetVect2()) {
            if (pair.name != event.argument) continue;
            pair.value = glm::vec2(x, y);
            // The order is judged in native units, not in slider units. Where the conversion runs
            // downwards, handles at 0.2 and 0.8 are stored as (0.8, 0.2), which keeps the native
            // minimum first.
            const glm::vec2 native = pair.GetNativeValue();
            if (native.x > native.y) pair.value = glm::vec2(y, x);
            SetVec2Texts(pair.name, pair);
            changed = true;
        }
    }
    if (!changed) return;
    RefreshKeyFrame();
    // Both modes share this ending: the key frame follows every change, the costly histogram only
    // the release.
    if (!event.inProgress) RefreshHistogram();
}

// ---- "wrist_slider_action" ---------------------------------------------------------------

void DenseVoxelActionMenuState::OnWristSliderAction(const MenuEvent& event) {
    // Channels 0-2 are components of the intensity vector and channel 3 is the separate float.
    // Besides the wrist's own sliders, the event sent by OnChannelCheckBox arrives under this
    // action too.
    int32_t i = 0;
    if (!ReadChannel(event, i) || !m_project) return;
    if (!std::isfinite(event.value)) {
        Print(LogWarning, "Menu event %s: the value is not a number; nothing changes", event.action.c_str());
        return;
    }
    RenderSchemesRender* render = m_project->GetCurrentRender();
    if (!render) return;
    if (i == 3) {
        if (RenderSchemesRender::FloatParameter* fourth = render->FindFloatParameter(FourthIntensityName())) {
            fourth->value = event.value;
            const VolumeMenuServices& services = Services();
            VolumeMenuProject* current = services.currentProject ? services.currentProject() : nullptr;
            if (current && current->GetChannelControlState() == 4) SetValueText(FourthIntensityName(), fourth->GetNativeValue());
        }
    } else if (RenderSchemesRender::Vec3Parameter* intensity = render->GetVec3Parameter(IntensityName())) {
        intensity->value[i] = event.value;
    }
    ShareUniforms();
    // The next Update rebuilds the controls from the render, which is how the new intensity
    // reaches the menu's slider. Several events before that Update cost one rebuild.
    m_rebuildControls = true;
    RefreshKeyFrame();
}

// ---- "checkbox_channel_select" -----------------------------------------------------------

void DenseVoxelActionMenuState::OnChannelCheckBox(const MenuEvent& event) {
    int32_t k = 0;
    if (!ReadChannel(event, k)) return;
    const VolumeMenuServices& services = Services();
    VolumeMenuProject* current = services.currentProject ? services.currentProject() : nullptr;
    RenderSchemesRender* render = current ? current->GetCurrentRender() : nullptr;
    if (!render) return;
    const bool on = event.checked;
    // The wrist menu switched the channel itself already.
    const bool fromWrist = event.value2 == WristMenu::k_mirror;
    if (!fromWrist) {
        // Saved before the channel is switched off; when the box is ticked again, the saved values
        // supply the intensity sent below.
        if (!on) render->SaveSliderValue(k);
        current->ToggleChannel(k, on);
    }
    // The event's index counts from 0 and the boxes from 1: index 2 is "Channel3CheckBox".
    SetMenuChannelBox(k + 1, on);
    // The intensity itself is written by whoever handles this event, OnWristSliderAction included:
    // the saved slider value when on, the off value otherwise.
    SendMenuEvent("wrist_slider_action", event.argument, on ? render->GetSliderValues()[k] : RenderSchemesRender::k_channelOff,
                  on);
    // A change that began at the wrist is not announced back to it, or the two menus would keep
    // answering each other.
    if (!fromWrist) SendMenuEvent("ToggleChn", event.argument, WristMenu::k_mirror, on);
}
