#pragma once
// The configuration menu: five tabs (General, Rendering, Video, Audio, Controller) whose
// controls show configuration variables and write them back, saving at once; some also act
// on the room, the projects, the audio devices or the room's shared state. Only one tab's list
// is in the menu at a time; its events are the only ones the state answers besides the tabs.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "menustates/audiodevicelister.h"
#include "menustates/configmenurules.h"
#include "menustates/configmenuservices.h"
#include "menustates/menustate.h"

class ConfigMenuState : public MenuEventState {
public:
    static constexpr uint8_t k_menuId = 2;
    enum ConfigTab : int { k_general = 0, k_rendering = 1, k_video = 2, k_audio = 3, k_controller = 4 };
    static constexpr int k_tabCount = 5;
    // Seconds between two looks at the audio devices while the Audio tab is shown.
    static constexpr float k_audioPollSeconds = 0.2f;

    explicit ConfigMenuState(MenuStateMachine* machine);
    ~ConfigMenuState() override;

    void Init() override;
    void Update(float seconds, const KZ::Camera* camera) override;
    void OnMenuButton() override;
    bool IsMenuOpen() const override { return true; }
    // The handler runs from a copy: a tab button's handler rebuilds the table it came from.
    void EventReceiver_OnEvent(const MenuEvent& event) override;

    int GetCurrentTab() const { return m_currentTab; }
    void ActivateTab(int tab);
    // The tab's layout (its list is in the menu while the tab is shown); null before Init.
    KZ::GUIElement* GetTabLayout(int tab) const;
    // Counts the builds of a tab and of the device lists (what a report of the menu follows).
    int GetBuildCount() const { return m_buildCount; }

private:
    const ConfigMenuServices& Services() const;
    KZ::GUIElement* Find(const std::string& name) const;
    void ResetTabButtons();
    void SetupTab();
    // Takes the shown list out of the menu and gives it back to its layout.
    void DetachList();
    void AddCommonEvents();
    void CheckTabActions();
    void AddCheckBox(const std::string& element, const std::string& action, const std::string& variable);
    // A float slider with its value label; `scale` multiplies the value shown.
    void AddSlider(const std::string& slider, const std::string& label, const std::string& action,
                   const std::string& variable, const char* format, float scale);
    void ShowSlider(const std::string& slider, const std::string& label, float value, const char* format, float scale);
    int32_t ClientState() const;
    bool Connected() const { return ClientState() == 2; }
    bool Active() const { return ClientState() == 2 || ClientState() == 3; }
    bool Shared(ConfigSharedValues& values) const;

    void BuildGeneralTab();
    void UpdateSharedCutMesh();
    void BuildRenderingTab();
    void BuildRoomControls();
    void CurrentSkybox(int& id, bool& keep) const;
    void StepSkybox(bool next);
    void StepTable(bool next);
    void StepChairs(bool add);
    void BuildVideoTab();
    void UpdateCaptureLabels();
    bool Capturing() const;
    void BuildAudioTab();
    void PollAudio(float seconds);
    void RebuildAudioList(bool input);
    void UpdateInputLevelMeter();
    void BuildControllerTab();

    std::vector<ConfigRules::CaptureResolution> m_resolutions;
    int m_currentTab = k_general;
    std::array<std::unique_ptr<KZ::GUIElement>, k_tabCount> m_tabLayouts;
    // Which layout the list in the menu belongs to; -1 while none is in.
    int m_shownList = -1;
    // The tabs whose actions were checked since the menu loaded (each when first shown, as a
    // tab's handlers are added while it is shown).
    std::array<bool, k_tabCount> m_tabChecked{};
    std::unique_ptr<KZ::GUIElement> m_inputItemTemplate;
    std::unique_ptr<KZ::GUIElement> m_outputItemTemplate;
    bool m_inputListDirty = false;
    bool m_outputListDirty = false;
    float m_audioPollTimer = 0.0f;
    int m_inputDeviceCount = 0;
    std::string m_inputDeviceName;
    int m_outputDeviceCount = 0;
    std::string m_outputDeviceName;
    // The device lists, listed off the frame thread, as last read.
    std::unique_ptr<AudioDeviceLister> m_lister;
    uint64_t m_listGeneration = 0;
    AudioDeviceLists m_deviceLists;
    // Labels the step handlers write; elements of the shown list.
    KZ::GUIElement* m_workingSetLabel = nullptr;
    KZ::GUIElement* m_maxDepthLabel = nullptr;
    KZ::GUIElement* m_skyboxLabel = nullptr;
    // Controls taken out of the menu for good (the difference shader without a project).
    std::vector<std::unique_ptr<KZ::GUIElement>> m_removedElements;
    int m_buildCount = 0;
};
