// The volume menu's generated sliders: one control per render parameter, the channel block
// that edits one channel at a time, the channel buttons and check boxes, the slider focus and
// the handle steps of double sliders.
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/volumemenulayout.h"

namespace {

// Linear search with an exact, case-sensitive comparison. The caller passes the array's length
// itself, so count must not exceed the number of entries in names.
bool IsOneOf(const std::string& name, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (name == names[i]) return true;
    return false;
}

// The parameter read when the render lacks a per-channel one: all zero.
template <class P>
const P& Invalid() {
    // One instance per parameter type, built on first use and kept until the program ends, so
    // callers may bind a reference to it instead of copying a parameter.
    static const P s_invalid = [] {
        P p;
        p.name = "invalid";
        return p;
    }();
    return s_invalid;
}

// Null both when no element has that name and when the element found is not a label, so callers
// need only one test.
KZ::GUILabel* LabelIn(KZ::GUIElement& control, const char* name) {
    return dynamic_cast<KZ::GUILabel*>(control.FindElement(name));
}

// The double sliders with an auto button before their track, and that button's element.
const std::array<std::pair<std::string_view, const char*>, 2> k_autoButtons = {
    {{"Window", "AutoWindowButton"}, {"Threshold", "AutoThresholdButton"}}};

// The auto button's element of a double slider; null for a slider without one.
const char* AutoButtonOf(std::string_view name) {
    // The result is the pointer stored in the table, not a copy of the text. BuildDoubleSlider
    // relies on this when it compares element names by address.
    for (const auto& [slider, button] : k_autoButtons)
        if (slider == name) return button;
    return nullptr;
}

// The selected channel's own value of a block slider, kept in a render parameter of its own,
// and the name its value label is found by.
struct ChannelValue {
    // The position handed to the slider widget, on the parameter's own scale.
    float value;
    // The same setting after the parameter's native conversion; this is the number printed in the
    // value label.
    float native;
    // Key under which the label is entered in m_valueLabels. It can differ from the slider's name:
    // channel 4 of "Intensity" uses "Intensity  Ch. 4".
    const char* labelKey;
};

// Channels count from 1 and vector components from 0, so channel 3 reads component 2. Any c
// outside 1 to 4, such as 0 for the global button, gives no value and the caller keeps the shared
// one.
std::optional<ChannelValue> ContrastOfChannel(RenderSchemesRender& render, int c) {
    if (c < 1 || c > 4) return std::nullopt;
    const RenderSchemesRender::Vec4Parameter* contrast = render.GetVec4Parameter("Contrast");
    const auto& v = contrast ? *contrast : Invalid<RenderSchemesRender::Vec4Parameter>();
    return ChannelValue{v.value[c - 1], v.GetNativeValue()[c - 1], "Contrast"};
}

// The intensities are split over two parameters: channels 1 to 3 are the components of the Vec3
// "Intensity", while channel 4 is a separate float. The two spaces in that float's name are part
// of the lookup key and must stay.
std::optional<ChannelValue> IntensityOfChannel(RenderSchemesRender& render, int c) {
    if (c == 4) {
        const RenderSchemesRender::FloatParameter* fourth = render.FindFloatParameter("Intensity  Ch. 4");
        const auto& v = fourth ? *fourth : Invalid<RenderSchemesRender::FloatParameter>();
        return ChannelValue{v.value, v.GetNativeValue(), "Intensity  Ch. 4"};
    }
    if (c < 1 || c > 3) return std::nullopt;
    const RenderSchemesRender::Vec3Parameter* rgb = render.GetVec3Parameter("Intensity");
    const auto& v = rgb ? *rgb : Invalid<RenderSchemesRender::Vec3Parameter>();
    return ChannelValue{v.value[c - 1], v.GetNativeValue()[c - 1], "Intensity"};
}

// The block sliders whose value follows the selected channel (c, 1 to 4); the others show the
// shared value.
std::optional<ChannelValue> ChannelValueOf(RenderSchemesRender& render, const std::string& name, int c) {
    using Reader = std::optional<ChannelValue> (*)(RenderSchemesRender&, int);
    // Maps a slider name to the function that reads its channel value. A further slider that
    // follows the channel needs a row here and a larger array size; a name without a row falls
    // through to nullopt.
    static const std::array<std::pair<std::string_view, Reader>, 2> k_readers = {
        {{"Contrast", ContrastOfChannel}, {"Intensity", IntensityOfChannel}}};
    for (const auto& [known, read] : k_readers)
        if (known == name) return read(render, c);
    return std::nullopt;
}

}  // namespace

// Index 0 picks the lower value (x) and any other index the upper one (y). The project's data type
// decides the format; without a project, type 4 is assumed.
std::string DenseVoxelActionMenuState::FormatVec2Component(const RenderSchemesRender::Vec2Parameter& parameter,
                                                           int index) const {
    const glm::vec2 native = parameter.GetNativeValue();
    return VolumeMenuLayout::FormatDataValue(native[index == 0 ? 0 : 1], m_project ? m_project->GetDataType() : 4);
}

// Clones the template, places it at top and ties it to the parameter. The label pointer stored in
// m_valueLabels points into the returned control, so the entry is usable only while that control
// lives; building the same parameter again replaces it.
std::unique_ptr<KZ::GUIElement> DenseVoxelActionMenuState::BuildSlider(const RenderSchemesRender::FloatParameter& parameter,
                                                                       float top) {
    std::unique_ptr<KZ::GUIElement> control = m_sliderTemplate->Clone();
    auto* slider = dynamic_cast<KZ::GUISlider*>(control->FindElement("ScrubbingSlider"));
    control->ClearLayoutConstraints();
    control->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Abs, 0.0f);
    control->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Abs, top);
    control->AddLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, 100.0f);
    control->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Abs, 0.1f);
    if (slider) {
        slider->SetRange(parameter.min, parameter.max);
        slider->SetAction("slider_action");
        // The parameter name travels as the action's argument, which lets all sliders share one
        // action and still be told apart.
        slider->SetArgument(parameter.name);
        // From here on the widget is found by the parameter's name and no longer by
        // "ScrubbingSlider"; BuildSliderPanel looks it up this way after the call.
        slider->SetName(parameter.name);
    } else {
        Print(LogError, "SliderTemplate.xml has no element \"ScrubbingSlider\"");
    }
    SetLabel(control->FindElement("Title"), parameter.name);
    if (KZ::GUILabel* value = LabelIn(*control, "SliderValue")) {
        m_valueLabels[parameter.name] = value;
        value->m_text = VolumeMenuLayout::FormatShaderValue(parameter.GetNativeValue());
    }
    if (slider) slider->SetValue(parameter.value);
    return control;
}

// The two-handled counterpart of BuildSlider: one track edits a Vec2, x with the lower handle and
// y with the upper one. It also makes room for an auto button if the name has one. Without the
// expected widget in the template the control is still returned, with its title and labels but no
// bound slider.
std::unique_ptr<KZ::GUIElement> DenseVoxelActionMenuState::BuildDoubleSlider(const RenderSchemesRender::Vec2Parameter& parameter,
                                                                             float top) {
    std::unique_ptr<KZ::GUIElement> control = m_doubleSliderTemplate->Clone();
    auto* slider = dynamic_cast<KZ::GUIDoubleSlider*>(control->FindElement("DoubleScrubbingSlider"));
    if (!slider) Print(LogError, "DoubleSliderTemplate.xml has no element \"DoubleScrubbingSlider\"");
    // Both handles run on one track, so a single range is set, taken from the x components of min
    // and max.
    if (slider) slider->SetRange(parameter.min.x, parameter.max.x);
    control->ClearLayoutConstraints();
    control->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Abs, top);
    control->AddLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, 100.0f);
    control->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Abs, 0.0f);
    const char* autoButton = AutoButtonOf(parameter.name);
    // Width depends on the channel count: with one channel the track starts at 260 points and the
    // title moves to -114; with two or more it starts at 85 and the title stays.
    if (autoButton) {
        // Room for the auto button before the track.
        const bool narrow = m_project->GetChannelCount() >= 2;
        if (slider) slider->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, narrow ? 85.0f : 260.0f);
        // The name moves left of the track, past the auto button; beside the narrow room of a
        // channel block that would put it off the menu, so it stays over the track there.
        if (KZ::GUIElement* title = control->FindElement("Title"); title && !narrow)
            title->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, -114.0f);
    }
    for (const auto& [name, element] : k_autoButtons) {
        // The template may hold both auto buttons, so each is switched explicitly. For "Window"
        // only "AutoWindowButton" stays visible and active; for a slider without an entry
        // autoButton is null, matches neither, and both are turned off.
        if (KZ::GUIElement* button = control->FindElement(element)) {
            const bool own = element == autoButton;  // the same entry of the table
            button->m_visible = own;
            button->SetActive(own);
        }
    }
    control->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Abs, 0.1f);
    if (slider) {
        slider->SetAction("double_slider_action");
        slider->SetArgument(parameter.name);
    }
    SetLabel(control->FindElement("Title"), parameter.name);
    if (slider) slider->SetName(parameter.name);
    KZ::GUILabel* low = LabelIn(*control, "SliderValueMin");
    KZ::GUILabel* high = LabelIn(*control, "SliderValueMax");
    if (low) {
        // The two labels need separate keys, so a suffix is added: "Window" is stored as
        // "WindowMin" and "WindowMax". BuildSliderPanel finds them again by the same suffixes.
        m_valueLabels[parameter.name + "Min"] = low;
        low->m_text = FormatVec2Component(parameter, 0);
    }
    if (high) {
        m_valueLabels[parameter.name + "Max"] = high;
        high->m_text = FormatVec2Component(parameter, 1);
    }
    if (slider) {
        SetDoubleSliderSteps(*slider, parameter);
        slider->SetLowerValue(parameter.value.x);
        slider->SetUpperValue(parameter.value.y);
    }
    return control;
}

// Each handle gets its own step up and down, computed from the data type, the current native
// values and the range. The steps depend on where the handles stand, so they belong to the values
// held by the parameter passed in.
void DenseVoxelActionMenuState::SetDoubleSliderSteps(KZ::GUIDoubleSlider& slider,
                                                     const RenderSchemesRender::Vec2Parameter& parameter) {
    const VolumeMenuLayout::HandleSteps steps = VolumeMenuLayout::DoubleSliderSteps(
        m_project ? m_project->GetDataType() : 0, parameter.GetNativeValue(), parameter.min, parameter.max);
    slider.SetMinIncrement(steps.minIncrement);
    slider.SetMinDecrement(steps.minDecrement);
    slider.SetMaxIncrement(steps.maxIncrement);
    slider.SetMaxDecrement(steps.maxDecrement);
}

// Builds the whole generated panel. With one channel each enabled parameter becomes a slider in a
// single column. With two or more, only those in k_globalNames stay in the column, and those in
// k_channelNames go into the channel block below it, showing the selected channel's values. Float
// sliders come before double sliders in both places.
std::unique_ptr<KZ::GUIElement> DenseVoxelActionMenuState::BuildSliderPanel(RenderSchemesRender& render) {
    const int n = m_project->GetChannelCount();
    float y = VolumeMenuLayout::k_firstSliderTop;
    auto panel = std::make_unique<KZ::GUIElement>();
    panel->Init("RootAutoGeneratedSliders");
    panel->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Abs, 0.0f);
    panel->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, 20.0f);
    panel->AddLayoutConstraint(KZ::GUIAnchor::Right, KZ::GUIUnit::Abs, 0.0f);
    panel->AddLayoutConstraint(KZ::GUIAnchor::Bottom, KZ::GUIUnit::Abs, 0.0f);

    for (const RenderSchemesRender::FloatParameter& p : render.GetFloatVect()) {
        // With several channels a parameter outside k_globalNames is skipped here; it appears in
        // the channel block if k_channelNames has it. y advances only for sliders really added, so
        // a skipped one leaves no gap.
        if (!p.status || (n >= 2 && !IsOneOf(p.name, k_globalNames, 2))) continue;
        panel->AddChild(BuildSlider(p, y));
        y += VolumeMenuLayout::k_sliderSpacing;
    }
    for (const RenderSchemesRender::Vec2Parameter& p : render.GetVect2()) {
        if (!p.status || (n >= 2 && !IsOneOf(p.name, k_globalNames, 2))) continue;
        panel->AddChild(BuildDoubleSlider(p, y));
        y += VolumeMenuLayout::k_sliderSpacing;
    }

    if (n > 1) {
        std::unique_ptr<KZ::GUIElement> block = m_channelControlsTemplate->Clone();
        KZ::GUIElement* anchor = block->FindElement("ChannelControlAnchor");
        KZ::GUIElement* sliders = anchor ? anchor->FindElement("ChannelSliders") : nullptr;
        // If the template lacks either element the block is left unfilled, but it is still named
        // and added below, and the rest of the panel is built as usual.
        if (!anchor || !sliders) {
            Print(LogError, "ChannelControls.xml lacks \"ChannelControlAnchor\" or \"ChannelSliders\"");
        } else {
            // y has already moved past the last global slider, so the block starts right beneath
            // however many were added.
            anchor->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Abs, y);
            if (KZ::GUIElement* rows = anchor->FindElement("ChannelButtonsAnchor")) {
                int counter = 0;
                // The callee advances counter, so a row's number is its position among the
                // children: 0 for the first row, then 1 to 4 for the channels.
                for (size_t i = 0; i < rows->GetChildCount(); ++i) UpdateChannelCheckBox(*rows->GetChild(i), counter);
            }
            const int c = m_project->GetChannelControlState();
            // A fresh vertical position for the block: these sliders are children of
            // "ChannelSliders", so they do not continue from y.
            float z = VolumeMenuLayout::k_firstBlockSliderTop;
            for (const RenderSchemesRender::FloatParameter& p : render.GetFloatVect()) {
                if (!IsOneOf(p.name, k_channelNames, 4)) continue;
                std::unique_ptr<KZ::GUIElement> control = BuildSlider(p, z);
                auto* widget = dynamic_cast<KZ::GUISlider*>(control->FindElement(p.name));
                // BuildSlider has just shown the parameter's shared value. If the selected channel
                // has a value of its own, both the handle and the label are overwritten with it;
                // otherwise, as with c = 0, the shared value stays.
                if (const std::optional<ChannelValue> v = ChannelValueOf(render, p.name, c)) {
                    if (widget) widget->SetValue(v->value);
                    if (KZ::GUILabel* label = LabelIn(*control, "SliderValue")) {
                        label->m_text = VolumeMenuLayout::FormatShaderValue(v->native);
                        // For channel 4 of "Intensity" this adds a second key, "Intensity  Ch. 4",
                        // for the label BuildSlider already entered as "Intensity", so the label
                        // can be reached under either name.
                        m_valueLabels[v->labelKey] = label;
                    }
                }
                if (widget) widget->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, 35.0f);
                sliders->AddChild(std::move(control));
                z += VolumeMenuLayout::k_sliderSpacing;
            }
            for (const RenderSchemesRender::Vec2Parameter& p : render.GetVect2()) {
                if (!p.status || !IsOneOf(p.name, k_channelNames, 4)) continue;
                std::unique_ptr<KZ::GUIElement> control = BuildDoubleSlider(p, z);
                auto* widget = dynamic_cast<KZ::GUIDoubleSlider*>(control->FindElement(p.name));
                // The channel's low and high limits live in two Vec4 parameters named after the
                // slider: for "Window" and c = 2, the y components of "RGBA Window Low" and "RGBA
                // Window High". With c = 0 the shared pair set by BuildDoubleSlider remains.
                if (c >= 1 && c <= 4) {
                    const RenderSchemesRender::Vec4Parameter* lowP = render.GetVec4Parameter("RGBA " + p.name + " Low");
                    const RenderSchemesRender::Vec4Parameter* highP = render.GetVec4Parameter("RGBA " + p.name + " High");
                    const float low = (lowP ? *lowP : Invalid<RenderSchemesRender::Vec4Parameter>()).value[c - 1];
                    const float high = (highP ? *highP : Invalid<RenderSchemesRender::Vec4Parameter>()).value[c - 1];
                    if (widget) {
                        widget->SetLowerValue(low);
                        widget->SetUpperValue(high);
                    }
                    // Formatting works on a whole Vec2Parameter, so the channel's pair is put into
                    // a copy. The render's shared parameter keeps its value, and the copy keeps
                    // the fields of p other than value.
                    RenderSchemesRender::Vec2Parameter copy = p;
                    copy.value = glm::vec2(low, high);
                    if (auto it = m_valueLabels.find(p.name + "Min"); it != m_valueLabels.end())
                        it->second->m_text = FormatVec2Component(copy, 0);
                    if (auto it = m_valueLabels.find(p.name + "Max"); it != m_valueLabels.end())
                        it->second->m_text = FormatVec2Component(copy, 1);
                }
                // Sliders with an auto button keep the 85 points set in BuildDoubleSlider; moving
                // them to 35 would put the track into the button's room.
                if (widget && !AutoButtonOf(p.name))
                    widget->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, 35.0f);
                sliders->AddChild(std::move(control));
                z += VolumeMenuLayout::k_sliderSpacing;
            }
        }
        // SetSliderFocus recognises the block by this name and skips it when it hides the single
        // sliders, so the two must change together.
        block->SetName("ChannelControls");
        panel->AddChild(std::move(block));
        // The same children that were handled as check box rows are now styled as buttons, with a
        // new counter starting at 0.
        if (KZ::GUIElement* buttons = panel->FindElement("ChannelButtonsAnchor")) {
            int counter = 0;
            for (size_t i = 0; i < buttons->GetChildCount(); ++i) UpdateChannelButton(*buttons->GetChild(i), counter);
        }
    }
    // Done last, when the column and the channel block are all attached to the panel.
    if (KZ::EventManager* events = GetEventManager()) panel->RegisterEvents(*events, MenuMask::k_state);
    return panel;
}

// Styles the button at position counter: 0 is the global button, i stands for channel i. Past the
// last channel it returns without advancing counter, so with 2 channels button 3 and those after
// it are all left as they are.
void DenseVoxelActionMenuState::UpdateChannelButton(KZ::GUIElement& button, int& counter) {
    const int i = counter;
    const int n = m_project->GetChannelCount();
    if (i > n) return;
    // k_buttonLabels is read only for positions 0 to 4; a later one gets an empty caption.
    const std::string label = i < 5 ? k_buttonLabels[i] : std::string();
    KZ::GUIElement* line = button.FindElement("ActiveLine");
    KZ::GUIElement* caption = button.FindElement("ChannelLabel");
    // The control state uses the same numbering as the buttons, so equality marks the selected
    // one. Both branches set line, background and caption, because a button may still carry the
    // look of an earlier selection.
    if (i == m_project->GetChannelControlState()) {
        if (line) line->m_visible = false;
        SetColorVariable(&button, "DarkBackground");
        SetLabel(caption, "<b><c#e89c38ff>" + label + "</c></b>");
    } else {
        if (line) line->m_visible = true;
        SetColorVariable(&button, "FaintBackground");
        SetLabel(caption, label);
    }
    // The stripe is found by the button's own name plus "Stripe" and takes its channel's colour.
    // Button 1 belongs to channel index 0, hence i - 1.
    if (button.GetName() != "GlobalButton" && i >= 1)
        if (KZ::GUIElement* stripe = button.FindElement(button.GetName() + "Stripe"))
            stripe->m_renderProxy.SetColor(glm::vec4(m_project->GetColorForChannel(i - 1), 255.0f));
    ++counter;
}

// Unlike UpdateChannelButton, this advances counter for every row, including those past the
// channel count, since these must be greyed out. With 3 channels, row 0 has no box to set, rows 1
// to 3 show their channel's state, and row 4 is grey, inactive and unchecked.
void DenseVoxelActionMenuState::UpdateChannelCheckBox(KZ::GUIElement& row, int& counter) {
    const int i = counter++;
    const int n = m_project->GetChannelCount();
    if (i > n) {
        SetColorVariable(&row, "InactiveGray");
        SetColorVariable(row.FindElement(row.GetName() + "Stripe"), "InactiveGray");
        row.SetActive(false);
    }
    if (i < 1 || i > 4) return;
    RenderSchemesRender* render = m_project->GetCurrentRender();
    auto* box = dynamic_cast<KZ::GUICheckBox*>(row.FindElement("Channel" + std::to_string(i) + "CheckBox"));
    if (!box || !render) return;
    if (i <= 3) {
        const RenderSchemesRender::Vec3Parameter* intensity = render->GetVec3Parameter("Intensity");
        // A channel counts as switched on while its intensity differs from the minimum: with a
        // minimum of 0, a value of 0.5 checks the box and 0 clears it. There is no separate on/off
        // flag read here.
        if (intensity) box->SetChecked(intensity->value[i - 1] != intensity->min[i - 1]);
    } else if (const RenderSchemesRender::FloatParameter* fourth = render->FindFloatParameter("Intensity  Ch. 4")) {
        box->SetChecked(fourth->value != fourth->min);
    }
    // Comes after the intensity test on purpose: a render can hold a fourth intensity above its
    // minimum although the project has fewer channels, and the box must still end up clear.
    if (i > n) box->SetChecked(false);
}

// With focus, hides the menu around the named slider so that the data stays in view while it is
// dragged; without focus, brings everything back. It works from the outside in: background, body,
// panel and box first, then the single sliders, the channel block, the colour map panel and the
// other views.
void DenseVoxelActionMenuState::SetSliderFocus(const std::string& name, bool focus) {
    if (!m_root || !m_project) return;
    // A held handle repeats its focus on every event: only a change walks the tree.
    if (m_focusApplied && focus == m_focusHeld && name == m_focusName) return;
    // Remembered before the tree is walked, so the next call with the same name and state returns
    // early. m_focusApplied lets the very first call through whatever the initial values are.
    m_focusApplied = true;
    m_focusHeld = focus;
    m_focusName.assign(name);
    KZ::GUIElement* background = m_root->FindElement("Background");
    KZ::GUIElement* body = background ? background->FindElement("body") : nullptr;
    KZ::GUIElement* panel = body ? body->FindElement("SliderPanel") : nullptr;
    KZ::GUIElement* box = body ? body->FindElement("SliderBox") : nullptr;
    if (background) background->HideChildrenExcept("body", focus, m_backgroundColor);
    if (body) body->HideChildrenExcept("SliderPanel", focus, glm::vec4(0.0f));
    if (!focus) {
        // Showing everything again must not show what stands hidden for its own reason.
        const VolumeMenuServices& services = Services();
        // The second thumbnail is shown only with an attached project; an empty service counts as
        // none.
        const bool two = services.attachedProject && services.attachedProject();
        if (KZ::GUIElement* second = body ? body->FindElement("SecondThumbnailBackground") : nullptr) second->m_visible = two;
        if (KZ::GUIElement* series = body ? body->FindElement("TimeSeriesSettings") : nullptr)
            series->m_visible = m_project->GetFrameCount() > 1;
    }
    if (panel) panel->HideChildrenExcept("SliderBox", focus, m_sliderPanelColor);
    if (box) box->HideChildrenExcept("RootAutoGeneratedSliders", focus, m_sliderBoxColor);
    if (KZ::GUIElement* generated = m_root->FindElement("RootAutoGeneratedSliders")) {
        for (size_t i = 0; i < generated->GetChildCount(); ++i) {
            KZ::GUIElement& child = *generated->GetChild(i);
            // The block as a whole must stay visible, since the focused slider may be inside it;
            // its parts are handled separately below.
            if (child.GetName() == "ChannelControls") continue;
            auto* title = dynamic_cast<KZ::GUILabel*>(child.FindElement("Title"));
            // Sliders are matched by their title text, because the parameter name was given to the
            // widget inside, not to the control that is the child here. A child without a title is
            // hidden during focus.
            child.m_visible = !focus || (title && title->m_text == name);
        }
    }
    if (m_project->GetChannelCount() > 1) {
        for (const char* part : {"ChannelButtonsAnchor", "ChannelSelectorDivider", "ChannelSlidersBackground"})
            if (KZ::GUIElement* element = m_root->FindElement(part)) element->m_visible = !focus;
        if (KZ::GUIElement* sliders = m_root->FindElement("ChannelSliders")) {
            for (size_t i = 0; i < sliders->GetChildCount(); ++i) {
                KZ::GUIElement& child = *sliders->GetChild(i);
                auto* title = dynamic_cast<KZ::GUILabel*>(child.FindElement("Title"));
                // Only sliders with another title are switched; the focused one and children
                // without a title are left untouched.
                if (title && title->m_text != name) child.m_visible = !focus;
            }
        }
    }
    RenderSchemesRender* render = m_project->GetCurrentRender();
    if (KZ::GUIElement* lut = m_root->FindElement("LUTPanel"))
        lut->m_visible = render && render->IsOptionEnabled("COLORMAP") && !focus;
    if (const VolumeMenuServices& services = Services(); services.setViewVisible) {
        services.setViewVisible(1, !focus);
        services.setViewVisible(2, !focus);
    }
}
