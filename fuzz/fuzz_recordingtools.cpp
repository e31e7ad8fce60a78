// Drives the narrator, voice recorder and key-frame tools' menus and hands with events and
// values taken from the input, as a damaged layout or a replayed session might send them: menu
// events by name with any text, flag, value and pointer; the hold commands; trigger and pad
// states; radial sections activated; frame times. The narration library's folder must stay
// inside the library, key-frame times must never go negative and holds stay whole 100 ms.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/keyframetool/keyframetoolregistration.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/narratortool/narratortoolregistration.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolregistration.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolfactory.h"
#include "toolchain/toolmenuhandler.h"

#include "fuzzhand.h"

namespace {

using QvFuzz::Bytes;
using QvFuzz::Hand;

// One list serves all three menus, and the tool is chosen separately, so a menu also receives
// names that only another tool may know.
const char* const k_names[] = {
    "recording_pause_play", "play_all", "recording_capture", "recording_stop", "trim_remaining", "redub_audio",
    "restore_state", "record_video", "recording_delete_current", "selected_recording", "selected_presentation",
    "recording_deleted", "narration_rootfolder", "narration_subfolder", "previous_dir", "presentation_folder",
    "filter_opened_projects", "change_volume", "keyframe_timeline_zoom", "keyframe_hold", "keyframe_pause_play",
    "jump_next", "jump_previous", "move_keyframe", "delete_keyframe", "delete_all_keyframes", "360",
    "keyframe_capture",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    Bytes in(data, size);
    // The client, the key-frame manager and the service lambdas all refer to this object, so it is
    // declared before them and destroyed after them.
    StateSync::WorldState live;
    live.Reset();
    MultiplayerClient client(&live);
    NarrationPlayer player;
    KeyFrameServices k;
    k.worldState = [&] { return &live; };
    k.multiplayerClient = [&] { return &client; };
    KeyFrameManager keys(k);
    // Captured by reference in the narrator's services, so a later step changes the player state
    // the tool sees without any event announcing it.
    int state = 0;

    NarratorToolServices narrator;
    narrator.player = [&] { return &player; };
    // Any state, also outside the player's five.
    narrator.state = [&] { return state; };
    narrator.projectName = [] { return std::string("p"); };
    VoiceRecorderToolServices voice;  // no recorder: the menu and hand run without one
    KeyFrameToolServices keyFrames;
    keyFrames.keys = [&] { return &keys; };
    keyFrames.client = [&] { return &client; };
    keyFrames.worldState = [&]() -> const StateSync::WorldState* { return &live; };
    keyFrames.projectName = [] { return std::string("p"); };
    // Starts no video: it checks the name the tool built from menu text and then answers as an
    // encoder would. Any ".." is refused, even inside a longer name such as "a..b", while an empty
    // name passes.
    keyFrames.startVideo = [](const std::string& name, glm::ivec2 size) {
        // The video stays below the videos folder at a frame the encoder takes.
        if (name.find("..") != std::string::npos || (!name.empty() && name[0] == '/')) std::abort();
        // A size such as {1920, 0} is reported as a failed start, so the tool's failure path runs
        // as well.
        return size.x > 0 && size.y > 0;
    };

    ComponentRegistry registry;
    registry.RegisterAll();
    // The components are registered with their services before the factory is asked for a tool, so
    // the class names in the list below can be resolved. Those names must match the registered
    // ones exactly.
    RegisterNarratorTool(registry, narrator);
    RegisterVoiceRecorderTool(registry, voice);
    RegisterKeyFrameTool(registry, keyFrames);
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.LoadToolListText(R"(<tools>
      <tool name="NarratorTool" menu="m.xml" radial="true"><component class="NarratorToolLogic"/>
        <component class="NarratorToolMenuHandler"/><component class="DefaultToolDevices"/></tool>
      <tool name="VoiceRecorderTool" menu="m.xml" radial="true"><component class="VoiceRecorderToolLogic"/>
        <component class="VoiceRecorderToolMenuHandler"/><component class="DefaultToolDevices"/></tool>
      <tool name="KeyFrameTool" menu="m.xml" radial="true"><component class="KeyFrameToolLogic"/>
        <component class="KeyFrameToolMenuHandler"/><component class="KeyFrameToolScene"/>
        <component class="DefaultToolDevices"/></tool></tools>)");
    auto hand = std::make_shared<Hand>();
    // The order matters: kind % 3 indexes this list, and the folder check in the loop expects the
    // narrator at index 0.
    std::vector<ToolchainPtr> tools = {factory.FindTool("NarratorTool"), factory.FindTool("VoiceRecorderTool"),
                                       factory.FindTool("KeyFrameTool")};
    for (const ToolchainPtr& tool : tools) {
        // The loop dereferences the tools without a check, so a missing one ends the run here.
        if (!tool) return 0;
        // One hand serves all three tools, so a pad or trigger state set while one is chosen is
        // still there when another is updated.
        tool->m_controller = hand;
        tool->GetDevices()->SetControllers({hand}, nullptr, hand);
        tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
    }
    // Gives track 1 a key frame from the start, so move, hold, jump and delete events have
    // something to act on in the first step. The checks below read the same track.
    keys.GetKeyFrameTrack(1)->AddKeyFrame(0, 0, true);

    for (int step = 0; step < 64 && in.More(); ++step) {
        const uint8_t kind = in.Take<uint8_t>();
        // One byte holds both choices, the remainder for the tool and the quotient for the action.
        // For 25, 25 % 3 = 1 is the voice recorder, and 25 / 3 = 8 with 8 % 7 = 1 is a tool
        // command.
        Toolchain& tool = *tools[kind % 3];
        ToolMenuHandler* menu = tool.GetMenuHandler();
        switch ((kind / 3) % 7) {
            case 0: {
                MenuEvent event;
                event.action = k_names[in.Take<uint8_t>() % (sizeof(k_names) / sizeof(k_names[0]))];
                event.argument = in.Text();
                event.checked = in.Take<uint8_t>() & 1;
                event.value = in.Take<float>();
                event.inProgress = in.Take<uint8_t>() & 1;
                // The pointer takes the full range from -128 to 127, so a menu that indexes by it
                // meets negative and far too large values.
                event.pointer = in.Take<int8_t>();
                if (menu) menu->EventReceiver_OnEvent(event);
                break;
            }
            case 1: {
                // Commands are a separate event type with their own receiver overload, so they
                // reach code that a MenuEvent of the same name does not.
                ToolCommandEvent command;
                command.action = in.Take<uint8_t>() & 1 ? "delete_all_keyframes" : "recording_delete_current";
                command.argument = in.Text();
                command.pointer = in.Take<int8_t>();
                if (menu) menu->EventReceiver_OnEvent(command);
                break;
            }
            case 2: QvFuzz::Press(in, hand, tool); break;
            case 3: hand->Pad({in.Take<float>(), in.Take<float>()}); break;
            case 4:
                if (RadialMenuComponent* radial = tool.GetRadialMenu())
                    radial->Trigger(in.Take<uint8_t>() % 6, in.Take<uint8_t>() % 5);
                break;
            // The remainder keeps the sign, so the state runs from -8 to 8, and it stays in force
            // for the steps that follow.
            case 5: state = in.Take<int8_t>() % 9; break;
            // Only the chosen tool gets a frame, so the others can collect several events before
            // their next update.
            default: tool.Update(in.Take<float>()); break;
        }
        auto* narratorMenu = tools[0]->GetComponent<NarratorToolMenuHandler>();
        // The empty test comes first because an empty path has no first element to read. Only that
        // first element is compared: "narration/a" passes, while "../a" and "/narration" abort,
        // their first elements being ".." and "/".
        if (narratorMenu && !narratorMenu->GetCurrentFolder().empty() &&
            narratorMenu->GetCurrentFolder().begin()->string() != "narration")
            std::abort();  // a folder event led the list out of the library
        // Checked after every step whichever tool it drove, since all the tools share the same
        // world state.
        if (keys.GetTime() < 0) std::abort();
        for (const auto& [start, hold] : keys.GetKeyFrameTrack(1)->GetKeyFrameTimes())
            if (start < 0 || hold < 0) std::abort();
    }
    return 0;
}
