#include "apps/qvistor/commands.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commandhelp.h"
#include "apps/qvistor/librarycommands.h"
#include "apps/qvistor/onlinecommands.h"
#include "apps/qvistor/scriptscommand.h"
#include "apps/qvistor/annotationscommand.h"
#include "apps/qvistor/labelscommand.h"
#include "apps/qvistor/createmeshes.h"
#include "apps/qvistor/sholl.h"
#include "apps/qvistor/viewdisplays.h"
#include "apps/qvistor/autocount.h"
#include "apps/qvistor/drawingfile.h"
#include "apps/qvistor/capturekeyframes.h"
#include "apps/qvistor/roicommand.h"
#include "apps/qvistor/exportmasks.h"
#include "apps/qvistor/narrationvideo.h"
#include "apps/qvistor/presentationcommands.h"
#include "apps/qvistor/audiodevices.h"
#include "apps/qvistor/molecule.h"
#include "apps/qvistor/discoverrooms.h"
#include "apps/qvistor/linkcommand.h"
#include "apps/qvistor/roomscommand.h"
#include "apps/qvistor/serveroom.h"
#include "apps/qvistor/ipcclient.h"
#include "apps/qvistor/firstwindow.h"
#include "apps/qvistor/pictureguards.h"
#include "apps/qvistor/renderproject.h"
#include "apps/qvistor/samplegenerator.h"
#include "apps/qvistor/seriesfolder.h"
#include "apps/qvistor/viewcontrollers.h"
#include "apps/qvistor/viewmenu.h"
#include "apps/qvistor/viewproject.h"
#include "apps/qvistor/maskpaintview.h"
#include "apps/qvistor/meshreviewview.h"
#include "apps/qvistor/cardscommand.h"
#include "apps/qvistor/slidescommand.h"
#include "apps/qvistor/stopsignals.h"
#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/vrselector.h"
#include "debugprofiler/logbuffer.h"
#include "application/core/executiondriver.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "ipc/createproject.h"
#include "ipc/nnglistener.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzresult.h"
#include "kzframework/kzversion.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectio.h"
#include "projectfileio/sourcevoxels.h"
#include "taskmanager/taskmanager.h"
#include "projects/voxelproject/crosshair.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "application/core/inputlog.h"

namespace QvApp {

// Print hands over prefix, text and line break separately: an error line is passed on from
// its "E: " to its line break.
thread_local bool s_errorLine = false;
void ErrorsToStderr(const char* format, va_list args) {
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    if (std::strcmp(text, "E: ") == 0) s_errorLine = true;
    if (s_errorLine) fputs(text, stderr);
    if (std::strchr(text, '\n')) s_errorLine = false;
}

namespace {

void StdoutSink(const char* format, va_list args) { vfprintf(stdout, format, args); }

// The view's sinks also keep every line in the log that the profiler's "Logs" window shows.
template <void (*Sink)(const char*, va_list)>
void AlsoToLogBuffer(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    LogBufferSink(format, copy);
    va_end(copy);
    Sink(format, args);
}

// `qvistor create-project REFERENCE_FILE DIRECTORY NAME [BITS] [VOXEL_SIZE] [--replace]`: the
// texts of the create-project command, one per line, as they come. The project joins the volume
// library as one made over the IPC channel does, so the project list shows it. A project of that
// name that holds annotations, meshes, regions or masks is replaced only with --replace.
int CreateProject(int argc, char** argv) {
    std::vector<std::string> fields;
    bool replace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--replace") == 0)
            replace = true;
        else
            fields.push_back(argv[i]);
    }
    if (fields.size() < 3 || fields.size() > 5) {
        fprintf(stderr, "usage: qvistor create-project REFERENCE_FILE DIRECTORY NAME [BITS] [VOXEL_SIZE] [--replace]\n");
        return 2;
    }
    LoggingFunc = ErrorsToStderr;
    // A series' folder stands for its first image: what a user who has a folder of planes means.
    if (std::error_code error; std::filesystem::is_directory(fields[0], error)) {
        const KZ::Result<std::filesystem::path> first = FirstImageFile(fields[0]);
        if (!first) return CommandFailed(first.GetStatus());
        printf("Converting the series of %s, the first image file in the folder.\n", first->string().c_str());
        fields[0] = first->string();
    }
    Ipc::CreateProjectRequest request = Ipc::CreateProjectRequest::FromFields(fields);
    request.m_anyReader = true;
    request.m_keepUserWork = !replace;
    request.m_keepUserWorkHint = "Give --replace to replace it all the same.";
    request.m_sayReplacedWork = true;
    VolumeLibrary library;
    library.ReloadLibrary();
    const auto say = [](const std::string& text) {
        printf("%s\n", text.c_str());
        fflush(stdout);
    };
    // The command's texts, its refusal too, are its answer on stdout, as the IPC channel's are.
    const KZ::Status made = Ipc::RunCreateProjectIntoLibrary(request, library, say);
    if (!made.IsOk()) say(KZ::UserMessage(made));
    return made.IsOk() ? 0 : 1;
}

// `qvistor describe-project PATH`: what an opened project says about itself. Opening for a
// description changes nothing on disk. Exit 0 for a sound project, 3 when it opened but its
// metadata was lost (it says so), 1 when it cannot be opened.
int DescribeProject(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: qvistor describe-project PATH\n");
        return 2;
    }
    LoggingFunc = ErrorsToStderr;
    // An Imaris file opens as a project of its own; other images must be converted.
    if (std::error_code error; std::filesystem::is_regular_file(argv[1], error) && IsImageFile(argv[1]) &&
                               std::filesystem::path(argv[1]).extension() != ".ims") {
        fprintf(stderr,
                "qvistor: %s is an image file, not a project: convert its series first with\n"
                "  qvistor create-project %s DIRECTORY NAME\n",
                argv[1], argv[1]);
        return 1;
    }
    ProjectIO::Project project;
    // The first cause names the file; nothing else is said about it.
    if (const KZ::Status opened = ProjectIO::OpenProject(argv[1], ProjectIO::OpenMode::ReadOnly, project);
        !opened.IsOk())
        return CommandFailed(opened);
    const ProjectIO::MetadataOrigin origin = project.GetMetadataOrigin();
    const bool lost = origin == ProjectIO::MetadataOrigin::Lost || origin == ProjectIO::MetadataOrigin::Missing;
    const glm::ivec3 block = project.GetBlockSize();
    const glm::ivec3 padded = project.GetProjectDimensionsInUnitVoxels();
    bool recorded = false;
    const glm::ivec3 source = ProjectIO::GetSourceVoxels(project, &recorded);
    const glm::vec3 voxelSize = project.GetVoxelSize();
    printf("Project: %s\n", project.GetProjectName().c_str());
    printf("Container: %s\n", project.GetPathToQvgFile().string().c_str());
    if (lost) {
        const std::string reason = project.GetDBAccessor().GetString(ProjectIO::k_metadataLostKey);
        printf("Status: metadata lost (%s); the project opened with empty metadata\n",
               reason.empty() ? "its metadata archive could not be read" : reason.c_str());
    } else if (origin == ProjectIO::MetadataOrigin::Backup) {
        printf("Status: metadata restored from the backup (the archive could not be read; changes made since the "
               "project was last opened for writing may be missing)\n");
    } else {
        printf("Status: valid\n");
    }
    printf("Samples: %s, %d channel(s)\n", ProjectIO::GetDataTypeAsString(project.GetDataType()).c_str(),
           int(project.GetChannelCount()));
    // Signed sources are stored shifted into the unsigned voxel types.
    if (const float offset = project.GetDBAccessor().ReadValue(ProjectIO::k_valueOffsetKey, 0.0f); offset != 0.0f)
        printf("Value offset: %g (a voxel is its signed source value plus %g)\n", offset, offset);
    printf("Frames: %d\n", project.GetFrameCount());
    printf("Block size: %d x %d x %d voxels\n", block.x, block.y, block.z);
    printf("Pyramid height: %d (%d levels)\n", project.GetPyramidHeight(), project.GetPyramidHeight() + 1);
    if (recorded)
        printf("Extent: %d x %d x %d voxels\n", source.x, source.y, source.z);
    else
        printf("Extent: %d x %d x %d voxels (whole blocks; the source size is not recorded)\n", padded.x, padded.y,
               padded.z);
    const std::string unit = project.GetVoxelUnit();
    printf("Voxel size: %g x %g x %g%s\n", voxelSize.x, voxelSize.y, voxelSize.z,
           unit == "??" ? " (no unit stored)" : (" " + unit).c_str());
    // The exports, auto-count and the annotation files place points about this origin: the
    // centre of the whole blocks, which the image fills from its first voxel on.
    const glm::vec3 centre = glm::vec3(padded) * 0.5f;
    if (recorded) {
        const glm::ivec3 padding = padded - source;
        printf("Origin: the centre of the block grid, %d x %d x %d voxels (the image, then %d x %d x %d voxels of "
               "padding after its last column, row and plane)\n",
               padded.x, padded.y, padded.z, padding.x, padding.y, padding.z);
    } else {
        printf("Origin: the centre of the block grid, %d x %d x %d voxels\n", padded.x, padded.y, padded.z);
    }
    printf("Image voxel (i, j, k): centre at (i + 0.5 - %g, j + 0.5 - %g, k + 0.5 - %g) voxels from the origin; "
           "times the voxel size in physical units\n",
           centre.x, centre.y, centre.z);
    // The stored surface meshes with their counts ("meshMeta" records).
    const auto meshes = project.GetMeshNamesAndSizes(project.GetDBAccessor().GetCurrentExperiment());
    printf("Meshes: %zu\n", meshes.size());
    for (const auto& [name, counts] : meshes)
        printf("  %s: %d vertices, %d triangles\n", name.c_str(), counts.first, counts.second);
    PrintStoredRegions(project);
    // Described from what was left, the command still fails.
    if (lost) return CommandFailed(KZ::Status::Corrupt(std::string("the metadata of ") + argv[1] + " was lost"), 3);
    return 0;
}

// A whole positive number of at most `limit`, nothing else.
bool ParseCount(const char* text, int limit, int& value) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && value >= 1 && value <= limit;
}

// A whole number of milliseconds from 0 to the largest key-frame time, nothing else.
bool ParseMilliseconds(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && value >= 0;
}

// Three finite numbers joined by commas ("X,Y,Z"), nothing else.
bool ParsePoint(const char* text, glm::vec3& point) {
    const char* at = text;
    const char* end = text + std::strlen(text);
    for (int i = 0; i < 3; ++i) {
        const auto result = std::from_chars(at, end, point[i]);
        if (result.ec != std::errc() || !std::isfinite(point[i])) return false;
        at = result.ptr;
        if (i < 2 && (at == end || *at++ != ',')) return false;
    }
    return at == end;
}

// `qvistor generate-sample FOLDER [WIDTH HEIGHT DEPTH] [--spheres N]`: a TIFF series to
// convert; with --spheres, N bright balls whose centres are printed.
int GenerateSample(int argc, char** argv) {
    constexpr const char* k_sampleUsage = "usage: qvistor generate-sample FOLDER [WIDTH HEIGHT DEPTH] [--spheres N]\n";
    int spheres = -1;
    if (argc >= 4 && std::string(argv[argc - 2]) == "--spheres") {
        if (!ParseCount(argv[argc - 1], 100000, spheres)) {
            return CommandFailed("--spheres takes a number of balls from 1 to 100000", 2);
        }
        argc -= 2;
    }
    if (argc != 2 && argc != 5) {
        fputs(k_sampleUsage, stderr);
        return 2;
    }
    glm::ivec3 size(1024, 1024, 160);
    // A plane is written by one TIFF strip loop and held in memory per thread: 65535 per side.
    if (argc == 5 && !(ParseCount(argv[2], 65535, size.x) && ParseCount(argv[3], 65535, size.y) &&
                       ParseCount(argv[4], 100000, size.z))) {
        return CommandFailed("WIDTH and HEIGHT must be whole numbers from 1 to 65535, DEPTH from 1 to 100000", 2);
    }
    // Sample planes stay within what a viewer and the converter handle comfortably.
    constexpr uint64_t k_maxPlaneVoxels = uint64_t(1) << 28;
    if (uint64_t(size.x) * uint64_t(size.y) > k_maxPlaneVoxels) {
        return CommandFailed(Refusal("a plane of %d x %d voxels is larger than the %llu voxels a sample plane may have",
                                     size.x, size.y, static_cast<unsigned long long>(k_maxPlaneVoxels)),
                             2);
    }
    if (spheres > 0) {
        constexpr float k_sphereRadius = 5.0f;
        std::vector<glm::vec3> centres;
        if (const KZ::Status written = GenerateSphereSeries(argv[1], size, spheres, k_sphereRadius, centres);
            !written.IsOk())
            return CommandFailed(written);
        printf("Wrote %d planes of %d x %d 16-bit voxels with %d balls of radius %g to %s\n", size.z, size.x, size.y,
               spheres, k_sphereRadius, argv[1]);
        for (const glm::vec3& c : centres) printf("Ball at %.3f %.3f %.3f\n", c.x, c.y, c.z);
        return 0;
    }
    if (const KZ::Status written = GenerateSampleSeries(argv[1], size); !written.IsOk()) return CommandFailed(written);
    printf("Wrote %d planes of %d x %d 16-bit voxels to %s\n", size.z, size.x, size.y, argv[1]);
    return 0;
}

// Says where the channel is served (scripts wait for this line), and stands in for a host's
// project list: a refresh request is reported on standard output.
void AnnounceIpc(Core& core) {
    // Set on the frame thread, which may already run frames (and requests) in the
    // asynchronous modes.
    TaskManager::GetInstance().PostToMainThread([&core] {
        if (CardManager* cards = core.GetCardManager())
            cards->SetRefreshProjectTreeViewCallback([] {
                printf("Project list refreshed.\n");
                fflush(stdout);
            });
    });
    if (const NNGListener* listener = core.GetNNGListener(); listener && listener->IsListening()) {
        printf("Serving IPC at %s\n", listener->GetAddress().c_str());
        fflush(stdout);
    }
}

// `qvistor view [--frames N] [--mode manual|async|auto] [--ipc ADDRESS]`: starts the engine
// with its window, shows it and runs frames until the window is closed (or N frames ran),
// then shuts down. Other programs drive it over the local IPC channel meanwhile.
int View(int argc, char** argv) {
    // Before any thread starts (the project check below may start some).
    StopSignals stopSignals;
    constexpr const char* k_viewUsage =
        "usage: qvistor view [PROJECT [--attach PROJECT2]] [--frames N] [--mode manual|async|auto]\n"
        "               [--screenshot OUT.png [--timeout SECONDS]]\n"
        "               [--screenshot-key PREFIX] [--print-projection] [--ipc ADDRESS] [--keyframe-time MS]\n"
        "               [--drawing FILE]\n"
        "               [--click X,Y,Z] [--join HOST[:PORT] [--access-code CODE] [--present]] [--menu list|help]\n"
        "               [--review MESH [--mark X,Y,Z,COLOR]... [--erase X,Y,Z]... [--undo] [--grade G]]\n"
        "               [--paint X,Y,Z,R]... [--unpaint X,Y,Z,R]...\n"
        "               [--store-roi X0,Y0,Z0,X1,Y1,Z1]\n"
        "               [--log-input] [--voice-wav FILE.wav]\n"
        "               [--save-card] [--card PROJECT_NAME::CARD|FILE.qvc]\n"
        "               [--fullscreen] [--controllers SCRIPT [--frame-times]] [--crosshair X,Y,Z] [--draw-every-frame]\n";
    int frames = 0;
    bool printProjection = false;
    std::string mode = "manual";
    std::string project, attach, screenshot, shotPrefix;
    std::string ipcAddress;
    bool hasIpcAddress = false;
    int keyFrameTime = -1;
    std::string drawingFile;
    std::optional<glm::vec3> click;
    MeshReviewRequest review;
    std::vector<MaskPaintStroke> maskStrokes;
    RoiRequest storeRoi;
    bool logInput = false;
    bool fullscreen = false;
    bool everyFrame = false;
    std::string voiceWav;
    std::string join, accessCode;
    bool present = false;
    std::string menu;
    bool saveCard = false;
    std::string card;
    std::string controllers;
    bool frameTimes = false;
    std::optional<glm::vec3> crosshair;
    int stallSeconds = k_streamStallSeconds;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--frames" && i + 1 < argc && ParseCount(argv[i + 1], 1000000000, frames)) {
            ++i;
        } else if (option == "--keyframe-time" && i + 1 < argc && ParseMilliseconds(argv[i + 1], keyFrameTime)) {
            ++i;
        } else if (option == "--mode" && i + 1 < argc) {
            mode = argv[++i];
        } else if (option == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (option == "--timeout" && i + 1 < argc && ParseCount(argv[i + 1], 86400, stallSeconds)) {
            ++i;
        } else if (option == "--screenshot-key" && i + 1 < argc) {
            shotPrefix = argv[++i];
        } else if (option == "--drawing" && i + 1 < argc) {
            drawingFile = argv[++i];
        } else if (option == "--save-card") {
            saveCard = true;
        } else if (option == "--card" && i + 1 < argc) {
            card = argv[++i];
        } else if (option == "--log-input") {
            logInput = true;
        } else if (option == "--fullscreen") {
            fullscreen = true;
        } else if (option == "--draw-every-frame") {
            everyFrame = true;
        } else if (option == "--controllers" && i + 1 < argc) {
            controllers = argv[++i];
        } else if (option == "--voice-wav" && i + 1 < argc) {
            voiceWav = argv[++i];
        } else if (option == "--print-projection") {
            printProjection = true;
        } else if (option == "--frame-times") {
            frameTimes = true;
        } else if (option == "--click" && i + 1 < argc && ParsePoint(argv[i + 1], click.emplace())) {
            ++i;
        } else if (option == "--crosshair" && i + 1 < argc && ParsePoint(argv[i + 1], crosshair.emplace())) {
            ++i;
        } else if (option == "--join" && i + 1 < argc) {
            join = argv[++i];
        } else if (option == "--present") {
            present = true;
        } else if (option == "--access-code" && i + 1 < argc) {
            accessCode = argv[++i];
        } else if (option == "--menu" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "list" || std::string(argv[i + 1]) == "help")) {
            menu = argv[++i];
        } else if (option == "--attach" && i + 1 < argc) {
            attach = argv[++i];
        } else if (option == "--ipc" && i + 1 < argc) {
            ipcAddress = argv[++i];
            hasIpcAddress = true;
        } else if (IsMaskPaintOption(option) && i + 1 < argc) {
            if (!AddMaskPaintOption(maskStrokes, option, argv[++i])) return 2;
        } else if (option == "--store-roi" && i + 1 < argc) {
            if (storeRoi.Any() || !ParseRoiBox(argv[++i], storeRoi)) {
                return CommandFailed("--store-roi takes one box X0,Y0,Z0,X1,Y1,Z1 of six numbers", 2);
            }
        } else if (IsMeshReviewOption(option) && (!MeshReviewOptionTakesValue(option) || i + 1 < argc)) {
            if (!AddMeshReviewOption(review, option, MeshReviewOptionTakesValue(option) ? argv[++i] : "")) return 2;
        } else if (!option.empty() && option[0] != '-' && project.empty()) {
            project = option;
        } else {
            fputs(k_viewUsage, stderr);
            return 2;
        }
    }
    if (crosshair && project.empty()) {
        return CommandFailed("--crosshair needs a PROJECT", 2);
    }
    if (present && join.empty()) {
        return CommandFailed("--present needs --join", 2);
    }
    if (mode != "manual" && mode != "async" && mode != "auto") {
        return CommandFailed(Refusal("unknown mode '%s' (manual, async or auto)", mode.c_str()), 2);
    }
    if (keyFrameTime >= 0 && project.empty()) {
        return CommandFailed("--keyframe-time needs a PROJECT, whose key frames it applies", 2);
    }
    // The controller script is read whole before the engine starts; its lines are checked
    // as they replay.
    std::string controllerScript;
    if (!controllers.empty()) {
        if (mode != "manual" || !shotPrefix.empty()) {
            return CommandFailed("--controllers needs the manual mode, without --screenshot-key", 2);
        }
        KZ::Result<std::string> script = ReadControllerScriptFile(controllers);
        if (!script) return CommandFailed(script.GetStatus());
        controllerScript = std::move(script).Value();
    }
    if (!menu.empty() && mode != "manual") {
        return CommandFailed("--menu needs the manual mode", 2);
    }
    if ((!screenshot.empty() || !shotPrefix.empty()) && mode != "manual") {
        return CommandFailed("--screenshot and --screenshot-key need the manual mode", 2);
    }
    if ((saveCard && project.empty()) || (!card.empty() && !project.empty()) || ((saveCard || !card.empty()) && mode != "manual")) {
        return CommandFailed("--save-card needs a PROJECT, --card needs none; both need the manual mode", 2);
    }
    const bool reviewing = review.IsRequested();
    if ((!review.marks.empty() || !review.erase.empty() || review.undo || review.grade) && !reviewing) {
        return CommandFailed("--mark, --erase, --undo and --grade need --review MESH", 2);
    }
    if (reviewing && (project.empty() || mode != "manual")) {
        return CommandFailed("--review needs a PROJECT in the manual mode", 2);
    }
    const bool painting = !maskStrokes.empty();
    if (painting && (project.empty() || mode != "manual")) {
        return CommandFailed("--paint and --unpaint need a PROJECT in the manual mode", 2);
    }
    const bool storingRoi = storeRoi.Any();
    if (storingRoi && (project.empty() || mode != "manual")) {
        return CommandFailed("--store-roi needs a PROJECT in the manual mode", 2);
    }
    // Strokes belong to a project's space; the file is read whole before the engine starts.
    std::vector<DrawingManager::Stroke> strokes;
    if (!drawingFile.empty()) {
        if (project.empty()) {
            return CommandFailed("--drawing needs a PROJECT, in whose space the strokes are drawn", 2);
        }
        KZ::Result<std::vector<DrawingManager::Stroke>> read = ReadDrawingFile(drawingFile);
        if (!read) return CommandFailed(read.GetStatus());
        strokes = std::move(read).Value();
    }
    // A path that is no project, or a project that does not open as a valid one, is refused
    // before any window opens.
    if (!project.empty()) {
        if (const KZ::Result<int> opens = CheckProjectOpens(project); !opens) return CommandFailed(opens.GetStatus());
    }
    // With the input log the engine's information lines (hot key, push-to-talk, recognised
    // phrases) go to standard output beside the records.
    // A controller replay shows what reached the tools the same way.
    LoggingFunc = logInput || !controllers.empty() ? AlsoToLogBuffer<StdoutSink> : AlsoToLogBuffer<ErrorsToStderr>;
    // Each line as it is written: a reader follows the log while the engine runs.
    if (logInput || !controllers.empty()) setvbuf(stdout, nullptr, _IOLBF, 0);
    ExecutionDriver driver;
    // A stop signal closes the engine as its window's close does.
    StopAction stopOnSignal(stopSignals, [&driver] { driver.Close(); });
    driver.SetDecorated();
    if (hasIpcAddress) driver.GetApp()->SetIPCAddress(ipcAddress);
    if (!voiceWav.empty()) driver.GetApp()->OverrideStringSetting("voiceWavFile", voiceWav);
    // A replayed script steps the clock by frames: the volume programs it never draws with
    // (most of them) need not be built at the start, about a third of a short replay's time.
    if (!controllers.empty()) driver.GetApp()->SetProgramsOnDemand(true);
    const int started = mode == "manual" ? driver.Initialize(true) : driver.RunAsync(false, mode == "auto", true);
    if (started != 0) return CommandFailed(EngineStartFailure(started));
    AnnounceIpc(*driver.GetApp()->GetCorePointer());
    ReceiveLaunchLinks(*driver.GetApp()->GetCorePointer());
    std::shared_ptr<InputLogging::InputLog> inputLog;
    if (logInput && driver.GetApp()->GetCorePointer()->GetEventManager())
        inputLog = InputLogging::StartInputLog(*driver.GetApp()->GetCorePointer()->GetEventManager());
    driver.BringForeground();
    if (fullscreen)
        if (VRSelector* selector = driver.GetApp()->GetCorePointer()->GetVRSelector()) selector->SetFullscreen(true);
    // A room shows what its users opened: the project opens after joining, so it is shared.
    if (!join.empty()) {
        if (mode != "manual") {
            driver.Terminate();
            return CommandFailed("--join needs the manual mode", 2);
        }
        if (const KZ::Status joined = JoinRoom(driver, join, accessCode); !joined.IsOk()) return CommandFailed(joined);
        if (present)
            if (const KZ::Status leading = PresentInRoom(driver); !leading.IsOk()) return CommandFailed(leading);
    }
    if (!project.empty()) {
        // The project opens on the thread that runs the frames.
        if (mode != "manual") {
            driver.Terminate();
            return CommandFailed("a PROJECT is viewed in the manual mode", 2);
        }
        driver.Update();
        // A screenshot changes nothing of the project's files, unless the user reviews a mesh
        // or paints its masks.
        if (!screenshot.empty() && !reviewing && !painting && !storingRoi)
            driver.GetApp()->SetOpenProjectsReadOnly(true);
        if (const KZ::Status opened = OpenProjectForView(driver, project, attach); !opened.IsOk())
            return CommandFailed(opened);
        // The project's key frames at that time, applied before anything is drawn or written.
        if (keyFrameTime >= 0)
            if (const KZ::Status applied = ApplyKeyFrameTime(driver, keyFrameTime); !applied.IsOk())
                return CommandFailed(applied);
        // The review starts once the stored meshes have arrived.
        const auto streamed = [&driver] {
            const KZ::Status streaming = StreamProject(driver);
            return streaming.IsOk() || StepFailed(streaming);
        };
        if (reviewing && (!streamed() || !BeginMeshReview(driver, review))) return 1;
        if (painting && (!streamed() || !PaintMaskStrokes(driver, maskStrokes))) return 1;
        if (storingRoi && (!streamed() || !StoreRegionForView(driver, storeRoi))) return 1;
        // The crosshair an outside program would show at a point of the project.
        if (crosshair)
            if (VoxelProject* open = BaseProject::ToVoxelProject(driver.GetApp()->GetCorePointer()->GetProject()))
                if (const std::shared_ptr<Crosshair> marker = open->GetCrosshair()) {
                    marker->SetPosition(*crosshair);
                    marker->SetVisible(true);
                }
        // Opening cleared the local strokes; the file's are the user's finished strokes.
        if (DrawingManager* drawings = driver.GetApp()->GetCore().GetDrawingManager())
            for (const DrawingManager::Stroke& stroke : strokes) drawings->AddStroke(stroke);
    }
    if (saveCard && !SaveCardWhenStreamed(driver)) return 1;
    if (!card.empty()) {
        if (!screenshot.empty()) driver.GetApp()->SetOpenProjectsReadOnly(true);
        if (!RestoreCardForView(driver, card)) return 1;
    }
    if (!menu.empty()) {
        // The window's first showing closes the menus open then, as a return to the foreground
        // does: the asked menu opens on the shown window.
        if (mode == "manual" && !driver.IsRunningForeground()) driver.Update();
        OpenMenuForView(driver, menu);
    }
    if (click && (screenshot.empty() || project.empty())) {
        return CommandFailed("--click needs a PROJECT and --screenshot", 2);
    }
    // Served over IPC without a project of its own, the picture waits for the project another
    // program opens there.
    const bool waitsForIpcProject = hasIpcAddress && project.empty() && card.empty();
    if (!controllers.empty()) {
        const bool inRoom = !join.empty();
        return RunControllerScript(driver, controllerScript, frames, screenshot, printProjection, frameTimes, inRoom) ? 0 : 1;
    }
    if (!screenshot.empty()) {
        const KZ::Status pictured =
            ScreenshotWhenStreamed(driver, screenshot, printProjection, click, waitsForIpcProject, stallSeconds);
        return pictured.IsOk() ? 0 : CommandFailed(pictured);
    }
    // The opened project shows the data's range once its first draws have measured it.
    FirstWindow firstWindow(project.empty() ? nullptr
                                            : BaseProject::ToVoxelProject(driver.GetApp()->GetCore().GetProject()));
    if (!shotPrefix.empty()) {
        const KZ::Status written = RunWithScreenshotKey(driver, shotPrefix, frames, printProjection, !join.empty());
        // Said as the picture fails, before the frames are counted.
        const int code = written.IsOk() ? 0 : CommandFailed(written);
        printf("Ran %llu frames\n", static_cast<unsigned long long>(driver.GetFrameCount()));
        return code;
    }
    int ran = 0;
    // The viewed project's library entry gets its picture once the project has streamed.
    bool thumbnailTaken = project.empty();
    const auto loopStart = std::chrono::steady_clock::now();
    if (mode == "auto") {
        while (!driver.IsGoingToExit() && (frames == 0 || ran < frames)) {
            ran = int(driver.GetFrameCount());
            if (!driver.WaitForFrames(uint64_t(ran) + 1, std::chrono::seconds(10))) break;
        }
    } else {
        // The window a user looks at draws only what changed, paced to the display.
        if (mode == "manual" && !everyFrame) driver.SetDrawOnDemand(true);
        while (!driver.IsGoingToExit() && (frames == 0 || ran < frames)) {
            if (mode == "manual") {
                driver.Update();
                firstWindow.Pending();
                const bool streaming = !thumbnailTaken;
                TakeLibraryThumbnailWhenStreamed(driver, thumbnailTaken);
                // Said at once: a program that drives the window waits for it.
                if (streaming && thumbnailTaken) {
                    printf("Streamed in %.3f s\n",
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count());
                    fflush(stdout);
                }
            } else {
                driver.RequestUpdate();
                driver.Wait();
            }
            ++ran;
        }
    }
    // The frames' own time, without the start and the stop (benchmarks compare it).
    const double loopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
    if (mode != "manual") driver.Terminate();
    printf("Ran %llu frames\n", static_cast<unsigned long long>(driver.GetFrameCount()));
    printf("Frames took %.3f s\n", loopSeconds);
    return 0;
}

int Version() {
    printf("qvistor %s\n", KZ::VersionString());
    return 0;
}

// A short look at what the engine does so far: a record through a compressed payload.
int Demo() {
    LoggingFunc = StdoutSink;
    Print(LogInfo, "Qvistor %s engine demonstration", KZ::VersionString());
    auto* memory = new KZ::MemoryFileAppenable();
    KZ::FileHandle file(memory, {});
    std::string text(4096, 'q');
    file.WriteCompressed(text.data(), text.size());
    Print(LogInfo, "A %zu-byte payload compresses to %llu bytes", text.size(),
          static_cast<unsigned long long>(file.GetSize()));
    file.Seek(0);
    std::string back(text.size(), '\0');
    const bool ok = file.ReadCompressed(back.data(), back.size());
    Print(ok && back == text ? LogInfo : LogError, "Read back %s", ok && back == text ? "intact" : "damaged");
    return ok && back == text ? 0 : 1;
}

}  // namespace

void PrintUsage(FILE* out) {
    fputs("usage: qvistor COMMAND [ARGS]\n"
          "  --help      show this text; qvistor COMMAND --help explains COMMAND\n"
          "  --version   show the engine version\n"
          "commands:\n",
          out);
    for (const CommandHelp& help : AllCommandHelp()) fprintf(out, "  %-19s %s\n", help.name, help.summary);
    fputs("A first session is in README.md; every command and option in docs/commands.md.\n", out);
}

int RunCommand(int argc, char** argv) {
    const std::string command = argv[0];
    if (command == "--help" || command == "-h" || command == "help") {
        // "qvistor help COMMAND" as "qvistor COMMAND --help".
        if (argc > 1 && FindCommandHelp(argv[1])) {
            PrintCommandHelp(*FindCommandHelp(argv[1]), stdout);
            return 0;
        }
        PrintUsage(stdout);
        return 0;
    }
    if (const CommandHelp* help = FindCommandHelp(command);
        help && argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintCommandHelp(*help, stdout);
        return 0;
    }
    if (command == "--version") return Version();
    if (command == "demo") return Demo();
    if (command == "create-project") return CreateProject(argc, argv);
    if (command == "describe-project") return DescribeProject(argc, argv);
    if (command == "generate-sample") return GenerateSample(argc, argv);
    if (command == "render-project") {
        LoggingFunc = ErrorsToStderr;
        return RenderProject(argc, argv);
    }
    if (command == "view") return View(argc, argv);
    if (command == "annotations") return Annotations(argc, argv);
    if (command == "labels") return LabelsCommand(argc, argv);
    if (command == "auto-count") return AutoCount(argc, argv);
    if (command == "create-meshes") return CreateMeshes(argc, argv);
    if (command == "molecule") return MoleculeCommand(argc, argv);
    if (command == "ipc") return SendIpcRequest(argc, argv);
    if (command == "library") return LibraryCommand(argc, argv);
    if (command == "narrations") return NarrationsCommand(argc, argv);
    if (command == "slides") return SlidesCommand(argc, argv);
    if (command == "cards") return CardsCommand(argc, argv);
    if (command == "discover-rooms") return DiscoverRooms(argc, argv);
    if (command == "sholl") return Sholl(argc, argv);
    if (command == "draw-text") return DrawTextCommand(argc, argv);
    if (command == "serve-room") return ServeRoom(argc, argv);
    if (command == "rooms") return RoomsCommand(argc, argv);
    if (command == "capture-keyframes") return CaptureKeyFrames(argc, argv);
    if (command == "scripts") return ScriptsCommand(argc, argv);
    if (command == "upload") return UploadCommand(argc, argv);
    if (command == "sharing") return SharingCommand(argc, argv);
    if (command == "narration-video") return NarrationVideo(argc, argv);
    if (command == "presentations") return PresentationsCommand(argc, argv);
    if (command == "presentation-video") return PresentationVideo(argc, argv);
    if (command == "link") return LinkCommand(argc, argv);
    if (command == "audio-devices") return AudioDevices(argc, argv);
    if (command == "export-masks") return ExportMasks(argc, argv);
    const std::string nearest = NearestCommand(command);
    if (!nearest.empty())
        return CommandFailed(Refusal("unknown command '%s'; did you mean '%s'? (qvistor --help lists the commands)",
                                     command.c_str(), nearest.c_str()),
                             2);
    return CommandFailed(Refusal("unknown command '%s' (qvistor --help lists the commands)", command.c_str()), 2);
}

}  // namespace QvApp
