/*
 * Manages named Python and teleprompter scripts from the command line. The kind picks a handler,
 * the handler loads its library, and the verb together with the argument count picks the action.
 * Loading comes before the verb is looked at, so unreadable records end the command with code 1
 * whatever was asked. A Python record ties a name to a path, whereas a teleprompter script is
 * stored as the text itself, which is why only that side reads a file and limits its size.
 */
#include "apps/qvistor/scriptscommand.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "datalibraries/pythonscriptlibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "kzframework/kzassert.h"

namespace QvApp {

namespace {

constexpr const char* k_scriptsUsage =
    "usage: qvistor scripts python list | create NAME [PATH] | show NAME | remove NAME\n"
    "       qvistor scripts teleprompter list | create NAME TEXT_FILE | show NAME | rename NAME NEW_NAME |\n"
    "                                    remove NAME\n";

int Usage() {
    fputs(k_scriptsUsage, stderr);
    return 2;
}

// Reads the library's records; a damaged records file fails the command, naming where it
// was kept, before anything is changed.
bool Load(ScriptLibrary& library) {
    if (library.ReloadLibrary()) return true;
    // A kept-aside path tells damaged records from a file that merely could not be read.
    if (!library.GetKeptAside().empty())
        return StepFailed(Refusal("the records file %s was damaged and is kept as %s; nothing was changed",
                                  library.RecordsFile().c_str(), library.GetKeptAside().string().c_str()));
    return StepFailed(
        Refusal("the records file %s cannot be read; nothing was changed", library.RecordsFile().c_str()));
}

// The whole file, at most one byte more than a stored text may hold: a device or a pipe
// that never ends is read no further.
bool ReadText(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return StepFailed(Refusal("%s cannot be read", path));
    }
    constexpr uint64_t k_limit = TeleprompterScriptLibrary::k_maxTextBytes;
    char chunk[1 << 16];
    text.clear();
    // The size is tested before each read, so the text can pass the limit by up to one 64 KiB
    // chunk before the loop ends; the check below then refuses it. The last, short read puts the
    // stream in a failed state, but gcount() still gives its bytes, so the tail is not lost.
    while (text.size() <= k_limit && in.read(chunk, sizeof(chunk)).gcount() > 0)
        text.append(chunk, size_t(in.gcount()));
    // Reaching the end of the file sets the eof and fail bits but not the bad bit, so this catches
    // read errors only.
    if (in.bad()) {
        return StepFailed(Refusal("%s cannot be read", path));
    }
    if (text.size() > k_limit) {
        return StepFailed(Refusal("%s is larger than a teleprompter text may be (%llu bytes); nothing was stored", path,
                                  static_cast<unsigned long long>(k_limit)));
    }
    return true;
}

void List(const ScriptLibrary& library) {
    for (const auto& name : library.GetScriptNames()) printf("%s\n", name.string().c_str());
}

int Python(const std::string& verb, int argc, char** argv) {
    PythonScriptLibrary library;
    if (!Load(library)) return 1;
    // argc counts the command, the kind and the verb, so 3 means nothing follows and 4 means a
    // name does.
    if (verb == "list" && argc == 3) {
        List(library);
        return 0;
    }
    // From here on argv[3] exists. A `list` with extra words gets past this test, matches no
    // branch and ends in the usage text.
    if (argc < 4) return Usage();
    const std::string name = argv[3];
    if (verb == "create" && argc <= 5) {
        if (library.HasScript(name)) {
            return CommandFailed(Refusal("a Python script is called %s already", name.c_str()));
        }
        // Without a PATH, the library's own file for this name is recorded.
        const std::string path = argc == 5 ? argv[4] : library.ScriptFile(name);
        return library.AddScript(name, path) ? 0 : 1;
    }
    if (verb == "show" && argc == 4) {
        for (const ScriptRecord& record : library.GetRecords()) {
            if (record.name != name) continue;
            printf("%s\n", record.path.c_str());
            return 0;
        }
        return CommandFailed(Refusal("no Python script is called %s", name.c_str()));
    }
    if (verb == "remove" && argc == 4) {
        // Asked before removing, so an unknown name gives a message and a failure code instead of
        // passing as done.
        if (!library.HasScript(name)) {
            return CommandFailed(Refusal("no Python script is called %s", name.c_str()));
        }
        library.RemoveScript(name);
        return 0;
    }
    // The other kind has this verb, so it gets its own explanation along with the usage text.
    if (verb == "rename")
        return UsageFailed(Refusal("Python scripts are renamed by the host, not here"), k_scriptsUsage);
    return Usage();
}

int Teleprompter(const std::string& verb, int argc, char** argv) {
    TeleprompterScriptLibrary library;
    if (!Load(library)) return 1;
    if (verb == "list" && argc == 3) {
        List(library);
        return 0;
    }
    if (argc < 4) return Usage();
    const std::string name = argv[3];
    if (verb == "create" && argc == 5) {
        std::string text;
        if (!ReadText(argv[4], text)) return 1;
        // The text is passed on as a C string, which ends at the first NUL: "ab", NUL, "cd" would
        // arrive as "ab". Such a file is refused instead of being cut short.
        if (text.find('\0') != std::string::npos) {
            return CommandFailed(Refusal("%s is no text: it holds NUL bytes", argv[4]));
        }
        if (!library.CreateScript(name, text.c_str())) {
            return CommandFailed(
                Refusal("the script %s could not be created (a taken or unusable name?)", name.c_str()));
        }
        return 0;
    }
    if (verb == "show" && argc == 4) {
        if (!library.HasScript(name)) {
            return CommandFailed(Refusal("no teleprompter script is called %s", name.c_str()));
        }
        const std::string text = library.GetScript(name);
        // Written by length and with no newline added, so the output is exactly the text the
        // library returned.
        fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (verb == "rename" && argc == 5) {
        if (!library.RenameScript(name, argv[4])) {
            return CommandFailed(Refusal("%s could not be renamed to %s", name.c_str(), argv[4]));
        }
        return 0;
    }
    if (verb == "remove" && argc == 4) {
        if (!library.HasScript(name)) {
            return CommandFailed(Refusal("no teleprompter script is called %s", name.c_str()));
        }
        library.RemoveScript(name);
        return 0;
    }
    return Usage();
}

}  // namespace

int ScriptsCommand(int argc, char** argv) {
    if (argc < 3) return Usage();
    // Set before a handler loads its library, so that messages logged during loading already go
    // through ErrorsToStderr.
    LoggingFunc = ErrorsToStderr;
    const std::string kind = argv[1];
    const std::string verb = argv[2];
    if (kind == "python") return Python(verb, argc, argv);
    if (kind == "teleprompter") return Teleprompter(verb, argc, argv);
    return Usage();
}

}  // namespace QvApp
