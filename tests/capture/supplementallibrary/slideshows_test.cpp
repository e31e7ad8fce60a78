// Slide shows: a library folder packed as ".qvSlides" and unpacked again as a new folder with
// its numbering, and archives from outside that must change nothing outside the library.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// The tests name entries by library-relative paths such as "supplemental/Talk" and turn them into
// places on disk here. The empty name gives the folder that holds both the library and its index
// file.
fs::path Library(const fs::path& name) { return SupplementalLibrary::Absolute(name); }

// Bitwise CRC-32 as zip headers carry it, without a lookup table. The register starts with all
// bits set and is inverted at the end, so empty data gives 0 and "a" gives 0xe8b7be43.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // Unsigned 0 - 1 wraps to 0xffffffff, so the mask lets the polynomial through when the bit
        // shifted out is 1 and blanks it when that bit is 0.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A stored zip of the given entries, names exactly as given: archives of other makers.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Two buffers grow side by side: "out" takes the local headers with their data, "central" the
    // directory that has to follow the last of them.
    std::string out, central;
    const auto put = [](std::string& to, uint32_t value, int bytes) {
        // Lowest byte first, as zip wants it: 0x04034b50 in 4 bytes becomes 50 4b 03 04, which
        // begins with "PK".
        for (int k = 0; k < bytes; ++k) to += char((value >> (8 * k)) & 0xff);
    };
    for (const auto& [name, data] : entries) {
        // The offset must be read before this entry's header is appended. A local header is 30
        // bytes, so after {"a.txt", "a"} the next entry starts at 30 + 5 + 1 = 36.
        const uint32_t offset = uint32_t(out.size()), crc = Crc32(data), size = uint32_t(data.size());
        put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 4);
        // The size goes in twice, as packed and as unpacked size. They agree because the method
        // field above is 0, meaning stored.
        put(out, crc, 4), put(out, size, 4), put(out, size, 4), put(out, uint32_t(name.size()), 2), put(out, 0, 2);
        out += name + data;
        // The directory record repeats the checksum, sizes and name of the local header and ends
        // with the offset. It has to stay in step with the fields above, or a reader will not find
        // the entry.
        put(central, 0x02014b50, 4), put(central, 20, 2), put(central, 20, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 4), put(central, crc, 4), put(central, size, 4), put(central, size, 4);
        put(central, uint32_t(name.size()), 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 2), put(central, 0, 4), put(central, offset, 4);
        central += name;
    }
    // Taken before the directory is appended, since the end record must point at its first byte.
    const uint32_t centralOffset = uint32_t(out.size());
    out += central;
    put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, uint32_t(entries.size()), 2);
    put(out, uint32_t(entries.size()), 2), put(out, uint32_t(central.size()), 4), put(out, centralOffset, 4), put(out, 0, 2);
    return out;
}

// Keeps the order in which the reader reports the entries; the export test relies on it when it
// looks at the last name.
std::vector<std::string> EntryNames(const fs::path& archive) {
    KZ::FileHandle file = KZ::OpenDiskFile(archive, KZ::IFile::FILE_READ);
    KZ::ZipReader reader(file);
    std::vector<std::string> names;
    for (const KZ::ZipFileEntry& entry : reader.GetEntries()) names.push_back(entry.filename);
    return names;
}

// Gives each test a library holding one deck, "Talk", nested three folders deep. The scratch home
// is declared before the library, so it is built first and removed last, and the library never
// works outside it.
class SlideShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetStringVariable(SupplementalLibrary::k_activeDirectoryVariable, "");
        fs::create_directories(Library("supplemental/Talk/Sub/Deeper"));
        // The three files differ in content as well as in kind, so a file restored under another's
        // name would show.
        QvTest::WriteFileBytes(Library("supplemental/Talk/s1.png"), "one");
        QvTest::WriteFileBytes(Library("supplemental/Talk/Sub/s2.qvc"), "two");
        QvTest::WriteFileBytes(Library("supplemental/Talk/Sub/Deeper/s3.txt"), "three");
        // The numbers have gaps (4, 2 and 7 stand alone in their folders). An import that merely
        // counted from 0 would therefore give a different map.
        QvTest::WriteFileBytes(Library(SupplementalLibrary::k_indexName),
                               R"([{"index": 0, "path": "supplemental/Talk"},
                                   {"index": 1, "path": "supplemental/Talk/s1.png"},
                                   {"index": 0, "path": "supplemental/Talk/Sub"},
                                   {"index": 4, "path": "supplemental/Talk/Sub/s2.qvc"},
                                   {"index": 2, "path": "supplemental/Talk/Sub/Deeper"},
                                   {"index": 7, "path": "supplemental/Talk/Sub/Deeper/s3.txt"}])");
        ASSERT_TRUE(m_library.ReloadLibrary());
    }

    // The indices of the entries below a folder, by their path relative to it.
    std::map<std::string, int> IndicesBelow(const fs::path& folder) {
        std::map<std::string, int> indices;
        for (const auto& [path, index] : m_library.GetIndexMap()) {
            // "supplemental/Talk2/s1.png" relative to "supplemental/Talk" is "../Talk2/s1.png" and
            // is dropped, which a plain text prefix would have let in. The folder itself comes out
            // as "." and stays, so its own index is compared too.
            const fs::path relative = path.lexically_relative(folder);
            if (!relative.empty() && *relative.begin() != "..") indices[relative.generic_string()] = index;
        }
        return indices;
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_outside;
    SupplementalLibrary m_library;
};

TEST_F(SlideShowTest, ExportThenImportRestoresFilesAndIndices) {
    // A user's own "indices.json" stays where it is and is not packed.
    QvTest::WriteFileBytes(Library("supplemental/Talk/indices.json"), "mine");
    ASSERT_TRUE(m_library.ExportSlideShow("supplemental/Talk", m_outside / "Talk"));
    EXPECT_EQ(QvTest::ReadFileBytes(Library("supplemental/Talk/indices.json")), "mine");
    const std::vector<std::string> names = EntryNames(m_outside / "Talk.qvSlides");
    // Three files and the generated list of indices. Had the user's file of the same name been
    // packed as well, there would be five.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names.back(), "indices.json");
    // The user's file is not in the archive, so it has to go before the snapshot below or the
    // restored folder could not match it.
    fs::remove(Library("supplemental/Talk/indices.json"));

    // Both snapshots must precede RemoveFile, which takes the files and their index entries away.
    const auto files = QvTest::FolderContents(Library("supplemental/Talk"));
    const auto indices = IndicesBelow("supplemental/Talk");
    ASSERT_TRUE(m_library.RemoveFile("supplemental/Talk"));
    ASSERT_FALSE(fs::exists(Library("supplemental/Talk")));

    const SupplementalLibrary::PathList imported = m_library.ImportSlideShow(m_outside / "Talk.qvSlides");
    ASSERT_FALSE(imported.empty());
    EXPECT_EQ(imported.front(), fs::path("supplemental/Talk"));
    // The folders Talk, Sub and Deeper plus one file in each.
    EXPECT_EQ(imported.size(), 6u);
    EXPECT_EQ(QvTest::FolderContents(Library("supplemental/Talk")), files);
    EXPECT_EQ(IndicesBelow("supplemental/Talk"), indices);
    EXPECT_EQ(m_library.GetFiles()[SupplementalLibrary::QVC], SupplementalLibrary::PathList{"supplemental/Talk/Sub/s2.qvc"});
    EXPECT_FALSE(fs::exists(Library("supplemental/Talk/indices.json")));
    EXPECT_FALSE(fs::exists(Library("supplementalImport.tmp")));

    // Again onto the taken name: the first deck keeps its files, the second gets a name of
    // its own, and each folder is listed once.
    QvTest::WriteFileBytes(Library("supplemental/Talk/s1.png"), "changed");
    const SupplementalLibrary::PathList again = m_library.ImportSlideShow(m_outside / "Talk.qvSlides");
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), fs::path("supplemental/Talk2"));
    EXPECT_EQ(QvTest::ReadFileBytes(Library("supplemental/Talk/s1.png")), "changed");
    // The first deck now holds "changed" and the archive still "one", so these two reads tell
    // which folder the second import wrote to.
    EXPECT_EQ(QvTest::ReadFileBytes(Library("supplemental/Talk2/s1.png")), "one");
    const SupplementalLibrary::PathList folders = m_library.GetFolders();
    EXPECT_EQ(std::count(folders.begin(), folders.end(), fs::path("supplemental/Talk")), 1);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), fs::path("supplemental/Talk2")), 1);
}

TEST_F(SlideShowTest, EmptyFoldersAndSingleFiles) {
    fs::create_directories(Library("supplemental/Empty"));
    ASSERT_TRUE(m_library.ExportSlideShow("supplemental/Empty", m_outside / "Empty"));
    // A folder without files still makes a valid archive, holding just the list of indices. That
    // list reads "null", the same text the library saves for an index without entries.
    EXPECT_EQ(EntryNames(m_outside / "Empty.qvSlides"), std::vector<std::string>{"indices.json"});
    KZ::FileHandle file = KZ::OpenDiskFile(m_outside / "Empty.qvSlides", KZ::IFile::FILE_READ);
    KZ::ZipReader reader(file);
    EXPECT_EQ(reader.OpenFile("indices.json").ReadAll(), "null\n");
    // A file is copied as it is, under exactly the name given.
    ASSERT_TRUE(m_library.ExportSlideShow("supplemental/Talk/s1.png", m_outside / "copy"));
    EXPECT_EQ(QvTest::ReadFileBytes(m_outside / "copy"), "one");
    // Paths of no library folder write nothing.
    for (const char* source : {"supplemental/../..", "/etc", "supplemental/Missing"})
        EXPECT_FALSE(m_library.ExportSlideShow(source, m_outside / "x")) << source;
    // Folder exports append the extension to the given name, so a refused folder must not leave
    // this file behind.
    EXPECT_FALSE(fs::exists(m_outside / "x.qvSlides"));
}

TEST_F(SlideShowTest, ArchivesFromOutsideChangeNothingOutsideTheLibrary) {
    // The first climbing archive starts with a harmless "a.txt". Since the folder contents must
    // stay as they were, one bad name has to refuse the whole archive, not just its own entry.
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"no zip", "hello"},
        {"a climbing name", StoredZip({{"a.txt", "a"}, {"../escape.txt", "x"}})},
        {"an absolute name", StoredZip({{"/tmp/escape.txt", "x"}})},
        {"a climbing inner name", StoredZip({{"a/../../escape.txt", "x"}})},
        {"a backslash name", StoredZip({{"..\\escape.txt", "x"}})},
    };
    const fs::path data = Library("");
    for (const auto& c : refused) {
        // Taken anew in each round, before the import. The archive itself is written to the
        // outside folder and so does not disturb the comparison.
        const auto before = QvTest::FolderContents(data);
        const auto index = m_library.GetIndexMap();
        QvTest::WriteFileBytes(m_outside / "Evil.qvSlides", c.bytes);
        EXPECT_TRUE(m_library.ImportSlideShow(m_outside / "Evil.qvSlides").empty()) << c.what;
        EXPECT_EQ(QvTest::FolderContents(data), before) << c.what;
        EXPECT_EQ(m_library.GetIndexMap(), index) << c.what;
        EXPECT_FALSE(fs::exists(m_outside / "escape.txt")) << c.what;
        EXPECT_FALSE(fs::exists(data.parent_path() / "escape.txt")) << c.what;
    }
    // Entries of "indices.json" that leave the deck are not registered.
    QvTest::WriteFileBytes(m_outside / "Deck.v2.qvSlides",
                           StoredZip({{"a.txt", "a"},
                                      {"indices.json", R"([{"index": 3, "path": "a.txt"},
                                                           {"index": 1, "path": "../../outside.txt"},
                                                           {"index": 2, "path": "/etc/passwd"}])"}}));
    const SupplementalLibrary::PathList imported = m_library.ImportSlideShow(m_outside / "Deck.v2.qvSlides");
    // A dot in the archive's stem would read as a file kind.
    EXPECT_EQ(imported, (SupplementalLibrary::PathList{"supplemental/Deck_v2", "supplemental/Deck_v2/a.txt"}));
    // The archive's number is kept although the deck holds a single file; it is not pulled down to
    // 0.
    EXPECT_EQ(m_library.GetIndexByPath("supplemental/Deck_v2/a.txt"), 3);
    for (const auto& [path, index] : m_library.GetIndexMap())
        EXPECT_EQ(path.begin()->string(), "supplemental") << path;
}

}  // namespace
