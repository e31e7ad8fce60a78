#include "datalibraries/volumelibrary.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

TEST(VolumeLibrary, EntriesPersistAndAreFoundByFullPath) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    VolumeLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.GetLibraryEntries().empty());

    VolumeLibrary::LibraryEntry cells;
    cells.name = "cells";
    cells.path = (dir / "a" / "cells.qvg").string();
    ASSERT_TRUE(library.PutEntry(cells, "hash1", true));
    VolumeLibrary::LibraryEntry nameless;
    EXPECT_TRUE(library.PutEntry(nameless, "", true));
    EXPECT_EQ(library.GetLibraryEntries().size(), 1u);

    VolumeLibrary reloaded;
    reloaded.ReloadLibrary();
    ASSERT_TRUE(reloaded.HasEntry("cells"));
    EXPECT_EQ(reloaded.GetEntry("cells").path, cells.path);
    EXPECT_EQ(reloaded.GetProjectByHash("hash1"), "cells");
    EXPECT_TRUE(reloaded.GetEntry("other").name.empty());

    // By path: the same file under another spelling matches; a file of the same stem in
    // another folder does not.
    EXPECT_EQ(reloaded.GetEntryFromPath((dir / "a" / "." / "cells.qvg").string()).name, "cells");
    EXPECT_EQ(reloaded.GetEntryFromPath((dir / "b" / ".." / "a" / "cells.qvg").string()).name, "cells");
    const VolumeLibrary::LibraryEntry other = reloaded.GetEntryFromPath((dir / "b" / "cells.qvg").string());
    EXPECT_TRUE(other.name.empty());
    EXPECT_TRUE(other.local);
    EXPECT_TRUE(reloaded.GetEntryFromPath("").name.empty());
}

TEST(VolumeLibrary, ADamagedIndexIsKeptAsideAndTheLibraryStartsEmpty) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    std::filesystem::create_directories(VolumeLibrary::GetIndexPath().parent_path());
    QvTest::WriteFileBytes(VolumeLibrary::GetIndexPath(), "{\"entries\": [ {\"name\": ");
    VolumeLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.GetLibraryEntries().empty());
    EXPECT_TRUE(log.Contains("cannot be read"));
    EXPECT_TRUE(std::filesystem::exists(VolumeLibrary::GetIndexPath().string() + ".damaged"));

    int calls = 0;
    library.SetRemoteProjectOpenedCallback([&](const std::string& name) { calls += name == "remote"; });
    library.TriggerRemoteProjectOpenedCallback("remote");
    EXPECT_EQ(calls, 1);
}

// Two projects of one name in different folders keep entries of their own: the second
// neither takes the first's entry nor overwrites its thumbnail and dates.
TEST(VolumeLibrary, ProjectsOfOneNameInTwoFoldersKeepTheirOwnEntries) {
    QvTest::ScratchHome home;
    QvTest::ScratchDir dir;
    VolumeLibrary library;
    library.ReloadLibrary();
    VolumeLibrary::LibraryEntry first = library.EnsureEntryForPath((dir / "a" / "cells.qvg").string());
    EXPECT_EQ(first.name, "cells");
    first.thumbnail = "first's picture";
    first.creationDate = "2020";
    ASSERT_TRUE(library.PutEntry(first, "", true));
    const VolumeLibrary::LibraryEntry second = library.EnsureEntryForPath((dir / "b" / "cells.qvg").string());
    EXPECT_EQ(second.name, "cells (2)");
    EXPECT_EQ(second.path, (dir / "b" / "cells.qvg").string());
    EXPECT_EQ(library.GetEntry("cells").thumbnail, "first's picture");
    EXPECT_EQ(library.GetEntry("cells").path, first.path);
    // Each file finds its own entry again.
    EXPECT_EQ(library.EnsureEntryForPath((dir / "a" / "cells.qvg").string()).name, "cells");
    EXPECT_EQ(library.EnsureEntryForPath((dir / "b" / "cells.qvg").string()).name, "cells (2)");
    EXPECT_EQ(library.GetLibraryEntries().size(), 2u);
}

// An index nested past the parser's depth limit is a damaged index: set aside, never a crash.
TEST(VolumeLibrary, ADeeplyNestedIndexIsKeptAsideAsDamaged) {
    QvTest::ScratchHome home;
    QvTest::LogRecorder log;
    std::filesystem::create_directories(VolumeLibrary::GetIndexPath().parent_path());
    QvTest::WriteFileBytes(VolumeLibrary::GetIndexPath(), std::string(1001, '[') + std::string(1001, ']'));
    VolumeLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.GetLibraryEntries().empty());
    EXPECT_TRUE(log.Contains("cannot be read"));
    EXPECT_TRUE(std::filesystem::exists(VolumeLibrary::GetIndexPath().string() + ".damaged"));
}
