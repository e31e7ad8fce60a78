#pragma once
// The voice recorder's menu: Record and Stop buttons coloured by the recorder's state, the
// state label and the list of recorded files. Stopping in either hand flags both hands'
// menus, so each lists the new file at its next update. Frame thread only.
#include <memory>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolservices.h"
#include "toolchain/toolmenuhandler.h"

class AudioRecorder;
namespace KZ {
class GUIElement;
}

class VoiceRecorderToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = VoiceRecorderToolMenuHandler;
    static constexpr float k_rowPoints = 85.0f;

    VoiceRecorderToolMenuHandler(Toolchain* toolchain, VoiceRecorderToolServices services);
    ~VoiceRecorderToolMenuHandler() override;

    void Update(float dt) override;
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layouts are checked against).
    static bool KnowsAction(std::string_view name);

    KZ::GUIElement* GetRoot() const { return m_root; }

private:
    using MenuTable = ActionTable<VoiceRecorderToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    template <void (VoiceRecorderToolMenuHandler::*Action)(AudioRecorder&, const MenuEvent&)>
    void WithRecorder(const MenuEvent& event) {
        if (AudioRecorder* recorder = m_services.recorder ? m_services.recorder() : nullptr) (this->*Action)(*recorder, event);
    }
    void OnCapture(AudioRecorder& recorder, const MenuEvent& event);
    void OnStop(AudioRecorder& recorder, const MenuEvent& event);
    void RebuildRecordingList();
    void SetCaptureButtonEnabled(bool enabled);
    void SetStopButtonEnabled(bool enabled);
    void SetStateDescription(const char* label);
    bool IsRight() const { return m_toolchain && m_toolchain->IsRightHand(); }

    VoiceRecorderToolServices m_services;
    std::unique_ptr<KZ::GUIElement> m_template;
    KZ::GUIElement* m_root = nullptr;
    bool m_listDirty = false;
};
