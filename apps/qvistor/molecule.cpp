#include "apps/qvistor/molecule.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>

#include "apps/qvistor/commands.h"
#include "foundation/molecules/moleculardownloader.h"
#include "kzframework/kzassert.h"
#include "online/curlinstance.h"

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
    std::future<bool> result = std::async(std::launch::async, call);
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
    const bool ok = result.get();
    report();
    return ok;
}

}  // namespace

int MoleculeCommand(int argc, char** argv) {
    const std::string verb = argc == 3 ? argv[1] : "";
    if (verb != "fetch" && verb != "load") {
        fprintf(stderr, "usage: qvistor molecule fetch ID | qvistor molecule load FILE\n");
        return 2;
    }
    LoggingFunc = ErrorsToStderr;
    const std::string argument = argv[2];
    CurlInstance& requests = CurlInstance::GetInstance();
    if (verb == "fetch" && !requests.IsStarted()) requests.Start(2, CurlInstance::Settings());
    MolecularDownloader downloader;
    const bool ok = RunReporting(downloader, [&downloader, &verb, &argument] {
        return verb == "fetch" ? downloader.DownloadPDB(argument) : downloader.LoadPDB(argument);
    });
    if (!ok) {
        fprintf(stderr, "qvistor: the molecule %s could not be %s\n", argument.c_str(),
                verb == "fetch" ? "fetched" : "loaded");
        return 1;
    }
    printf("Cache file: %s\n", downloader.GetCacheFilePath().c_str());
    return 0;
}

}  // namespace QvApp
