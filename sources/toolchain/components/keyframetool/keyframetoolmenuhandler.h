#pragma once
// The key-frame tool's menu: the world-state track as a timeline of numbered markers and
// rotation bars with a cursor at the current time, and the operations on its key frames:
// playback, jumps, the move mode, deleting one (or all, by holding the trigger for two
// seconds), the hold time, rotation key frames about an axis, the zoom and the video. Frame
// thread only.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "menustates/actiontable.h"
#include "toolchain/components/keyframetool/keyframetoolservices.h"
#include "toolchain/toolmenuhandler.h"

class KeyFrameManager;
class KeyFrameToolLogic;
namespace KZ {
class GUIElement;
}

class KeyFrameToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = KeyFrameToolMenuHandler;
    static constexpr float k_deleteAllSeconds = 2.0f;

    KeyFrameToolMenuHandler(Toolchain* toolchain, KeyFrameToolServices services);
    ~KeyFrameToolMenuHandler() override;

    void Update(float dt) override;
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    // The delete-all button's press arms its hold (with a project).
    void EventReceiver_OnEvent(const ToolCommandEvent& event) override;
    // Whether the menu's menu events or commands handle an action (what its layouts are
    // checked against).
    static bool KnowsAction(std::string_view name);

    // Redraws the cursor, the options of the key frame under it and, when the track changed,
    // the markers.
    void RefreshTimeline();
    void RebuildTimeline(int total, bool force);
    KZ::GUIElement* GetRoot() const { return m_root; }
    bool IsDeleteAllArmed() const { return m_deleteArmed; }

private:
    using MenuTable = ActionTable<KeyFrameToolMenuHandler, MenuEvent>;
    using CommandTable = ActionTable<KeyFrameToolMenuHandler, ToolCommandEvent>;
    static const MenuTable& Actions();
    static const CommandTable& Commands();
    // The key frames while a menu event is handled (its receiver handles none without them).
    KeyFrameManager& EventKeys() const;
    void ArmDeleteAll(const ToolCommandEvent& event);
    void OnZoom(const MenuEvent& event);
    void OnHold(const MenuEvent& event);
    void OnPausePlay(const MenuEvent& event);
    void Jump(bool next);
    void OnCapture(const MenuEvent& event);
    void Rotate(const MenuEvent& event);
    void Capture(bool on);
    void CancelDeleteAll();
    void UncheckWhenEmpty(const char* button, bool& empty);
    void AddKeyFrameMarker(KZ::GUIElement& timeline, int start, int hold, int number, int total);
    KeyFrameManager* Keys() const { return m_services.keys ? m_services.keys() : nullptr; }
    KeyFrameToolLogic* Logic() const;
    bool IsRight() const { return m_toolchain && m_toolchain->IsRightHand(); }
    bool OwnMenuDirty() const;

    KeyFrameToolServices m_services;
    std::unique_ptr<KZ::GUIElement> m_rotationTemplate;
    // What a timeline rebuild reuses: the track's key frames, the markers and rotation bars
    // taken out of the timeline, and a name being made.
    std::vector<std::pair<int, int>> m_keyFrames;
    std::vector<std::unique_ptr<KZ::GUIElement>> m_spareMarkers;
    std::vector<std::unique_ptr<KZ::GUIElement>> m_spareBars;
    std::string m_markerName;
    KZ::GUIElement* m_root = nullptr;
    float m_deleteTimer = 0.0f;
    bool m_deleteArmed = false;
    int m_deletePointer = 0;
};
