// Every library of the program-data folder, made and changed at once (as a script does, without
// a reload of its own): the change joins what its index held, and a library opened afterwards
// lists the earlier entries beside the new one.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/pythonscriptlibrary.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

using ListedNames = std::vector<std::string>;

fs::path ReopenData(const fs::path& name) { return KZ::FileSystem::GetAbsolutePath(name, KZ::Location::ProgramData); }

// A template, so that one helper serves all the library types; a type needs only a ReloadLibrary
// method. The result of the reload is not looked at, so a failed one would show only in the checks
// that follow.
template <typename Library>
void OpenFirst(Library& library, bool reload) {
    if (reload) library.ReloadLibrary();
}

// Drops folder and extension, so presentation/first.qvp and a folder narration/first both become
// "first" and every case can expect the same two names.
ListedNames ReopenStems(const std::vector<fs::path>& paths) {
    ListedNames names;
    for (const fs::path& path : paths) names.push_back(path.stem().string());
    return names;
}

// Both functions make a library of their own and let it go when they return, so what one call
// passes to the next has to go through the disk.
struct ReopenCase {
    const char* what;
    // Adds the entry `name` to a library made here, reloaded first when `reload`.
    std::function<bool(const std::string& name, bool reload)> add;
    // What a library made and reloaded afterwards lists.
    std::function<ListedNames()> list;
};

}  // namespace

// The second entry is added by a library that was never reloaded. If it saved only what it had in
// memory, the index would lose "first" and the final list would hold "second" alone.
TEST(LibrariesReopened, AChangeToALibraryThatWasNotReloadedKeepsTheEarlierEntries) {
    const ReopenCase cases[] = {
        {"volume library entries (the Python example's steps)",
         [](const std::string& name, bool reload) {
             VolumeLibrary library;
             OpenFirst(library, reload);
             // The test never creates the .qvg file; the entry is only a name and a path in the
             // index.
             const VolumeLibrary::LibraryEntry entry = library.CreateEntryFromPath("/data/" + name + ".qvg", name);
             return library.PutEntry(entry) && library.HasEntry(name);
         },
         [] {
             VolumeLibrary library;
             library.ReloadLibrary();
             ListedNames names;
             for (const auto& entry : library.GetLibraryEntries()) names.push_back(entry.name);
             return names;
         }},
        {"volume library folders",
         [](const std::string& name, bool reload) {
             VolumeLibrary library;
             OpenFirst(library, reload);
             library.AddFolder(name);
             // AddFolder is called without using a result, so success is read from the folder list
             // of the same library.
             const ListedNames folders = library.GetFolders();
             return std::find(folders.begin(), folders.end(), name) != folders.end();
         },
         [] {
             VolumeLibrary library;
             library.ReloadLibrary();
             return library.GetFolders();
         }},
        {"narration folders",
         [](const std::string& name, bool reload) {
             // Made beforehand, so that CreateFolder has its parent folder even when no reload has
             // run.
             fs::create_directories(ReopenData(NarrationLibrary::k_folderName));
             NarrationLibrary library;
             OpenFirst(library, reload);
             return library.CreateFolder(ReopenData(fs::path(NarrationLibrary::k_folderName) / name));
         },
         [] {
             NarrationLibrary library;
             library.ReloadLibrary();
             return ReopenStems(library.GetFolders());
         }},
        {"supplemental folders",
         [](const std::string& name, bool reload) {
             // The parent folder is made first here too, for the call that skips the reload.
             fs::create_directories(ReopenData(SupplementalLibrary::k_folderName));
             SupplementalLibrary library;
             OpenFirst(library, reload);
             return library.AddFolder(ReopenData(fs::path(SupplementalLibrary::k_folderName) / name));
         },
         [] {
             SupplementalLibrary library;
             library.ReloadLibrary();
             return ReopenStems(library.GetFolders());
         }},
        {"presentations",
         [](const std::string& name, bool reload) {
             PresentationLibrary library;
             OpenFirst(library, reload);
             // Comparing with the exact path also catches a numbered name such as second2.qvp,
             // which would mean that the title was wrongly taken for used.
             return library.CreatePresentationFile(name, "", "", 0, {}, {}, {}) ==
                    fs::path(PresentationLibrary::k_folderName) / (name + ".qvp");
         },
         [] {
             PresentationLibrary library;
             library.ReloadLibrary();
             return ReopenStems(library.GetFiles());
         }},
        {"Python scripts",
         [](const std::string& name, bool reload) {
             PythonScriptLibrary library;
             OpenFirst(library, reload);
             return library.AddScript(name, "pythonScripts/" + name);
         },
         [] {
             PythonScriptLibrary library;
             library.ReloadLibrary();
             return ReopenStems(library.GetScriptNames());
         }},
        {"teleprompter scripts",
         [](const std::string& name, bool reload) {
             TeleprompterScriptLibrary library;
             OpenFirst(library, reload);
             return library.CreateScript(name, "text");
         },
         [] {
             TeleprompterScriptLibrary library;
             library.ReloadLibrary();
             return ReopenStems(library.GetScriptNames());
         }},
    };
    for (const ReopenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case, so every library starts empty and the two names can be used
        // again.
        QvTest::ScratchHome home;
        ASSERT_TRUE(c.add("first", true));
        // The order matters: the entry made with a reload must already be saved when the library
        // without one makes its change.
        ASSERT_TRUE(c.add("second", false));
        ListedNames listed = c.list();
        // An empty name in a list is neither of the two added entries, so it is dropped before the
        // comparison.
        listed.erase(std::remove(listed.begin(), listed.end(), ""), listed.end());
        // The libraries may list their entries in different orders; sorting leaves only the
        // question of which names are there.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (ListedNames{"first", "second"}));
    }
}
