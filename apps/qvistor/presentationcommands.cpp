// The presentation library from the command line, and a presentation rendered into a video
// the way the host records one: `PlayPresentation`, then `RecordVideo`, whose receiver the
// capture manager feeds one frame per drawn frame while it steps each narration's replay to
// the video's clock; the end of the last narration ends the video.
#include "apps/qvistor/presentationcommands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "apps/qvistor/pictureguards.h"
#include "apps/qvistor/scopedsetting.h"
#include "apps/qvistor/videorun.h"
#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "application/core/executiondriver.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "narration/narrationfile.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "application/frame/qvapplication.h"

namespace fs = std::filesystem;

namespace QvApp {
namespace {

// Prints the usage line to stderr and hands back 2, so a caller can end with `return Usage(...)`.
// The value 2 marks a command line that was wrong, as the `--resolution` check below also reports;
// import, export and remove return 1 when the work itself fails.
int Usage(const char* text) {
    fprintf(stderr, "usage: %s\n", text);
    return 2;
}

// The presentation made of library narrations, in the order given: each with its recording,
// duration and preview; the projects they show (with the volume library's hash) and the
// supplementary files they need (with their bytes) once each.
int Create(PresentationLibrary& library, const std::string& title, const std::vector<std::string>& names) {
    NarrationLibrary narrations;
    // Every failure up to the `CreatePresentationFile` call returns before anything is written, so
    // the library gains no half-made presentation.
    if (!narrations.ReloadLibrary()) return CommandFailed("the narration library cannot be read; nothing was made");
    VolumeLibrary volumes;
    volumes.ReloadLibrary();
    std::vector<PresentationFile::Narration> played;
    std::vector<PresentationFile::NarrationProject> projects;
    std::vector<PresentationFile::SupplementaryFile> files;
    // `insert(...).second` is true only the first time a name is seen, which keeps the first-seen
    // order: narrations showing P, Q and then Q, R give the list P, Q, R.
    std::set<std::string> seenProjects, seenFiles;
    // The presentation needs the highest build that any of its narrations needs: 120, 150 and 130
    // give 150.
    uint32_t minBuild = 0;
    KZ::FileHandle firstPreview;
    for (const std::string& name : names) {
        // Names are given without their extension. The path found is relative to the program-data
        // folder and is made absolute before the file is opened.
        const fs::path path = narrations.GetPathFromFilename(name + ".qvn");
        KZ::FileHandle in;
        NarrationFile record;
        // The order of the tests matters: an unknown name never reaches the open, and the record
        // is read only from a handle that opened. One bad name ends the whole command, even after
        // good ones.
        if (path.empty() ||
            !KZ::OpenDiskFile(KZ::FileSystem::GetAbsolutePath(path, KZ::Location::ProgramData), KZ::IFile::FILE_READ,
                              in)
                 .IsOk() ||
            !ReadNarrationFileRecord(in, record))
            return CommandFailed(name + " is not a narration of the library that can be read; nothing was made");
        PresentationFile::Narration narration;
        narration.narrationName = name;
        narration.narrationDurationSeconds = record.narration.narrationDurationSeconds;
        narration.narrationRecording = record.narration.recording;
        narration.narrationThumbnail = record.preview;
        if (!firstPreview.Valid() && record.preview.Valid() && record.preview.GetSize() > 0) firstPreview = record.preview;
        played.push_back(narration);
        minBuild = std::max(minBuild, record.header.minBuildNumber);
        for (const std::string& project : record.projectNames)
            if (seenProjects.insert(project).second)
                projects.push_back({project, volumes.GetHashByProject(project), ""});
        for (const std::string& file : record.supplementaryFilePaths) {
            // Skipped before the file is opened, so a file shared by several narrations is read
            // and stored once.
            if (!seenFiles.insert(file).second) continue;
            PresentationFile::SupplementaryFile entry;
            entry.name = file;
            entry.format = PresentationLibrary::GetFileFormat(file);
            KZ::FileHandle bytes;
            if (KZ::OpenDiskFile(KZ::FileSystem::GetAbsolutePath(fs::path("supplemental") / file,
                                                                 KZ::Location::ProgramData),
                                 KZ::IFile::FILE_READ, bytes)
                    .IsOk()) {
                const std::string whole = bytes.ReadAll();
                entry.file.Write(whole.data(), whole.size());
                // Writing leaves the position at the end; it goes back to the start so that the
                // entry is handed on ready to be read from its first byte.
                entry.file.Seek(0);
            } else {
                CommandNote("the supplementary file %s is not there; it is listed without its bytes", file.c_str());
            }
            files.push_back(entry);
        }
    }
    const fs::path made = library.CreatePresentationFile(title, "", "", int(minBuild), projects, files, played);
    if (made.empty()) return CommandFailed("the presentation could not be made (see the errors above)");
    // The presentation's own picture is its first narration's.
    if (firstPreview.Valid()) {
        // The same preview was also handed over with its narration, so the position is set rather
        // than assumed. A preview that does not decode leaves the presentation without this
        // picture, and the command still succeeds.
        firstPreview.Seek(0);
        Raster picture;
        if (KZ::Read(firstPreview, picture)) library.SetThumbnailImage(made, picture);
    }
    printf("%s\n", made.generic_string().c_str());
    return 0;
}

}  // namespace

// Each verb is matched together with its exact argument count, so a missing or surplus argument
// falls through to the usage text at the end. Only `create` takes an open-ended list, with at
// least one narration.
int PresentationsCommand(int argc, char** argv) {
    const char* usage =
        "qvistor presentations list | create TITLE NARRATION... | import FILE | export PATH DESTINATION |\n"
        "       remove PATH   (PATH: presentation/TITLE.qvp below the program-data folder)";
    if (argc < 2) return Usage(usage);
    // Set before the library is loaded, so that logged errors go to stderr and stdout carries just
    // the paths and list rows a script may read.
    LoggingFunc = ErrorsToStderr;
    const std::string verb = argv[1];
    PresentationLibrary library;
    library.ReloadLibrary();
    if (verb == "list" && argc == 2) {
        for (const fs::path& path : library.GetFiles()) {
            // The record is looked up by the file's stem: `presentation/Tour.qvp` is asked for as
            // `Tour`.
            const PresentationFile record = library.GetPresentationFile(path.stem().string());
            int seconds = 0;
            for (const PresentationFile::Narration& narration : record.narrations)
                seconds += narration.narrationDurationSeconds;
            printf("%s\t%zu narrations\t%d s\n", path.generic_string().c_str(), record.narrations.size(), seconds);
        }
        return 0;
    }
    // For `create Tour a b`, `argc` is 5 and the range from `argv + 3` holds `a` and `b`.
    if (verb == "create" && argc >= 4) return Create(library, argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (verb == "import" && argc == 3) {
        const fs::path imported = library.ImportFile(argv[2]);
        if (imported.empty()) return 1;
        printf("%s\n", imported.generic_string().c_str());
        return 0;
    }
    if (verb == "export" && argc == 4) return library.ExportPresentation(argv[2], argv[3]) ? 0 : 1;
    if (verb == "remove" && argc == 3) return library.RemoveFile(argv[2]) ? 0 : 1;
    return Usage(usage);
}

int PresentationVideo(int argc, char** argv) {
    const char* usage = "qvistor presentation-video TITLE [--resolution N]";
    if (argc < 2) return Usage(usage);
    const std::string title = argv[1];
    // Zero means the option was not given, and the configured resolution then stays as it is. A
    // zero typed by the user is still refused, because the check runs inside the loop.
    int resolution = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option != "--resolution" || i + 1 >= argc) return Usage(usage);
        try {
            size_t used = 0;
            const std::string text = argv[++i];
            resolution = std::stoi(text, &used);
            // `stoi` stops at the first character it cannot use: "720p" gives 720 with 3 of 4
            // characters used, so it becomes 0 and is refused below. Text that makes `stoi` throw
            // ends the same way. Of the clean numbers, 720 passes with a width of 1280, while 722
            // fails because its width comes to 1283.
            if (used != text.size()) resolution = 0;
        } catch (...) {
            resolution = 0;
        }
        // Both sides of the picture even: the encoder's chroma halves them.
        if (resolution < 2 || resolution % 2 != 0 || (resolution * 16 / 9) % 2 != 0 ||
            resolution > k_maxPictureSide * 9 / 16)
            return CommandFailed("--resolution must be an even height whose 16:9 width is even too", 2);
    }

    LoggingFunc = ErrorsToStderr;
    {
        // Known before the engine starts: only a listed title is played.
        PresentationLibrary listed;
        listed.ReloadLibrary();
        if (listed.GetPathFromName(title).empty()) return CommandFailed(title + " is not in the presentation library");
    }
    ExecutionDriver driver;
    driver.GetApp()->SetIPCAddress("");
    if (const int started = driver.Initialize(true); started != 0) return CommandFailed(EngineStartFailure(started));
    // Held by pointer because it is made only when a resolution was given. It must outlive the
    // capture at the end of the function, and being declared after the driver it is destroyed
    // before the engine.
    std::unique_ptr<ScopedInt> size;
    if (resolution > 0) size = std::make_unique<ScopedInt>("videoCaptureResolution", resolution);
    driver.BringForeground();
    driver.Update();
    qvApplication& app = *driver.GetApp();
    Core& core = *app.GetCorePointer();
    PresentationManager* presentations = core.GetPresentationManager();
    PresentationLibrary* library = core.GetPresentationLibrary();
    CaptureManager* capture = core.GetCaptureManager();
    if (!presentations || !library || !capture) return CommandFailed("the engine has no presentation manager");
    // Asked again of the engine's own library object, since the earlier check used a separate,
    // temporary one.
    if (library->GetPathFromName(title).empty()) return CommandFailed(title + " is not in the presentation library");
    // Must precede `PlayPresentation`, so that projects opened from then on are opened read-only.
    app.SetOpenProjectsReadOnly(true);
    for (const std::string& missing : presentations->CheckProjects(title))
        CommandNote("the presentation's project %s is not in the volume library", missing.c_str());

    if (!presentations->PlayPresentation(title)) return CommandFailed("the presentation could not be played (see the errors above)");
    {
        const PresentationFile shown = presentations->GetCurrentPresentation();
        bool anything = false;
        for (const PresentationFile::Narration& narration : shown.narrations)
            anything = anything || (narration.narrationRecording.Valid() && narration.narrationRecording.GetSize() > 0);
        // One recording with data is enough to go on. Playback has already begun here, so it is
        // stopped before returning, as it is when the recording fails to start.
        if (!anything) {
            presentations->StopPlaying();
            return CommandFailed(title + " holds only empty recordings: nothing to show; no video was written");
        }
    }
    const int seconds = presentations->GetCurrentPlayingPresentationDuration();
    const std::string base = presentations->RecordVideo();
    // The cast gives null when the installed receiver is of another type, so the test below covers
    // a missing, a different and an idle receiver alike.
    auto receiver = std::dynamic_pointer_cast<KeyFrameCaptureReceiver>(capture->GetCaptureReceiver());
    if (base.empty() || !receiver || !receiver->IsRecording()) {
        presentations->StopPlaying();
        return CommandFailed("the video could not be started (see the errors above)");
    }
    // Bounded: every frame of every narration, start and finishing frames and a margin.
    const int frameRate = std::max(1, ConfigManager::GetIntVariable("captureFrameRate"));
    // Sixty seconds in three narrations at 30 frames a second give (60 + 6 + 2) * 30 = 2040
    // frames, and so a limit of 2040 * 4 + 600 = 8760 drawn frames.
    const int64_t frames = int64_t(std::max(0, seconds) + 2 * presentations->GetCurrentNarrationsSize() + 2) * frameRate;
    VideoRun run;
    run.frameLimit = frames * 4 + 600;
    run.timeLimit = std::chrono::minutes(20);
    NarrationPlayer* player = core.GetNarrationPlayer();
    // The count is compared with its value at this point, so replays that failed earlier do not
    // fail this run. Without a player no fault is reported.
    const int failedBefore = player ? player->GetFailedReplayCount() : 0;
    // The captures are copies, so the function stays usable after it is stored in `run`; an empty
    // string means no fault.
    run.fault = [player, failedBefore]() -> std::string {
        if (player && player->GetFailedReplayCount() != failedBefore)
            return "a narration's replay stopped on damaged data (see the errors above)";
        return {};
    };
    run.skippedBecause = "until each narrator's view was placed";
    return RunVideoCapture(driver, *capture, std::move(receiver), run);
}

}  // namespace QvApp
