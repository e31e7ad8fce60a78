#pragma once
// The editor of the current project's transfer function: the histogram with the opacity curve
// over it, a colour slider whose anchors are the colour stops, a colour panel (hue and a
// picker that reads the drawn menu back) and the presets. Every change goes into the project's
// function at once, into the menu's shaders and, on release, to the room. Frame thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "menustates/actiontable.h"
#include "menustates/menustate.h"
#include "menustates/transferfunctionpresets.h"

class TransferFunction;
struct TransferFunctionMenuServices;
namespace KZ {
class GUIHistogram;
class GUIMultiSlider;
}

class TransferFunctionMenuState : public MenuState, public KZ::EventReceiver<MenuEvent> {
public:
    static constexpr uint8_t k_menuId = 5;
    static constexpr int k_tableSize = 256;
    // The histogram shader's array length; longer histograms are reduced to it.
    static constexpr int k_histogramBins = 256;
    // The opacity anchors the histogram shader draws (the function itself keeps them all).
    static constexpr int k_shaderAnchors = 64;
    static constexpr float k_anchorRadius = 0.1f;

    explicit TransferFunctionMenuState(MenuStateMachine* machine);
    ~TransferFunctionMenuState() override;
    // The machine's manager (the receiver base has the same name for the one it joined).
    using MenuState::GetEventManager;

    void Init() override;
    void Update(float seconds, const KZ::Camera* camera) override;
    void OnMenuButton() override;
    bool IsMenuOpen() const override { return true; }
    const void* GetMenuReceiver() const override { return static_cast<const KZ::EventReceiver<MenuEvent>*>(this); }
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // Whether the menu handles an action (what its layouts are checked against).
    static bool KnowsAction(std::string_view name);

    void AddColorAnchor(const glm::vec3& color, float position);
    void RebuildColorAnchors();
    void ShowColorMenu(bool show, bool edit);
    void ShowPresetMenu(bool show);
    void SetHistogramFocus(bool focused);
    void PickColor(const glm::vec2& point);
    void DragOpacityAnchor(const glm::vec2& point, bool inProgress);
    void UploadTransferFunction(bool share);
    void LoadPreset(const std::string& name, bool fromDefaults);
    bool SavePreset(const std::string& name);
    void ShowPresetPage(int page);
    void AddPresetButton(const std::string& name, float top);

    // The fully saturated colour of a hue in degrees.
    static glm::vec3 HueColor(float degrees);
    // Bins merged (by their largest value) down to at most `size`; shorter lists unchanged.
    static std::vector<glm::vec4> ReduceHistogram(const std::vector<glm::vec4>& bins, size_t size);

    // What tests and the host's report read.
    TransferFunction* GetTransferFunction() const { return m_transferFunction; }
    const std::array<glm::vec4, k_tableSize>& GetColorTable() const { return m_colorTable; }
    bool IsRemoveOpacityMode() const { return m_removeOpacityMode; }
    bool IsHistogramPending() const { return m_histogramPending; }
    int GetColorAnchorCount() const { return m_colorAnchorCount; }
    int GetPresetPage() const { return m_presetPage; }
    const glm::vec3& GetPickedColor() const { return m_pickedColor; }
    const std::string& GetCurrentPresetName() const { return m_currentPresetName; }
    const TransferFunctionPresets* GetPresets() const { return m_presets.get(); }
    size_t GetPendingRemovalCount() const { return m_pendingRemovals.size(); }
    int GetUploadCount() const { return m_uploadCount; }

private:
    const TransferFunctionMenuServices& Services() const;
    KZ::GUIElement* Find(const char* name) const { return m_root ? m_root->FindElement(name) : nullptr; }
    void Show(const char* name, bool shown);
    void SetChildrenActive(KZ::GUIElement* element, bool active);
    void SetAnchorButtonsActive(bool active);
    void ShowPresetOptions(bool activate);
    void TakeOut(KZ::GUIElement* element);
    void UploadHistogram(const std::vector<glm::vec4>& bins);
    using MenuTable = ActionTable<TransferFunctionMenuState, MenuEvent>;
    static const MenuTable& Actions();
    // The colour and preset panels closed.
    void CloseSubmenus();
    // Leaves the menu from its main panel, else closes the panel shown over it.
    void OnExitButton(const MenuEvent& event);
    void OnDragHistogram(const MenuEvent& event);
    void OnDragColor(const MenuEvent& event);
    void OnRemoveOpacityAnchor(const MenuEvent& event);
    void OnSlideHue(const MenuEvent& event);
    void OnAddColor(const MenuEvent& event);
    void OnEditColor(const MenuEvent& event);
    void OnRemoveColor(const MenuEvent& event);
    void OnColorSliderChange(const MenuEvent& event);
    void OnApplyPreset(const MenuEvent& event);
    void OnApplyDefaultPreset(const MenuEvent& event);
    void OnClearPreset(const MenuEvent& event);
    void OnPreviousPresetPage(const MenuEvent& event);
    void OnNextPresetPage(const MenuEvent& event);

    std::unique_ptr<KZ::GUIElement> m_anchorTemplate;
    std::unique_ptr<KZ::GUIElement> m_presetButtonTemplate;
    TransferFunction* m_transferFunction = nullptr;
    bool m_removeOpacityMode = false;
    bool m_opacityDragActive = false;
    bool m_histogramPending = false;
    int m_editedColorIndex = 0;
    int m_colorAnchorCount = 0;
    int m_presetPage = 0;
    glm::vec3 m_pickedColor{0.0f};
    std::unique_ptr<TransferFunctionPresets> m_presets;
    std::string m_currentPresetName;
    std::array<glm::vec4, k_tableSize> m_colorTable{};
    std::array<glm::vec2, k_shaderAnchors> m_anchorTable{};
    // Taken out of the tree and silenced at once; deleted by the next update, so that a
    // handler of one of them may still run to its end.
    std::vector<std::unique_ptr<KZ::GUIElement>> m_pendingRemovals;
    bool m_registered = false;
    // Whether this editor holds the function's lock (a mirrored editor never takes it, and
    // must not release the lock of the one in use here).
    bool m_locked = false;
    // The histogram focus last set: -1 not yet, 0 off, 1 on.
    int m_focus = -1;
    // The colour the layout gives "Background" (as written there, not linear).
    glm::vec4 m_backgroundColor{0.0f};
    int m_uploadCount = 0;

    // Found once by Init.
    KZ::GUIHistogram* m_histogram = nullptr;
    KZ::GUIMultiSlider* m_colorSlider = nullptr;
};
