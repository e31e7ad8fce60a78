/*
 * Runs one action on the supplemental library per call: the verb and the exact argument count
 * select a branch, and whatever matches none ends in the usage text with exit code 2. The library
 * is loaded from disk before the verb is looked at, so a failed load stops each action alike.
 * Folder arguments pass through two helpers that accept a short or a full spelling, one giving the
 * path inside the library and the other the path with the library's folder in front.
 */
#include "apps/qvistor/slidescommand.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "configsettings/configmanager.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "kzframework/kzassert.h"

namespace QvApp {

namespace {

namespace fs = std::filesystem;

// A folder named either below the supplemental folder ("Talks") or as a library path
// ("supplemental/Talks"); "" and "supplemental" name the folder itself.
fs::path DeckFolder(const std::string& text) {
    // "supplemental/Talks" becomes "Talks", and "Talks" stays as it is. "supplemental" alone
    // becomes ".", which the last line turns into the empty path.
    fs::path folder(text);
    if (!folder.empty() && folder.begin()->string() == SupplementalLibrary::k_folderName)
        folder = folder.lexically_relative(SupplementalLibrary::k_folderName);
    return folder == "." ? fs::path() : folder;
}

// Both spellings lead to the same result: "Talks" and "supplemental/Talks" give
// "supplemental/Talks".
fs::path DeckLibraryPath(const std::string& text) { return fs::path(SupplementalLibrary::k_folderName) / DeckFolder(text); }

// Prints tab-separated lines: the indexed entries, with a slash after folders, then the active
// folder and its slides counted from 0.
int ListSlides(SupplementalLibrary& library) {
    const SupplementalLibrary::PathList folders = library.GetFolders();
    for (const auto& [path, index] : library.GetIndexMap()) {
        const bool folder = std::find(folders.begin(), folders.end(), path) != folders.end();
        printf("%d\t%s%s\n", index, path.generic_string().c_str(), folder ? "/" : "");
    }
    printf("active\t%s\n", fs::path(fs::path(SupplementalLibrary::k_folderName) / library.GetActivePath()).generic_string().c_str());
    int slide = 0;
    for (const fs::path& file : library.GetActiveFilesList()) printf("slide %d\t%s\n", slide++, file.generic_string().c_str());
    return 0;
}

}  // namespace

int SlidesCommand(int argc, char** argv) {
    const char* usage =
        "qvistor slides list | add FILE | remove PATH | rename PATH NEW_PATH | move PATH FOLDER INDEX |\n"
        "       activate FOLDER | export FOLDER OUT.qvSlides | import FILE.qvSlides\n"
        "       (PATH: supplemental/... below the program-data folder)";
    if (argc < 2) {
        fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    LoggingFunc = ErrorsToStderr;
    // Loaded ahead of the library, which is set up and read from disk just below.
    ConfigManager::LoadConfig();
    const std::string verb = argv[1];
    SupplementalLibrary library;
    if (!library.ReloadLibrary()) {
        return CommandFailed("the supplemental library cannot be read; nothing was changed");
    }
    if (verb == "list" && argc == 2) return ListSlides(library);
    if (verb == "add" && argc == 3) {
        const fs::path added = library.AddFile(argv[2]);
        if (added.empty()) return 1;
        printf("%s\n", added.generic_string().c_str());
        return 0;
    }
    if (verb == "remove" && argc == 3) return library.RemoveFile(argv[2]) ? 0 : 1;
    if (verb == "rename" && argc == 4) return library.RenameFile(argv[2], argv[3]) ? 0 : 1;
    if (verb == "move" && argc == 5) {
        int index = 0;
        const std::string text = argv[4];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
        // The whole text must be a number, so "3x" and "-1" are both refused before a file is
        // touched.
        if (error != std::errc() || end != text.data() + text.size() || index < 0) {
            return CommandFailed("INDEX must be a whole number from 0", 2);
        }
        const fs::path from = argv[2];
        // The file keeps its name in the new folder: moving "supplemental/A/x.png" to "B" gives
        // "supplemental/B/x.png".
        const fs::path to = DeckLibraryPath(argv[3]) / from.filename();
        // The index is set only after the rename succeeded, because it applies to the entry at its
        // new path.
        return library.RenameFile(from, to) && library.MoveFilePath(from, to, index) ? 0 : 1;
    }
    if (verb == "activate" && argc == 3) {
        const fs::path folder = DeckFolder(argv[2]);
        std::error_code error;
        // With the error code, a folder that cannot be examined gives false instead of an
        // exception.
        if (!fs::is_directory(SupplementalLibrary::Absolute(DeckLibraryPath(argv[2])), error)) {
            return CommandFailed(Refusal("%s is not a folder of the supplemental library", argv[2]));
        }
        library.SetActiveFilesList(folder);
        // Reading the active path back shows whether the library accepted the folder.
        if (library.GetActivePath() != folder) return 1;
        return ListSlides(library);
    }
    if (verb == "export" && argc == 4) {
        fs::path destination = argv[3];
        // "talk.qvSlides" and "talk" both reach the export as "talk". The match is case-sensitive,
        // so other endings stay part of the name.
        if (destination.extension() == ".qvSlides") destination.replace_extension();
        return library.ExportSlideShow(DeckLibraryPath(argv[2]), destination) ? 0 : 1;
    }
    if (verb == "import" && argc == 3) {
        const SupplementalLibrary::PathList imported = library.ImportSlideShow(argv[2]);
        if (imported.empty()) return 1;
        for (const fs::path& path : imported) printf("%s\n", path.generic_string().c_str());
        return 0;
    }
    fprintf(stderr, "usage: %s\n", usage);
    return 2;
}

}  // namespace QvApp
