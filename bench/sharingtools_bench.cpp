// The hand tools that share and present: the camera's 2560 x 1440 picture encoded as PNG
// (Raster2PNG, libpng at zlib's default level 6) against Pillow encoding the same RGB bytes at
// compress_level 6 in the same run; and the multiplayer menu's user list built for 31 users.
//
//   sharingtools_bench [runs]   (default 7)
//
// Needs python3-pil (scripts/bench-deps.sh) for the reference; without it only the engine's
// figures print. The camera's GPU read-back is not timed here (it needs a window).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/imageoperations.h"
#include "voxels/raster.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Takes the times by value, so the sort leaves the caller's vector as it was. The vector must not
// be empty, since the median, front and back are read unconditionally. An even count gives the
// upper of the two middle values: 70 runs print element 35 of the sorted list.
void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %9.2f ms  min %9.2f  max %9.2f  (%zu runs)\n", what, ms[ms.size() / 2], ms.front(),
                ms.back(), ms.size());
}

// A photograph-like picture: smooth gradients with grain.
Raster Picture() {
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, {2560, 1440, 1});
    // A fixed seed gives the same pixels in each process, so the PNG sizes of separate runs can be
    // compared.
    uint32_t seed = 12345;
    for (int y = 0; y < 1440; ++y) {
        unsigned char* row = picture.GetScanLinePtr(y, 0);
        for (int x = 0; x < 2560; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top three bits give a grain of 0 to 7. They are used because the low bits of
            // such a generator modulo 2^32 repeat after short periods.
            const int grain = int(seed >> 29);
            // x / 10 reaches 255, so with grain the sum can be 262, which the mask wraps to 6. The
            // other two channels stay below 256: at most 239 + 7 for green and 3998 / 16 = 249 for
            // blue, which has no grain.
            row[3 * x] = static_cast<unsigned char>((x / 10 + grain) & 0xFF);
            row[3 * x + 1] = static_cast<unsigned char>((y / 6 + grain) & 0xFF);
            row[3 * x + 2] = static_cast<unsigned char>(((x + y) / 16) & 0xFF);
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number; the lower bound of 1 keeps the vectors passed to
    // Report from being empty.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (std::ifstream load("/proc/loadavg"); load) {
        std::string line;
        std::getline(load, line);
        std::printf("machine load: %s\n", line.c_str());
    }
    const Raster picture = Picture();
    std::vector<double> engine;
    size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        // The encoded result is a temporary that is destroyed before the clock is read again, so
        // the time covers freeing it as well as encoding.
        bytes = Raster2PNG(picture).size();
        engine.push_back(Ms(t0, Clock::now()));
    }
    Report("engine Raster2PNG 2560x1440 RGB", engine);
    std::printf("  PNG bytes: %zu\n", bytes);

    // The same bytes, top row first, for Pillow.
    const std::filesystem::path raw = std::filesystem::temp_directory_path() / "sharingtools_bench.rgb";
    {
        // The inner block closes the stream, so the whole file is written out before Python opens
        // it.
        std::ofstream out(raw, std::ios::binary);
        for (int y = 1439; y >= 0; --y) out.write(reinterpret_cast<const char*>(picture.GetScanLinePtr(y, 0)), 2560 * 3);
    }
    // The script reads the raw file once, outside its timed loop, but each timed run includes
    // building the image from the bytes. It prints its own lines in the layout of Report, so its
    // figures need no parsing here.
    const std::string script =
        "import io,sys,time\n"
        "from PIL import Image\n"
        "data=open(sys.argv[1],'rb').read()\n"
        "ms=[]\n"
        "for i in range(int(sys.argv[2])):\n"
        "    t=time.perf_counter()\n"
        "    b=io.BytesIO(); Image.frombytes('RGB',(2560,1440),data).save(b,'PNG',compress_level=6)\n"
        "    ms.append((time.perf_counter()-t)*1000)\n"
        "ms.sort()\n"
        "print('%-44s median %9.2f ms  min %9.2f  max %9.2f  (%d runs)' % ('Pillow PNG 2560x1440 RGB, level 6', ms[len(ms)//2], ms[0], ms[-1], len(ms)))\n"
        "print('  PNG bytes: %d' % len(b.getvalue()))\n";
    const std::filesystem::path py = std::filesystem::temp_directory_path() / "sharingtools_bench.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before it is run.
    std::ofstream(py) << script;
    const std::string command = "/usr/bin/python3 " + py.string() + " " + raw.string() + " " + std::to_string(runs);
    // A missing interpreter, a failed import and an error in the script all give a non-zero
    // status; the benchmark then goes on to the user list.
    if (std::system(command.c_str()) != 0) std::printf("Pillow reference not run (python3-pil missing?)\n");
    std::filesystem::remove(raw);
    std::filesystem::remove(py);

    // The user list for 31 other users, built again as a name changes.
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QVISTOR_SOURCE_DIR) + "/resources/Menus/");
    StateSync::WorldState world;
    world.Reset();
    std::vector<std::string> names;
    // There are 32 names because slot 0 is this user's own; the other 31 are the ones the figures
    // count.
    for (int i = 0; i < 32; ++i) names.push_back("User " + std::to_string(i));
    MultiplayerToolServices services;
    // The callback hands out the address of the local world, which is declared before the registry
    // and the tool and so is destroyed after them.
    services.worldState = [&world] { return &world; };
    services.state = [] { return int(MultiplayerClient::Connected); };
    services.ownSlot = [] { return 0; };
    // All 32 bits are set, one for each name in the list.
    services.slots = [] { return 0xFFFFFFFFu; };
    ComponentRegistry registry;
    RegisterMultiplayerTool(registry, services);
    Toolchain tool(ToolDescription::Named("MultiplayerTool"), true);
    registry.Create(tool, "MultiplayerToolMenuHandler");
    auto* menu = tool.GetComponent<MultiplayerToolMenuHandler>();
    std::unique_ptr<KZ::GUIElement> root = menu->LoadMenu();
    if (!root) {
        std::printf("user list: the menu layout did not load\n");
        return 1;
    }
    std::vector<double> rebuild;
    for (int i = 0; i < runs * 10; ++i) {
        // The counter makes the name differ from the one before, "User 1 (0)" and then "User 1
        // (1)", so each pass has a real change to show.
        names[1] = "User 1 (" + std::to_string(i) + ")";
        // The write happens before the clock starts; only the menu's reaction to it is timed.
        world.GetSections().Write(StateSync::Section::UserNames, names);
        const int before = menu->GetBuildCount();
        const auto t0 = Clock::now();
        menu->Update(0.01f);
        rebuild.push_back(Ms(t0, Clock::now()));
        // A build count that rose by exactly one shows that the timed Update did rebuild the list;
        // otherwise the sample would measure an idle update.
        if (menu->GetBuildCount() != before + 1) std::printf("the list was not built again\n");
    }
    Report("user list rebuild, 31 users", rebuild);
    std::vector<double> idle;
    // Nothing is written to the world between these calls, and the last change was already taken
    // up by the loop above, so they time an Update that finds nothing new.
    for (int i = 0; i < runs * 10; ++i) {
        const auto t0 = Clock::now();
        menu->Update(0.01f);
        idle.push_back(Ms(t0, Clock::now()));
    }
    Report("menu update without a change, 31 users", idle);
    return 0;
}
