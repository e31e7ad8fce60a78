/*
 * Runs the upload and sharing commands against the online services. Both commands take --timeout
 * out of the arguments first, so the later parsing sees only their own words, then start the
 * shared request service before they create a client. Usage errors return 2 before any request is
 * made, except for a sharing verb that is unknown or has the wrong number of operands, which is
 * found after the service has started. Failures of a request are reported with the client's last
 * error.
 */
#include "apps/qvistor/onlinecommands.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "kzframework/kzassert.h"
#include "online/curlinstance.h"
#include "sharing/presentationsdatasupplier.h"
#include "sharing/viewdatasupplier.h"
#include "vaultra/vaultrarelay.h"

namespace QvApp {

namespace {

constexpr int k_defaultTimeoutSeconds = 30;

bool ParseInt(const std::string& text, int& value) {
    // The whole text must be one number that fits an int: "12x", " 12", "+12" and an empty text
    // are refused. The value may have been changed even when the result is false.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Takes "--timeout SECONDS" out of the arguments; false for a bad value.
bool TakeTimeout(std::vector<std::string>& args, int& seconds) {
    // The default is set first, so arguments without the option succeed with 30 seconds.
    seconds = k_defaultTimeoutSeconds;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--timeout") continue;
        // A missing value, a non-number or anything outside 1 to 86400 is refused. The bad value
        // may then stand in `seconds`, so a caller must stop on false.
        if (i + 1 >= args.size() || !ParseInt(args[i + 1], seconds) || seconds < 1 || seconds > 86400) return false;
        // The option and its value leave the list together. Only the first --timeout is taken; a
        // second one stays among the arguments.
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        return true;
    }
    return true;
}

// The request service with transfers that end after `seconds` without progress.
void StartRequests(int seconds) {
    CurlInstance& requests = CurlInstance::GetInstance();
    // A service that is already running keeps its settings, so the timeout given here takes effect
    // only on the first start.
    if (requests.IsStarted()) return;
    CurlInstance::Settings settings;
    settings.stallTimeout = seconds;
    // Connecting gets the given time but at most 5 seconds: 3 gives 3, and the default 30 gives 5.
    settings.connectTimeout = seconds < 5 ? seconds : 5;
    requests.Start(2, settings);
}

int Usage(const char* text) {
    fputs(text, stderr);
    return 2;
}

}  // namespace

int UploadCommand(int argc, char** argv) {
    constexpr const char* k_usage =
        "usage: qvistor upload KIND NAME PATH [--zip] [--thumbnail PNG] [--notes TEXT] [--timeout SECONDS]\n";
    std::vector<std::string> args(argv + 1, argv + argc);
    int timeout = 0;
    if (!TakeTimeout(args, timeout)) return Usage(k_usage);
    std::vector<std::string> positional;
    bool zip = false;
    std::string thumbnail, notes;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--zip") zip = true;
        else if (args[i] == "--thumbnail" && i + 1 < args.size()) thumbnail = args[++i];
        else if (args[i] == "--notes" && i + 1 < args.size()) notes = args[++i];
        else if (args[i].rfind("--", 0) == 0) return Usage(k_usage);
        else positional.push_back(args[i]);
    }
    // An option without its value, such as a final --notes, has already been refused in the loop
    // as an unknown "--" word. What is left must be exactly KIND, NAME and PATH.
    if (positional.size() != 3) return Usage(k_usage);
    LoggingFunc = ErrorsToStderr;
    StartRequests(timeout);
    VaultraRelay relay;
    relay.SetTimeouts(std::chrono::seconds(timeout), std::chrono::seconds(timeout));
    // Titles and progress go to stderr, a fraction of 0.5 as " 50%", so that stdout carries only
    // the address and can be read by a script.
    relay.SetRoomManager({[](const std::string& title) { fprintf(stderr, "%s\n", title.c_str()); },
                          [](float fraction) { fprintf(stderr, "%3d%%\n", int(fraction * 100.0f)); }, [] {}});
    // The flag after the thumbnail says whether one was given.
    const std::string address =
        relay.HandleUpload(positional[0], positional[1], thumbnail, !thumbnail.empty(), zip, positional[2], notes);
    if (address.empty()) {
        return CommandFailed(Refusal("the upload failed: %s", relay.GetLastError().c_str()));
    }
    printf("%s\n", address.c_str());
    return 0;
}

int SharingCommand(int argc, char** argv) {
    constexpr const char* k_usage =
        "usage: qvistor sharing presentation|project get ID | publish ID | unpublish ID | delete ID |\n"
        "         download URL DESTINATION | thumbnail URL |\n"
        "         submit LINK TITLE AUTHOR DESCRIPTION CONTACT THUMBNAIL_URL   [--timeout SECONDS]\n";
    std::vector<std::string> args(argv + 1, argv + argc);
    int timeout = 0;
    // Three words are the least a request can have, which makes args[0] to args[2] valid from here
    // on.
    if (!TakeTimeout(args, timeout) || args.size() < 3) return Usage(k_usage);
    const std::string kind = args[0];
    const std::string verb = args[1];
    if (kind != "presentation" && kind != "project") return Usage(k_usage);
    LoggingFunc = ErrorsToStderr;
    StartRequests(timeout);
    PresentationsDataSupplier presentations;
    ViewDataSupplier projects;
    // The cast gives both arms of the conditional one type, so the reference binds to the chosen
    // supplier itself and not to a copy. Only "get" uses the suppliers directly, because their
    // entry types differ.
    SharingClient& client = kind == "presentation" ? static_cast<SharingClient&>(presentations) : projects;
    // The second limit is 120 times the first: 3600 seconds for the default 30.
    client.SetTimeouts(std::chrono::seconds(timeout), std::chrono::seconds(timeout) * 120);
    auto finish = [&client](bool ok, const char* what) {
        if (ok) return 0;
        return CommandFailed(Refusal("%s failed: %s", what, client.GetLastError().c_str()));
    };
    int id = 0;
    const bool numbered = verb == "get" || verb == "publish" || verb == "unpublish" || verb == "delete";
    // Verbs that work on an entry take exactly one whole number; the others leave `id` at 0 and
    // check their own operands below.
    if (numbered && (args.size() != 3 || !ParseInt(args[2], id))) return Usage(k_usage);
    // `id` is captured by value, so this must stay after the parsing above or the message would
    // name entry 0.
    auto noEntry = [&client, id] {
        return CommandFailed(Refusal("no published entry %d%s%s", id, client.GetLastError().empty() ? "" : ": ",
                                     client.GetLastError().c_str()));
    };
    if (verb == "get") {
        if (kind == "presentation") {
            const PresentationEntry e = presentations.GetPresentation(id);
            // An entry that exists but is not published is reported in the same way as one that
            // was not found.
            if (!e.published) return noEntry();
            printf("id: %d\ntitle: %s\nauthor: %s\ndate: %s\ndescription: %s\nhyperlink: %s\nthumbnail: %s\n"
                   "published: %s\nsize MB: %f\n",
                   e.id, e.title.c_str(), e.author.c_str(), e.creationDateString.c_str(), e.description.c_str(),
                   e.dataURL.c_str(), e.thumbnailURL.c_str(), e.published ? "true" : "false", double(e.dataSizeMB));
        } else {
            const ViewProject p = projects.GetViewProject(id);
            if (!p.published) return noEntry();
            printf("id: %d\ntitle: %s\ncitation: %s\nhyperlink: %s\nthumbnail: %s\npublished: %s\nsize MB: %f\n", p.id,
                   p.projectName.c_str(), p.citation.c_str(), p.dataURL.c_str(), p.thumbnailURL.c_str(),
                   p.published ? "true" : "false", double(p.dataSizeMB));
        }
        return 0;
    }
    if (verb == "publish" || verb == "unpublish") return finish(client.SetPublished(id, verb == "publish"), verb.c_str());
    if (verb == "delete") return finish(client.DeleteEntry(id), "delete");
    if (verb == "download" && args.size() == 4) {
        const bool ok = client.Download(args[2], args[3]);
        // The percentage is printed for a failed download too, before the error, and so shows how
        // far the client says it got.
        printf("download percentage after the call: %d\n", client.GetDownloadPercentage());
        return finish(ok, "the download");
    }
    if (verb == "thumbnail" && args.size() == 3) {
        const std::string picture = client.GetThumbnail(args[2]);
        if (picture.empty()) return finish(false, "the thumbnail request");
        printf("%s\n", picture.c_str());
        return 0;
    }
    if (verb == "submit" && args.size() == 8)
        return finish(client.CreateEntry(args[2], args[3], args[4], args[5], args[6], args[7]), "the submission");
    // An unknown verb ends here, and so does a known one with the wrong number of operands.
    return Usage(k_usage);
}

}  // namespace QvApp
