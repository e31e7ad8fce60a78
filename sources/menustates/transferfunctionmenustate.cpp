/*
 * Runs the transfer-function editor on the current project's function. Menu events are dispatched
 * by name through the Actions table; handlers that edit change the function, adjust the colour
 * anchors to match and call UploadTransferFunction, which refreshes the shader tables, records the
 * key frame and publishes to the room. Its `share` flag marks a finished edit as opposed to a step
 * of a drag. Init has to load the layout before events do anything, and elements removed later are
 * parked by TakeOut until the next Update destroys them.
 */
#include "menustates/transferfunctionmenustate.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "volume/renderschemes/transferfunction.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguidraggable.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kzglcontext.h"
#include "menustates/layoutactions.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctionmenuservices.h"

namespace {

// Distance kept between the colour cursor and the picker's edge, both for drags and for its
// starting corner.
constexpr float k_pickerInset = 0.02f;
// Names of the programs' variables, made once: a drag event builds no strings.
const std::string k_colorsName = "u_colors[0]";
const std::string k_anchorCountName = "u_numOpacityAnchors";
const std::string k_anchorsName = "u_opacityAnchors[0]";
const std::string k_histogramName = "u_histogram[0]";
const std::string k_opacityColorName = "u_opacityColor";

// Gives an empty element for a missing file rather than null. A clone of it then lacks the
// expected child, and the method adding an anchor or button logs that and returns.
std::unique_ptr<KZ::GUIElement> LoadTemplate(const char* file) {
    std::unique_ptr<KZ::GUIElement> tree = KZ::GUILoader::GetInstance().LoadDOC(file);
    if (!tree) {
        Print(LogError, "Transfer-function menu template %s is missing", file);
        tree = std::make_unique<KZ::GUIElement>();
    }
    return tree;
}

// The leading decimal digits of an argument (0 without any), as the anchors' buttons send it.
int LeadingInt(const std::string& text) {
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stops long digit strings before they overflow: "12ab" gives 12, and no text gives more
        // than 10000009, which fits an int.
        if (value > 1000000) break;
    }
    return static_cast<int>(value);
}

// The function keeps colours raised to 2.2, so a picked 0.5 is stored as about 0.218.
// RebuildColorAnchors applies the inverse when it shows them.
glm::vec3 ToStored(const glm::vec3& picked) {
    return {std::pow(picked.r, 2.2f), std::pow(picked.g, 2.2f), std::pow(picked.b, 2.2f)};
}

// The element's program with a GL context current; null otherwise (headless: nothing to set).
KZ::Shader* ProgramOf(KZ::GUIElement* element) {
    if (!element || !KZ::HasCurrentGLContext()) return nullptr;
    const auto& material = element->m_renderProxy.GetMaterial();
    KZ::Shader* shader = material ? material->GetShader() : nullptr;
    if (!shader || shader->GetProgramID() == KZ::Shader::k_noProgram) return nullptr;
    // The glUniform calls of the callers write to the program in use, so finish one element's
    // uniforms before asking for the program of another.
    shader->Use();
    return shader;
}

// An array uniform and the material parameter of its first element, which the material's own
// binding would otherwise write over at the next draw.
template <typename T, typename SetParameter>
void SetArray(KZ::GUIElement* element, KZ::Shader* shader, const std::string& name, const T* values, int count,
              SetParameter setParameter) {
    // An empty array ends here, so values[0] below exists.
    if (!shader || count <= 0) return;
    const KZ::Shader::Uniform uniform = shader->GetUniform(name);
    if (uniform.location != -1) {
        // Held to the array length the program reports; without a usable length the count is taken
        // as it is.
        const int n = uniform.size > 0 ? std::min(count, uniform.size) : count;
        // The element's size picks the call, four floats or two. Another element type needs a
        // branch of its own.
        if constexpr (sizeof(T) == sizeof(float) * 4)
            glUniform4fv(uniform.location, n, &values[0][0]);
        else if constexpr (sizeof(T) == sizeof(float) * 2)
            glUniform2fv(uniform.location, n, &values[0][0]);
    }
    auto& material = element->m_renderProxy.GetMaterial();
    if (!material || !material->GetMaterial()) return;
    if (const int index = material->GetParameterIndex(name); index >= 0)
        setParameter(material->GetMaterial()->GetParameterAt(index), material->GetValues(), values[0]);
}

}  // namespace

// Loads the templates and fetches the project's function once; the layout waits for Init. Without
// a project the function is null, and Init, Update and the event receiver then return at once.
TransferFunctionMenuState::TransferFunctionMenuState(MenuStateMachine* machine) : MenuState(machine, k_menuId) {
    m_anchorTemplate = LoadTemplate("MultiSliderAnchorTemplate.xml");
    CheckLayoutActions(m_anchorTemplate.get(), "MultiSliderAnchorTemplate.xml", Actions());
    m_presetButtonTemplate = LoadTemplate("PresetMenuButtonTemplate.xml");
    CheckLayoutActions(m_presetButtonTemplate.get(), "PresetMenuButtonTemplate.xml", Actions());
    const TransferFunctionMenuServices& services = Services();
    m_transferFunction = services.transferFunction ? services.transferFunction() : nullptr;
    m_pendingRemovals.reserve(32);
}

// The menu can go away in the middle of a drag, so the function's lock and the histogram focus,
// with the views it hides, are given back here.
TransferFunctionMenuState::~TransferFunctionMenuState() {
    if (m_transferFunction) {
        if (m_locked) m_transferFunction->SetLocked(false);
        SetHistogramFocus(false);
    }
    for (auto& element : m_pendingRemovals) element->UnregisterEvents();
    m_pendingRemovals.clear();
    // m_registered is set where Init adds the receiver, so a state that never got that far removes
    // nothing.
    if (KZ::EventManager* events = GetEventManager(); events && m_registered) events->RemoveReceiver<MenuEvent>(this);
}

// Without a machine an empty set of services stands in, so callers test the single function they
// need and not the machine.
const TransferFunctionMenuServices& TransferFunctionMenuState::Services() const {
    static const TransferFunctionMenuServices s_none;
    MenuStateMachine* machine = GetMachine();
    return machine ? machine->Services().Of<TransferFunctionMenuServices>() : s_none;
}

void TransferFunctionMenuState::Show(const char* name, bool shown) {
    if (KZ::GUIElement* element = Find(name)) element->m_visible = shown;
}

// Accepts null, so the result of a Find can be passed straight in. SetActive is called on the
// direct children, not on the element itself.
void TransferFunctionMenuState::SetChildrenActive(KZ::GUIElement* element, bool active) {
    if (!element) return;
    for (size_t i = 0; i < element->GetChildCount(); ++i) element->GetChild(i)->SetActive(active);
}

// The anchors' buttons open the colour editor, so they are switched off while a submenu covers the
// main panel and on again when it closes.
void TransferFunctionMenuState::SetAnchorButtonsActive(bool active) {
    if (!m_colorSlider) return;
    for (size_t i = 0; i < m_colorSlider->GetChildCount(); ++i)
        if (KZ::GUIElement* button = m_colorSlider->GetChild(i)->FindElement("SliderButton")) button->SetActive(active);
}

// The options are visible exactly while a preset name is applied. With `activate` false only the
// visibility is set and the children's input state stays as it was, as ShowPresetMenu and
// SetHistogramFocus need it.
void TransferFunctionMenuState::ShowPresetOptions(bool activate) {
    KZ::GUIElement* options = Find("PresetOptions");
    if (!options) return;
    const bool shown = !m_currentPresetName.empty();
    options->m_visible = shown;
    for (size_t i = 0; i < options->GetChildCount(); ++i) {
        options->GetChild(i)->m_visible = shown;
        if (activate) options->GetChild(i)->SetActive(shown);
    }
}

// Detaches now and destroys later: the element leaves the tree and waits in m_pendingRemovals
// until Update clears it. A handler can therefore take elements out during an event while pointers
// to them stay valid. Events are unregistered first, so a parked element receives none.
void TransferFunctionMenuState::TakeOut(KZ::GUIElement* element) {
    if (!element || !m_root) return;
    element->UnregisterEvents();
    if (std::unique_ptr<KZ::GUIElement> taken = m_root->RemoveChild(element)) m_pendingRemovals.push_back(std::move(taken));
}

// Keeps the largest value per component, so a narrow peak survives the reduction where an average
// would flatten it. Input that already fits, or a size of 0, comes back unchanged.
std::vector<glm::vec4> TransferFunctionMenuState::ReduceHistogram(const std::vector<glm::vec4>& bins, size_t size) {
    if (size == 0 || bins.size() <= size) return bins;
    std::vector<glm::vec4> reduced(size, glm::vec4(0.0f));
    // Bin i of n lands in i * size / n: every output bin takes whole input bins, in order.
    for (size_t i = 0; i < bins.size(); ++i) {
        // With 1024 bins reduced to 256, bins 0 to 3 go to 0 and bins 1020 to 1023 to 255, so the
        // index stays below `size`.
        glm::vec4& out = reduced[i * size / bins.size()];
        out = glm::max(out, bins[i]);
    }
    return reduced;
}

void TransferFunctionMenuState::UploadHistogram(const std::vector<glm::vec4>& bins) {
    if (!m_histogram) return;
    std::vector<glm::vec4> shown = ReduceHistogram(bins, k_histogramBins);
    // Not a number would poison the bars' scale: drawn as empty.
    for (glm::vec4& bin : shown)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(bin[c])) bin[c] = 0.0f;
    // The element gets the bins even without a GL context; only the uniform below needs a program.
    m_histogram->SetHistogram(shown);
    if (KZ::Shader* shader = ProgramOf(m_histogram))
        SetArray(m_histogram, shader, k_histogramName, shown.data(), static_cast<int>(shown.size()),
                 [](const KZ::Parameter& p, float* block, const glm::vec4& v) { p.SetVec4(block, v); });
}

// The order matters: the tree has to exist before any Find, the histogram and slider pointers
// before anchors and uploads, and the loaded presets before the first page is shown.
void TransferFunctionMenuState::Init() {
    if (!m_transferFunction) return;
    if (KZ::EventManager* events = GetEventManager()) {
        events->AddReceiver<MenuEvent>(this, MenuMask::k_allStates);
        m_registered = true;
    }
    m_root = KZ::GUILoader::GetInstance().LoadDOC("TransferFunctionMenu.xml");
    if (!m_root) {
        Print(LogError, "TransferFunctionMenu.xml is missing: the transfer-function menu shows nothing");
        // An empty tree keeps m_root non-null, so the rest of Init runs and its lookups simply
        // find nothing.
        m_root = std::make_unique<KZ::GUIElement>();
    }
    CheckLayoutActions(m_root.get(), "TransferFunctionMenu.xml", Actions());
    // The panel's own colour, which it gets back when a drag lets the histogram out of focus.
    if (KZ::GUIElement* background = Find("Background"); background && !background->m_renderProxy.GetColors().empty()) {
        const glm::vec4 stored = background->m_renderProxy.GetColor();
        // GetColor returns the linear colour, so it is brought back to sRGB by the power 1 / 2.2;
        // alpha is not converted.
        m_backgroundColor = glm::vec4(glm::pow(glm::vec3(stored), glm::vec3(1.0f / 2.2f)), stored.a);
    }
    // Pointers into m_root's tree, null when the layout has no such element; code using them has
    // to check.
    m_histogram = m_root->Find<KZ::GUIHistogram>("TransferFunctionHistogram");
    m_colorSlider = m_root->Find<KZ::GUIMultiSlider>("ColorSlider");
    Show("RemoveOpacityAnchorLabel", m_removeOpacityMode);

    const TransferFunctionMenuServices& services = Services();
    m_presets = std::make_unique<TransferFunctionPresets>(services.userPresets, services.readDefaultPresets);
    m_presets->Load();

    RebuildColorAnchors();
    ShowPresetPage(0);
    ShowColorMenu(false, false);
    ShowPresetMenu(false);
    ShowPresetOptions(true);

    std::vector<glm::vec4> bins = services.histogram ? services.histogram() : std::vector<glm::vec4>();
    // Without a histogram one zero bin is drawn, a computation is requested, and Update asks again
    // until bins arrive.
    m_histogramPending = bins.empty();
    if (m_histogramPending) {
        bins.assign(1, glm::vec4(0.0f));
        if (services.createHistogram) services.createHistogram();
    }
    UploadHistogram(bins);
    if (KZ::Shader* shader = ProgramOf(m_histogram)) {
        const glm::vec4 accent = KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid");
        SetArray(m_histogram, shader, k_opacityColorName, &accent, 1,
                 [](const KZ::Parameter& p, float* block, const glm::vec4& v) { p.SetVec4(block, v); });
    }
    // Comes last, when anchors and histogram are in place. It counts as a finished edit, so
    // opening the menu can also record the key frame and publish.
    UploadTransferFunction(true);
}

// Destroys the elements parked since the previous call, then looks for a histogram only while one
// is awaited. Once bins have arrived the flag is cleared, so a histogram computed later is not
// fetched again here.
void TransferFunctionMenuState::Update(float, const KZ::Camera*) {
    if (!m_transferFunction) return;
    m_pendingRemovals.clear();
    if (!m_histogramPending) return;
    const TransferFunctionMenuServices& services = Services();
    const std::vector<glm::vec4> bins = services.histogram ? services.histogram() : std::vector<glm::vec4>();
    if (bins.empty()) return;
    m_histogramPending = false;
    UploadHistogram(bins);
    UploadTransferFunction(true);
}

// Without the templates AddColorAnchor and AddPresetButton do nothing. PopState stays last so that
// no member is touched after it.
void TransferFunctionMenuState::OnMenuButton() {
    m_anchorTemplate.reset();
    m_presetButtonTemplate.reset();
    if (MenuStateMachine* machine = GetMachine()) machine->PopState();
}

// Gives the fully saturated colour for a hue in degrees; a value that is not finite counts as 0,
// which is red.
glm::vec3 TransferFunctionMenuState::HueColor(float h) {
    if (!std::isfinite(h)) h = 0.0f;
    // A boundary belongs to the lower sector, with the same colour either way: 60 has x = 1 and
    // gives yellow from sector 0 as it would from sector 1.
    const int sector = h > 300.0f ? 5 : h > 240.0f ? 4 : h > 180.0f ? 3 : h > 120.0f ? 2 : h > 60.0f ? 1 : 0;
    // The component that rises and falls between the corners: 90 gives 1 - |1.5 - 1| = 0.5 and so
    // (0.5, 1, 0), while 330 gives 1 - |1.5 - 1| = 0.5 and so (1, 0, 0.5).
    const float x = 1.0f - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1.0f);
    switch (sector) {
        case 0: return {1.0f, x, 0.0f};
        case 1: return {x, 1.0f, 0.0f};
        case 2: return {0.0f, 1.0f, x};
        case 3: return {0.0f, x, 1.0f};
        case 4: return {x, 0.0f, 1.0f};
        default: return {1.0f, 0.0f, x};
    }
}

// One table, built at the first call, serves the layout checks, KnowsAction and the dispatch. A
// new action in a layout file therefore needs its entry here.
const TransferFunctionMenuState::MenuTable& TransferFunctionMenuState::Actions() {
    using S = TransferFunctionMenuState;
    using E = MenuEvent;
    static const MenuTable s_table{
        {"transferFunction_exit", &S::OnExitButton},
        {"dragHistogram", &S::OnDragHistogram},
        {"dragColor", &S::OnDragColor},
        // The cursor's own reports: the picker's drag ("dragColor") moves it and picks.
        {"colorPickerCursor", [](S&, const E&) {}},
        {"openColorMenu", [](S& s, const E&) { s.ShowColorMenu(true, false); }},
        {"openEditColorMenu", [](S& s, const E& e) {
             s.m_editedColorIndex = LeadingInt(e.argument);
             s.ShowColorMenu(true, true);
         }},
        {"removeOpacityAnchor", &S::OnRemoveOpacityAnchor},
        {"closeMenu", [](S& s, const E&) { s.CloseSubmenus(); }},
        {"openPresetMenu", [](S& s, const E&) { s.ShowPresetMenu(true); }},
        {"slide_hue", &S::OnSlideHue},
        {"addColor", &S::OnAddColor},
        {"editColor", &S::OnEditColor},
        {"removeColor", &S::OnRemoveColor},
        {"colorSliderChange", &S::OnColorSliderChange},
        // The preset panel (transferfunctionmenupresets.cpp).
        {"savePreset", [](S& s, const E&) { s.SavePreset(s.m_currentPresetName); }},
        {"applyPreset", &S::OnApplyPreset},
        {"applyDefaultPreset", &S::OnApplyDefaultPreset},
        {"clearPreset", &S::OnClearPreset},
        {"previousPresetPage", &S::OnPreviousPresetPage},
        {"nextPresetPage", &S::OnNextPresetPage},
    };
    return s_table;
}

bool TransferFunctionMenuState::KnowsAction(std::string_view name) { return Actions().Knows(name); }

void TransferFunctionMenuState::EventReceiver_OnEvent(const MenuEvent& event) {
    // The handlers in the table rely on this check and use the function and the tree without
    // testing them again.
    if (!m_transferFunction || !m_root) return;
    // Other names are not this menu's.
    Actions().Dispatch(*this, event);
}

void TransferFunctionMenuState::CloseSubmenus() {
    ShowColorMenu(false, false);
    ShowPresetMenu(false);
}

// Works in two stages: with a submenu open it only returns to the main panel, and with the main
// panel visible it leaves the menu.
void TransferFunctionMenuState::OnExitButton(const MenuEvent&) {
    KZ::GUIElement* main = Find("TransferFunctionMenu");
    if (main && main->m_visible)
        OnMenuButton();
    else
        CloseSubmenus();
}

void TransferFunctionMenuState::OnDragHistogram(const MenuEvent& event) {
    if (!m_histogram) return;
    const glm::vec2 c = m_histogram->m_center, h = m_histogram->m_halfSize;
    // Written as a negated comparison so that a half size that is not a number is refused along
    // with zero, before the division.
    if (!(h.x > 0.0f && h.y > 0.0f) || !std::isfinite(event.value) || !std::isfinite(event.value2)) return;
    // Maps the pointer to 0..1 across the histogram from its lower left: with centre 0.5 and half
    // size 0.25, 0.5 becomes 0.5 and 0.75 becomes 1. Points outside are clamped in
    // DragOpacityAnchor.
    const glm::vec2 unit((event.value - c.x + h.x) / (2.0f * h.x), (event.value2 - c.y + h.y) / (2.0f * h.y));
    // The first event of a drag took the preset buttons' input; nothing gives it back
    // while the drag goes on, so its later events leave the tree alone.
    const bool dragging = m_opacityDragActive;
    // Sets m_opacityDragActive at its end, which is why `dragging` is read before this call.
    DragOpacityAnchor(unit, event.inProgress);
    // Locked from the first event of the drag to its release. m_locked remembers this for the
    // destructor, should the menu close in between.
    m_transferFunction->SetLocked(event.inProgress);
    m_locked = event.inProgress;
    if (KZ::GUIElement* window = dragging ? nullptr : Find("PresetWindow")) {
        window->SetActive(false);
        SetChildrenActive(window, false);
    }
}

void TransferFunctionMenuState::OnDragColor(const MenuEvent& event) {
    KZ::GUIElement* picker = Find("ColorPicker");
    if (!picker || !std::isfinite(event.value) || !std::isfinite(event.value2)) return;
    const glm::vec2 c = picker->m_center, h = picker->m_halfSize;
    // Holds the cursor inside the picker when the pointer leaves it: with centre 0 and half size
    // 0.2, a pointer at 0.5 gives 0.18. The colour is then read at this clamped point.
    const glm::vec2 point(std::min(std::max(event.value, c.x - h.x + k_pickerInset), c.x + h.x - k_pickerInset),
                          std::min(std::max(event.value2, c.y - h.y + k_pickerInset), c.y + h.y - k_pickerInset));
    if (const auto& hide = Services().hideCursor) hide(event.pointer);
    if (auto* cursor = m_root->Find<KZ::GUIDraggable>("ColorPickerCursor")) cursor->SetPosition(point);
    PickColor(point);
}

// Only switches the mode, and leaves it alone when there is no stop to remove. The removal itself
// happens in DragOpacityAnchor, when the pointer is released on an anchor.
void TransferFunctionMenuState::OnRemoveOpacityAnchor(const MenuEvent&) {
    if (m_transferFunction->AlphaStops().empty()) return;
    m_removeOpacityMode = !m_removeOpacityMode;
    Show("RemoveOpacityAnchorLabel", m_removeOpacityMode);
}

void TransferFunctionMenuState::OnSlideHue(const MenuEvent& event) {
    const glm::vec3 hue = HueColor(event.value);
    if (KZ::GUIElement* picker = Find("ColorPicker"))
        if (const auto& material = picker->m_renderProxy.GetMaterial()) material->SetVec3("u_hueColor", hue);
    // The cursor has not moved but the colours under it change with the hue, so the colour is
    // picked again at the same point.
    if (KZ::GUIElement* cursor = Find("ColorPickerCursor")) PickColor(cursor->m_center);
}

void TransferFunctionMenuState::OnAddColor(const MenuEvent&) {
    // Closing keeps m_pickedColor; only opening the colour menu resets it, so the colour is still
    // there for the lines below.
    ShowColorMenu(false, false);
    // The function takes the stored form and the anchor the picked colour as it is; mixing them up
    // would show or save the wrong brightness.
    m_transferFunction->AddColorStop(ToStored(m_pickedColor));
    AddColorAnchor(m_pickedColor, 1.0f);
    UploadTransferFunction(true);
}

void TransferFunctionMenuState::OnEditColor(const MenuEvent&) {
    ShowColorMenu(false, false);
    // m_editedColorIndex was set when the anchor's button opened the menu. It names both the
    // function's stop and the anchor element, so the two change together.
    m_transferFunction->SetColorStopColor(m_editedColorIndex, ToStored(m_pickedColor));
    if (KZ::GUIElement* anchor = m_colorSlider ? m_colorSlider->FindElement(std::to_string(m_editedColorIndex)) : nullptr)
        if (KZ::GUIElement* background = anchor->FindElement("SliderButtonBackground"))
            background->m_renderProxy.SetColor(glm::vec4(m_pickedColor, 1.0f));
    UploadTransferFunction(true);
}

// Anchors are named "0", "1", ... after their stops, and their buttons send that number back.
// Removing a stop therefore renumbers the later anchors: without stop 1 of four, "2" becomes "1"
// and "3" becomes "2".
void TransferFunctionMenuState::OnRemoveColor(const MenuEvent&) {
    ShowColorMenu(false, false);
    const int index = m_editedColorIndex;
    m_transferFunction->RemoveColorStop(index);
    if (m_colorSlider && index >= 0 && index < m_colorAnchorCount) {
        KZ::GUIElement* anchor = m_colorSlider->FindElement(std::to_string(index));
        if (anchor) {
            // The slider lets go of the handle by index while the element is still in the tree;
            // TakeOut then detaches and parks it.
            m_colorSlider->RemoveHandle(index);
            TakeOut(anchor);
        }
        // Goes upwards, so that the name j - 1 is already free when anchor j takes it and
        // FindElement does not meet two anchors of one name.
        for (int j = index + 1; j < m_colorAnchorCount; ++j) {
            KZ::GUIElement* later = m_colorSlider->FindElement(std::to_string(j));
            if (!later) continue;
            later->SetName(std::to_string(j - 1));
            if (auto* button = later->Find<KZ::GUIInputElement>("SliderButton")) button->SetArgument(std::to_string(j - 1));
        }
        if (anchor) --m_colorAnchorCount;
    }
    UploadTransferFunction(true);
}

void TransferFunctionMenuState::OnColorSliderChange(const MenuEvent& event) {
    int32_t index = 0;
    // An event without a usable stop number moves nothing, but a release still has to end the
    // focus.
    if (event.argument.empty() || !ParseMenuArgument(event, index)) {
        if (!event.inProgress) SetHistogramFocus(false);
        return;
    }
    float position = event.value;
    // The slider's own value for the handle is preferred; the event's value serves only when the
    // slider has none for this index.
    if (m_colorSlider && index >= 0 && static_cast<size_t>(index) < m_colorSlider->GetValues().size())
        position = m_colorSlider->GetValues()[static_cast<size_t>(index)];
    if (!std::isfinite(position)) return;
    SetHistogramFocus(event.inProgress);
    m_transferFunction->SetColorStopPosition(index, position);
    // The room hears of the colour stops once, at the release, as with the opacity anchors.
    UploadTransferFunction(!event.inProgress);
}

// Takes the colour as displayed, not as stored. The new anchor is numbered with the current count,
// so anchors have to be added in the order of the function's stops.
void TransferFunctionMenuState::AddColorAnchor(const glm::vec3& color, float position) {
    if (!m_anchorTemplate || !m_colorSlider) return;
    std::unique_ptr<KZ::GUIElement> copy = m_anchorTemplate->Clone();
    std::unique_ptr<KZ::GUIElement> anchor =
        copy->GetName() == "SliderAnchor" ? std::move(copy) : copy->RemoveChildByName("SliderAnchor");
    // Leaving here keeps m_colorAnchorCount unchanged, so the numbering gets no gap.
    if (!anchor) {
        Print(LogError, "MultiSliderAnchorTemplate.xml has no element \"SliderAnchor\"");
        return;
    }
    const std::string index = std::to_string(m_colorAnchorCount);
    anchor->SetName(index);
    anchor->RemoveChildByName("SliderValue");
    if (auto* button = anchor->Find<KZ::GUIInputElement>("SliderButton")) {
        button->SetAction("openEditColorMenu");
        button->SetArgument(index);
    }
    if (KZ::GUIElement* background = anchor->FindElement("SliderButtonBackground"))
        background->m_renderProxy.SetColor(glm::vec4(color, 1.0f));
    // Kept before the move: the slider owns the anchor afterwards, and the element still has to be
    // registered for events.
    KZ::GUIElement* added = anchor.get();
    m_colorSlider->AddHandle(std::move(anchor), position);
    if (KZ::EventManager* events = GetEventManager()) added->RegisterEvents(*events, MenuMask::k_state);
    ++m_colorAnchorCount;
}

// Throws away all anchors and makes new ones from the function's stops, after which anchor i
// stands for stop i again. Call it whenever the stops were replaced as a whole.
void TransferFunctionMenuState::RebuildColorAnchors() {
    // Goes from the highest number down, so removing a handle leaves the indices of those still to
    // go unchanged. TakeOut ignores an anchor that was not found.
    for (int n = m_colorAnchorCount - 1; n >= 0; --n) {
        KZ::GUIElement* anchor = m_colorSlider ? m_colorSlider->FindElement(std::to_string(n)) : nullptr;
        if (m_colorSlider) m_colorSlider->RemoveHandle(n);
        TakeOut(anchor);
        --m_colorAnchorCount;
    }
    if (!m_transferFunction) return;
    // Negative components are raised to 0 first, since a fractional power of a negative number is
    // not a number. A stored 0.218 is shown as about 0.5.
    for (const auto& [position, color] : m_transferFunction->ColorStops()) {
        // The slider shows the picker's colour; the function keeps it raised to 2.2.
        const glm::vec3 shown(std::pow(std::max(color.r, 0.0f), 1.0f / 2.2f), std::pow(std::max(color.g, 0.0f), 1.0f / 2.2f),
                              std::pow(std::max(color.b, 0.0f), 1.0f / 2.2f));
        AddColorAnchor(shown, position);
    }
}

// Swaps the colour menu with the main panel, in visibility and in input. `edit` matters only when
// showing: it chooses between changing the stop m_editedColorIndex and adding a new one.
void TransferFunctionMenuState::ShowColorMenu(bool show, bool edit) {
    Show("TransferFunctionColorMenu", show);
    SetChildrenActive(Find("ColorMenuBackground"), show);
    SetChildrenActive(Find("EditSliderButtons"), show);
    Show("TransferFunctionMenu", !show);
    SetChildrenActive(Find("TransferFunctionMenu"), !show);
    SetAnchorButtonsActive(!show);
    if (!show) return;
    // Each opening starts from the same state, and its parts have to agree: pure red as the pick,
    // the picker and slider at hue 0, and the cursor in the upper right corner.
    m_pickedColor = glm::vec3(1.0f, 0.0f, 0.0f);
    KZ::GUIElement* picker = Find("ColorPicker");
    if (picker)
        if (const auto& material = picker->m_renderProxy.GetMaterial()) material->SetVec3("u_hueColor", m_pickedColor);
    if (auto* cursor = m_root->Find<KZ::GUIDraggable>("ColorPickerCursor"); cursor && picker) {
        cursor->SetPosition(picker->m_center + picker->m_halfSize - glm::vec2(k_pickerInset));
        cursor->SetActive(false);
    }
    if (auto* hue = m_root->Find<KZ::GUISlider>("HueSlider")) hue->SetValue(0.0f);
    if (KZ::GUIElement* preview = Find("ColorPreview")) preview->m_renderProxy.SetColor(glm::vec4(m_pickedColor, 1.0f));
    Show("EditColorPreview", edit);
    Show("EditColorLabels", edit);
    Show("EditSliderButtons", edit);
    // These children were activated above with `show`; when a colour is being added they have to
    // be switched off again.
    SetChildrenActive(Find("EditSliderButtons"), edit);
    Show("AddButton", !edit);
    if (KZ::GUIElement* add = Find("AddButton")) add->SetActive(!edit);
    if (!edit) return;
    // An edit also shows the stop's present colour, taken from its anchor, in a preview of its
    // own, while ColorPreview follows the picker.
    KZ::GUIElement* anchor = m_colorSlider ? m_colorSlider->FindElement(std::to_string(m_editedColorIndex)) : nullptr;
    KZ::GUIElement* background = anchor ? anchor->FindElement("SliderButtonBackground") : nullptr;
    KZ::GUIElement* preview = Find("EditColorPreview");
    if (background && preview) {
        // The proxy keeps the linear colour; SetColor takes sRGB.
        const glm::vec4 linear = background->m_renderProxy.GetColor();
        preview->m_renderProxy.SetColor(glm::vec4(std::pow(linear.r, 1.0f / 2.2f), std::pow(linear.g, 1.0f / 2.2f),
                                                  std::pow(linear.b, 1.0f / 2.2f), linear.a));
    }
}

void TransferFunctionMenuState::ShowPresetMenu(bool show) {
    SetChildrenActive(Find("PresetWindow"), show);
    Show("TransferFunctionPresetMenu", show);
    Show("TransferFunctionMenu", !show);
    SetChildrenActive(Find("TransferFunctionMenu"), !show);
    SetAnchorButtonsActive(!show);
    // Brings the options' visibility in line with the applied name once the main panel is back.
    if (!show) ShowPresetOptions(false);
}

// Leaves only the histogram and colour slider in view while an anchor is dragged, and restores the
// rest at the release.
void TransferFunctionMenuState::SetHistogramFocus(bool focused) {
    // Every event of a drag asks again; only a change is carried out.
    if (m_focus == (focused ? 1 : 0)) return;
    m_focus = focused ? 1 : 0;
    // The three calls follow the path down the tree, Background, body, TransferFunctionMenu,
    // histogram, each sparing the child that leads on.
    if (KZ::GUIElement* background = Find("Background")) background->HideChildrenExcept("body", focused, m_backgroundColor);
    if (KZ::GUIElement* body = Find("body")) body->HideChildrenExcept("TransferFunctionMenu", focused, glm::vec4(0.0f));
    // Set again after the calls above, whichever way the focus went: submenus stay hidden, the
    // options follow the applied name and the label below follows the removal mode.
    Show("TransferFunctionColorMenu", false);
    Show("TransferFunctionPresetMenu", false);
    ShowPresetOptions(false);
    if (KZ::GUIElement* main = Find("TransferFunctionMenu"))
        main->HideChildrenExcept("TransferFunctionHistogram", focused, glm::vec4(0.0f));
    // The slider is not the child spared above, so its visibility is copied from the histogram.
    if (m_colorSlider && m_histogram) m_colorSlider->m_visible = m_histogram->m_visible;
    Show("RemoveOpacityAnchorLabel", m_removeOpacityMode);
    if (const auto& setVisible = Services().setViewVisible) {
        setVisible(1, !focused);
        setVisible(2, !focused);
    }
}

void TransferFunctionMenuState::PickColor(const glm::vec2& point) {
    if (!m_root) return;
    const glm::vec2 h = m_root->m_halfSize;
    if (!(h.x > 0.0f && h.y > 0.0f)) return;
    // The tree's root is centred on the origin: with a half width of 0.8, x = 0.4 gives (0.4 +
    // 0.8) / 1.6 = 0.75.
    const float u = (point.x + h.x) / (2.0f * h.x), v = (point.y + h.y) / (2.0f * h.y);
    glm::vec3 color(0.0f);
    const auto& read = Services().readMenuPixel;
    // When the pixel cannot be read, the previous pick and its preview stay.
    if (!read || !read(u, v, color)) return;
    m_pickedColor = color;
    if (KZ::GUIElement* preview = Find("ColorPreview")) preview->m_renderProxy.SetColor(glm::vec4(m_pickedColor, 1.0f));
}

// Handles one event of a press on the histogram, with the point in 0..1. Near a stop it moves that
// stop, or in removal mode removes it at the release; on free space the first event adds a stop.
// `inProgress` is false for the release.
void TransferFunctionMenuState::DragOpacityAnchor(const glm::vec2& point, bool inProgress) {
    const float x = std::min(std::max(point.x, 0.0f), 1.0f), y = std::min(std::max(point.y, 0.0f), 1.0f);
    // Larger than any distance between points of the unit square. Without stops it stays,
    // `nearest` stays -1, and the first branch below is taken, so the others have a valid index.
    float best = 1000.0f;
    int nearest = -1;
    const auto& stops = m_transferFunction->AlphaStops();
    for (size_t i = 0; i < stops.size(); ++i) {
        const float dx = stops[i].first - x, dy = stops[i].second - y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best) best = distance, nearest = static_cast<int>(i);
    }
    if (!(best < k_anchorRadius)) {
        // The pointer jumped farther than the radius between two events: the drag goes on with the
        // nearest stop and adds no second one.
        if (inProgress && m_opacityDragActive && nearest >= 0) {
            SetHistogramFocus(true);
            m_transferFunction->SetAlphaStopPosition(nearest, x);
            m_transferFunction->SetAlphaStopValue(nearest, y);
        } else if (inProgress && !m_opacityDragActive && !m_removeOpacityMode) {
            // Takes the value before the position, the reverse of the pairs in AlphaStops.
            m_transferFunction->AddAlphaStop(y, x);
        }
    } else if (!m_removeOpacityMode) {
        // At the release `inProgress` is false, so the focus ends and the upload below is shared.
        SetHistogramFocus(inProgress);
        m_transferFunction->SetAlphaStopPosition(nearest, x);
        m_transferFunction->SetAlphaStopValue(nearest, y);
        UploadTransferFunction(!inProgress);
    } else if (inProgress) {
        UploadTransferFunction(false);
    } else {
        // The removal waits for the release and ends the mode, so one press removes one stop.
        m_transferFunction->RemoveAlphaStop(nearest);
        m_removeOpacityMode = false;
        Show("RemoveOpacityAnchorLabel", false);
        UploadTransferFunction(true);
    }
    // Set last: the branches above need the previous event's state to tell the start of a press
    // from its continuation.
    m_opacityDragActive = inProgress;
}

// Rebuilds the colour and anchor tables from the function and sends them to the programs of the
// histogram and the slider. `share` is true for a finished edit and false for a step of a drag; it
// governs the key frame and, in part, the publishing.
void TransferFunctionMenuState::UploadTransferFunction(bool share) {
    if (!m_transferFunction) return;
    ++m_uploadCount;
    const TransferFunctionMenuServices& services = Services();
    // The key frame takes the function once per edit, when it is let go, not per drag event.
    if (share && services.keyFrameTime && services.recordKeyFrame) {
        const auto [start, duration] = services.keyFrameTime();
        if (!(start == -1 && duration == -1)) services.recordKeyFrame(start, duration);
    }

    const Raster& raster = m_transferFunction->ViewRaster();
    // Without colour stops the curve is drawn white, with the raster's alpha kept.
    const bool white = m_transferFunction->ColorStops().empty();
    const int rows = TransferFunction::k_height;
    // The colour slider shows only the colours: an opacity edit leaves its program alone.
    bool colorsChanged = m_uploadCount == 1;
    // A raster of another format or height is not read, and the table keeps its earlier entries.
    if (raster.GetDataType() == Raster::RGBA8 && raster.GetSize().y == rows) {
        // Rows lie one stride apart: the last row's address and the stride are found once,
        // not per row.
        const unsigned char* last = raster.GetScanLinePtr(rows - 1, 0);
        const std::ptrdiff_t stride = last - raster.GetScanLinePtr(rows - 2, 0);
        for (int k = 0; k < rows; ++k) {
            // Entry 0 is the raster's last row and the final entry its first: with three rows at
            // offsets 0, 4 and 8, k = 2 reads 8 - 2 * 4 = 0.
            const unsigned char* texel = last - stride * k;
            glm::vec4 entry = glm::vec4(texel[0], texel[1], texel[2], texel[3]) / 255.0f;
            if (white) entry.r = entry.g = entry.b = 1.0f;
            glm::vec4& stored = m_colorTable[static_cast<size_t>(k)];
            // Compared before the entry is overwritten, and without alpha, so an edit of the
            // opacity alone does not count as a change of colour.
            colorsChanged = colorsChanged || glm::vec3(entry) != glm::vec3(stored);
            stored = entry;
        }
        m_colorTable[k_tableSize - 1] = m_colorTable[k_tableSize - 2];
    }
    const auto& stops = m_transferFunction->AlphaStops();
    const int n = static_cast<int>(stops.size());
    // Stops beyond the shader's limit stay in the function but get no anchor drawn.
    const int shown = std::min(n, k_shaderAnchors);
    for (int i = 0; i < shown; ++i) m_anchorTable[static_cast<size_t>(i)] = {stops[static_cast<size_t>(i)].first, stops[static_cast<size_t>(i)].second};

    const auto vec4Parameter = [](const KZ::Parameter& p, float* block, const glm::vec4& v) { p.SetVec4(block, v); };
    if (KZ::Shader* shader = ProgramOf(m_histogram)) {
        SetArray(m_histogram, shader, k_colorsName, m_colorTable.data(), k_tableSize, vec4Parameter);
        const KZ::Shader::Uniform count = shader->GetUniform(k_anchorCountName);
        // Sent apart from the array because SetArray skips an empty one: with no stops, this 0 is
        // what makes the old anchors vanish.
        if (count.location != -1) glUniform1i(count.location, shown);
        // The material's copy has to change too, or its own binding would put the old count back
        // at the next draw.
        if (auto& material = m_histogram->m_renderProxy.GetMaterial(); material && material->GetMaterial())
            if (const int index = material->GetParameterIndex(k_anchorCountName); index >= 0)
                material->GetMaterial()->GetParameterAt(index).SetInt(material->GetValues(), shown);
        SetArray(m_histogram, shader, k_anchorsName, m_anchorTable.data(), shown,
                 [](const KZ::Parameter& p, float* block, const glm::vec2& v) { p.SetVec2(block, v); });
    }
    // ProgramOf makes the slider's program current, so this comes after the last uniform of the
    // histogram.
    if (KZ::Shader* shader = colorsChanged ? ProgramOf(m_colorSlider) : nullptr)
        SetArray(m_colorSlider, shader, k_colorsName, m_colorTable.data(), k_tableSize, vec4Parameter);

    const int32_t client = services.clientState ? services.clientState() : 0;
    const int32_t narration = services.narrationState ? services.narrationState() : 0;
    // A finished edit is published while connected, unless a narration is playing or paused.
    // During a recording each upload is published, drag steps included and with or without a
    // connection.
    if (((share && client == 2 && narration != 2 && narration != 3) || narration == 1) && services.publish)
        services.publish(m_transferFunction->GetColorStops(), m_transferFunction->GetAlphaStops());
}
