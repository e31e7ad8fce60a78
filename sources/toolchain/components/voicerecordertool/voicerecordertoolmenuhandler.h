#pragma once
// The voice recorder's menu: Record and Stop buttons coloured by the recorder's state, the
// state label and the list of recorded files. Stopping in either hand flags both hands'
// menus, so each lists the new file at its next update. Frame thread only.
#include <memory>

#include "toolchain/components/voicerecordertool/voicerecordertoolservices.h"
#include "toolchain/toolmenuhandler.h"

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

    KZ::GUIElement* GetRoot() const { return m_root; }

private:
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
