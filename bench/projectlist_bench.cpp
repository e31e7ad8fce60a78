// The project list's cost, headless (no GPU: cards carry no materials and no thumbnail
// reaches a texture). For libraries of 1,000 and 10,000 projects: the list's rebuild, and one
// frame of the open list (the menu's update with its letter highlight, then the layout of its
// whole tree) in microseconds (median and 99th percentile) with heap allocations per frame;
// in-run reference: the bare layout update of the same tree, as gui_bench times it. Then 200
// thumbnails (64 x 64 PNG in Base64) landing on a worker while frames run: thumbnails a second
// and the worst frame; in-run reference: `base64 -d | convert png:- rgba:-` over the same
// texts, one process pair per picture and all in one pipe.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "allocationcounter.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "menustates/menustatemachine.h"
#include "menustates/projectmenuservices.h"
#include "taskmanager/taskmanager.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Figures {
    double median = 0.0;
    double p99 = 0.0;
    double spread = 0.0;  // p99 - median
};

// The samples come by value, so sorting leaves the caller's order alone; there must be at least
// one. Of 200 samples the median is index 100 and the 99th percentile index 198; of 60 the
// percentile is index 59 and of 7 index 6, the slowest one measured.
Figures Summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.median = samples[samples.size() / 2];
    f.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    f.spread = f.p99 - f.median;
    return f;
}

std::string Png64(int seed) {
    std::vector<uint8_t> rgba(64 * 64 * 4);
    // Each step of the seed shifts the bytes by 13 modulo 256, so the first byte is 0 for seed 0
    // and 13 for seed 1. As 13 is odd, the 200 seeds used here give 200 different pictures.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 7 + seed * 13) & 0xFF);
    std::string png;
    stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                           &png, 64, 64, 4, rgba.data(), 64 * 4);
    return Base64Encode(reinterpret_cast<const unsigned char*>(png.data()), static_cast<unsigned>(png.size()));
}

KZ::GUIScreen Screen() { return {1.0f, 1000.0f / 700.0f, 1000, 700, {0.75f, 0.75f}}; }

// The library and the task manager are handed on as bare pointers, so both must outlive the menu
// machine. The callers declare them before it, and destruction runs in reverse.
ProjectMenuServices Services(VolumeLibrary& library, TaskManager* tasks) {
    ProjectMenuServices s;
    s.library = &library;
    s.tasks = tasks;
    // The entries name files under /data/ that the bench never creates, so the answer is yes
    // without asking the disk.
    s.fileExists = [](const std::string&) { return true; };
    // 750 x 525 is the 1000 x 700 of Screen() times its 0.75; change one with the other, or the
    // menu and the layout work from different sizes.
    s.viewPoints = [](float& w, float& h) {
        w = 750.0f;
        h = 525.0f;
    };
    return s;
}

void ListCost(size_t count) {
    VolumeLibrary library;
    library.ReloadLibrary();
    for (size_t i = 0; i < count; ++i) {
        VolumeLibrary::LibraryEntry e;
        // Entry 27 becomes Bproject27: the first letter cycles through the alphabet, so 1,000
        // entries put 38 or 39 under each letter, and the number keeps the names unique.
        e.name = std::string(1, static_cast<char>('A' + i % 26)) + "project" + std::to_string(i);
        e.path = "/data/" + e.name + ".qvg";
        library.PutEntry(e, "", false);
    }
    MenuStateMachine machine;
    machine.Services().Hand(Services(library, nullptr));
    machine.PushState<StartupMenuState>(1);
    auto* list = machine.PushState<MainMenuState>(1);
    // The first rebuild happens in this untimed update, so the seven timed below replace an
    // existing list.
    machine.Update(0.0f);
    std::vector<double> rebuilds;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = Clock::now();
        list->RebuildProjectList();
        rebuilds.push_back(Micros(Clock::now() - t0));
    }
    const KZ::GUIScreen screen = Screen();
    KZ::GUIElement& tree = *list->GetRoot();
    for (int i = 0; i < 20; ++i) {
        machine.Update(0.016f);
        tree.Update(screen, 0.016f, true);
    }
    std::vector<double> frames, reference;
    uint64_t allocations = 0, menuAllocations = 0, referenceAllocations = 0;
    // With 60 frames the printed p99 is the slowest frame, with 200 the second slowest.
    const int n = count > 5000 ? 60 : 200;
    for (int i = 0; i < n; ++i) {
        // The scroll moves each frame, so the lit letter changes now and then.
        list->GetScrollList()->SetScrollPosition(static_cast<float>(i % 50) * 0.4f);
        // Counting starts after the scroll position is set, so the setter is left out but the work
        // it causes in the update and the layout is included.
        const uint64_t a0 = BenchAllocations::Count();
        const auto t0 = Clock::now();
        machine.Update(0.016f);
        const uint64_t a1 = BenchAllocations::Count();
        tree.Update(screen, 0.016f, true);
        frames.push_back(Micros(Clock::now() - t0));
        allocations += BenchAllocations::Count() - a0;
        menuAllocations += a1 - a0;
        const uint64_t b0 = BenchAllocations::Count();
        const auto r0 = Clock::now();
        // The same tree is laid out again with nothing changed since the frame above, so this is
        // the cost of the layout alone.
        tree.Update(screen, 0.016f, true);
        reference.push_back(Micros(Clock::now() - r0));
        referenceAllocations += BenchAllocations::Count() - b0;
    }
    const Figures r = Summarise(rebuilds), f = Summarise(frames), g = Summarise(reference);
    // The frame contains a layout too, so the ratio starts near 1: a frame of 50 us against a
    // reference of 40 prints 1.25. Times are medians, allocations are means over the n frames.
    printf("%zu entries: rebuild median %.0f us (spread %.0f); frame median %.1f us p99 %.1f; reference (layout of the same "
           "tree) median %.1f us p99 %.1f; ratio %.2f; allocations per frame %.2f (menu's own %.2f, reference %.2f)\n",
           count, r.median, r.spread, f.median, f.p99, g.median, g.p99, f.median / g.median,
           static_cast<double>(allocations) / n, static_cast<double>(menuAllocations) / n,
           static_cast<double>(referenceAllocations) / n);
}

void ThumbnailCost() {
    constexpr int k_count = 200;
    VolumeLibrary library;
    library.ReloadLibrary();
    std::vector<std::string> texts;
    for (int i = 0; i < k_count; ++i) {
        VolumeLibrary::LibraryEntry e;
        e.name = "thumb" + std::to_string(1000 + i);
        e.path = "/data/" + e.name + ".qvg";
        e.thumbnail = Png64(i);
        texts.push_back(e.thumbnail);
        library.PutEntry(e, "", false);
    }
    TaskManager tasks("thumbnail bench");
    MenuStateMachine machine;
    machine.Services().Hand(Services(library, &tasks));
    machine.PushState<StartupMenuState>(1);
    auto* list = machine.PushState<MainMenuState>(1);
    // The total includes the rebuild that starts the jobs; the worst frame does not, as it is
    // measured only inside the loop.
    const auto t0 = Clock::now();
    machine.Update(0.0f);  // the rebuild starts the jobs
    double worst = 0.0;
    int frames = 0;
    const ThumbnailJobs& jobs = list->GetThumbnailJobs();
    // A refused thumbnail counts as finished, a dropped one does not; the limit of 100,000 frames
    // ends the loop if the sum never reaches 200.
    while (jobs.GetApplied() + jobs.GetFailed() < static_cast<uint64_t>(k_count) && frames < 100000) {
        const auto f0 = Clock::now();
        // The frames follow each other without a pause: 0.016 is only the time step told to the
        // menu. Waiting main-thread tasks run first, inside the timed span, so their cost belongs
        // to the frame.
        tasks.ProcessMainThreadTasks();
        machine.Update(0.016f);
        worst = std::max(worst, Micros(Clock::now() - f0));
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    printf("thumbnails: %d landed (%d refused, %d dropped) in %.3f s over %d frames (%.0f a second, %d workers), worst frame %.0f us\n",
           static_cast<int>(jobs.GetApplied()), static_cast<int>(jobs.GetFailed()), static_cast<int>(jobs.GetDropped()), seconds, frames, k_count / seconds,
           tasks.GetWorkerCount(), worst);

    // The reference: the Debian tools decoding the same texts.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv-thumbs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < k_count; ++i) {
        FILE* f = fopen((dir / (std::to_string(i) + ".b64")).c_str(), "wb");
        fwrite(texts[i].data(), 1, texts[i].size(), f);
        fclose(f);
    }
    // The loop's exit status is that of the last convert, since a pipeline reports its last
    // command. A missing convert therefore makes it nonzero.
    const std::string each = "for f in " + dir.string() + "/*.b64; do base64 -d \"$f\" | convert png:- rgba:- >/dev/null; done";
    const auto r0 = Clock::now();
    const int status = std::system(each.c_str());
    const double refSeconds = std::chrono::duration<double>(Clock::now() - r0).count();
    // Removed before the status is looked at, so the early return leaves no files behind.
    std::filesystem::remove_all(dir);
    if (status != 0) {
        printf("reference: base64 -d | convert failed (is ImageMagick installed?)\n");
        return;
    }
    // The picture count cancels out of the ratio: 0.1 s against 2 s is 2,000 a second against 100,
    // ratio 20.
    printf("reference: base64 -d | convert png:- rgba:- %.0f a second (one pipe per picture); ratio %.1f\n",
           k_count / refSeconds, (k_count / seconds) / (k_count / refSeconds));
}

}  // namespace

int main() {
    LoggingFunc = nullptr;  // a line per loaded layout would be timed too
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("qv-listbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    // Set before the configuration, the layout loader or a library is first used, so that none of
    // them resolves a path with the old value.
    setenv("QVISTOR_HOME", home.c_str(), 1);
    KZ::GUIGraphics::SetEnabled(false);
    KZ::FileSystem::AddResourcesSearchPath(std::string(QVISTOR_SOURCE_DIR) + "/resources");
    KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
    ConfigManager::SetBoolVariable("useProjectGridView", false);
    ListCost(1000);
    ListCost(10000);
    ThumbnailCost();
    std::filesystem::remove_all(home);
    BenchConditions::PrintLoad();
    return 0;
}
