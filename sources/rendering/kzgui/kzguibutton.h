#pragma once
// The click widgets: a button reporting presses, clicks and hovering; a check box toggling
// its state; a radio button, a grid of check-box options of which one is selected.
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzgui/kzguiinput.h"

namespace KZ {

class GUIButton : public GUIInputElement {
public:
    GUIButton() = default;
    std::unique_ptr<GUIElement> Duplicate() const override { return std::unique_ptr<GUIElement>(new GUIButton(*this)); }
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;

protected:
    GUIButton(const GUIButton&) = default;
};

class GUICheckBox : public GUIInputElement {
public:
    GUICheckBox() = default;
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUICheckBox(*this));
    }
    void RegisterEvents(EventManager& eventManager, uint8_t mask) override;
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;

    // Changes the state without an event.
    void SetChecked(bool checked);
    void SetEnabled(bool enabled);
    bool IsChecked() const { return m_checked; }
    bool IsEnabled() const { return m_enabled; }
    // u_checked and u_enabled of the material, when it has them.
    void UpdateShaderState(bool checked, bool enabled);

protected:
    GUICheckBox(const GUICheckBox&) = default;
    bool m_enabled = true;
    bool m_checked = false;
};

class GUIRadioButton : public GUIInputElement {
public:
    GUIRadioButton(const std::string& action, const std::string& name);
    std::unique_ptr<GUIElement> Duplicate() const override {
        return std::unique_ptr<GUIElement>(new GUIRadioButton(*this));
    }
    // Registering again re-queues the radio button behind its options, so rebuilt options
    // still see a click before it restores the single selection.
    void RegisterEvents(EventManager& eventManager, uint8_t mask) override;
    void OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) override;
    void OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) override;

    // grid = (rows, columns). Rebuilds the options when their number changes; otherwise only
    // moves the check mark.
    void SetOptions(const glm::ivec2& grid, int selected, const std::vector<std::string>& labels,
                    const glm::vec4& color);
    void SetOptionsWithColors(const glm::ivec2& grid, int selected, const std::vector<std::string>& labels,
                              const std::vector<glm::vec4>& colors);
    // The tool menus' name: one option per label, each with its own colour.
    void SetOptionsWithActions(const glm::ivec2& grid, int selected, const std::vector<std::string>& labels,
                               const std::vector<glm::vec4>& colors) {
        SetOptionsWithColors(grid, selected, labels, colors);
    }
    void Select(int index);
    int GetSelected() const { return m_selected; }
    void HideLastOptions(int count);
    std::unique_ptr<GUIElement> BuildOption(const std::string& label, const glm::vec4& color, int index);

protected:
    GUIRadioButton(const GUIRadioButton&) = default;
    GUICheckBox* OptionCheckBox(size_t index) const;

    glm::ivec2 m_grid{0, 0};
    int32_t m_selected = 0;
    int32_t m_optionCount = 0;
};

}  // namespace KZ
