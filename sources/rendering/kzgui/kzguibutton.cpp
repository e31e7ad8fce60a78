/*
 * Turns pointer events into the actions of the click widgets. A move event sets m_hovered for its
 * pointer, and a button event counts only while that flag is set and the element is active;
 * m_pressed carries the press over to the release that completes a click. The radio button makes
 * no hit test of its own: it reads the hover flags and check marks its option boxes have just
 * updated, so they must receive each event before it does. Check boxes mirror their state into the
 * material, where the shader reads it.
 */
#include "rendering/kzgui/kzguibutton.h"

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"

namespace KZ {

// ---- Button ------------------------------------------------------------------------------

void GUIButton::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    const int32_t k = event.pointer;
    if (m_active && HitTest(event.x, event.y)) {
        // Only a change of state is sent: three moves in a row inside the button give one hover
        // event, and the first move outside gives the one that ends it.
        if (!m_hovered[k]) Send(BasicEvents::GUIHoverEvent{m_argument, k, true});
        m_hovered[k] = true;
    } else {
        if (m_hovered[k]) Send(BasicEvents::GUIHoverEvent{m_argument, k, false});
        m_hovered[k] = false;
    }
}

void GUIButton::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    // Leaving the button between press and release cancels the click, because the release then
    // finds the hover flag cleared.
    if (!m_hovered[k] || !m_active) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
        // The command goes out on the press itself; the action below waits for the release.
        Send(ToolCommandEvent{m_action, m_argument, k});
    } else if (m_pressed) {
        SendAction(k, false, 0.0f, 0.0f, true);
        m_pressed = false;
    }
}

// ---- Check box ---------------------------------------------------------------------------

void GUICheckBox::RegisterEvents(EventManager& eventManager, uint8_t mask) {
    GUIInputElement::RegisterEvents(eventManager, mask);
    // SetMaterialFloat does nothing while there is no material, so a state set before the render
    // proxy arrived is written again here.
    UpdateShaderState(m_checked, m_enabled);
}

void GUICheckBox::SetChecked(bool checked) {
    m_checked = checked;
    UpdateShaderState(m_checked, m_enabled);
}

void GUICheckBox::SetEnabled(bool enabled) {
    m_enabled = enabled;
    // m_enabled only drives the look; m_active is what makes the pointer handlers ignore the box.
    m_active = enabled;
    UpdateShaderState(m_checked, m_enabled);
}

void GUICheckBox::UpdateShaderState(bool checked, bool enabled) {
    SetMaterialFloat("u_checked", checked ? 1.0f : 0.0f);
    SetMaterialFloat("u_enabled", enabled ? 1.0f : 0.0f);
}

void GUICheckBox::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    m_hovered[event.pointer] = m_active && HitTest(event.x, event.y);
}

void GUICheckBox::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    if (!m_hovered[k] || !m_active) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
    } else if (m_pressed) {
        // Toggled before sending, so the action carries the new state: clicking an unchecked box
        // reports true.
        m_checked = !m_checked;
        SendAction(k, m_checked, 0.0f, 0.0f, false);
        UpdateShaderState(m_checked, m_enabled);
        m_pressed = false;
    }
}

// ---- Radio button ------------------------------------------------------------------------

GUIRadioButton::GUIRadioButton(const std::string& action, const std::string& name) {
    m_action = action;
    Init(name);
}

void GUIRadioButton::RegisterEvents(EventManager& eventManager, uint8_t mask) {
    if (m_eventManager) {
        m_eventManager->RemoveReceiver<BasicEvents::GUIPointerMoveEvent>(this);
        m_eventManager->RemoveReceiver<BasicEvents::GUIPointerButtonEvent>(this);
    }
    GUIInputElement::RegisterEvents(eventManager, mask);
}

// Null for an index past the last option or an option without a "CheckBox" element, so callers
// test the result. A selection of -1 cast to size_t becomes a huge index and also ends up as null.
GUICheckBox* GUIRadioButton::OptionCheckBox(size_t index) const {
    GUIElement* option = GetChild(index);
    return option ? option->Find<GUICheckBox>("CheckBox") : nullptr;
}

void GUIRadioButton::SetOptions(const glm::ivec2& grid, int selected, const std::vector<std::string>& labels,
                                const glm::vec4& color) {
    SetOptionsWithColors(grid, selected, labels, std::vector<glm::vec4>(labels.size(), color));
}

void GUIRadioButton::SetOptionsWithColors(const glm::ivec2& grid, int selected, const std::vector<std::string>& labels,
                                          const std::vector<glm::vec4>& colors) {
    m_grid = grid;
    if (m_grid.x < 1 || m_grid.y < 1) {
        // Option positions divide by both; an empty grid becomes one column of all options.
        Print(LogError, "Radio button '%s': grid of %d x %d options; placing them in one column", m_name.c_str(),
              grid.x, grid.y);
        // Five labels with an invalid grid become 5 rows by 1 column.
        m_grid = {labels.empty() ? 1 : static_cast<int>(labels.size()), 1};
    }
    m_selected = selected;
    m_optionCount = static_cast<int32_t>(labels.size());
    // An option that failed to build leaves fewer children than labels, so the next call finds a
    // mismatch and builds all of them again.
    if (GetChildCount() != labels.size()) {
        DeleteChildren();
        for (size_t i = 0; i < labels.size(); ++i) {
            // Options beyond the end of the colour list are white.
            const glm::vec4 color = i < colors.size() ? colors[i] : glm::vec4(1.0f);
            if (auto option = BuildOption(labels[i], color, static_cast<int>(i))) AddChild(std::move(option));
        }
        return;
    }
    for (size_t i = 0; i < GetChildCount(); ++i)
        if (GUICheckBox* box = OptionCheckBox(i)) box->SetChecked(static_cast<int>(i) == m_selected);
}

// Moves the mark without sending an action. A negative index clears the selection, since both
// steps skip negative values.
void GUIRadioButton::Select(int index) {
    if (index == m_selected) return;
    if (m_selected >= 0)
        if (GUICheckBox* box = OptionCheckBox(static_cast<size_t>(m_selected))) box->SetChecked(false);
    m_selected = index;
    if (index >= 0)
        if (GUICheckBox* box = OptionCheckBox(static_cast<size_t>(index))) box->SetChecked(true);
}

// With 5 options and a count of 2, options 0 to 2 are shown and 3 and 4 hidden; a count of 0 shows
// them all again. Hidden options are also made inactive, so that they don't take clicks.
void GUIRadioButton::HideLastOptions(int count) {
    for (int i = 0; i < m_optionCount && static_cast<size_t>(i) < GetChildCount(); ++i) {
        const bool shown = i < m_optionCount - count;
        GetChild(static_cast<size_t>(i))->m_visible = shown;
        GetChild(static_cast<size_t>(i))->SetActive(shown);
    }
}

std::unique_ptr<GUIElement> GUIRadioButton::BuildOption(const std::string& label, const glm::vec4& color, int index) {
    std::unique_ptr<GUIElement> body = GUILoader::GetInstance().LoadDOC("CheckBoxTemplate.xml");
    if (!body || body->GetChildCount() == 0) {
        Print(LogError, "Radio button '%s': \"CheckBoxTemplate.xml\" has no option", m_name.c_str());
        return nullptr;
    }
    // Ownership of the first child moves out of the template tree, so the option survives when the
    // rest of it is destroyed on return.
    std::unique_ptr<GUIElement> option = body->RemoveChild(body->GetChild(0));
    if (GUICheckBox* box = option->Find<GUICheckBox>("CheckBox")) {
        box->SetChecked(index == m_selected);
        box->GetRenderProxy().SetColor(color);
        box->SetAction(m_action);
        box->SetArgument(std::to_string(index));
    } else {
        Print(LogError, "\"CheckBoxTemplate.xml\" lacks the element \"CheckBox\"");
    }
    const int rows = m_grid.x < 1 ? 1 : m_grid.x;
    const int columns = m_grid.y < 1 ? 1 : m_grid.y;
    // Options fill a column from top to bottom before starting the next. In a grid of 3 rows and 2
    // columns, index 4 lies in column 4 / 3 = 1 and row 4 % 3 = 1, so its left edge is at 50 % and
    // its top at 33.3 %.
    option->AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Rel,
                                static_cast<float>(index / rows) * 100.0f / static_cast<float>(columns));
    option->AddLayoutConstraint(GUIAnchor::Top, GUIUnit::Rel,
                                static_cast<float>(index % rows) * 100.0f / static_cast<float>(rows));
    if (GUILabel* text = option->Find<GUILabel>("CheckBoxLabel")) {
        text->m_text = label;
        text->m_styleFlag = true;
    } else {
        Print(LogError, "\"CheckBoxTemplate.xml\" lacks the label \"CheckBoxLabel\"");
    }
    return option;
}

void GUIRadioButton::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    const int32_t k = event.pointer;
    m_hovered[k] = false;
    if (!m_active) return;
    for (size_t i = 0; i < GetChildCount(); ++i)
        if (GUICheckBox* box = OptionCheckBox(i); box && box->m_hovered[k]) m_hovered[k] = true;
}

void GUIRadioButton::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    if (!m_hovered[k] || !m_active) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
        return;
    }
    if (!m_pressed) return;
    // The clicked box has already toggled itself. With option 1 selected and 3 clicked, both are
    // checked, and the one that differs from m_selected wins. Clicking option 1 again unchecks it,
    // no other is found, and the index stays 1.
    int index = m_selected;
    for (size_t i = 0; i < GetChildCount(); ++i) {
        GUICheckBox* box = OptionCheckBox(i);
        if (static_cast<int>(i) != m_selected && box && box->IsChecked()) index = static_cast<int>(i);
    }
    // Clearing every box and then checking one restores the single selection in both cases,
    // including the mark a repeated click has just removed.
    for (size_t i = 0; i < GetChildCount(); ++i)
        if (GUICheckBox* box = OptionCheckBox(i)) box->SetChecked(false);
    m_selected = index;
    if (GUICheckBox* box = OptionCheckBox(static_cast<size_t>(index))) box->SetChecked(true);
    m_pressed = false;
}

}  // namespace KZ
