// The shared whiteboard's frame cost with 10, 100, 1,000 and 10,000 strokes already shared:
// each frame one more stroke arrives in the world state's section, the tablet's sync paints
// what is new through the compute pass and reads the board back (it changed). Beside it, the
// design that paints every stroke of the section again each frame (10 and 100 strokes only:
// it grows with the count), and cairo (python3-cairo, scripts/bench-deps.sh) drawing only
// the new stroke on an image of the same size and copying its pixels, in the same run.
// Allocations are counted per frame, on the GPU and on the CPU pen (the engine's own code
// without the GL driver's). Run under xvfb-run.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "allocationcounter.h"
#include "menuwindow.h"
#include "panels/glwhiteboardcanvas.h"
#include "panels/whiteboardsync.h"
#include "benchconditions.h"

namespace {

constexpr int k_width = 736;
constexpr int k_height = 444;
constexpr int k_frames = 60;

using Clock = std::chrono::steady_clock;

std::vector<Whiteboard::Stroke> MakeStrokes(size_t count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, k_width - 1), y(0, k_height - 1), step(-12, 12);
    std::vector<Whiteboard::Stroke> strokes(count);
    for (Whiteboard::Stroke& s : strokes) {
        s.startX = x(random);
        s.startY = y(random);
        s.endX = std::clamp(s.startX + step(random), 0, k_width - 1);
        s.endY = std::clamp(s.startY + step(random), 0, k_height - 1);
        s.red = 232;
        s.green = 156;
        s.blue = 56;
        s.alpha = 255;
        s.radius = 1.0f;
    }
    return strokes;
}

struct Figures {
    double median = 0.0, spread = 0.0;
    uint64_t allocations = 0;  // over all timed frames
    int framesWithAllocations = 0;
};

Figures Summarise(std::vector<double>& ms, const std::vector<uint64_t>& allocations) {
    Figures f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.spread = ms.back() - ms.front();
    for (uint64_t a : allocations) {
        f.allocations += a;
        f.framesWithAllocations += a > 0;
    }
    return f;
}

// Ours: the section grows by one stroke a frame; the sync paints the new one, the board is
// read back.
Figures RunOurs(WhiteboardCanvas& canvas, const std::vector<Whiteboard::Stroke>& all, size_t shared) {
    canvas.Clear();
    std::vector<uint8_t> section = Whiteboard::MakeSection({all.begin(), all.begin() + shared});
    section.reserve(section.size() + (k_frames + 1) * Whiteboard::k_strokeBytes);
    WhiteboardSync sync;
    std::vector<uint8_t> board;
    sync.Apply(section.data(), section.size(), canvas);
    canvas.ReadPixels(board);
    glFinish();
    std::vector<double> ms;
    std::vector<uint64_t> allocations;
    ms.reserve(k_frames);
    allocations.reserve(k_frames);
    for (int frame = 0; frame < k_frames; ++frame) {
        // The world state's new section (made outside the timing, as the client receives it).
        const uint32_t count = static_cast<uint32_t>(shared + frame + 1);
        Whiteboard::AppendStroke(section, all[shared + frame]);
        std::memcpy(section.data(), &count, sizeof(count));
        const uint64_t before = BenchAllocations::Count();
        const auto start = Clock::now();
        if (sync.Apply(section.data(), section.size(), canvas) > 0) canvas.ReadPixels(board);
        glFinish();
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        allocations.push_back(BenchAllocations::Count() - before);
        ms.push_back(elapsed);
    }
    return Summarise(ms, allocations);
}

// Every stroke of the section painted again each frame, then read back.
Figures RunRepaintAll(WhiteboardCanvas& canvas, const std::vector<Whiteboard::Stroke>& all, size_t shared, int frames) {
    std::vector<uint8_t> board;
    std::vector<double> ms;
    std::vector<uint64_t> allocations;
    ms.reserve(frames);
    allocations.reserve(frames);
    for (int frame = 0; frame < frames; ++frame) {
        const uint64_t before = BenchAllocations::Count();
        const auto start = Clock::now();
        for (size_t i = 0; i <= shared; ++i) canvas.Paint(all[i]);
        canvas.ReadPixels(board);
        glFinish();
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        allocations.push_back(BenchAllocations::Count() - before);
        ms.push_back(elapsed);
    }
    return Summarise(ms, allocations);
}

std::string Cairo(const std::vector<Whiteboard::Stroke>& all, size_t shared) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qvistor_whiteboard_strokes.txt";
    {
        std::ofstream out(path);
        for (size_t i = 0; i < shared + k_frames; ++i) {
            const Whiteboard::Stroke& s = all[i];
            out << s.startX << ' ' << s.startY << ' ' << s.endX << ' ' << s.endY << ' ' << s.red << ' ' << s.green << ' '
                << s.blue << ' ' << s.alpha << ' ' << s.radius << '\n';
        }
    }
    const std::string command = "/usr/bin/python3 " QVISTOR_SOURCE_DIR "/bench/whiteboard_reference.py " + path.string() +
                                " " + std::to_string(k_width) + " " + std::to_string(k_height) + " " +
                                std::to_string(k_frames) + " 2>&1";
    std::string answer;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), pipe)) answer += line;
        pclose(pipe);
    }
    std::filesystem::remove(path);
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer.empty() ? "cairo: no answer" : answer;
}

}  // namespace

int main() {
    int fbWidth = 0, fbHeight = 0;
    auto window = OpenMenuWindow(64, 64, fbWidth, fbHeight);
    if (!window) return 1;
    GlWhiteboardCanvas canvas(glm::ivec2(k_width, k_height));
    if (!canvas.IsReady()) {
        std::fprintf(stderr, "The whiteboard's compute pass is not available\n");
        return 1;
    }
    std::printf("board %d x %d, %d frames each, one new shared stroke a frame\n", k_width, k_height, k_frames);
    const std::vector<Whiteboard::Stroke> all = MakeStrokes(10000 + k_frames + 1);
    // What the frame's surroundings allocate with nothing painted: only glFinish, and nothing.
    for (bool finish : {true, false}) {
        uint64_t total = 0;
        for (int frame = 0; frame < k_frames; ++frame) {
            const uint64_t before = BenchAllocations::Count();
            if (finish) glFinish();
            total += BenchAllocations::Count() - before;
        }
        std::printf("an empty frame%s: %llu allocations in %d frames\n", finish ? " with glFinish" : "",
                    static_cast<unsigned long long>(total), k_frames);
    }
    for (size_t shared : {size_t(10), size_t(100), size_t(1000), size_t(10000)}) {
        const Figures ours = RunOurs(canvas, all, shared);
        std::printf("strokes %5zu: ours %.3f ms/frame (spread %.3f), %llu allocations in %d of %d frames; %s\n", shared,
                    ours.median, ours.spread, static_cast<unsigned long long>(ours.allocations),
                    ours.framesWithAllocations, k_frames, Cairo(all, shared).c_str());
        // The same frames on the CPU pen: what the engine's own code allocates, apart from
        // the GL driver (llvmpipe's compiler allocates with operator new too).
        CpuWhiteboardCanvas cpu(glm::ivec2(k_width, k_height));
        const Figures engine = RunOurs(cpu, all, shared);
        std::printf("strokes %5zu: CPU pen %.3f ms/frame (spread %.3f), %llu allocations in %d of %d frames\n", shared,
                    engine.median, engine.spread, static_cast<unsigned long long>(engine.allocations),
                    engine.framesWithAllocations, k_frames);
        if (shared <= 100) {
            const Figures all_again = RunRepaintAll(canvas, all, shared, 10);
            std::printf("strokes %5zu: every stroke again each frame %.3f ms/frame (spread %.3f)\n", shared,
                        all_again.median, all_again.spread);
        }
    }
    BenchConditions::Print(k_frames, "frames");
    return 0;
}
