#include "apps/qvistor/librarycommands.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "apps/qvistor/commands.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "kzframework/kzassert.h"

namespace QvApp {

namespace {

int Usage(const char* text) {
    fprintf(stderr, "usage: %s\n", text);
    return 2;
}

bool ParseInt(const std::string& text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int LibraryCommand(int argc, char** argv) {
    const char* usage = "qvistor library list | rename PROJECT_FILE NEW_NAME | delete NAME";
    if (argc < 2) return Usage(usage);
    LoggingFunc = ErrorsToStderr;
    const std::string verb = argv[1];
    VolumeLibrary library;
    if (!library.ReloadLibrary()) {
        fprintf(stderr, "qvistor: the volume library cannot be read; nothing was changed\n");
        return 1;
    }
    if (verb == "list" && argc == 2) {
        for (const VolumeLibrary::LibraryEntry& e : library.GetLibraryEntries())
            printf("%s\t%s\t%s\t%s\n", e.name.c_str(), e.path.c_str(), e.displayPath.c_str(), e.dataType.c_str());
        return 0;
    }
    if (verb == "rename" && argc == 4) {
        const std::string renamed = library.RenameEntry(argv[3], argv[2]);
        if (renamed.empty()) return 1;
        printf("%s\n", renamed.c_str());
        return 0;
    }
    if (verb == "delete" && argc == 3) return library.DeleteEntry(argv[2]) ? 0 : 1;
    return Usage(usage);
}

int NarrationsCommand(int argc, char** argv) {
    const char* usage =
        "qvistor narrations list | import FILE | export PATH DESTINATION | rename PATH NEW_PATH |\n"
        "       move PATH NEW_PATH INDEX | remove PATH   (PATH: narration/... below the program-data folder)";
    if (argc < 2) return Usage(usage);
    LoggingFunc = ErrorsToStderr;
    const std::string verb = argv[1];
    NarrationLibrary library;
    if (!library.ReloadLibrary()) {
        fprintf(stderr, "qvistor: the narration library cannot be read; nothing was changed\n");
        return 1;
    }
    if (verb == "list" && argc == 2) {
        for (const auto& folder : library.GetFolders())
            printf("%d\t%s/\n", library.GetIndexByPath(folder), folder.generic_string().c_str());
        for (const auto& file : library.GetFiles())
            printf("%d\t%s\n", library.GetIndexByPath(file), file.generic_string().c_str());
        return 0;
    }
    if (verb == "import" && argc == 3) {
        const std::filesystem::path imported = library.ImportFile(argv[2]);
        if (imported.empty()) return 1;
        printf("%s\n", imported.generic_string().c_str());
        return 0;
    }
    if (verb == "export" && argc == 4) return library.ExportNarration(argv[2], argv[3]) ? 0 : 1;
    if (verb == "rename" && argc == 4) return library.RenameFile(argv[2], argv[3]) ? 0 : 1;
    if (verb == "move" && argc == 5) {
        int index = 0;
        if (!ParseInt(argv[4], index) || index < 0) {
            fprintf(stderr, "qvistor: INDEX must be a whole number from 0\n");
            return 2;
        }
        return library.RenameFile(argv[2], argv[3]) && library.MoveFilePath(argv[2], argv[3], index) ? 0 : 1;
    }
    if (verb == "remove" && argc == 3) {
        if (library.RemoveFile(argv[2])) return 0;
        fprintf(stderr, "qvistor: %s is not in the narration library\n", argv[2]);
        return 1;
    }
    return Usage(usage);
}

}  // namespace QvApp
