// The recording tools' two lists that grow with the user's work, in the same run as their
// references:
// - the narrator menu's list rebuilt (the library reloaded, from its index and from the disk
//   when the index is gone, then the rows made again) over 1000 narrations in nested folders,
//   against `find` listing the same tree;
// - the key-frame menu's timeline refreshed each frame with 1000 key frames: the still frame
//   (cursor, labels, options; goal 0 allocations once warm) and the frame after the time moved
//   (every marker set up again, in the elements of the earlier build; also 0 allocations once
//   warm), against copying the key frames' times and formatting the cursor's label alone.
// Median and spread (10th to 90th percentile); the machine's load is printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "allocationcounter.h"
#include "runcommand.h"
#include "spread.h"
#include "datalibraries/narrationlibrary.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/menuevent.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationfile.h"
#include "narration/narrationplayer.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/components/keyframetool/keyframetoolregistration.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/narratortool/narratortoolregistration.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One call's time in microseconds; the calling thread's allocations meanwhile are added to
// `allocations` when given.
template <class Call>
double TimeUs(Call&& call, uint64_t* allocations = nullptr) {
    const uint64_t before = BenchAllocations::ThreadCount();
    const Clock::time_point start = Clock::now();
    call();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (allocations) *allocations += BenchAllocations::ThreadCount() - before;
    return us;
}

// A right-hand tool NAME with its menu LAYOUT, whose menu handler HANDLER (of class Handler)
// the registration `add` puts in; `root` is null when the layout did not load.
template <class Handler>
struct MenuTool {
    template <class Register>
    MenuTool(const char* name, const char* layout, const char* handler, Register&& add)
        : tool(Described(name, layout), true) {
        add(registry);
        registry.Create(tool, handler);
        menu = tool.template GetComponent<Handler>();
        if (menu) root = menu->LoadMenu();
    }
    static ToolDescription Described(const char* name, const char* layout) {
        ToolDescription description = ToolDescription::Named(name);
        description.menu = layout;
        return description;
    }

    ComponentRegistry registry;
    Toolchain tool;
    Handler* menu = nullptr;
    std::unique_ptr<KZ::GUIElement> root;
};

void Print(const char* what, const std::vector<double>& values, const char* unit) {
    const Spread s = Summarise(values);
    std::printf("  %-58s %9.3f %s (%.3f..%.3f)\n", what, s.median, unit, s.low, s.high);
}

// 1000 narrations: 200 in the library's folder, 100 in each of 8 folders two deep
// ("Talk<i>/Part<j>"), all copies of one real narration file made by the library.
bool MakeLibrary(NarrationLibrary& library, const fs::path& root) {
    library.ReloadLibrary();
    const fs::path made = library.CreateNarrationFile(1, "seed", NewMemoryFile(), 30, {"cells"}, {}, NewMemoryFile());
    if (made.empty()) return false;
    std::ifstream in(root / made.filename(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    auto write = [&](const fs::path& folder, int first, int count) {
        fs::create_directories(folder);
        for (int i = first; i < first + count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "talk%04d.qvn", i);
            std::ofstream(folder / name, std::ios::binary) << bytes;
        }
    };
    write(root, 1, 199);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) write(root / ("Talk" + std::to_string(i)) / ("Part" + std::to_string(j)), 200 + (i * 2 + j) * 100, 100);
    if (!fs::remove(root.parent_path() / NarrationLibrary::k_indexName)) return false;
    return library.ReloadLibrary() && library.GetFiles().size() == 1000;
}

int NarrationList(int rounds) {
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    NarrationLibrary library;
    const fs::path root = KZ::FileSystem::GetAbsolutePath(NarrationLibrary::k_folderName, KZ::Location::ProgramData);
    if (!MakeLibrary(library, root)) {
        std::printf("narration list: the library of 1000 narrations could not be made\n");
        return 1;
    }
    NarrationPlayer::Services p;
    p.client = &client;
    p.worldState = &world;
    p.libraryFiles = [&library] { return library.GetFiles(); };
    p.libraryPathOf = [&library](const std::string& file) { return library.GetPathFromFilename(file); };
    NarrationPlayer player(p);
    NarratorToolServices services;
    services.player = [&player] { return &player; };
    services.library = [&library] { return &library; };
    services.projectName = [] { return std::string("cells"); };
    MenuTool<NarratorToolMenuHandler> narrator(
        "NarratorTool", "NarratorToolMenu.xml", "NarratorToolMenuHandler",
        [&](ComponentRegistry& registry) { RegisterNarratorTool(registry, services); });
    if (!narrator.root) {
        std::printf("narration list: the menu layout did not load\n");
        return 1;
    }
    MenuEvent changed;
    changed.action = "recording_deleted";
    const fs::path index = root.parent_path() / NarrationLibrary::k_indexName;
    const std::string find = "find '" + root.string() + "' >/dev/null";
    auto rebuild = [&] {
        library.ReloadLibrary();
        narrator.menu->EventReceiver_OnEvent(changed);
        narrator.tool.Update(0.01f);
    };
    std::vector<double> fromIndex, fromDisk, listed;
    for (int round = 0; round < rounds; ++round) {
        // Alternating: each figure meets the same state of the machine.
        fromIndex.push_back(TimeUs(rebuild) / 1000.0);
        fs::remove(index);
        fromDisk.push_back(TimeUs(rebuild) / 1000.0);
        int found = 0;
        listed.push_back(TimeUs([&] { found = std::system(find.c_str()); }) / 1000.0);
        if (found != 0) {
            std::printf("find did not run\n");
            return 1;
        }
    }
    size_t rows = 0;
    if (KZ::GUIElement* scroll = narrator.root->FindElement("recordings_scrollwindow")) rows = scroll->GetChildCount();
    std::printf("narration list, 1000 narrations in nested folders (%zu rows shown):\n", rows);
    Print("list rebuilt from the library's index", fromIndex, "ms");
    Print("list rebuilt after a scan of the disk (index gone)", fromDisk, "ms");
    Print("reference: `find` listing the tree (a process started)", listed, "ms");
    std::printf("  ratio (index, disk scan) / find: %.2f, %.2f\n", Summarise(fromIndex).median / Summarise(listed).median,
                Summarise(fromDisk).median / Summarise(listed).median);
    return 0;
}

int Timeline(int keyFrames, int frames) {
    StateSync::WorldState live;
    live.Reset();
    MultiplayerClient client(&live);
    KeyFrameServices k;
    k.worldState = [&live] { return &live; };
    k.multiplayerClient = [&client] { return &client; };
    KeyFrameManager keys(k);
    std::shared_ptr<ITrack> track = keys.GetKeyFrameTrack(1);
    for (int i = 0; i < keyFrames; ++i) track->AddKeyFrame(i * 500, i % 3 == 0 ? 200 : 0, true);
    KeyFrameToolServices services;
    services.keys = [&keys] { return &keys; };
    services.client = [&client] { return &client; };
    services.worldState = [&live]() -> const StateSync::WorldState* { return &live; };
    MenuTool<KeyFrameToolMenuHandler> keyFrameTool(
        "KeyFrameTool", "KeyFrameToolMenu.xml", "KeyFrameToolMenuHandler",
        [&](ComponentRegistry& registry) { RegisterKeyFrameTool(registry, services); });
    if (!keyFrameTool.root) {
        std::printf("timeline: the menu layout did not load\n");
        return 1;
    }
    KeyFrameToolMenuHandler* menu = keyFrameTool.menu;
    auto refresh = [menu] { menu->RefreshTimeline(); };
    // On a key frame that is not the first (every part of the refresh runs), the time stepping
    // between two times as playback or the dial steps it; warmed up by a few of each frame.
    std::vector<double> still, moved, reference;
    still.reserve(size_t(frames));
    moved.reserve(size_t(frames));
    reference.reserve(size_t(frames));
    uint64_t stillAllocations = 0, movedAllocations = 0;
    size_t sink = 0;
    char text[32];
    for (int i = -10; i < frames; ++i) {
        keys.SetTime(1000 + (i & 1) * 100, false);
        uint64_t movedCount = 0, stillCount = 0;
        const double movedUs = TimeUs(refresh, &movedCount);
        keys.SetTime(keys.GetTime(), false);
        const double stillUs = TimeUs(refresh, &stillCount);
        if (i < 0) continue;
        moved.push_back(movedUs);
        movedAllocations += movedCount;
        still.push_back(stillUs);
        stillAllocations += stillCount;

        reference.push_back(TimeUs([&] {
            const std::map<int, int> times = track->GetKeyFrameTimes();
            sink += size_t(std::snprintf(text, sizeof text, "<b>%.1f</b>", keys.GetTime() * 0.001)) + times.size();
        }));
    }
    std::printf("key-frame timeline, %d key frames, %d frames:\n", keyFrames, frames);
    Print("still frame (time unchanged)", still, "us");
    std::printf("    allocations in the still frames: %llu\n", static_cast<unsigned long long>(stillAllocations));
    Print("frame after the time moved (markers set up again)", moved, "us");
    std::printf("    allocations a moved frame: %.0f\n", double(movedAllocations) / frames);
    Print("reference: the key frames' times copied, the label formatted", reference, "us");
    std::printf("  ratio still / reference: %.2f, moved / reference: %.2f  [%zu]\n",
                Summarise(still).median / Summarise(reference).median,
                Summarise(moved).median / Summarise(reference).median, sink % 10);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!std::getenv("QV_BENCH_LOG")) LoggingFunc = nullptr;  // a line per loaded layout or scanned file would be timed too
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load (1, 5, 15 min): %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    const fs::path home = fs::temp_directory_path() / ("qv-recordingbench-" + std::to_string(getpid()));
    fs::create_directories(home);
    setenv("QVISTOR_HOME", home.c_str(), 1);
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QVISTOR_SOURCE_DIR) + "/resources/Menus/");
    int failed = NarrationList(rounds);
    failed |= Timeline(1000, rounds * 20);
    failed |= Timeline(10, rounds * 20);
    fs::remove_all(home);
    return failed;
}
