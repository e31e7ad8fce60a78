// The Rendering tab of the configuration menu: block streaming, display quality, and the
// room around the data (skybox, room, brightness, table and chairs), shared with a room.
#include "configsettings/configsettings.h"
#include "menustates/configmenucontrols.h"
#include "menustates/configmenustate.h"
#include "roommanager/roommanager.h"

using namespace ConfigControls;
using namespace ConfigRules;

// Fills the shown Rendering tab from the configuration, the local room and, in client state 2, the
// room's shared values, then adds the handlers that write changes back. Shared values are read
// only in state 2, while most changes are sent in states 2 and 3. A step handler reads the current
// value again on each event, works out the next one through ConfigRules, stores or applies it,
// redraws its label and then tells the room. The labels must be looked up before the handlers that
// write them can run.
void ConfigMenuState::BuildRenderingTab() {
    m_workingSetLabel = Find("label_workingset_size");
    m_maxDepthLabel = Find("label_maxdepth");
    SetText(m_workingSetLabel, BlockStopCaption(Settings().GetFloatVariable("blockStop")));
    SetText(m_maxDepthLabel, MaxLevelCaption(Settings().GetIntVariable("maxLevel")));
    SetChecked(Find("check_showSubBoundingBoxes"), Settings().GetBoolVariable("showSubBoundBoxs"));
    SetChecked(Find("check_forceIsotropicity"), Settings().GetBoolVariable("forceIsotropicity"));
    SetChecked(Find("check_enable_fxaa"), Settings().GetBoolVariable("FXAA"));
    SetChecked(Find("check_enable_msaa"), Settings().GetBoolVariable("MSAA"));
    // Foveation has no flag of its own: a coefficient above 1 counts as on. The handler below
    // stores 4.0 for on and 1.0 for off, so both values read back as the box was left.
    SetChecked(Find("FoveationCheckbox"), Settings().GetFloatVariable("voxelDistortionCoeff") > 1.0f);
    BuildRoomControls();

    // Saves first and then reads the variable again for the caption, so the label shows what the
    // configuration holds, not the value passed in. The step handlers capture this lambda by value
    // because it is a local that is gone once the tab is built.
    auto storeBlockStop = [this](float value) {
        Settings().SetFloatVariable("blockStop", value);
        Settings().SaveConfig();
        SetText(m_workingSetLabel, BlockStopCaption(Settings().GetFloatVariable("blockStop")));
    };
    AddEvent("volaction_inc_workingset", [this, storeBlockStop](const MenuEvent&) {
        storeBlockStop(NextBlockStop(Settings().GetFloatVariable("blockStop")));
    });
    AddEvent("volaction_dec_workingset", [this, storeBlockStop](const MenuEvent&) {
        storeBlockStop(PreviousBlockStop(Settings().GetFloatVariable("blockStop")));
    });
    // Both buttons share this helper; the step is +1 or -1, and StepMaxLevel decides what the
    // level becomes from the stored one.
    auto stepLevel = [this](int step) {
        Settings().SetIntVariable("maxLevel", StepMaxLevel(Settings().GetIntVariable("maxLevel"), step));
        Settings().SaveConfig();
        SetText(m_maxDepthLabel, MaxLevelCaption(Settings().GetIntVariable("maxLevel")));
    };
    AddEvent("volaction_inc_maxdepth", [stepLevel](const MenuEvent&) { stepLevel(1); });
    AddEvent("volaction_dec_maxdepth", [stepLevel](const MenuEvent&) { stepLevel(-1); });
    AddCheckBox("check_showSubBoundingBoxes", "showSubBoundingBoxes", "showSubBoundBoxs");
    AddCheckBox("check_forceIsotropicity", "forceIsotropicity", "forceIsotropicity");
    AddCheckBox("check_enable_fxaa", "enableFXAA", "FXAA");
    AddCheckBox("check_enable_msaa", "enableMSAA", "MSAA");
    AddEvent("enableFoveation", [this](const MenuEvent& event) {
        Settings().SetFloatVariable("voxelDistortionCoeff", event.checked ? 4.0f : 1.0f);
        Settings().SaveConfig();
        if (const auto& set = Services().setFoveated) set(event.checked);
    });
}

// Gives the skybox id and the keep-TV-and-floor flag as a pair. In client state 2 both are split
// out of the one shared value; otherwise, also in state 3 or when no shared values can be had, the
// id comes from the configuration and the flag from the local room, false without a room.
void ConfigMenuState::CurrentSkybox(int& id, bool& keep) const {
    ConfigSharedValues shared;
    if (Connected() && Shared(shared)) {
        SplitSkybox(shared.skybox, id, keep);
        return;
    }
    id = Settings().GetIntVariable("skyboxID");
    const RoomManager* room = Services().room;
    keep = room && room->GetKeepTVandFloor() != 0;
}

// Room visibility and brightness follow the same choice as the skybox: shared values when
// connected, local ones otherwise. The skybox brightness has no shared counterpart here and is
// read from the configuration in either case.
void ConfigMenuState::BuildRoomControls() {
    const ConfigMenuServices& s = Services();
    RoomManager* room = s.room;
    ConfigSharedValues shared;
    const bool connected = Connected() && Shared(shared);
    int skybox = 0;
    bool keep = false;
    CurrentSkybox(skybox, keep);
    const bool roomOn = connected ? shared.roomOn : room && room->GetRoomVisibilityState() != 0;
    const bool autoBrightness = connected ? shared.autoBrightness : Settings().GetBoolVariable("useAutoRoomBrightness");
    const float roomBrightness = connected ? shared.roomBrightness : Settings().GetFloatVariable("roomBrightness");

    SetChecked(Find("check_enable_greenscreen"), skybox == k_greenScreen);
    SetChecked(Find("check_keepTVandFloor"), keep);
    SetChecked(Find("check_showRoom"), roomOn);
    m_skyboxLabel = Find("label_skybox_name");
    SetText(m_skyboxLabel, SkyboxCaption(skybox));
    SetChecked(Find("check_manual_brightness"), autoBrightness);
    // The scale of 100 affects the label only: a stored 0.75 is shown as "75%" while the slider
    // keeps 0.75.
    ShowSlider("skyboxBrightnessSlider", "skyboxBrightnessValue", Settings().GetFloatVariable("skyboxBrightness"),
               "%.0f%%", 100.0f);
    ShowSlider("roomBrightnessSlider", "roomBrightnessValue", roomBrightness, "%.0f%%", 100.0f);

    // Table and chairs always from the local room.
    const int mode = room ? room->GetTableMode() : k_tableOff;
    int chairs = room ? room->GetChairCount() : 0;
    // With the interview table or no table the chair count is passed through HoldChairs and
    // written back, so merely showing the tab can change the local room's chairs. Nothing is sent
    // to the others at this point.
    if (mode == k_tableInterview || mode == k_tableOff) {
        chairs = HoldChairs(mode, chairs);
        if (room) room->SetChairCount(chairs);
    }
    SetText(Find("label_table"), TableCaption(mode));
    SetText(Find("chair_label"), std::to_string(chairs));

    AddEvent("skybox_next", [this](const MenuEvent&) { StepSkybox(true); });
    AddEvent("skybox_prev", [this](const MenuEvent&) { StepSkybox(false); });
    AddEvent("enableGreenScreen", [this](const MenuEvent& event) {
        int id = 0;
        bool keep = false;
        // The keep flag has to be read before the update, since the id and the flag are sent
        // joined as one value; sending the id alone would lose the flag.
        CurrentSkybox(id, keep);
        // Unchecking goes to k_noSkybox, not back to the skybox that was shown before the green
        // screen.
        id = event.checked ? k_greenScreen : k_noSkybox;
        Settings().SetIntVariable("skyboxID", id);
        Settings().SaveConfig();
        const ConfigMenuServices& s = Services();
        if (Active() && s.updateSkyboxID) s.updateSkyboxID(JoinSkybox(id, keep));
        if (s.room) s.room->KeepFloorAndTV(keep);
        SetText(m_skyboxLabel, SkyboxCaption(id));
    });
    AddEvent("keepTVandFloor", [this](const MenuEvent& event) {
        int id = 0;
        bool keep = false;
        // Only the id is used from here; the flag comes from the event. The flag is not stored in
        // the configuration: it goes to the local room and, joined with the id, to the others.
        CurrentSkybox(id, keep);
        const ConfigMenuServices& s = Services();
        if (s.room) s.room->KeepFloorAndTV(event.checked);
        if (Active() && s.updateSkyboxID) s.updateSkyboxID(JoinSkybox(id, event.checked));
    });
    AddEvent("showRoom", [this](const MenuEvent& event) {
        const ConfigMenuServices& s = Services();
        if (s.room) s.room->SetRoomVisibleState(event.checked);
        // Sent whenever the callback is set, without the Active() test the other updates have. The
        // visibility is not saved to the configuration.
        if (s.updateIsRoomOn) s.updateIsRoomOn(event.checked);
    });
    AddEvent("autoBrightness", [this](const MenuEvent& event) {
        Settings().SetBoolVariable("useAutoRoomBrightness", event.checked);
        Settings().SaveConfig();
        const ConfigMenuServices& s = Services();
        if (Active() && s.updateAutoBrightness) s.updateAutoBrightness(event.checked);
        SetChecked(Find("check_manual_brightness"), event.checked);
    });
    AddEvent("roomBrightness", [this](const MenuEvent& event) {
        // While the slider is dragged only the label follows. The final event stores the value and
        // switches automatic brightness off, in the configuration, for the others and in the check
        // box, so a brightness set by hand is not left marked as automatic.
        if (!event.inProgress) {
            Settings().SetFloatVariable("roomBrightness", event.value);
            Settings().SaveConfig();
            Settings().SetBoolVariable("useAutoRoomBrightness", false);
            Settings().SaveConfig();
            const ConfigMenuServices& s = Services();
            if (Active()) {
                if (s.updateAutoBrightness) s.updateAutoBrightness(false);
                if (s.updateRoomBrightness) s.updateRoomBrightness(event.value);
            }
            SetChecked(Find("check_manual_brightness"), false);
        }
        ShowSlider("roomBrightnessSlider", "roomBrightnessValue", event.value, "%.0f%%", 100.0f);
    });
    AddSlider("skyboxBrightnessSlider", "skyboxBrightnessValue", "skyboxBrightness", "skyboxBrightness", "%.0f%%",
              100.0f);
    AddEvent("table_next", [this](const MenuEvent&) { StepTable(true); });
    AddEvent("table_prev", [this](const MenuEvent&) { StepTable(false); });
    AddEvent("add_chair", [this](const MenuEvent&) { StepChairs(true); });
    AddEvent("remove_chair", [this](const MenuEvent&) { StepChairs(false); });
}

// Steps from the skybox in force, which when connected is the room's and not necessarily the
// stored one, and saves the result locally before sharing it.
void ConfigMenuState::StepSkybox(bool next) {
    int id = 0;
    bool keep = false;
    CurrentSkybox(id, keep);
    // The green screen is no stop in the step order: while it is on, the buttons change, save and
    // send nothing.
    if (id == k_greenScreen) return;
    id = next ? NextSkybox(id) : PreviousSkybox(id);
    Settings().SetIntVariable("skyboxID", id);
    Settings().SaveConfig();
    SetText(m_skyboxLabel, SkyboxCaption(id));
    const ConfigMenuServices& s = Services();
    // A negative id hides the room's windows; zero and above shows them again.
    if (s.room) s.room->HideWindows(id < 0);
    if (Active() && s.updateSkyboxID) s.updateSkyboxID(JoinSkybox(id, keep));
}

// Mirror mode refuses the step with a warning before anything changes. The test needs only
// readable shared values, not client state 2.
void ConfigMenuState::StepTable(bool next) {
    const ConfigMenuServices& s = Services();
    ConfigSharedValues shared;
    const bool hasShared = Shared(shared);
    if (hasShared && shared.mirrorMode) {
        if (s.showWarning) s.showWarning("Cannot Adjust Table in Mirror Mode", 2000);
        return;
    }
    RoomManager* room = s.room;
    // The step starts from the shared table when connected, else from the local room, else from no
    // table. The chair count below starts from the local room in either case and is fitted to the
    // new table.
    const int current = Connected() && hasShared ? shared.tableId : room ? room->GetTableMode() : k_tableOff;
    const int mode = next ? NextTable(current) : PreviousTable(current);
    const int chairs = ChairsAfterTableStep(mode, room ? room->GetChairCount() : 0);
    if (room) {
        room->SetTableSeating(mode);
        room->SetChairCount(chairs);
    }
    SetText(Find("label_table"), TableCaption(mode));
    SetText(Find("chair_label"), std::to_string(chairs));
    if (Active()) {
        // Table and chair count travel as one byte each, so both must stay within 0 to 255; 256
        // would arrive as 0.
        if (s.updateConferenceTableID) s.updateConferenceTableID(static_cast<uint8_t>(mode));
        if (s.updateChairCount) s.updateChairCount(static_cast<uint8_t>(chairs));
    }
}

// The count starts from the shared value when connected, but the table that limits it is read from
// the local room.
void ConfigMenuState::StepChairs(bool add) {
    const ConfigMenuServices& s = Services();
    ConfigSharedValues shared;
    const bool hasShared = Shared(shared);
    if (hasShared && shared.mirrorMode) {
        if (s.showWarning) s.showWarning("Cannot Adjust Chairs in Mirror Mode", 2000);
        return;
    }
    RoomManager* room = s.room;
    const int count = Connected() && hasShared ? shared.chairCount : room ? room->GetChairCount() : 0;
    const int mode = room ? room->GetTableMode() : k_tableOff;
    int wished = count;
    // Removing is skipped when there is no table: the wished count then stays as it was.
    // HoldChairs has the last word in every case, so an added chair may also be held back by the
    // table mode.
    if (add)
        wished = AddChair(count);
    else if (mode != k_tableOff)
        wished = RemoveChair(count);
    const int chairs = HoldChairs(mode, wished);
    if (room) room->SetChairCount(chairs);
    SetText(Find("chair_label"), std::to_string(chairs));
    if (Active() && s.updateChairCount) s.updateChairCount(static_cast<uint8_t>(chairs));
}
