// `qvistor render-project PROJECT OUT.png [options]`: the project's volume drawn off-screen in
// a hidden window (so it runs under Xvfb) and written as a PNG picture.
#include "apps/qvistor/renderproject.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/voxels/octreedriver/volumesnapshot.h"
#include "kzframework/kzfbo/kzglwindow.h"
#include "kzframework/kzshader/kzshadermanager.h"
#include "projectfileio/projectio.h"

namespace QvApp {
namespace {

constexpr const char* k_usage =
    "usage: qvistor render-project PROJECT OUT.png [--size WxH] [--render NAME] [--azimuth DEG]\n"
    "                              [--elevation DEG] [--level N | --quality high]\n";

bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseDegrees(const std::string& text, float& value) {
    try {
        size_t used = 0;
        value = std::stof(text, &used);
        return used == text.size() && std::isfinite(value);
    } catch (...) {
        return false;
    }
}

bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height);
}

int Fail(const std::string& message, int code = 1) {
    fprintf(stderr, "qvistor: %s\n", message.c_str());
    return code;
}

}  // namespace

int RenderProject(int argc, char** argv) {
    if (argc < 3) {
        fputs(k_usage, stderr);
        return 2;
    }
    const std::string projectPath = argv[1];
    const std::string outPath = argv[2];
    VolumeSnapshotOptions options;
    bool levelGiven = false, qualityGiven = false;
    for (int i = 3; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return Fail("option " + flag + " needs a value\n" + k_usage, 2);
        const std::string value = argv[++i];
        if (flag == "--size") {
            if (!ParseSize(value, options.width, options.height) || options.width < 1 || options.height < 1 ||
                options.width > k_maxSnapshotSide || options.height > k_maxSnapshotSide)
                return Fail("--size must be WIDTHxHEIGHT with each side from 1 to " +
                                std::to_string(k_maxSnapshotSide) + " pixels, not \"" + value + "\"",
                            2);
        } else if (flag == "--render") {
            options.render = value;
        } else if (flag == "--azimuth") {
            if (!ParseDegrees(value, options.azimuth)) return Fail("--azimuth must be a number of degrees", 2);
        } else if (flag == "--elevation") {
            if (!ParseDegrees(value, options.elevation)) return Fail("--elevation must be a number of degrees", 2);
        } else if (flag == "--level") {
            if (!ParseInt(value, options.level) || options.level < 0)
                return Fail("--level must be a whole number from 0", 2);
            levelGiven = true;
        } else if (flag == "--quality") {
            if (value != "high") return Fail("--quality takes only \"high\"", 2);
            options.highQuality = true;
            qualityGiven = true;
        } else {
            return Fail("unknown option " + flag + "\n" + k_usage, 2);
        }
    }
    if (levelGiven && qualityGiven) return Fail("--level and --quality high exclude each other", 2);

    // The output's folder must exist and take a file before any work is done.
    const std::filesystem::path out(outPath);
    const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : std::filesystem::path(".");
    std::error_code failed;
    if (!std::filesystem::is_directory(folder, failed))
        return Fail("cannot write " + outPath + ": the folder " + folder.string() + " does not exist");
    if (std::filesystem::is_directory(out, failed)) return Fail("cannot write " + outPath + ": it is a folder");
    {
        const std::string probe = outPath + ".writing";
        FILE* file = std::fopen(probe.c_str(), "wb");
        if (!file) return Fail("cannot write " + outPath + ": " + std::strerror(errno));
        std::fclose(file);
        std::filesystem::remove(probe, failed);
    }

    std::error_code missing;
    if (!std::filesystem::exists(projectPath, missing)) return Fail(projectPath + " does not exist");
    ProjectIO::Project project = ProjectIO::OpenProject(projectPath, ProjectIO::OpenMode::ReadOnly);
    if (project.IsEmpty()) return Fail(projectPath + " is not a project that can be opened");

    KZ::GLWindowSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    settings.title = "Qvistor render";
    settings.visible = false;
    std::unique_ptr<KZ::GLWindow> window = KZ::GLWindow::Create(settings);
    if (!window) return Fail("no OpenGL 4.5 context (run under a display, for example xvfb-run)");
    window->MakeCurrent();
    // What the application's start-up does: shader names are looked up under "shaders/".
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");

    VolumeSnapshot snapshot;
    std::string error;
    if (!RenderVolumeSnapshot(project, options, snapshot, error)) return Fail(error);
    if (!WriteSnapshotPNG(snapshot, outPath, error)) return Fail(error);
    if (snapshot.missingBlocks > 0)
        fprintf(stderr, "qvistor: %d block(s) had not arrived; the picture shows coarser data there\n",
                snapshot.missingBlocks);
    printf("Wrote %s (%d x %d)\n", outPath.c_str(), snapshot.width, snapshot.height);
    return 0;
}

}  // namespace QvApp
