// The data libraries through the exports: volume entries put, saved and read back equal by a
// fresh library (and by qvistor library list) with nothing left of the temporary and backup
// files, and a save cut between its renames recovered; a slide show exported and imported
// gives the same slides; teleprompter texts are kept byte for byte and a null text changes
// nothing; the type and format codes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostfixture.h"

namespace {

namespace fs = std::filesystem;

class LibraryExportsTest : public FolderExportHost {
protected:
    LibraryExportsTest() : FolderExportHost("libraryexports_") {}
    void SetUp() override {
        FolderExportHost::SetUp();
        // Each test starts from empty libraries of its own.
        UseOwnHome();
        ASSERT_EQ(ProgramData().string().rfind(m_folder.string(), 0), 0u) << ProgramData();
    }
    static fs::path ProgramData() {
        void* relative = CSharp_new_path("");
        void* absolute = CSharp_FileSystem_GetAbsolutePath(relative, 5);
        fs::path path = Text(CSharp_path_string_(absolute));
        CSharp_delete_path(absolute);
        CSharp_delete_path(relative);
        return path;
    }
    static std::string Run(const std::string& command) {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        char line[1024];
        while (pipe && fgets(line, sizeof line, pipe)) output += line;
        if (pipe) pclose(pipe);
        return output;
    }
};

struct EntryText {
    void (*set)(void*, const char*);
    const char* (*get)(void*);
    const char* value;
};

// Every field of an entry survives put, save and a reload by another library object and by
// another program; the index is replaced through its temporary and backup files, and a save
// cut after the old index was set aside is recovered from the backup.
TEST_F(LibraryExportsTest, VolumeEntriesSaveAndReloadEqual) {
    const std::vector<EntryText> texts = {
        {CSharp_VolumeLibrary_LibraryEntry_path_set, CSharp_VolumeLibrary_LibraryEntry_path_get, "/data/cells.qvproj"},
        {CSharp_VolumeLibrary_LibraryEntry_displayPath_set, CSharp_VolumeLibrary_LibraryEntry_displayPath_get, "Lab/2026"},
        {CSharp_VolumeLibrary_LibraryEntry_notes_set, CSharp_VolumeLibrary_LibraryEntry_notes_get, "tab\there, \"quoted\", é"},
        {CSharp_VolumeLibrary_LibraryEntry_name_set, CSharp_VolumeLibrary_LibraryEntry_name_get, "cells"},
        {CSharp_VolumeLibrary_LibraryEntry_voxelSize_set, CSharp_VolumeLibrary_LibraryEntry_voxelSize_get, "0.5 x 0.5 x 2 um"},
        {CSharp_VolumeLibrary_LibraryEntry_thumbnail_set, CSharp_VolumeLibrary_LibraryEntry_thumbnail_get, "iVBORw0KGgo="},
        {CSharp_VolumeLibrary_LibraryEntry_creationDate_set, CSharp_VolumeLibrary_LibraryEntry_creationDate_get, "2026-12-16"},
        {CSharp_VolumeLibrary_LibraryEntry_dataType_set, CSharp_VolumeLibrary_LibraryEntry_dataType_get, "16 bit"},
    };
    void* library = CSharp_new_VolumeLibrary();
    ASSERT_TRUE(CSharp_VolumeLibrary_ReloadLibrary(library));
    void* entry = CSharp_new_VolumeLibrary_LibraryEntry();
    EXPECT_FALSE(CSharp_VolumeLibrary_LibraryEntry_mandatory_get(entry));
    EXPECT_TRUE(CSharp_VolumeLibrary_LibraryEntry_local_get(entry));
    // An entry without a name changes nothing.
    void* entriesBefore = CSharp_VolumeLibrary_GetLibraryEntries(library);
    const unsigned before = CSharp_VolumeLibraryList_size(entriesBefore);
    CSharp_delete_VolumeLibraryList(entriesBefore);
    CSharp_VolumeLibrary_PutEntry__SWIG_2(library, entry);
    void* entries = CSharp_VolumeLibrary_GetLibraryEntries(library);
    EXPECT_EQ(CSharp_VolumeLibraryList_size(entries), before);
    CSharp_delete_VolumeLibraryList(entries);
    for (const EntryText& text : texts) text.set(entry, text.value);
    CSharp_VolumeLibrary_LibraryEntry_type_set(entry, 1);
    CSharp_VolumeLibrary_LibraryEntry_grade_set(entry, 4);
    CSharp_VolumeLibrary_LibraryEntry_mandatory_set(entry, true);
    CSharp_VolumeLibrary_LibraryEntry_local_set(entry, false);
    EXPECT_TRUE(CSharp_VolumeLibrary_PutEntry__SWIG_0(library, entry, "hash-of-cells", true));
    CSharp_delete_VolumeLibrary_LibraryEntry(entry);
    const fs::path index = Text(CSharp_VolumeLibrary_GetFilePath(library));
    ASSERT_TRUE(fs::exists(index)) << index;
    EXPECT_FALSE(fs::exists(index.string() + ".tmp"));
    EXPECT_FALSE(fs::exists(index.string() + ".bak"));
    CSharp_delete_VolumeLibrary(library);

    auto expectEqual = [&](const char* when) {
        SCOPED_TRACE(when);
        void* fresh = CSharp_new_VolumeLibrary();
        ASSERT_TRUE(CSharp_VolumeLibrary_ReloadLibrary(fresh));
        void* got = CSharp_VolumeLibrary_GetProjectByHash(fresh, "hash-of-cells");
        for (const EntryText& text : texts) EXPECT_EQ(Text(text.get(got)), text.value);
        EXPECT_EQ(CSharp_VolumeLibrary_LibraryEntry_type_get(got), 1);
        EXPECT_EQ(CSharp_VolumeLibrary_LibraryEntry_grade_get(got), 4);
        EXPECT_TRUE(CSharp_VolumeLibrary_LibraryEntry_mandatory_get(got));
        EXPECT_FALSE(CSharp_VolumeLibrary_LibraryEntry_local_get(got));
        EXPECT_EQ(Text(CSharp_VolumeLibrary_GetHashByProject(fresh, "cells")), "hash-of-cells");
        CSharp_delete_VolumeLibrary_LibraryEntry(got);
        CSharp_delete_VolumeLibrary(fresh);
    };
    expectEqual("read back");
    // Another program lists the entry the host put.
    const std::string listed = Run(std::string(QV_QVISTOR_APP) + " library list");  // the same QVISTOR_HOME
    EXPECT_NE(listed.find("cells\t/data/cells.qvproj\tLab/2026\t16 bit\n"), std::string::npos) << listed;
    // A save cut after the old index went to its backup: the next reload takes the backup.
    fs::rename(index, index.string() + ".bak");
    expectEqual("recovered from the backup");
    EXPECT_TRUE(fs::exists(index));
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(LibraryExportsTest, RemoteProjectCallbackAndTypeText) {
    static std::vector<std::string> s_opened;
    s_opened.clear();
    void* library = CSharp_new_VolumeLibrary();
    // Nothing set: nothing is called.
    CSharp_VolumeLibrary_TriggerRemoteProjectOpenedCallback(library, "early");
    void* callback = CSharp_new_CSharpCallback();
    CSharp_CSharpCallback_director_connect(callback, nullptr, [](const char* name) { s_opened.push_back(Text(name)); },
                                           nullptr, nullptr);
    CSharp_VolumeLibrary_SetRemoteProjectOpenedCallback(library, callback);
    CSharp_VolumeLibrary_TriggerRemoteProjectOpenedCallback(library, "remote cells");
    EXPECT_EQ(s_opened, std::vector<std::string>{"remote cells"});
    CSharp_VolumeLibrary_SetRemoteProjectOpenedCallback(library, nullptr);
    CSharp_delete_CSharpCallback(callback);
    CSharp_delete_VolumeLibrary(library);
    for (auto [type, text] : {std::pair{0, "dense"}, {1, "sparse"}, {2, ""}, {-1, ""}})
        EXPECT_EQ(Text(CSharp_VolumeLibrary_LibraryEntry_GetTypeString(type)), text) << type;
    // Supplemental formats, compared in upper case.
    for (auto [name, format] : {std::pair{"slide.png", 1}, {"SLIDE.PNG", 1}, {"session.qvc", 2}, {"folder", 3},
                                {"paper.pdf", 0}, {"photo.jpg", 0}}) {
        void* path = CSharp_new_path(name);
        EXPECT_EQ(CSharp_SupplementalLibrary_GetFileFormat(path), format) << name;
        CSharp_delete_path(path);
    }
}

// The slides of a folder go out as one archive and come back as a new folder with the same
// pictures in the same order.
TEST_F(LibraryExportsTest, SlideShowExportedAndImportedGivesTheSameSlides) {
    void* library = CSharp_new_SupplementalLibrary();
    ASSERT_TRUE(CSharp_SupplementalLibrary_ReloadLibrary(library));
    const fs::path source = m_folder / "talk";
    fs::create_directories(source);
    // Three small PNG pictures of different sizes, written by Python's zlib (no imaging library).
    for (int i = 1; i <= 3; ++i) {
        const fs::path picture = source / ("slide" + std::to_string(i) + ".png");
        const std::string python =
            "python3 -c \"import struct, sys, zlib\n"
            "w, h = int(sys.argv[2]), 3\n"
            "raw = b''.join(b'\\\\x00' + bytes([(x * 40 + w) % 256 for x in range(w * 3)]) for _ in range(h))\n"
            "chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
            "open(sys.argv[1], 'wb').write(b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))"
            " + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\" " +
            picture.string() + " " + std::to_string(i + 1);
        ASSERT_EQ(std::system(python.c_str()), 0);
    }
    void* folder = CSharp_new_path(source.string().c_str());
    void* added = CSharp_SupplementalLibrary_AddFile(library, folder);
    const std::string libraryFolder = Text(CSharp_path_string_(added));
    CSharp_delete_path(added);
    CSharp_delete_path(folder);
    ASSERT_FALSE(libraryFolder.empty());
    auto slidesOf = [&](const std::string& directory) {
        void* path = CSharp_new_path(directory.c_str());
        CSharp_SupplementalLibrary_SetActiveFilesList(library, path);
        CSharp_delete_path(path);
        void* list = CSharp_SupplementalLibrary_GetActiveFilesList(library);
        std::vector<std::string> names;
        std::vector<std::string> bytes;
        for (unsigned i = 0; i < CSharp_PathList_size(list); ++i) {
            const fs::path slide = Text(CSharp_path_string_(CSharp_PathList_getitem(list, int(i))));
            names.push_back(slide.filename().string());
            void* absolute = CSharp_FileSystem_GetAbsolutePath(CSharp_PathList_getitem(list, int(i)), 5);
            std::ifstream in(Text(CSharp_path_string_(absolute)), std::ios::binary);
            CSharp_delete_path(absolute);
            bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        CSharp_delete_PathList(list);
        return std::pair{names, bytes};
    };
    const auto original = slidesOf(fs::path(libraryFolder).filename().string());
    // The library numbers the slides as it found them; the import must keep that order.
    std::vector<std::string> sorted = original.first;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::string>{"slide1.png", "slide2.png", "slide3.png"}));
    const fs::path archive = m_folder / "talk-out";
    void* from = CSharp_new_path(libraryFolder.c_str());
    void* to = CSharp_new_path(archive.string().c_str());
    CSharp_SupplementalLibrary_ExportSlideShow(library, from, to);
    CSharp_delete_path(from);
    CSharp_delete_path(to);
    const fs::path written = archive.string() + ".qvSlides";
    ASSERT_TRUE(fs::exists(written));
    void* archivePath = CSharp_new_path(written.string().c_str());
    void* imported = CSharp_SupplementalLibrary_ImportSlideShow(library, archivePath);
    CSharp_delete_path(archivePath);
    ASSERT_GT(CSharp_PathList_size(imported), 0u);
    const std::string newFolder = Text(CSharp_path_string_(CSharp_PathList_getitem(imported, 0)));
    CSharp_delete_PathList(imported);
    EXPECT_NE(newFolder, libraryFolder);
    const auto copy = slidesOf(fs::path(newFolder).filename().string());
    EXPECT_EQ(copy, original);
    CSharp_delete_SupplementalLibrary(library);
}

// Texts are kept byte for byte (line ends, tabs, UTF-8, an empty text); a null text is
// refused and creates or changes nothing.
TEST_F(LibraryExportsTest, TeleprompterTextsAreByteExactAndNullChangesNothing) {
    void* library = CSharp_new_TeleprompterScriptLibrary();
    ASSERT_TRUE(CSharp_TeleprompterScriptLibrary_ReloadLibrary(library));
    const std::vector<std::pair<const char*, std::string>> scripts = {
        {"opening", "Welcome.\r\nLine two\twith a tab\n\nÜber café – 体积\n"},
        {"empty", ""},
        {"spaces", "   trailing   "},
    };
    for (const auto& [name, text] : scripts)
        EXPECT_TRUE(CSharp_TeleprompterScriptLibrary_CreateScript(library, name, const_cast<char*>(text.c_str()))) << name;
    CSharp_delete_TeleprompterScriptLibrary(library);
    library = CSharp_new_TeleprompterScriptLibrary();
    ASSERT_TRUE(CSharp_TeleprompterScriptLibrary_ReloadLibrary(library));
    for (const auto& [name, text] : scripts) EXPECT_EQ(Text(CSharp_TeleprompterScriptLibrary_GetScript(library, name)), text);
    void* names = CSharp_TeleprompterScriptLibrary_GetScriptNames(library);
    EXPECT_EQ(CSharp_PathList_size(names), 3u);
    CSharp_delete_PathList(names);

    TakeReports();
    EXPECT_FALSE(CSharp_TeleprompterScriptLibrary_CreateScript(library, "nothing", nullptr));
    CSharp_TeleprompterScriptLibrary_ReplaceScriptText(library, "opening", nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    for (const HostReport& report : reports) {
        EXPECT_EQ(report.kind, "null");
        EXPECT_EQ(report.message, "null string");
    }
    EXPECT_FALSE(CSharp_TeleprompterScriptLibrary_HasScript(library, "nothing"));
    EXPECT_EQ(Text(CSharp_TeleprompterScriptLibrary_GetScript(library, "opening")), scripts[0].second);
    CSharp_delete_TeleprompterScriptLibrary(library);
}

}  // namespace
