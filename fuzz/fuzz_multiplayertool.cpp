// The multiplayer tool over a shared state as peers may send it: the own slot, the occupied
// slots, the client state, the heads, colours and leader of the global block, and the user
// names. The list never shows the own slot or an empty one, its names open no markup, a
// teleport either refuses a head or leaves a finite world transform, and the menu's events
// with slot arguments from the input never index outside the slots.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/multiplayertool/multiplayerteleport.h"
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t Take(void* out, size_t n) {
        n = n < size ? n : size;
        std::memcpy(out, data, n);
        data += n;
        size -= n;
        return n;
    }
};

bool Finite(const KZ::VRWorldTransform& world) {
    const glm::vec3 offset = world.GetOffset();
    return std::isfinite(world.GetRotation()) && std::isfinite(offset.x) && std::isfinite(offset.y) &&
           std::isfinite(offset.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    KZ::GUIGraphics::SetEnabled(false);
    Reader in{data, size};
    uint8_t header[6] = {};
    in.Take(header, sizeof(header));
    const int ownSlot = int(int8_t(header[0]));
    uint32_t slots = 0;
    std::memcpy(&slots, header + 1, 4);
    const int state = header[5] % 5;

    static StateSync::WorldState s_world;
    s_world.Reset();
    // Heads of every slot, then the colours, then the shared menu state and mirror flag.
    std::vector<uint8_t> block(2048 + 128 + 3, 0);
    in.Take(block.data(), block.size());
    s_world.WriteBytes(StateSync::Global::k_headTransform, block.data(), 2048);
    s_world.WriteBytes(StateSync::Global::k_userColors, block.data() + 2048, 128);
    s_world.WriteBytes(StateSync::Global::k_narrationMenuState, block.data() + 2048 + 128, 2);
    s_world.Write<uint8_t>(StateSync::Global::k_isMirrorModeEnabled, block[2048 + 130]);
    // The rest: names split at zero bytes.
    std::vector<std::string> names(1);
    for (size_t i = 0; i < in.size && names.size() < 40; ++i) {
        if (in.data[i] == 0)
            names.emplace_back();
        else
            names.back() += char(in.data[i]);
    }
    s_world.GetSections().Write(StateSync::Section::UserNames, names);

    const MultiplayerUserList list = MultiplayerUserList::Read(s_world, state, ownSlot, slots, MultiplayerClient::Connected);
    int previous = -1;
    for (const MultiplayerUser& user : list.users) {
        if (user.slot <= previous || user.slot < 0 || user.slot >= 32 || user.slot == ownSlot || !(slots >> user.slot & 1))
            abort();
        previous = user.slot;
        if (user.colour > 0xFFFFFFu) abort();
        for (const char c : PlainLabelText(user.name))
            if (c == '<' || (static_cast<unsigned char>(c) < 0x20)) abort();
    }
    if (list.leader >= 32) abort();

    for (int slot = 0; slot < 32; ++slot) {
        KZ::VRWorldTransform world;
        world.SetReferenceMatrix(s_world.Read<glm::mat4>(StateSync::Global::k_headTransform + 64 * uint32_t((slot + 1) % 32)));
        if (!TeleportToHead(s_world.Read<glm::mat4>(StateSync::Global::k_headTransform + 64 * uint32_t(slot)), world)) {
            if (world.GetOffset() != glm::vec3(0.0f) || world.GetRotation() != 0.0f) abort();
        } else if (!Finite(world)) {
            abort();
        }
    }

    // The menu's events with slot arguments taken from the names.
    MultiplayerToolServices services;
    KZ::VRWorldTransform transform;
    services.worldState = [] { return &s_world; };
    services.state = [state] { return state; };
    services.ownSlot = [ownSlot] { return ownSlot; };
    services.slots = [slots] { return slots; };
    services.world = [&transform] { return &transform; };
    std::vector<float> gains(32, 1.0f);
    services.setUserGain = [&gains](int slot, float gain) { gains.at(size_t(slot)) = gain; };
    services.userGain = [&gains](int slot) { return gains.at(size_t(slot)); };
    ComponentRegistry registry;
    RegisterMultiplayerTool(registry, services);
    Toolchain tool(ToolDescription::Named("MultiplayerTool"), true);
    registry.Create(tool, "MultiplayerToolMenuHandler");
    auto* menu = tool.GetComponent<MultiplayerToolMenuHandler>();
    for (const std::string& argument : names) {
        for (const char* action : {"teleport_to", "user_volume", "emotion"}) {
            MenuEvent event;
            event.action = action;
            event.argument = argument;
            event.value = float(argument.size()) - 3.0f;
            event.inProgress = false;
            menu->EventReceiver_OnEvent(event);
        }
    }
    if (!Finite(transform)) abort();
    for (float gain : gains)
        if (!(gain >= 0.0f) || !std::isfinite(gain)) abort();
    menu->Update(0.01f);
    return 0;
}
