#include "apps/qvistor/scriptscommand.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/qvistor/commands.h"
#include "datalibraries/pythonscriptlibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "kzframework/kzassert.h"

namespace QvApp {

namespace {

constexpr const char* k_usage =
    "usage: qvistor scripts python list | create NAME [PATH] | show NAME | remove NAME\n"
    "       qvistor scripts teleprompter list | create NAME TEXT_FILE | show NAME | rename NAME NEW_NAME |\n"
    "                                    remove NAME\n";

int Usage() {
    fputs(k_usage, stderr);
    return 2;
}

void List(const ScriptLibrary& library) {
    for (const auto& name : library.GetScriptNames()) printf("%s\n", name.string().c_str());
}

int Python(const std::string& verb, int argc, char** argv) {
    PythonScriptLibrary library;
    library.ReloadLibrary();
    if (verb == "list" && argc == 3) {
        List(library);
        return 0;
    }
    if (argc < 4) return Usage();
    const std::string name = argv[3];
    if (verb == "create" && argc <= 5) {
        if (library.HasScript(name)) {
            fprintf(stderr, "qvistor: a Python script is called %s already\n", name.c_str());
            return 1;
        }
        const std::string path = argc == 5 ? argv[4] : library.ScriptFile(name);
        return library.AddScript(name, path) ? 0 : 1;
    }
    if (verb == "show" && argc == 4) {
        for (const ScriptRecord& record : library.GetRecords()) {
            if (record.name != name) continue;
            printf("%s\n", record.path.c_str());
            return 0;
        }
        fprintf(stderr, "qvistor: no Python script is called %s\n", name.c_str());
        return 1;
    }
    if (verb == "remove" && argc == 4) {
        if (!library.HasScript(name)) {
            fprintf(stderr, "qvistor: no Python script is called %s\n", name.c_str());
            return 1;
        }
        library.RemoveScript(name);
        return 0;
    }
    if (verb == "rename") fprintf(stderr, "qvistor: Python scripts are renamed by the host, not here\n");
    return Usage();
}

int Teleprompter(const std::string& verb, int argc, char** argv) {
    TeleprompterScriptLibrary library;
    library.ReloadLibrary();
    if (verb == "list" && argc == 3) {
        List(library);
        return 0;
    }
    if (argc < 4) return Usage();
    const std::string name = argv[3];
    if (verb == "create" && argc == 5) {
        std::ifstream in(argv[4], std::ios::binary);
        if (!in) {
            fprintf(stderr, "qvistor: %s cannot be read\n", argv[4]);
            return 1;
        }
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.find('\0') != std::string::npos) {
            fprintf(stderr, "qvistor: %s is no text: it holds NUL bytes\n", argv[4]);
            return 1;
        }
        if (!library.CreateScript(name, text.c_str())) {
            fprintf(stderr, "qvistor: the script %s could not be created (a taken or unusable name?)\n", name.c_str());
            return 1;
        }
        return 0;
    }
    if (verb == "show" && argc == 4) {
        if (!library.HasScript(name)) {
            fprintf(stderr, "qvistor: no teleprompter script is called %s\n", name.c_str());
            return 1;
        }
        const std::string text = library.GetScript(name);
        fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (verb == "rename" && argc == 5) {
        if (!library.RenameScript(name, argv[4])) {
            fprintf(stderr, "qvistor: %s could not be renamed to %s\n", name.c_str(), argv[4]);
            return 1;
        }
        return 0;
    }
    if (verb == "remove" && argc == 4) {
        if (!library.HasScript(name)) {
            fprintf(stderr, "qvistor: no teleprompter script is called %s\n", name.c_str());
            return 1;
        }
        library.RemoveScript(name);
        return 0;
    }
    return Usage();
}

}  // namespace

int ScriptsCommand(int argc, char** argv) {
    if (argc < 3) return Usage();
    LoggingFunc = ErrorsToStderr;
    const std::string kind = argv[1];
    const std::string verb = argv[2];
    if (kind == "python") return Python(verb, argc, argv);
    if (kind == "teleprompter") return Teleprompter(verb, argc, argv);
    return Usage();
}

}  // namespace QvApp
