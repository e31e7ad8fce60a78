// What a host may delete, in every build: an object a getter handed out is the engine's (or its
// container's) and its delete is refused, the object answering as before; an object the host
// handed over and keeps, or saw cast to another class, stays the host's; an object made over a
// Core refuses every export but its delete once the Core is gone.
#include <functional>
#include <string>
#include <vector>

#include "hostfixture.h"

namespace {

using HandleOwnership = ExportHost;

// Makes the Core that the tests below build their objects on. The size handle can go as soon as
// the Core exists, and the Core is the caller's to delete, which some tests do early on purpose.
void* NewHeadlessCore() {
    void* size = CSharp_new_ivec2(640, 480);
    void* core = CSharp_new_Core__SWIG_1(size, 0);
    CSharp_delete_ivec2(size);
    return core;
}

// One refused delete: a single invalid-operation report naming the export and the object.
void ExpectRefused(const std::vector<HostReport>& reports, const std::string& exportName, const std::string& what) {
    // Fatal for this helper alone: it returns before reports[0] is read from an empty list, and
    // the calling test goes on to its next check.
    ASSERT_EQ(reports.size(), 1u) << what;
    EXPECT_EQ(reports[0].kind, "other") << what;
    // rfind with position 0 asks whether the message starts with the text, for example
    // "CSharp_delete_vec3: this ". A mention of the export further on would not count.
    EXPECT_EQ(reports[0].message.rfind(exportName + ": this ", 0), 0u) << what << ": " << reports[0].message;
    EXPECT_NE(reports[0].message.find("is the engine's (a getter handed it out)"), std::string::npos)
        << what << ": " << reports[0].message;
}

TEST_F(HandleOwnership, EveryGetterHandsOutWhatTheHostCannotDelete) {
    void* core = NewHeadlessCore();
    void* info = CSharp_new_DICOMFileInfo__SWIG_0();
    void* block = CSharp_new_Block();
    void* rasters = CSharp_new_RasterList__SWIG_0();
    void* raster = CSharp_new_Raster();
    // The list keeps an element of its own: the host's raster is deleted next, and the getitem row
    // below still finds a working element at index 0.
    CSharp_RasterList_Add(rasters, raster);
    CSharp_delete_Raster(raster);
    void* scene = CSharp_new_AudioScene(core);
    void* processor = nullptr;
    // Any registered processor will do, so the range is tried in turn and the search stops at the
    // first one found.
    for (unsigned type = 201; type <= 263 && !processor; ++type) processor = CSharp_StateProcessorRegister_Find(type);
    ASSERT_NE(processor, nullptr);
    // Remembered now, so that the row for this processor can check that it gives the same answer
    // after the refused delete.
    const unsigned global = CSharp_IStateProcessor_IsGlobalState(processor);

    // One getter with the delete a host might try on its result. The texts go into the messages,
    // and deleteExport must be the full name that the refusal begins with.
    struct Row {
        const char* getter;
        std::function<void*()> get;
        const char* deleteExport;
        std::function<void(void*)> destroy;
        std::function<bool(void*)> answers;  // the object still works after the refusal
    };
    // The lambdas capture the locals above by reference, so the rows can be used just while the
    // Core, the records and the list exist.
    const Row rows[] = {
        {"Core_GetVolumeLibrary", [&] { return CSharp_Core_GetVolumeLibrary(core); }, "CSharp_delete_VolumeLibrary",
         CSharp_delete_VolumeLibrary, [](void* o) {
             // The entry list is made for the caller, so this delete is accepted. It shows the
             // difference from the library itself, which stays the engine's.
             void* entries = CSharp_VolumeLibrary_GetLibraryEntries(o);
             CSharp_delete_VolumeLibraryList(entries);
             return entries != nullptr;
         }},
        {"Core_GetSupplementalLibrary", [&] { return CSharp_Core_GetSupplementalLibrary(core); },
         "CSharp_delete_SupplementalLibrary", CSharp_delete_SupplementalLibrary,
         [](void*) { return true; }},
        {"Core_GetNarrationLibrary", [&] { return CSharp_Core_GetNarrationLibrary(core); },
         "CSharp_delete_NarrationLibrary", CSharp_delete_NarrationLibrary, [](void* o) {
             void* names = CSharp_NarrationLibrary_GetFileNames(o);
             CSharp_delete_StringList(names);
             return names != nullptr;
         }},
        {"Core_GetPresentationLibrary", [&] { return CSharp_Core_GetPresentationLibrary(core); },
         "CSharp_delete_PresentationLibrary", CSharp_delete_PresentationLibrary, [](void* o) {
             void* files = CSharp_PresentationLibrary_GetFiles(o);
             CSharp_delete_PathList(files);
             return files != nullptr;
         }},
        {"Core_GetPythonScriptLibrary", [&] { return CSharp_Core_GetPythonScriptLibrary(core); },
         "CSharp_delete_PythonScriptLibrary", CSharp_delete_PythonScriptLibrary,
         [](void* o) { return !CSharp_PythonScriptLibrary_HasScript(o, "no such script"); }},
        {"Core_GetTeleprompterScriptLibrary", [&] { return CSharp_Core_GetTeleprompterScriptLibrary(core); },
         "CSharp_delete_TeleprompterScriptLibrary", CSharp_delete_TeleprompterScriptLibrary,
         [](void* o) { return !CSharp_TeleprompterScriptLibrary_HasScript(o, "no such script"); }},
        {"Core_GetCardManager", [&] { return CSharp_Core_GetCardManager(core); }, "CSharp_delete_CardManager",
         CSharp_delete_CardManager, [](void* o) {
             // This export returns nothing to compare. A failure would appear as an extra report,
             // which the count after the second refusal catches.
             CSharp_CardManager_SetIsRestoringSharedCard(o, 0);
             return true;
         }},
        {"StateProcessorRegister_Find", [&] { return processor; }, "CSharp_delete_IStateProcessorGlobal",
         CSharp_delete_IStateProcessorGlobal, [&](void* o) { return CSharp_IStateProcessor_IsGlobalState(o) == global; }},
        {"AudioScene_GetDeviceSelector", [&] { return CSharp_AudioScene_GetDeviceSelector(scene); },
         "CSharp_delete_AudioDeviceSelector", CSharp_delete_AudioDeviceSelector, [](void* o) {
             void* names = CSharp_AudioDeviceSelector_GetAvailableOutputDeviceNames(o);
             CSharp_delete_StringList(names);
             return names != nullptr;
         }},
        // Field getters and list elements: addresses inside a record or a list.
        {"DICOMFileInfo_m_fvPatientPosition_get", [&] { return CSharp_DICOMFileInfo_m_fvPatientPosition_get(info); },
         "CSharp_delete_vec3", CSharp_delete_vec3, [](void* o) { return CSharp_vec3_x_get(o) == 0.0f; }},
        {"Block_raster_get", [&] { return CSharp_Block_raster_get(block); }, "CSharp_delete_Raster", CSharp_delete_Raster,
         [](void* o) { return !CSharp_Raster_Valid(o); }},
        {"RasterList_getitem", [&] { return CSharp_RasterList_getitem(rasters, 0); }, "CSharp_delete_Raster",
         CSharp_delete_Raster, [](void* o) { return !CSharp_Raster_Valid(o); }},
    };
    // Building the objects must not have reported anything, otherwise the first row would be
    // blamed for it.
    ASSERT_TRUE(TakeReports().empty());
    for (const Row& row : rows) {
        // Asked for inside the loop, so the address is handed out just before its delete is tried.
        void* handed = row.get();
        ASSERT_NE(handed, nullptr) << row.getter;
        row.destroy(handed);
        ExpectRefused(TakeReports(), row.deleteExport, row.getter);
        EXPECT_TRUE(row.answers(handed)) << row.getter << ": the object answers after the refused delete";
        // Asked again, refused again: nothing was let go.
        row.destroy(row.get());
        // The count also covers the answers call made before it: a report from there would make it
        // two.
        EXPECT_EQ(TakeReports().size(), 1u) << row.getter;
    }
    // The refused deletes of the element left the list whole.
    EXPECT_EQ(CSharp_RasterList_size(rasters), 1u);
    // The scene was made over the Core, so it goes before the Core does. None of these deletes may
    // be refused, even though addresses inside the records and the list were handed out by
    // getters.
    CSharp_delete_AudioScene(scene);
    CSharp_delete_RasterList(rasters);
    CSharp_delete_Block(block);
    CSharp_delete_DICOMFileInfo(info);
    CSharp_delete_Core(core);
    EXPECT_TRUE(TakeReports().empty()) << "the host's own objects are deleted as before";
}

// The host's own objects stay the host's when the engine hands them back: a project handed to
// Core and read back, a project seen cast to its base and back, a new object at the address of
// an engine object that went.
TEST_F(HandleOwnership, TheHostsOwnObjectsStayDeletable) {
    void* core = NewHeadlessCore();
    void* project = CSharp_new_VoxelProject(core, 0);
    // The project handle is passed as it is, without the upcast export. The checks that follow
    // show that its address is the same in both classes.
    CSharp_Core_SetProject(core, project);
    EXPECT_EQ(CSharp_Core_GetProject(core), project);
    EXPECT_EQ(CSharp_BaseProject_ToVoxelProject(project), project);
    // Made as a VoxelProject and deleted through its base class. Core's getter has handed out this
    // very address by now, and that must not turn the host's object into the engine's.
    CSharp_delete_BaseProject(project);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(CSharp_Core_GetProject(core), nullptr) << "Core let go of the deleted project";

    // A field's address handed out, the record deleted, then a new record there: the host's.
    for (int i = 0; i < 4; ++i) {
        // Whether the allocator reuses an address is not certain, so the round is run four times.
        // Each must pass either way.
        void* info = CSharp_new_DICOMFileInfo__SWIG_0();
        void* position = CSharp_DICOMFileInfo_m_fvPatientPosition_get(info);
        // The field goes with its record, so the refusal tied to the field's address has to end
        // here. If it stayed, a new vec3 placed there could not be deleted.
        CSharp_delete_DICOMFileInfo(info);
        void* mine = CSharp_new_vec3(1.0f, 2.0f, 3.0f);
        CSharp_delete_vec3(mine);
        // The old address is compared as a value and not read through. The message tells whether
        // the failing round reused the address.
        EXPECT_TRUE(TakeReports().empty()) << (mine == position ? "at the field's old address" : "elsewhere");
    }
    CSharp_delete_Core(core);
    EXPECT_TRUE(TakeReports().empty());
}

// Objects made over a Core: once it is deleted each export but the delete is refused (it would
// reach the Core's freed services), the delete still frees the object; the same objects made
// over a Core that lives answer.
TEST_F(HandleOwnership, ObjectsMadeOverACoreAreRefusedAfterItGoes) {
    // The name must be the class name as the report spells it, since it becomes part of the
    // expected text. The three calls are what a host would do: make the object over a Core, use it
    // once, delete it.
    struct Row {
        const char* what;
        std::function<void*(void*)> make;
        std::function<void(void*)> use;
        std::function<void(void*)> destroy;
    };
    // Exports that take just a Core are listed directly, and the two that want a second argument
    // are wrapped. Results of the use calls are ignored, because the reports alone decide.
    const Row rows[] = {
        {"KeyFrameManager", CSharp_new_KeyFrameManager, [](void* o) { CSharp_KeyFrameManager_SetTime(o, 500, 1); },
         CSharp_delete_KeyFrameManager},
        {"AudioScene", CSharp_new_AudioScene, [](void* o) { CSharp_AudioScene_SetUserGain(o, 2, 0.5f); },
         CSharp_delete_AudioScene},
        {"CaptureManager", CSharp_new_CaptureManager, [](void* o) { CSharp_CaptureManager_GetIsThumbnailCapture(o); },
         CSharp_delete_CaptureManager},
        {"DroneCamera", CSharp_new_DroneCamera, [](void* o) { CSharp_DroneCamera_GetFocusMode(o); },
         CSharp_delete_DroneCamera},
        {"ScreenSaver", CSharp_new_ScreenSaver, [](void* o) { CSharp_ScreenSaver_GetIsExhibitMode(o); },
         CSharp_delete_ScreenSaver},
        {"DDEHandler", CSharp_new_DDEHandler, [](void* o) { CSharp_DDEHandler_SetVaultraCheckEnabled(o, 1); },
         CSharp_delete_DDEHandler},
        {"VoxelProject", [](void* core) { return CSharp_new_VoxelProject(core, 0); },
         [](void* o) { CSharp_VoxelProject_AreClimbersDone(o); }, CSharp_delete_VoxelProject},
        {"ROIManager", [](void* core) { return CSharp_new_ROIManager(core, 0); },
         [](void* o) { CSharp_ROIManager_GetROICount(o); }, CSharp_delete_ROIManager},
        {"PDBManager", CSharp_new_PDBManager, [](void* o) { CSharp_PDBManager_HasPDBs(o); }, CSharp_delete_PDBManager},
        {"CardManager", CSharp_new_CardManager__SWIG_1,
         [](void* o) { CSharp_CardManager_SetIsRestoringSharedCard(o, 0); }, CSharp_delete_CardManager},
        {"NarrationPlayer", CSharp_new_NarrationPlayer, [](void* o) { CSharp_NarrationPlayer_GetElapsedSeconds(o); },
         CSharp_delete_NarrationPlayer},
        {"PresentationManager", CSharp_new_PresentationManager,
         [](void* o) { CSharp_PresentationManager_GetElapsedPresentationTime(o, ""); }, CSharp_delete_PresentationManager},
        {"SupplementalFileManager", CSharp_new_SupplementalFileManager,
         [](void* o) { CSharp_SupplementalFileManager_GetSlideIndex(o); }, CSharp_delete_SupplementalFileManager},
        {"MaskOctreeRasterExtractor", CSharp_new_MaskOctreeRasterExtractor,
         [](void* o) {
             // The project here is not made over the Core, so creating and deleting it stays
             // allowed after the Core has gone. SetProject is the one call refused, which keeps
             // the count at one.
             void* project = CSharp_new_Project__SWIG_0();
             CSharp_MaskOctreeRasterExtractor_SetProject(o, project);
             CSharp_delete_Project(project);
         },
         CSharp_delete_MaskOctreeRasterExtractor},
        {"CombinedVolumeReader", CSharp_new_CombinedVolumeReader,
         [](void* o) { CSharp_CombinedVolumeReader_GetChannelsCount(o); }, CSharp_delete_CombinedVolumeReader},
        {"ProjectExtractorReader", CSharp_new_ProjectExtractorReader,
         [](void* o) { CSharp_ProjectExtractorReader_GetChannelsCount(o); }, CSharp_delete_ProjectExtractorReader},
    };
    for (const Row& row : rows) {
        // Each row needs a Core of its own, because the row deletes it halfway through.
        void* core = NewHeadlessCore();
        void* object = row.make(core);
        ASSERT_NE(object, nullptr) << row.what;
        // The same call has to succeed while the Core lives. Otherwise the later refusal could not
        // be put down to the Core's end.
        row.use(object);
        EXPECT_TRUE(TakeReports().empty()) << row.what << " over a live Core";
        // The Core goes first on purpose, leaving the object behind without it.
        CSharp_delete_Core(core);
        row.use(object);
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << row.what;
        EXPECT_EQ(reports[0].kind, "other") << row.what;
        // The search starts at ": this " because the export's name in front of it differs from row
        // to row. For the saver the text continues "ScreenSaver was made over a Core that has been
        // deleted".
        EXPECT_NE(reports[0].message.find(": this " + std::string(row.what) +
                                          " was made over a Core that has been deleted; only its delete export may "
                                          "still be called"),
                  std::string::npos)
            << reports[0].message;
        // The delete must still run without a report, otherwise a host that closed its Core first
        // could no longer free the object.
        row.destroy(object);
        EXPECT_TRUE(TakeReports().empty()) << row.what << ": the delete runs";
    }
}

}  // namespace
