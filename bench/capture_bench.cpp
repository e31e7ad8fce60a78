// Key-frame video capture: frames a second that KeyFrameCaptureReceiver::PushFrame encodes
// into its MP4 at 1920 x 1080 and 1080 x 1080, against the ffmpeg program encoding the same
// RGB24 frames with the same settings (libx264, preset fast, tune zerolatency, qp 18, a
// picture group of 10, at most one B-frame, yuv420p, 30 frames a second) in the same run.
//
//   capture_bench [frames]   (default 120)
//
// The engine's time covers every PushFrame and the file's finishing (the encoders drained,
// the trailer written); the reference's covers the whole ffmpeg run, reading the frames from
// a raw file in the page cache. Both leave their MP4 on disk.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

// A moving pattern with some grain, so that the encoder has real work in every frame.
Raster MakeFrame(int width, int height, int frame) {
    Raster raster = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    uint32_t seed = 12345u + uint32_t(frame) * 7919u;
    for (int y = 0; y < height; ++y) {
        unsigned char* line = raster.GetScanLinePtr(y, 0);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 29);
            line[x * 3] = uint8_t((x + frame * 4) / 4 + grain);
            line[x * 3 + 1] = uint8_t((y + frame * 2) / 3 + grain);
            line[x * 3 + 2] = uint8_t(((x ^ y) >> 3) + frame);
        }
    }
    return raster;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? atoi(argv[1]) : 120;
    if (frames < 1) {
        fprintf(stderr, "usage: capture_bench [frames]\n");
        return 2;
    }
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("capture_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("QVISTOR_HOME", home.c_str(), 1);
    ConfigManager::SetIntVariable("captureFrameRate", 30);
    ConfigManager::SetFloatVariable("captureBitRateMbps", 20.0f);
    bool ok = true;
    printf("%-10s %8s %12s %12s %8s\n", "size", "frames", "engine f/s", "ffmpeg f/s", "ratio");
    for (const auto& [width, height] : {std::pair<int, int>{1920, 1080}, std::pair<int, int>{1080, 1080}}) {
        std::vector<Raster> pictures;
        for (int i = 0; i < frames; ++i) pictures.push_back(MakeFrame(width, height, i));
        const std::string name = std::to_string(width) + "x" + std::to_string(height);

        const auto start = Clock::now();
        auto video = std::make_unique<KeyFrameCaptureReceiver>("bench-" + name, glm::ivec2(width, height), INT_MAX);
        if (!video->IsRecording()) return 1;
        for (const Raster& picture : pictures) video->PushFrame(picture);
        const std::filesystem::path engineFile = video->GetOutputPath();
        video.reset();
        const double engineSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        ok = ok && std::filesystem::is_regular_file(engineFile);

        // The same frames top row first, as the ffmpeg program reads raw video.
        const std::filesystem::path raw = home / (name + ".rgb");
        if (FILE* file = fopen(raw.c_str(), "wb")) {
            for (const Raster& picture : pictures)
                for (int y = height - 1; y >= 0; --y) fwrite(picture.GetScanLinePtr(y, 0), 1, size_t(width) * 3, file);
            fclose(file);
        }
        const std::filesystem::path cliFile = home / (name + "-ffmpeg.mp4");
        const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + name + " -r 30 -i '" +
                                    raw.string() + "' -c:v libx264 -preset fast -tune zerolatency -qp 18 -g 10 -bf 1 " +
                                    "-pix_fmt yuv420p -b:v 20M -an '" + cliFile.string() + "'";
        const auto cliStart = Clock::now();
        const int status = std::system(command.c_str());
        const double cliSeconds = std::chrono::duration<double>(Clock::now() - cliStart).count();
        ok = ok && status == 0;
        const double engineRate = frames / engineSeconds, cliRate = frames / cliSeconds;
        printf("%-10s %8d %12.1f %12.1f %8.2f\n", name.c_str(), frames, engineRate, cliRate, engineRate / cliRate);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    BenchConditions::Print(frames, "frames, averaged");
    return ok ? 0 : 1;
}
