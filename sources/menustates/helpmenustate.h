#pragma once
// The help menu: a scrolling list of the tutorials, each a presentation that plays when its
// button is pressed while the menu stays open, and a button that closes the menu.
#include <array>
#include <cstdint>
#include <memory>

#include "menustates/menustate.h"

class HelpMenuState : public MenuEventState {
public:
    static constexpr uint8_t k_menuId = 6;
    // One row of the list, and the distance between rows, in points.
    static constexpr float k_rowPoints = 85.0f;
    // The folder the tutorial presentations are played from.
    static constexpr const char* k_folder = "training/";

    struct Tutorial {
        const char* title;
        const char* file;
    };
    static constexpr std::array<Tutorial, 12> k_tutorials = {{
        {"Intro to Controls", "OculusControlTutorial.qvp"},
        {"Transformation Tool", "Transformation.qvp"},
        {"Cutting Plane Tool", "CutplaneTool.qvp"},
        {"Visualization Settings", "VisualizationSetting.qvp"},
        {"Watching Narrations", "ResumePlayback.qvp"},
        {"Measuring Tool", "MeasureTool.qvp"},
        {"Decorate Data Tool", "DecorateDataTool.qvp"},
        {"Studio Tool", "StudioTool.qvp"},
        {"Camera Tool", "CameraTool.qvp"},
        {"Label Tool", "LabelTool.qvp"},
        {"Narration Tool", "NarrationTool.qvp"},
        {"Raycaster Tool", "RayCasterTool.qvp"},
    }};

    // Loads the button template ("HelpMenuButtonTemplate.xml"). The variant is that of the
    // states that open it, and changes nothing here.
    explicit HelpMenuState(MenuStateMachine* machine, int variant = 1);
    ~HelpMenuState() override;
    // "HelpMenu.xml" with the tutorial list, and the handlers.
    void Init() override;
    bool IsMenuOpen() const override { return true; }
    void OnMenuButton() override;
    int GetVariant() const { return m_variant; }

    // Fills "ScrollList" with one button per tutorial.
    void BuildTutorialList();
    // Stops what plays, then plays the tutorial named by the event's argument.
    void OnTutorial(const MenuEvent& event);

private:
    std::unique_ptr<KZ::GUIElement> m_buttonTemplate;
    int m_variant;
};
