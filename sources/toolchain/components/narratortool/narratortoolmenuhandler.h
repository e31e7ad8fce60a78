#pragma once
// The narrator tool's menu: the narrations of the library folder by folder and the
// presentations, the selection the radial menu plays, the recording commands (play or pause,
// play all, record, stop, trim, re-record the voice, restore the start state, film, delete by
// holding the trigger for two seconds), the narration volume and the player's state. Its
// buttons are enabled and coloured from the player's state every frame. Frame thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/narratortool/narratortoolservices.h"
#include "toolchain/toolmenuhandler.h"

class NarrationPlayer;
namespace KZ {
class GUIElement;
}

class NarratorToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = NarratorToolMenuHandler;
    static constexpr float k_deleteHoldSeconds = 2.0f;
    static constexpr float k_rowPoints = 85.0f;

    NarratorToolMenuHandler(Toolchain* toolchain, NarratorToolServices services);
    ~NarratorToolMenuHandler() override;

    // ToolComponent
    void Update(float dt) override;
    // ToolMenuHandler
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // Arms the held delete.
    void EventReceiver_OnEvent(const ToolCommandEvent& event) override;
    // Whether the menu's menu events or commands handle an action (what its layouts are
    // checked against).
    static bool KnowsAction(std::string_view name);

    std::string GetSelectedName() const { return m_selectedName; }
    bool IsPresentationSelected() const { return m_presentationSelected; }
    void ClearSelection() { m_selectedName.clear(); }

    KZ::GUIElement* GetRoot() const { return m_root; }
    const std::filesystem::path& GetCurrentFolder() const { return m_currentFolder; }
    float GetDeleteHoldTime() const { return m_deleteHold; }
    bool IsDeleteArmed() const { return m_deleteArmed; }

private:
    using MenuTable = ActionTable<NarratorToolMenuHandler, MenuEvent>;
    using CommandTable = ActionTable<NarratorToolMenuHandler, ToolCommandEvent>;
    static const MenuTable& Actions();
    static const CommandTable& Commands();
    NarrationPlayer* Player() const;
    // Menu events; those of the player act on the selected narration or presentation.
    void OnPausePlay(const MenuEvent& event);
    void OnPlayAll(const MenuEvent& event);
    void OnCapture(const MenuEvent& event);
    void OnTrimRemaining(const MenuEvent& event);
    void OnRedub(const MenuEvent& event);
    void OnRestoreState(const MenuEvent& event);
    void OnRecordVideo(const MenuEvent& event);
    void Select(const std::string& name, bool presentation);
    void OnSubfolder(const MenuEvent& event);
    void OnPreviousFolder(const MenuEvent& event);
    void OnFilterOpenedProjects(const MenuEvent& event);
    void OnChangeVolume(const MenuEvent& event);
    void RebuildRecordingList();
    void SetPlaybackButtons(bool available, bool playing);
    void SetCaptureButtonEnabled(bool enabled);
    void SetStopButtonEnabled(bool enabled);
    void SetTrimButtonEnabled(bool enabled);
    void SetDeleteButtonEnabled(bool enabled);
    void SetStateDescription(const char* label);
    void ResetDeleteProgress();
    void UpdateHeldDelete(float dt);
    void SetVolumeControls(float volume);
    void StartRecording();
    void OnStop(int state);
    bool IsRight() const { return m_toolchain && m_toolchain->IsRightHand(); }
    bool PresentationPlaying() const { return m_services.presentationState && m_services.presentationState() == 1; }

    NarratorToolServices m_services;
    std::unique_ptr<KZ::GUIElement> m_template;
    KZ::GUIElement* m_root = nullptr;
    float m_deleteHold = 0.0f;
    bool m_deleteArmed = false;
    std::string m_selectedName;
    bool m_listDirty = false;
    bool m_projectWasOpen = false;
    bool m_filterByProjects = false;
    bool m_narrationsExpanded = true;
    bool m_presentationsExpanded = true;
    bool m_presentationSelected = false;
    std::filesystem::path m_currentFolder = "narration";
    int m_previousState = 0;
    int m_deleteController = 0;
};
