/*
 * Fetches or loads a molecular structure into the cache, or adds a cached structure to a project.
 * Fetch and load share one path: the blocking downloader call runs on its own thread while
 * RunReporting polls the downloader and prints progress. Add uses no downloader and works from the
 * cache alone, so the structure must have been fetched or loaded before.
 */
#include "apps/qvistor/molecule.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>

#include <glm/mat4x4.hpp>

#include "application/services/projects/annotationformats.h"
#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "meshes/molecules/atomidentity.h"
#include "meshes/molecules/moleculardownloader.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "online/curlinstance.h"
#include "projectfileio/project.h"
#include "projectfileio/projectio.h"

namespace QvApp {
namespace {

const char* StateName(int state) {
    switch (state) {
        case MolecularDownloader::Idle: return "Idle";
        case MolecularDownloader::Downloading: return "Downloading";
        case MolecularDownloader::Parsing: return "Parsing";
        case MolecularDownloader::Done: return "Done";
        case MolecularDownloader::Failed: return "Failed";
        case MolecularDownloader::Cancelled: return "Cancelled";
    }
    return "Unknown";
}

// Runs the blocking call on a thread of its own and prints each new state and percentage as
// the host would see them, polling every 100 ms.
bool RunReporting(MolecularDownloader& downloader, const std::function<bool()>& call) {
    // The launch policy forces a real thread; a deferred call would never become ready in the
    // polling loop below. The call may capture the caller's locals by reference, since this
    // function does not return before it has ended.
    std::future<bool> result = std::async(std::launch::async, call);
    // The starting values decide what is printed first: -1 lets the first state and a download at
    // 0% appear, while 0 keeps parsing silent until it has moved.
    int lastState = -1, lastDownload = -1, lastParse = 0;
    auto report = [&] {
        const int state = downloader.GetState();
        if (state != lastState) printf("State: %s\n", StateName(state));
        if (state == MolecularDownloader::Downloading && downloader.GetDownloadPercentage() != lastDownload) {
            lastDownload = downloader.GetDownloadPercentage();
            printf("Downloading: %d%%\n", lastDownload);
        }
        if (downloader.GetParsingPercentage() != lastParse) {
            lastParse = downloader.GetParsingPercentage();
            printf("Parsing: %d%%\n", lastParse);
        }
        lastState = state;
        fflush(stdout);
    };
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) report();
    // get() also rethrows an exception from the call. The report after it prints the final state,
    // which the loop can miss when the call ends between two polls.
    const bool ok = result.get();
    report();
    return ok;
}

// `molecule add PROJECT NAME`: the project shows the cached structure NAME from then on.
int AddToProject(const std::string& projectPath, const std::string& name) {
    LoggingFunc = ErrorsToStderr;
    // The name becomes part of a file name in the next step, so it is checked before anything
    // touches the disk.
    if (!IsSafeMoleculeName(name)) {
        return CommandFailed(Refusal("\"%s\" is no molecule name (a plain file name without \"..\")", name.c_str()), 2);
    }
    // For the name "abc" the cache file looked for is "abc.bin" in the program data location.
    // Checking before the project is opened means a missing molecule leaves the project untouched.
    if (!KZ::FileSystem::IsFile(name + ".bin", KZ::Location::ProgramData)) {
        return CommandFailed(Refusal("the molecule %s is not in the cache; fetch or load it first", name.c_str()));
    }
    ProjectIO::Project project;
    const auto formats = std::make_shared<const ProjectIO::AnnotationFormats>(EngineAnnotationFormats());
    if (const KZ::Status opened = ProjectIO::OpenProject(projectPath, ProjectIO::OpenMode::ReadWrite, project, formats);
        !opened.IsOk()) {
        return CommandFailed(opened);
    }
    // The molecule is stored with the identity matrix, so no move, turn or scaling is applied to
    // it.
    if (!project.SetPDB(project.GetCurrentExperiment(), name, glm::mat4(1.0f))) {
        return CommandFailed(Refusal("the molecule %s could not be stored in %s", name.c_str(), projectPath.c_str()));
    }
    // Stored once the project's files are finished.
    if (const KZ::Status finished = project.FinishFiles(); !finished.IsOk()) return CommandFailed(finished);
    printf("Added molecule %s\n", name.c_str());
    return 0;
}

}  // namespace

int MoleculeCommand(int argc, char** argv) {
    constexpr const char* k_usage =
        "usage: qvistor molecule fetch ID | qvistor molecule load FILE | qvistor molecule add PROJECT NAME\n";
    if (argc == 4 && std::string(argv[1]) == "add") return AddToProject(argv[2], argv[3]);
    // Any other argument count gives an empty verb, which falls into the usage message; past that
    // test argv[2] is sure to exist.
    const std::string verb = argc == 3 ? argv[1] : "";
    if (verb != "fetch" && verb != "load") {
        fputs(k_usage, stderr);
        return 2;
    }
    LoggingFunc = ErrorsToStderr;
    const std::string argument = argv[2];
    CurlInstance& requests = CurlInstance::GetInstance();
    // Only fetch starts the request service. One that is already running is used with the settings
    // it has.
    if (verb == "fetch" && !requests.IsStarted()) requests.Start(2, CurlInstance::Settings());
    MolecularDownloader downloader;
    const bool ok = RunReporting(downloader, [&downloader, &verb, &argument] {
        return verb == "fetch" ? downloader.DownloadPDB(argument) : downloader.LoadPDB(argument);
    });
    if (!ok) {
        return CommandFailed(
            Refusal("the molecule %s could not be %s", argument.c_str(), verb == "fetch" ? "fetched" : "loaded"));
    }
    // The path is printed only after success; a failed call has already returned above.
    printf("Cache file: %s\n", downloader.GetCacheFilePath().c_str());
    return 0;
}

}  // namespace QvApp
