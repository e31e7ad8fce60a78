// Narrations and presentations through the exports, without a running session: a player the
// host made refuses calls in the wrong state and audio blocks longer than its buffer, calls
// only the notification objects it was given; the serialised sizes; the records' fields as
// addresses and copies; the libraries write, list, read back and copy out their files and
// tell the host when one was saved; damaged files are refused.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostfixture.h"

namespace {

namespace fs = std::filesystem;

// Shared ground for the tests below: a folder and a home of their own, helpers for memory handles,
// and a static list in which callback objects leave their marks.
class NarrationExportsTest : public FolderExportHost {
protected:
    NarrationExportsTest() : FolderExportHost("narrationexports_") {}
    void SetUp() override {
        FolderExportHost::SetUp();
        // The list is static and outlives each test, so marks from an earlier one have to be
        // removed.
        s_calls.clear();
        // Each test starts from empty libraries of its own.
        UseOwnHome();
    }
    static fs::path ProgramDataFile(const char* relative) {
        void* path = CSharp_new_path(relative);
        void* absolute = CSharp_FileSystem_GetAbsolutePath(path, 5);
        // The text is copied into result before the path object it came from is deleted.
        fs::path result = Text(CSharp_path_string_(absolute));
        CSharp_delete_path(absolute);
        CSharp_delete_path(path);
        return result;
    }
    // A notification object whose calls are recorded under `name`.
    template <int k_tag>
    static void* Recorder() {
        // The exports take plain function pointers, which a lambda converts to only without
        // captures. The mark is therefore a template argument and the list a static member. A call
        // without text records "3", one with text "7:" and the text.
        void* callback = CSharp_new_CSharpCallback();
        CSharp_CSharpCallback_director_connect(
            callback, [] { s_calls.push_back(std::to_string(k_tag)); },
            [](const char* text) { s_calls.push_back(std::to_string(k_tag) + ":" + Text(text)); }, nullptr, nullptr);
        // The caller owns the object and must delete it, but only once nothing can call it any
        // more.
        return callback;
    }
    static void* MemoryWith(const std::string& bytes) {
        void* handle = MemoryHandle();
        if (!bytes.empty()) CSharp_FileHandle_Write__SWIG_0(handle, const_cast<char*>(bytes.data()), unsigned(bytes.size()));
        // Writing leaves the position at the end; without going back to the start, a reader would
        // find nothing.
        CSharp_FileHandle_Seek(handle, 0);
        return handle;
    }
    static std::string Contents(void* handle) {
        // The size comes from the handle and not from a terminator, so contents with zero bytes
        // are returned whole. The handle's position is moved by the read.
        std::string bytes(CSharp_FileHandle_GetSize(handle), '\0');
        CSharp_FileHandle_Seek(handle, 0);
        if (!bytes.empty()) CSharp_FileHandle_Read__SWIG_1(handle, bytes.data(), unsigned(bytes.size()));
        return bytes;
    }

    static inline std::vector<std::string> s_calls;
};

// Idle, the player refuses every call that needs another state, and calls no callback for
// them; the volume callback runs only once one is set.
TEST_F(NarrationExportsTest, PlayerRefusesWrongStateCallsAndLongAudioBlocks) {
    void* player = CSharp_new_NarrationPlayer(nullptr);
    void* play = Recorder<1>();
    void* stop = Recorder<2>();
    void* volume = Recorder<3>();
    // No callback is set yet, so this call has to do nothing rather than call through an empty
    // one.
    CSharp_NarrationPlayer_PerformVolumeCallback(player);
    EXPECT_TRUE(s_calls.empty());
    CSharp_NarrationPlayer_SetNarrationPlayCallback(player, play);
    CSharp_NarrationPlayer_SetNarrationStopCallback(player, stop);
    CSharp_NarrationPlayer_SetVolumeCallback(player, volume);
    EXPECT_FALSE(CSharp_NarrationPlayer_PausePlaying(player));
    EXPECT_FALSE(CSharp_NarrationPlayer_ResumePlaying(player));
    EXPECT_FALSE(CSharp_NarrationPlayer_StopPlaying(player));
    EXPECT_FALSE(CSharp_NarrationPlayer_StopRecording(player));
    EXPECT_FALSE(CSharp_NarrationPlayer_TrimRemaining(player));
    EXPECT_FALSE(CSharp_NarrationPlayer_SaveRecording(player));
    EXPECT_FALSE(CSharp_NarrationPlayer_Play(player, "not in any library"));
    // Seven refused calls in a row have left the player in state 0, the state it began in.
    EXPECT_EQ(CSharp_NarrationPlayer_GetState(player), 0);
    EXPECT_TRUE(s_calls.empty());
    CSharp_NarrationPlayer_PerformVolumeCallback(player);
    // Exactly one mark: the call made before the callback was set was not kept for later, and the
    // play and stop objects stayed silent.
    EXPECT_EQ(s_calls, std::vector<std::string>{"3"});

    // Audio blocks: up to the buffer's 2,708 bytes are taken, longer ones refused by name.
    std::vector<uint8_t> block(4096, 7);
    // The block is 4096 bytes long, so even the refused counts describe memory that exists and the
    // refusal depends on the count alone. The limit of 2,708 bytes equals 1,354 two-byte samples.
    struct AudioCase {
        const void* bytes;
        unsigned count;
        const char* report;  // "" for none
    };
    // 2708 is the last length that fits and 2709 the first that does not. An empty block and a
    // single byte, half a sample, are taken without a report, and a null pointer with a count is
    // reported as "null".
    for (const AudioCase c : {AudioCase{block.data(), 2708, ""}, AudioCase{block.data(), 0, ""},
                              AudioCase{block.data(), 1, ""}, AudioCase{block.data(), 2709, "range"},
                              AudioCase{block.data(), 4096, "range"}, AudioCase{nullptr, 16, "null"}}) {
        SCOPED_TRACE(c.count);
        // Discards what earlier calls left, so the reports read below belong to this call.
        TakeReports();
        CSharp_NarrationPlayer_UpdateAudioBuffer(player, const_cast<void*>(c.bytes), c.count, 1.0);
        const auto reports = TakeReports();
        if (*c.report == '\0') {
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].kind, c.report);
            // Only a range report is checked for the parameter it names; for null the kind is
            // enough.
            if (std::string(c.report) == "range") {
                EXPECT_EQ(reports[0].parameter, "count");
            }
        }
    }
    // The pairs of flags cross as BoolPair.
    void* pair = CSharp_new_BoolPair__SWIG_1(true, false);
    // Different flags again, so a swapped pair would be noticed.
    CSharp_NarrationPlayer_SetHidePrompt(player, pair);
    void* got = CSharp_NarrationPlayer_GetHidePrompt(player);
    EXPECT_TRUE(CSharp_BoolPair_first_get(got));
    EXPECT_FALSE(CSharp_BoolPair_second_get(got));
    // The getter returned a new pair, so there are two to delete: this one and the one passed in.
    CSharp_delete_BoolPair(got);
    CSharp_delete_BoolPair(pair);
    TakeReports();
    // A null pair is refused with a message that names the C++ type expected, not the parameter.
    CSharp_NarrationPlayer_SetAreMenusDirty(player, nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "std::pair< bool,bool > const & type is null");

    // The player goes first because it still refers to the three callback objects; deleting them
    // earlier would leave it with dangling pointers.
    CSharp_delete_NarrationPlayer(player);
    for (void* callback : {play, stop, volume}) CSharp_delete_CSharpCallback(callback);
}

TEST_F(NarrationExportsTest, SerializedSizesAndFileFormats) {
    void* list = CSharp_new_StringList__SWIG_0();
    // An empty list still takes 4 bytes.
    EXPECT_EQ(CSharp_NarrationPlayer_GetSerializedSize__SWIG_0(list), 4u);
    CSharp_StringList_Add(list, "a");
    CSharp_StringList_Add(list, "bc");
    // 4 bytes for the list, then 4 and the characters for each text: 4 + (4 + 1) + (4 + 2) = 15.
    EXPECT_EQ(CSharp_NarrationPlayer_GetSerializedSize__SWIG_0(list), 15u);
    CSharp_delete_StringList(list);
    EXPECT_EQ(CSharp_NarrationPlayer_GetSerializedSize__SWIG_1(""), 4u);
    // A single text follows the same rule without the list's share: 4 + 3 = 7.
    EXPECT_EQ(CSharp_NarrationPlayer_GetSerializedSize__SWIG_1("abc"), 7u);
    TakeReports();
    // Null gives 0, which no real value can, since even an empty list or text takes 4. Each
    // overload adds its own report, and they are checked in call order.
    EXPECT_EQ(CSharp_NarrationPlayer_GetSerializedSize__SWIG_0(nullptr), 0u);
    EXPECT_EQ(CSharp_NarrationPlayer_GetSerializedSize__SWIG_1(nullptr), 0u);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "std::vector< std::string > const & type is null");
    EXPECT_EQ(reports[1].message, "null string");
    // The ending is matched without regard to case, as "b.JPG" shows. A name without an ending and
    // one with an unknown ending both give 4.
    for (auto [name, format] : {std::pair{"a.png", 0}, {"b.JPG", 1}, {"c.pdf", 2}, {"d.qvc", 3}, {"e", 4}, {"f.tif", 4}}) {
        void* path = CSharp_new_path(name);
        EXPECT_EQ(CSharp_PresentationLibrary_GetFileFormat(path), format) << name;
        CSharp_delete_path(path);
    }
}

// Record fields: the getters of records, lists and files answer addresses inside the record,
// the setters copy; a header set copies all its fields.
TEST_F(NarrationExportsTest, RecordFieldsAreAddressesAndCopies) {
    void* record = CSharp_new_NarrationFile();
    // Two calls must return the same address; a getter that made a copy each time would give
    // different ones, and changes made through them would be lost.
    EXPECT_EQ(CSharp_NarrationFile_preview_get(record), CSharp_NarrationFile_preview_get(record));
    void* header = CSharp_NarrationFile_header_get(record);
    CSharp_NarrationFile_NarrationFileHeader_minBuildNumber_set(header, 1234);
    // The header is fetched again, so the number is read through the record and not through the
    // pointer used to write it.
    EXPECT_EQ(CSharp_NarrationFile_NarrationFileHeader_minBuildNumber_get(CSharp_NarrationFile_header_get(record)), 1234);
    void* names = CSharp_NarrationFile_projectNames_get(record);
    CSharp_StringList_Add(names, "cells");
    EXPECT_EQ(CSharp_StringList_size(CSharp_NarrationFile_projectNames_get(record)), 1u);
    // The header and the names lie inside the record and go with it; deleting them separately
    // would free memory that was never allocated on its own.
    CSharp_delete_NarrationFile(record);

    void* presentation = CSharp_new_PresentationFile();
    void* projects = CSharp_new_NarrationProjectList__SWIG_0();
    void* project = CSharp_new_PresentationFile_NarrationProject();
    CSharp_PresentationFile_NarrationProject_name_set(project, "cells");
    CSharp_NarrationProjectList_Add(projects, project);
    CSharp_PresentationFile_projects_set(presentation, projects);
    EXPECT_EQ(CSharp_NarrationProjectList_size(CSharp_PresentationFile_projects_get(presentation)), 1u);
    // Emptying the source after the set tells a copy from a shared list: the presentation must
    // still have its one project.
    CSharp_NarrationProjectList_Clear(projects);
    EXPECT_EQ(CSharp_NarrationProjectList_size(CSharp_PresentationFile_projects_get(presentation)), 1u);  // a copy
    // Setting the now empty list brings the count to 0, so a set replaces the old contents and
    // does not append to them.
    CSharp_PresentationFile_projects_set(presentation, projects);
    EXPECT_EQ(CSharp_NarrationProjectList_size(CSharp_PresentationFile_projects_get(presentation)), 0u);
    void* source = CSharp_new_PresentationFile_PresentationFileHeader();
    CSharp_PresentationFile_PresentationFileHeader_formatVersion_set(source, 2);
    // Larger than the greatest 32-bit int, 2147483647, yet within unsigned, so a signed conversion
    // on the way would be seen.
    CSharp_PresentationFile_PresentationFileHeader_minBuildNumber_set(source, 4000000000u);
    CSharp_PresentationFile_PresentationFileHeader_title_set(source, "Talk");
    CSharp_PresentationFile_PresentationFileHeader_author_set(source, "Ada");
    CSharp_PresentationFile_PresentationFileHeader_creationDateString_set(source, "2026-12-16T20:00:00Z");
    CSharp_PresentationFile_PresentationFileHeader_description_set(source, "cells in 3D");
    CSharp_PresentationFile_header_set(presentation, source);
    void* copied = CSharp_PresentationFile_header_get(presentation);
    EXPECT_EQ(CSharp_PresentationFile_PresentationFileHeader_formatVersion_get(copied), 2);
    EXPECT_EQ(CSharp_PresentationFile_PresentationFileHeader_minBuildNumber_get(copied), 4000000000u);
    EXPECT_EQ(Text(CSharp_PresentationFile_PresentationFileHeader_title_get(copied)), "Talk");
    EXPECT_EQ(Text(CSharp_PresentationFile_PresentationFileHeader_author_get(copied)), "Ada");
    EXPECT_EQ(Text(CSharp_PresentationFile_PresentationFileHeader_creationDateString_get(copied)), "2026-12-16T20:00:00Z");
    EXPECT_EQ(Text(CSharp_PresentationFile_PresentationFileHeader_description_get(copied)), "cells in 3D");
    TakeReports();
    // A null title causes one report and leaves the old title standing; it does not clear the
    // field.
    CSharp_PresentationFile_PresentationFileHeader_title_set(copied, nullptr);
    EXPECT_EQ(TakeReports().size(), 1u);
    EXPECT_EQ(Text(CSharp_PresentationFile_PresentationFileHeader_title_get(copied)), "Talk");
    // The source header, the project and the list were copied into the presentation, so each is
    // still the test's to delete. The copied header is part of the presentation and is not.
    CSharp_delete_PresentationFile_PresentationFileHeader(source);
    CSharp_delete_PresentationFile_NarrationProject(project);
    CSharp_delete_NarrationProjectList(projects);
    CSharp_delete_PresentationFile(presentation);
}

// The narration library writes a narration, tells the host where, lists it; the record comes
// holds what was given; a truncated copy is refused on import; a presentation is written,
// read back equal and copied out only when listed.
TEST_F(NarrationExportsTest, LibrariesWriteListAndReadBack) {
    void* library = CSharp_new_NarrationLibrary();
    // The home is new, so there is nothing to load, but reloading has to succeed all the same.
    ASSERT_TRUE(CSharp_NarrationLibrary_ReloadLibrary(library));
    void* saved = Recorder<7>();
    CSharp_NarrationLibrary_SetNarrationStrSavedCallback(library, saved);
    std::string name = "library talk";
    // The length is given because the text begins with zero bytes: built from the pointer alone,
    // the string would be empty.
    const std::string stream = std::string("\0\0\0\0\0\0\0\0\4\0\0\0abcd", 16);
    void* recording = MemoryWith(stream);
    void* preview = MemoryWith("");
    void* projects = CSharp_new_StringList__SWIG_0();
    CSharp_StringList_Add(projects, "cells");
    void* files = CSharp_new_StringList__SWIG_0();
    // The name is passed as the address of a std::string, not as characters like most texts here,
    // so the object must live through the call.
    CSharp_NarrationLibrary_CreateNarrationFile(library, 17, &name, recording, 12, projects, files, preview);
    // The host is told once, and with the relative path under the library's folder, not the
    // absolute one on disk.
    EXPECT_EQ(s_calls, std::vector<std::string>{"7:narration/library talk.qvn"});
    EXPECT_TRUE(CSharp_NarrationLibrary_HasFile(library, "library talk.qvn"));
    void* path = CSharp_NarrationLibrary_GetPathFromFilename(library, "library talk.qvn");
    EXPECT_EQ(Text(CSharp_path_string_(path)), "narration/library talk.qvn");

    // The file on disk holds the stream and the project names.
    std::ifstream in(ProgramDataFile("narration/library talk.qvn"), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration. Opening in binary keeps the bytes unchanged.
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(before.find("abcd"), std::string::npos);
    EXPECT_NE(before.find("cells"), std::string::npos);

    // A truncated copy of it is no narration: the library does not import it.
    const fs::path broken = m_folder / "broken.qvn";
    // The temporary stream is closed at the end of this statement, so the half file is completely
    // on disk before the import reads it.
    std::ofstream(broken, std::ios::binary) << before.substr(0, before.size() / 2);
    void* brokenPath = CSharp_new_path(broken.string().c_str());
    EXPECT_FALSE(CSharp_NarrationLibrary_ImportFile(library, brokenPath));
    CSharp_delete_path(brokenPath);
    void* listed = CSharp_NarrationLibrary_GetFileNames(library);
    // Still one entry, the narration saved above: the failed import left nothing in the list.
    EXPECT_EQ(CSharp_StringList_size(listed), 1u);
    CSharp_delete_StringList(listed);

    // A presentation of that narration: written, read back equal, copied out.
    void* presentations = CSharp_new_PresentationLibrary();
    CSharp_PresentationLibrary_ReloadLibrary(presentations);
    void* narrations = CSharp_new_NarrationsList__SWIG_0();
    void* narration = CSharp_new_PresentationFile_Narration();
    CSharp_PresentationFile_Narration_narrationName_set(narration, "library talk");
    CSharp_PresentationFile_Narration_narrationDurationSeconds_set(narration, 12);
    // The same handle was given to the narration library before. The comparison with stream below
    // shows that this earlier use does not shorten what the presentation stores.
    CSharp_PresentationFile_Narration_narrationRecording_set(narration, recording);
    CSharp_NarrationsList_Add(narrations, narration);
    void* noProjects = CSharp_new_NarrationProjectList__SWIG_0();
    void* noFiles = CSharp_new_SupplementaryFileList__SWIG_0();
    EXPECT_TRUE(CSharp_PresentationLibrary_CreatePresentationFile(presentations, "Lecture", "Ada", "one talk", 0,
                                                                  noProjects, noFiles, narrations));
    // The name would lead out of the library's folder, so the call returns false; the other
    // arguments are ones that were just accepted, apart from the empty description.
    EXPECT_FALSE(CSharp_PresentationLibrary_CreatePresentationFile(presentations, "../escape", "Ada", "", 0, noProjects,
                                                                   noFiles, narrations));
    // The record read back belongs to the test, while the list and the narration taken from it
    // below are addresses inside it. Every check on them has to come before the record is deleted.
    void* read = CSharp_PresentationLibrary_GetPresentationFile(presentations, "Lecture");
    void* back = CSharp_PresentationFile_narrations_get(read);
    ASSERT_EQ(CSharp_NarrationsList_size(back), 1u);
    void* first = CSharp_NarrationsList_getitem(back, 0);
    EXPECT_EQ(Text(CSharp_PresentationFile_Narration_narrationName_get(first)), "library talk");
    EXPECT_EQ(CSharp_PresentationFile_Narration_narrationDurationSeconds_get(first), 12);
    // Compares all 16 bytes, zero bytes included, after the way through the file and back.
    EXPECT_EQ(Contents(CSharp_PresentationFile_Narration_narrationRecording_get(first)), stream);
    EXPECT_EQ(Text(CSharp_PresentationFile_PresentationFileHeader_author_get(CSharp_PresentationFile_header_get(read))), "Ada");
    CSharp_delete_PresentationFile(read);
    const fs::path out = m_folder / "Lecture copy.qvp";
    void* from = CSharp_new_path("presentation/Lecture.qvp");
    void* to = CSharp_new_path(out.string().c_str());
    // The source is the relative path as the library lists it, the target an absolute path outside
    // the home. No library handle is passed.
    EXPECT_TRUE(CSharp_PresentationLibrary_ExportPresentation(from, to));
    EXPECT_EQ(fs::file_size(out), fs::file_size(ProgramDataFile("presentation/Lecture.qvp")));
    void* unlisted = CSharp_new_path("presentation/none.qvp");
    // This differs from the successful call only in its source, so the refusal must come from that
    // path.
    EXPECT_FALSE(CSharp_PresentationLibrary_ExportPresentation(unlisted, to));
    for (void* p : {from, to, unlisted, path}) CSharp_delete_path(p);

    // The library outlives the callback object by several lines, so it has to let go of it before
    // the object is deleted.
    CSharp_NarrationLibrary_SetNarrationStrSavedCallback(library, nullptr);
    CSharp_delete_CSharpCallback(saved);
    CSharp_delete_PresentationFile_Narration(narration);
    CSharp_delete_NarrationsList(narrations);
    CSharp_delete_NarrationProjectList(noProjects);
    CSharp_delete_SupplementaryFileList(noFiles);
    CSharp_delete_PresentationLibrary(presentations);
    CSharp_delete_StringList(projects);
    CSharp_delete_StringList(files);
    // The library and the presentation were given this handle but did not take it over; the test
    // made both handles and deletes them once.
    CSharp_delete_FileHandle(recording);
    CSharp_delete_FileHandle(preview);
    CSharp_delete_NarrationLibrary(library);
}

}  // namespace
