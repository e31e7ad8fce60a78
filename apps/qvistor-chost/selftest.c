/* setenv: the version check row points the update service at nothing. */
#define _POSIX_C_SOURCE 200112L
#include "selftest.h"

#include "openproject.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hostcallbacks.h"
#include "qvistorexports.h"

/* Failed expectations of the whole run. Expect adds to it from inside the table rows too, and
   RunSelfTest turns a count above zero into exit code 1. */
static int s_failures = 0;

/* Prints only on failure and never stops the run, so one broken export does not hide the results
   of the checks after it. A caller that needs the condition to hold must still test it itself. */
static void Expect(int ok, const char* what) {
    if (!ok) {
        ++s_failures;
        printf("FAILED: %s\n", what);
    }
}

/* ---- the notification object, connected from C ---------------------------------------- */

static int s_voidCalls, s_textCalls, s_intCalls, s_floatCalls;
/* Holds a copy of the last text received, cut to 63 characters and a terminator, because OnText
   frees the string it was given. */
static char s_text[64];
static int s_int;
static float s_float;

/* The four handlers count their calls and, where there is an argument, keep its value. Counting
   separately tells an operation that ran twice, or reached the wrong handler, from one that
   delivered a wrong value. */
static void OnVoid(void) { ++s_voidCalls; }
static void OnText(const char* text) {
    ++s_textCalls;
    /* The copy has to be taken before the free below. A null text is stored as "(null)", since
       passing NULL to %s is undefined. */
    snprintf(s_text, sizeof s_text, "%s", text ? text : "(null)");
    free((void*)text); /* the host string made by our string callback */
}
static void OnInt(int value) { ++s_intCalls; s_int = value; }
static void OnFloat(float value) { ++s_floatCalls; s_float = value; }

/* Sends each operation once through connected handlers, compares counts and values, then
   disconnects and sends two of them again. The counters start at zero and are not reset, so this
   function can run only once per process. */
static void CheckCallbacks(void) {
    void* callback = CSharp_new_CSharpCallback();
    /* The handlers go in the order void, text, int, float; the null connection further down uses
       the same order to clear them. */
    CSharp_CSharpCallback_director_connect(callback, OnVoid, OnText, OnInt, OnFloat);
    CSharp_CSharpCallback_PerformVoidCallback(callback);
    CSharp_CSharpCallback_PerformVoidCallbackStringArg(callback, "opened");
    /* A negative number shows that the sign survives the crossing. */
    CSharp_CSharpCallback_PerformVoidCallbackIntArg(callback, -7);
    /* 2.5 has an exact binary form, so the value can be compared with == afterwards. */
    CSharp_CSharpCallback_PerformVoidCallbackFloatArg(callback, 2.5f);
    Expect(s_voidCalls == 1 && s_textCalls == 1 && s_intCalls == 1 && s_floatCalls == 1, "each operation once");
    Expect(strcmp(s_text, "opened") == 0 && s_int == -7 && s_float == 2.5f, "the values arrive");
    printf("callback: void %d, text %d \"%s\", int %d (%d), float %d (%g)\n", s_voidCalls, s_textCalls, s_text,
           s_intCalls, s_int, s_floatCalls, (double)s_float);
    /* Disconnected: every operation is a no-op. */
    CSharp_CSharpCallback_director_connect(callback, NULL, NULL, NULL, NULL);
    CSharp_CSharpCallback_PerformVoidCallback(callback);
    CSharp_CSharpCallback_PerformVoidCallbackStringArg(callback, "");
    /* The counts are still 1 from the connected calls. A handler that was still attached would
       have raised one of them to 2. */
    Expect(s_voidCalls == 1 && s_textCalls == 1, "a disconnected callback calls nothing");
    CSharp_delete_CSharpCallback(callback);
}

/* ---- null arguments: one call each, the message the host receives ---------------------- */

typedef struct NullRow {
    /* Serves as the label in the printed line and as the name of the failed check, so it is
       written the way the call looks. */
    const char* call;
    void (*run)(void);
    /* The full text the host must receive. It is compared with strcmp, so the spaces inside the
       template brackets count. */
    const char* message;
} NullRow;

/* Objects the wrappers below share. The run functions take no arguments, so CheckNullArguments
   makes these before the first row and deletes them after the last. The three lists must stay
   empty, which is checked at the end. */
static void* s_intList;
static void* s_stringList;
static void* s_pathList;
static void* s_readerPtr;

/* A wrapper like this one drops the result: what counts is the error report that
   CheckNullArguments collects after the call returns. Wrappers with a result worth checking call
   Expect themselves. */
static void NullIntListCopy(void) { CSharp_new_IntList__SWIG_1(NULL); }
static void NullIntListAddRange(void) { CSharp_IntList_AddRange(s_intList, NULL); }
static void NullStringListAdd(void) { CSharp_StringList_Add(s_stringList, NULL); }
/* The refused search gives 0, which is also the index of a first element. Only the error report
   tells the two apart. */
static void NullStringListIndexOf(void) { Expect(CSharp_StringList_IndexOf(s_stringList, NULL) == 0, "IndexOf gives 0"); }
/* The position -5 is bad as well, but the expected message names the null path. The single report
   allowed per row therefore has to be about the path and not about the index. */
static void NullPathListInsert(void) { CSharp_PathList_Insert(s_pathList, -5, NULL); }
/* Uses a list of its own. Creating and deleting it must not report anything either, since the row
   allows exactly one report for all three calls. */
static void NullRasterListAdd(void) {
    void* list = CSharp_new_RasterList__SWIG_0();
    CSharp_RasterList_Add(list, NULL);
    CSharp_delete_RasterList(list);
}
/* The null here is the object itself, not an argument. The table expects "Attempt to dereference
   null ..." for it, where a null reference argument gives "... const & type is null". */
static void NullSelf(void) { CSharp_IntList_size(NULL); }
static void NullSelfVec(void) { CSharp_vec3_x_get(NULL); }
static void NullProvider(void) { Expect(CSharp_new_DataProvider__SWIG_2(NULL) == NULL, "no provider"); }
/* The first two readers are real objects, so the report can only be about the third. This shows
   that the last argument is checked as well as the first. */
static void NullThirdReader(void) {
    Expect(CSharp_new_ChannelCombiner3(s_readerPtr, s_readerPtr, NULL) == NULL, "no combiner");
}
static void NullEmptyReaderSize(void) { CSharp_new_EmptyReader__SWIG_1(NULL, 1, 0, 1); }
/* Both arguments are null, yet one report is expected: the call must stop at the first null it
   finds and not report again for the other. */
static void NullFrameSize(void) { CSharp_new_CoordinateFrame__SWIG_1(NULL, NULL); }
static void NullPath(void) { CSharp_new_path(NULL); }
/* With two nulls the path has to be the one reported, as the expected message shows. */
static void NullFileHandlePath(void) { CSharp_new_FileHandle__SWIG_1(NULL, NULL); }
static void NullPairCopy(void) { CSharp_new_IntPair__SWIG_2(NULL); }
static void NullMapCopy(void) { CSharp_new_StringToIntPairMap__SWIG_1(NULL); }
/* Refusal must come before the entry is made. A std::map creates an entry as soon as operator[] is
   used, so a late check would leave "a" in the map with a default value and a size of 1. */
static void NullMapValue(void) {
    void* map = CSharp_new_StringToIntPairMap__SWIG_0();
    CSharp_StringToIntPairMap_setitem(map, "a", NULL);
    Expect(CSharp_StringToIntPairMap_size(map) == 0, "a refused value leaves no entry");
    CSharp_delete_StringToIntPairMap(map);
}
/* The map is otherwise valid and the value is plain, so the null key is the only cause for the
   report. */
static void NullKey(void) {
    void* map = CSharp_new_StringToIntMap__SWIG_0();
    CSharp_StringToIntMap_Add(map, NULL, 1);
    CSharp_delete_StringToIntMap(map);
}
static void NullProjectImpl(void) { Expect(CSharp_new_Project__SWIG_1(NULL) == NULL, "no project"); }
static void NullConversionSource(void) { CSharp_new_ConversionDriver__SWIG_3(NULL); }
static void NullZipFile(void) { CSharp_new_ZipWriter__SWIG_1(NULL); }
static void NullCoreSize(void) { Expect(CSharp_new_Core__SWIG_2(NULL) == NULL, "no Core"); }
static void NullAudioKey(void) { CSharp_s_audioEncryptionKey_set(NULL); }
static void NullCoreDDE(void) { Expect(CSharp_new_DDEHandler(NULL) == NULL, "no DDEHandler"); }
static void NullCoreDrone(void) { Expect(CSharp_new_DroneCamera(NULL) == NULL, "no DroneCamera"); }
static void NullCoreScreenSaver(void) { Expect(CSharp_new_ScreenSaver(NULL) == NULL, "no ScreenSaver"); }
static void NullCoreMaskExtractor(void) {
    Expect(CSharp_new_MaskOctreeRasterExtractor(NULL) == NULL, "no MaskOctreeRasterExtractor");
}
/* The text has no conversion that takes an argument, because %% stands for a percent sign in
   printf formats. The null list has to be refused all the same. */
static void NullArgumentList(void) { CSharp_PrintFunc__SWIG_1("50%% done", NULL); }
static void NullCoreProject(void) { Expect(CSharp_new_VoxelProject(NULL, 0) == NULL, "no VoxelProject"); }
static void NullCoreCombined(void) { Expect(CSharp_new_CombinedVolumeReader(NULL) == NULL, "no CombinedVolumeReader"); }
static void NullCoreExtractor(void) {
    Expect(CSharp_new_ProjectExtractorReader(NULL) == NULL, "no ProjectExtractorReader");
}
/* The driver is real, so the null project is the sole cause of the refusal. It is deleted here
   because no builder was made to use it. */
static void NullLiveProject(void) {
    void* driver = CSharp_new_OctreeDriver();
    Expect(CSharp_new_LiveProjectBuilder(NULL, driver) == NULL, "no LiveProjectBuilder");
    CSharp_delete_OctreeDriver(driver);
}
/* No handler is connected, so nobody would receive the text. The null must be reported even so. */
static void NullCallbackText(void) {
    void* callback = CSharp_new_CSharpCallback();
    CSharp_CSharpCallback_PerformVoidCallbackStringArg(callback, NULL);
    CSharp_delete_CSharpCallback(callback);
}

static void NullDicomVector(void) {
    void* info = CSharp_new_DICOMFileInfo__SWIG_0();
    CSharp_DICOMFileInfo_m_fvPatientPosition_set(info, NULL);
    CSharp_delete_DICOMFileInfo(info);
}
/* The first and last arguments are both null, and the row expects a single report that names the
   vector of ints. The result has to be false too, so a refusal cannot pass for a finished copy. */
static void NullKeptChannels(void) {
    void* project = CSharp_new_Project__SWIG_0();
    Expect(!CSharp_ProjectExtractorReader_CopyColorsToROIProject(NULL, project, 0, NULL), "nothing copied");
    CSharp_delete_Project(project);
}
static void NullSpotReader(void) { Expect(CSharp_HDF5Reader_GetCounts(NULL) == NULL, "no CountVector"); }
/* Takes its null from the engine itself: a Core without a window returns no tool chains, and that
   result goes straight into the setter. The setter alone may report, because the row accepts one
   error in total; creating the Core and asking it twice must stay silent. */
static void NullToolchain(void) {
    void* size = CSharp_new_ivec2(1280, 720);
    void* core = CSharp_new_Core__SWIG_1(size, 0);
    CSharp_delete_ivec2(size);
    void* saver = CSharp_new_ScreenSaver(core);
    /* A Core without a window has no tool chains to hand out. */
    Expect(CSharp_Core_GetToolchainManager(core) == NULL, "no tool chains without a window");
    CSharp_ScreenSaver_SetToolchain(saver, CSharp_Core_GetToolchainManager(core));
    /* The screen saver was made over the Core, so it goes first. */
    CSharp_delete_ScreenSaver(saver);
    CSharp_delete_Core(core);
}
/* The reader and the size are valid, which leaves the null project as the one thing to report.
   Both are deleted afterwards, since a refused Init does not end their life. */
static void NullMaskProject(void) {
    void* reader = CSharp_new_MaskOctreeReader();
    void* size = CSharp_new_ivec3(8, 8, 8);
    CSharp_MaskOctreeReader_Init(reader, NULL, 1, 1, size, 1, 1);
    CSharp_delete_ivec3(size);
    CSharp_delete_MaskOctreeReader(reader);
}
static void NullCoreCapture(void) { Expect(CSharp_new_CaptureManager(NULL) == NULL, "no CaptureManager"); }
static void NullCoreAudio(void) { Expect(CSharp_new_AudioScene(NULL) == NULL, "no AudioScene"); }
static void NullCoreKeyFrames(void) { Expect(CSharp_new_KeyFrameManager(NULL) == NULL, "no KeyFrameManager"); }
static void NullCoreAvatars(void) { Expect(CSharp_new_AvatarManager(NULL) == NULL, "no AvatarManager"); }
static void NullCoreMolecules(void) { Expect(CSharp_new_PDBManager(NULL) == NULL, "no PDBManager"); }
static void NullCoreRegions(void) { Expect(CSharp_new_ROIManager(NULL, 0) == NULL, "no ROIManager"); }
static void NullRenderName(void) {
    Expect(CSharp_new_RenderSchemes_Render__SWIG_1(NULL, "a.fs", "a.vs", "") == NULL, "no RenderSchemes_Render");
}
/* Reads the field back after the refused assignment: it must still be a raster that can be
   queried, and an empty one. A setter that stored the null would make the next call report a
   second error and fail the row. */
static void NullBlockRaster(void) {
    void* block = CSharp_new_Block();
    CSharp_Block_raster_set(block, NULL);
    Expect(CSharp_Raster_Valid(CSharp_Block_raster_get(block)) == 0, "the record keeps its empty raster");
    CSharp_delete_Block(block);
}

/* One row per checked call: a label, the wrapper that makes the call, and the exact message. Three
   kinds of message occur: a null reference argument, a null object that would be dereferenced, and
   a null string. A new row needs a wrapper that causes exactly one report. */
static const NullRow k_nullRows[] = {
    {"new_IntList__SWIG_1(null)", NullIntListCopy, "std::vector< int > const & type is null"},
    {"IntList_AddRange(list, null)", NullIntListAddRange, "std::vector< int > const & type is null"},
    {"StringList_Add(list, null)", NullStringListAdd, "null string"},
    {"StringList_IndexOf(list, null)", NullStringListIndexOf, "null string"},
    {"PathList_Insert(list, -5, null)", NullPathListInsert, "boost::filesystem::path const & type is null"},
    {"RasterList_Add(list, null)", NullRasterListAdd, "Raster const & type is null"},
    {"IntList_size(null)", NullSelf, "Attempt to dereference null std::vector< int >"},
    {"vec3_x_get(null)", NullSelfVec, "Attempt to dereference null glm::vec3"},
    {"new_DataProvider__SWIG_2(null)", NullProvider, "Attempt to dereference null IReaderPtr"},
    {"new_ChannelCombiner3(r, r, null)", NullThirdReader, "Attempt to dereference null IReaderPtr"},
    {"new_EmptyReader__SWIG_1(null, ...)", NullEmptyReaderSize, "glm::ivec3 const & type is null"},
    {"new_CoordinateFrame__SWIG_1(null, null)", NullFrameSize, "glm::vec3 const & type is null"},
    {"new_path(null)", NullPath, "null string"},
    {"new_FileHandle__SWIG_1(null, null)", NullFileHandlePath, "boost::filesystem::path const & type is null"},
    {"new_IntPair__SWIG_2(null)", NullPairCopy, "std::pair< int,int > const & type is null"},
    {"new_StringToIntPairMap__SWIG_1(null)", NullMapCopy,
     "std::map< std::string,std::pair< int,int > > const & type is null"},
    {"StringToIntPairMap_setitem(map, \"a\", null)", NullMapValue,
     "std::map< std::string,std::pair< int,int > >::mapped_type const & type is null"},
    {"StringToIntMap_Add(map, null, 1)", NullKey, "null string"},
    {"new_Project__SWIG_1(null)", NullProjectImpl, "Attempt to dereference null ProjectIO::ProjectImplInterfacePtr"},
    {"new_ConversionDriver__SWIG_3(null)", NullConversionSource, "ConversionDriver const & type is null"},
    {"new_ZipWriter__SWIG_1(null)", NullZipFile, "KZ::FileHandle const & type is null"},
    {"new_Core__SWIG_2(null)", NullCoreSize, "Attempt to dereference null glm::ivec2"},
    {"s_audioEncryptionKey_set(null)", NullAudioKey, "null string"},
    {"new_DDEHandler(null)", NullCoreDDE, "Attempt to dereference null Core"},
    {"new_DroneCamera(null)", NullCoreDrone, "Attempt to dereference null Core"},
    {"new_ScreenSaver(null)", NullCoreScreenSaver, "Attempt to dereference null Core"},
    {"new_MaskOctreeRasterExtractor(null)", NullCoreMaskExtractor, "Attempt to dereference null Core"},
    {"new_VoxelProject(null, false)", NullCoreProject, "Attempt to dereference null Core"},
    {"PrintFunc__SWIG_1(text, null)", NullArgumentList, "Attempt to dereference null va_list"},
    {"new_CombinedVolumeReader(null)", NullCoreCombined, "Attempt to dereference null Core"},
    {"new_ProjectExtractorReader(null)", NullCoreExtractor, "Attempt to dereference null Core"},
    {"new_LiveProjectBuilder(null, driver)", NullLiveProject, "Attempt to dereference null ProjectIO::Project"},
    {"CSharpCallback_PerformVoidCallbackStringArg(cb, null)", NullCallbackText, "null string"},
    {"DICOMFileInfo_m_fvPatientPosition_set(info, null)", NullDicomVector, "glm::vec3 const & type is null"},
    {"ProjectExtractorReader_CopyColorsToROIProject(null, p, 0, null)", NullKeptChannels,
     "std::vector< int > const & type is null"},
    {"HDF5Reader_GetCounts(null)", NullSpotReader, "Attempt to dereference null HDF5Reader"},
    {"ScreenSaver_SetToolchain(saver, Core_GetToolchainManager(headless core))", NullToolchain,
     "Attempt to dereference null std::shared_ptr< Toolchain >"},
    {"MaskOctreeReader_Init(reader, null, ...)", NullMaskProject, "Attempt to dereference null ProjectIO::Project"},
    {"Block_raster_set(block, null)", NullBlockRaster, "Attempt to dereference null Raster"},
    {"new_CaptureManager(null)", NullCoreCapture, "Attempt to dereference null Core"},
    {"new_AudioScene(null)", NullCoreAudio, "Attempt to dereference null Core"},
    {"new_KeyFrameManager(null)", NullCoreKeyFrames, "Attempt to dereference null Core"},
    {"new_AvatarManager(null)", NullCoreAvatars, "Attempt to dereference null Core"},
    {"new_PDBManager(null)", NullCoreMolecules, "Attempt to dereference null Core"},
    {"new_ROIManager(null, false)", NullCoreRegions, "Attempt to dereference null Core"},
    {"new_RenderSchemes_Render__SWIG_1(null, ...)", NullRenderName, "null string"},
};

/* Makes the shared objects, runs each row between two calls of TakeHostError, and compares what
   arrived. The lists are checked once more after the loop, because a refusal that still changed
   its target would not show in the message. */
static void CheckNullArguments(void) {
    s_intList = CSharp_new_IntList__SWIG_0();
    s_stringList = CSharp_new_StringList__SWIG_0();
    s_pathList = CSharp_new_PathList__SWIG_0();
    s_readerPtr = CSharp_new_IReaderPtr();
    for (size_t i = 0; i < sizeof k_nullRows / sizeof k_nullRows[0]; ++i) {
        const NullRow* row = &k_nullRows[i];
        /* Empties the record, so a report left over from an earlier call is not counted for this
           row. */
        TakeHostError();
        row->run();
        HostError error = TakeHostError();
        /* An error with another code is printed as "(no report)" as well; only a null-argument
           report shows its message here. */
        printf("null argument: %s: %s\n", row->call, error.code == k_nullArgument ? error.message : "(no report)");
        /* All three must hold: the right code, the same text to the letter, and a single report. A
           call that reported and then carried on into a second error fails by its count. */
        Expect(error.code == k_nullArgument && strcmp(error.message, row->message) == 0 && error.count == 1, row->call);
    }
    /* The three lists took the null calls above, among them AddRange, Add and Insert, and must
       still hold nothing. */
    Expect(CSharp_IntList_size(s_intList) == 0 && CSharp_StringList_size(s_stringList) == 0 &&
               CSharp_PathList_size(s_pathList) == 0,
           "a refused call changes nothing");
    CSharp_delete_IntList(s_intList);
    CSharp_delete_StringList(s_stringList);
    CSharp_delete_PathList(s_pathList);
    CSharp_delete_IReaderPtr(s_readerPtr);
}

/* ---- construct, use, delete: every constructor of the export set ----------------------- */

typedef struct LifeRow {
    /* Names the row in the output and in the failure message; where an object is deleted through a
       base type, the name says so. */
    const char* name;
    /* Takes no arguments, so an export without parameters fits directly. A constructor with
       parameters needs a small wrapper that supplies them. */
    void* (*make)(void);
    /* May be NULL for a row that only constructs and deletes. */
    void (*use)(void* object);
    void (*destroy)(void*);
} LifeRow;

/* CheckLifetimes sets it to the source of the current sourced row, and CheckOnTheFrameThread to
   the engine's Core. It is NULL while k_lifeRows run, so a function named in that table must not
   read it. */
static void* s_shared;  /* an element or source the row's use needs */

static void* MakeIntListCopy(void) { return CSharp_new_IntList__SWIG_1(s_shared); }
/* A capacity must reserve room without adding elements. UseIntList relies on this: if ten zeros
   were made, the first element would be 0 and not the 4 it adds. */
static void* MakeIntListCapacity(void) { return CSharp_new_IntList__SWIG_2(10); }
/* Adds 4 and then appends the list to itself, so an empty list becomes 4, 4. The source of the
   range grows while it is read, which an insert that kept pointers into the old storage would not
   survive. */
static void UseIntList(void* list) {
    CSharp_IntList_Add(list, 4);
    CSharp_IntList_AddRange(list, list);
    Expect(CSharp_IntList_size(list) >= 2 && CSharp_IntList_getitem(list, 0) == 4, "IntList holds its values");
}
static void UseStringList(void* list) {
    CSharp_StringList_Add(list, "channel");
    /* The text comes back as a string the host owns, so it is freed here. The comparison has to
       happen before that. */
    const char* text = CSharp_StringList_getitem(list, 0);
    Expect(text && strcmp(text, "channel") == 0, "StringList returns its text");
    free((void*)text);
}
static void* MakePath(void) { return CSharp_new_path("data/volume.tif"); }
static void UsePathList(void* list) {
    void* path = CSharp_new_path("a.tif");
    CSharp_PathList_Add(list, path);
    CSharp_delete_path(path); /* the list keeps its own copy */
    /* Asks for a copy of the element, which is a separate object and needs its own delete. It is
       read after the original path is gone, so the list has to answer from what it stored. */
    void* copy = CSharp_PathList_getitemcopy(list, 0);
    CSharp_delete_path(copy);
}
/* The raster is deleted while the list still holds its element. When RunLife later deletes the
   list, the element must not depend on the raster added here. */
static void UseRasterList(void* list) {
    void* raster = CSharp_new_Raster();
    CSharp_RasterList_Add(list, raster);
    CSharp_delete_Raster(raster);
}
static void UseFileHandleList(void* list) {
    void* file = CSharp_new_FileHandle__SWIG_0();
    /* Position 0 of an empty list is also its end, so this is the smallest valid insert. */
    CSharp_FileHandleList_Insert(list, 0, file);
    CSharp_delete_FileHandle(file);
}
/* The entry is deleted right after the add, and the list is deleted later by RunLife; the two must
   not release the same memory. */
static void UseLicenseList(void* list) {
    void* entry = CSharp_new_AboutJSONParser_AboutLicenseEntry();
    CSharp_AboutLicenseList_Add(list, entry);
    CSharp_delete_AboutJSONParser_AboutLicenseEntry(entry);
}
/* A pixel address the host stores is the host's: deleting the record leaves it alone. */
static unsigned char s_hostPixels[16];
static void UseDicomDescription(void* description) {
    /* The array is static and did not come from an allocator. A record that tried to free the
       address on its own deletion would corrupt the heap or crash the run. */
    CSharp_DICOMReader_Description_m_pData_set(description, s_hostPixels);
    Expect(CSharp_DICOMReader_Description_m_pData_get(description) == s_hostPixels, "the address is stored");
}
/* A reader that opened nothing has no spot groups and no filaments. */
static void UseUnopenedHDF5Reader(void* reader) {
    /* The result must be an empty vector and not NULL: a reader with nothing open still answers.
       The vector belongs to the host and is deleted here. */
    void* counts = CSharp_HDF5Reader_GetCounts(reader);
    Expect(counts && CSharp_CountVector_size(counts) == 0, "no spot groups");
    CSharp_delete_CountVector(counts);
    /* The graph is handed over to the host as well; it goes straight to its delete, without a look
       at its contents. */
    CSharp_delete_Graph(CSharp_HDF5Reader_GetSWCGraph(reader));
}
static void UseVec4List(void* list) { Expect(CSharp_Vec4List_size(list) == 0, "Vec4List starts empty"); }
/* The larger key goes in first. If the cursor followed the order of insertion, the first key would
   be 2.25; sorted by key it is -1.5. Both numbers are exact in binary, so == is enough. */
static void UseFloatStringDict(void* map) {
    CSharp_FloatStringDict_setitem(map, 2.25f, "b");
    CSharp_FloatStringDict_setitem(map, -1.5f, "a");
    void* cursor = CSharp_FloatStringDict_create_iterator_begin(map);
    Expect(CSharp_FloatStringDict_get_next_key(map, cursor) == -1.5f, "keys in ascending order");
    /* The cursor is a separate object made for this walk, so it is released before RunLife deletes
       the map it points into. */
    CSharp_FloatStringDict_destroy_iterator(map, cursor);
}
static void UseStringToIntMap(void* map) {
    CSharp_StringToIntMap_Add(map, "a", 1);
    Expect(CSharp_StringToIntMap_getitem(map, "a") == 1, "StringToIntMap keeps its value");
}
/* The pair is deleted before the map is read. Getting -4 back therefore shows that the map holds
   its own value, and a negative second half differs from the first in sign as well as in size. */
static void UseStringToIntPairMap(void* map) {
    void* pair = CSharp_new_IntPair__SWIG_1(3, -4);
    CSharp_StringToIntPairMap_setitem(map, "a", pair);
    CSharp_delete_IntPair(pair);
    Expect(CSharp_IntPair_second_get(CSharp_StringToIntPairMap_getitem(map, "a")) == -4, "pair value stored");
}
/* Stores a path under key 7 and deletes the original. Only the key is looked up afterwards; the
   stored path is released with the map. */
static void UseIndexedPathsMap(void* map) {
    void* path = MakePath();
    CSharp_IndexedPathsMap_Add(map, 7, path);
    CSharp_delete_path(path);
    Expect(CSharp_IndexedPathsMap_ContainsKey(map, 7), "IndexedPathsMap has its key");
}
/* Writes one field and reads the same one back. The new 4 differs from the 3 that MakeVec3 put
   there, so a setter that did nothing would be noticed. */
static void UseVec3(void* v) { CSharp_vec3_z_set(v, 4.0f); Expect(CSharp_vec3_z_get(v) == 4.0f, "vec3 field"); }
static void UseIvec3(void* v) { CSharp_ivec3_y_set(v, -2); Expect(CSharp_ivec3_y_get(v) == -2, "ivec3 field"); }
static void* MakeVec2(void) { return CSharp_new_vec2(1, 2); }
static void* MakeVec3(void) { return CSharp_new_vec3(1, 2, 3); }
static void* MakeIvec2(void) { return CSharp_new_ivec2(1, 2); }
static void* MakeIvec3(void) { return CSharp_new_ivec3(1, 2, 3); }
/* Used in two ways: as the constructor of its own row and as the source for the row that copies a
   pair. */
static void* MakeIntPair(void) { return CSharp_new_IntPair__SWIG_1(3, -4); }
/* Copies from s_shared, so it can only be used by a sourced row whose source has the matching
   type; the pointer is untyped and the compiler cannot check this. */
static void* MakeIntPairCopy(void) { return CSharp_new_IntPair__SWIG_2(s_shared); }
static void* MakeBoolPair(void) { return CSharp_new_BoolPair__SWIG_1(1, 0); }
static void* MakeBoolPairCopy(void) { return CSharp_new_BoolPair__SWIG_2(s_shared); }
/* One vec3 serves both as voxel size and as offset. The row tests only that the object can be made
   and deleted, so the values need not make sense together. */
static void* MakeFrame(void) { return CSharp_new_CoordinateFrame__SWIG_1(s_shared, s_shared); }
static void* MakeEmptyReaderSized(void) { return CSharp_new_EmptyReader__SWIG_1(s_shared, 1, 0, 2); }
static void* MakeProviderCopy(void) { return CSharp_new_DataProvider__SWIG_1(s_shared); }
static void* MakeProviderFromReader(void) { return CSharp_new_DataProvider__SWIG_2(s_shared); }
/* The same reader pointer fills every place in this and the next two combiners. They must cope
   with sharing one source, and deleting a combiner must leave the pointer intact for
   destroySource. */
static void* MakeCombiner2(void) { return CSharp_new_ChannelCombiner2(s_shared, s_shared); }
static void* MakeCombiner3(void) { return CSharp_new_ChannelCombiner3(s_shared, s_shared, s_shared); }
static void* MakeCombiner4(void) { return CSharp_new_ChannelCombiner4(s_shared, s_shared, s_shared, s_shared); }
static void* MakeExtracter(void) { return CSharp_new_ChannelExtracter(s_shared, 0); }
static void* MakeInverse(void) { return CSharp_new_ColorInverse(s_shared); }
static void* MakeTo16(void) { return CSharp_new_ConverterTo16Bit(s_shared); }
static void* MakeToFloat(void) { return CSharp_new_ConverterToFloat(s_shared); }
static void* MakeTo8(void) { return CSharp_new_ConvertorTo8Bit(s_shared); }
static void* MakeLinear(void) { return CSharp_new_LinearTransform(s_shared, 2.0f, 1.0f); }
static void* MakeFloatStringDictCopy(void) { return CSharp_new_FloatStringDict__SWIG_1(s_shared); }

/* The first four bytes are given and the other twelve are zero. The array is static, so its
   address stays valid for objects that outlive the function which made them. */
static const unsigned char k_bytes[16] = {1, 2, 3, 4};
static void* MakeConversionDriver(void) { return CSharp_new_ConversionDriver__SWIG_0(1); }
static void* MakeDicomInfo(void) { return CSharp_new_DICOMFileInfo__SWIG_1("missing.dcm"); }
static void* MakeUsageReporter(void) { return CSharp_new_UsageReporter("local"); }
/* The appendable file adopts a buffer from the C allocator. */
static void* MakeAppendable(void) {
    void* buffer = malloc(sizeof k_bytes);
    memcpy(buffer, k_bytes, sizeof k_bytes);
    /* The buffer is not freed here: the new object has taken it over, and a second free would
       release the same memory twice. */
    return CSharp_new_MemoryFileAppenable__SWIG_1(buffer, sizeof k_bytes);
}
/* Passes the static array itself and not a heap buffer as MakeAppendable does. Here the memory
   must not be released with the object. */
static void* MakeNoCopy(void) { return CSharp_new_MemoryFileNoCopy((void*)k_bytes, sizeof k_bytes); }
static void* MakeStringListCapacity(void) { return CSharp_new_StringList__SWIG_2(3); }
/* The handle is deleted before the reader is returned, so the reader must live on, and later be
   deleted, without it. MakeZipWriter does the same with its own handle. */
static void* MakeZipReader(void) {
    void* file = CSharp_new_FileHandle__SWIG_0();
    void* reader = CSharp_new_ZipReader__SWIG_1(file);
    CSharp_delete_FileHandle(file);
    return reader;
}
static void* MakeZipWriter(void) {
    void* file = CSharp_new_FileHandle__SWIG_0();
    void* writer = CSharp_new_ZipWriter__SWIG_0(file, "");
    CSharp_delete_FileHandle(file);
    return writer;
}
/* Makes a Core without a window for checks that do not need a started engine. The size is only
   read during the constructor call and is deleted at once. The Core belongs to the caller, which
   must delete it. */
static void* MakeHeadlessCore(void) {
    void* size = CSharp_new_ivec2(1280, 720);
    void* core = CSharp_new_Core__SWIG_1(size, 0);
    CSharp_delete_ivec2(size);
    return core;
}
static void* MakeConversionDriverCopy(void) { return CSharp_new_ConversionDriver__SWIG_3(s_shared); }
/* Differs from the plain copy above by the extra flag, which selects another constructor overload
   and so gets a row of its own. */
static void* MakeConversionDriverCopyFlag(void) { return CSharp_new_ConversionDriver__SWIG_2(s_shared, 1); }
static void* MakePathListCopy(void) { return CSharp_new_PathList__SWIG_1(s_shared); }
static void* MakeIndexedPathsMapCopy(void) { return CSharp_new_IndexedPathsMap__SWIG_1(s_shared); }

/* From here to MakeAttachedRegions the wrappers treat s_shared as a Core. They work with the one
   made for a sourced row and equally with the Core of a started engine, which lets
   k_frameThreadRows reuse several of them. */
static void* MakeDDEHandler(void) { return CSharp_new_DDEHandler(s_shared); }
static void* MakeDroneCamera(void) { return CSharp_new_DroneCamera(s_shared); }
static void* MakeScreenSaver(void) { return CSharp_new_ScreenSaver(s_shared); }
static void* MakeMaskExtractor(void) { return CSharp_new_MaskOctreeRasterExtractor(s_shared); }
/* The flag separates the two rows named false and true; MakeAttachedVoxelProject covers the other
   value, and the two ROIManager wrappers follow the same pattern. */
static void* MakeVoxelProject(void) { return CSharp_new_VoxelProject(s_shared, 0); }
static void* MakeAttachedVoxelProject(void) { return CSharp_new_VoxelProject(s_shared, 1); }
static void* MakeCombinedReader(void) { return CSharp_new_CombinedVolumeReader(s_shared); }
static void* MakeProjectExtractor(void) { return CSharp_new_ProjectExtractorReader(s_shared); }
static void* MakeCaptureManager(void) { return CSharp_new_CaptureManager(s_shared); }
static void* MakeAudioScene(void) { return CSharp_new_AudioScene(s_shared); }
static void* MakeKeyFrameManager(void) { return CSharp_new_KeyFrameManager(s_shared); }
static void* MakeMolecules(void) { return CSharp_new_PDBManager(s_shared); }
static void* MakeRegions(void) { return CSharp_new_ROIManager(s_shared, 0); }
static void* MakeAttachedRegions(void) { return CSharp_new_ROIManager(s_shared, 1); }
/* The project argument is copied: the builder keeps its own handle of the (empty) project. */
static void* MakeLiveBuilder(void) {
    void* project = CSharp_new_Project__SWIG_0();
    void* builder = CSharp_new_LiveProjectBuilder(project, s_shared);
    /* The builder is deleted after this project handle, so it may not rely on the caller's handle
       remaining. */
    CSharp_delete_Project(project);
    return builder;
}
/* Nothing listens on port 1 of this machine: the check started by the constructor reaches no one. */
static void* MakeVersionChecker(void) {
    /* Has to be set before the constructor, which starts the check. The last argument replaces a
       value already in the environment. The setting stays for the rest of the process, so an
       engine started later in this run has it as well. */
    setenv("QVISTOR_UPDATE_ADDRESS", "http://127.0.0.1:1", 1);
    return CSharp_new_VersionChecker("local");
}

/* A server record added to a list is a copy: the list's keeps the name it had. */
static void UseServerInfoList(void* list) {
    void* server = CSharp_new_ServerInfo();
    CSharp_ServerInfo_name_set(server, "Lab one");
    CSharp_ServerInfoList_Add(list, server);
    /* Renames the original after the add. If the list shared the record, the text read back would
       be "changed". */
    CSharp_ServerInfo_name_set(server, "changed");
    /* Reads the last entry: with one record added to an empty list, size 1 gives index 0. Counting
       from the end also works if the list already held something. */
    char* name = (char*)CSharp_ServerInfo_name_get(CSharp_ServerInfoList_getitem(list, (int)CSharp_ServerInfoList_size(list) - 1));
    Expect(name && strcmp(name, "Lab one") == 0, "ServerInfoList keeps a copy");
    /* The name is a host string like the one in UseStringList; free accepts NULL, so a failed read
       needs no test here. */
    free(name);
    CSharp_delete_ServerInfo(server);
}
static void* MakeServerInfoListCapacity(void) { return CSharp_new_ServerInfoList__SWIG_2(2); }
static void* MakeServerInfoListCopy(void) { return CSharp_new_ServerInfoList__SWIG_1(s_shared); }

/* Narrations, presentations and libraries: the host's own objects, with no Core. */
static void* MakeNarrationPlayer(void) { return CSharp_new_NarrationPlayer(NULL); }
static void* MakePresentationManager(void) { return CSharp_new_PresentationManager(NULL); }
static void* MakeSupplementalFileManager(void) { return CSharp_new_SupplementalFileManager(NULL); }
/* Nothing is playing, so the request to pause has to be turned down with false and the state must
   remain 0. That is an ordinary answer and not an error: a report would fail the row. */
static void UseNarrationPlayer(void* player) {
    Expect(!CSharp_NarrationPlayer_PausePlaying(player) && CSharp_NarrationPlayer_GetState(player) == 0,
           "an idle NarrationPlayer does not pause");
}
static void UseNarrationsList(void* list) {
    void* narration = CSharp_new_PresentationFile_Narration();
    CSharp_PresentationFile_Narration_narrationName_set(narration, "one");
    CSharp_NarrationsList_Add(list, narration);
    /* The list is counted only after the narration is gone, and the list must be able to release
       its entry without it. */
    CSharp_delete_PresentationFile_Narration(narration);
    Expect(CSharp_NarrationsList_size(list) == 1, "NarrationsList holds its narration");
}
static void UseZipEntry(void* entry) {
    /* The largest unsigned 32-bit value, 4294967295. Passed through a signed 32-bit type anywhere
       on the way it would turn into -1, so it tests the full width of the field in both
       directions. */
    CSharp_ZipFileEntry_offset_set(entry, 0xFFFFFFFFu);
    Expect(CSharp_ZipFileEntry_offset_get(entry) == 0xFFFFFFFFu, "ZipFileEntry keeps its offset");
}

static void* MakeStorageCardManager(void) { return CSharp_new_CardManager__SWIG_0(); }
static void* MakeOnionSeries(void) { return CSharp_new_OnionTrackingManager_OnionPointSeries__SWIG_0(); }
/* The arguments follow the row's name: id 7, type 3, the position 1, 2, 3 and the radius 0.5.
   UseVertex looks for the 7. */
static void* MakeVertex(void) { return CSharp_new_Vertex__SWIG_1(7, 3, 1.0, 2.0, 3.0, 0.5f); }
static void UseArrowList(void* list) {
    void* arrow = CSharp_new_DecoratorToolManager_Arrow();
    CSharp_DecoratorToolManager_Arrow_id_set(arrow, 4);
    CSharp_ArrowList_Add(list, arrow);
    CSharp_delete_DecoratorToolManager_Arrow(arrow);
    Expect(CSharp_ArrowList_size(list) == 1, "ArrowList holds its arrow");
}
/* Reads the id given by MakeVertex, so the two must change together. A fresh vertex also has to
   start unvisited. */
static void UseVertex(void* vertex) {
    Expect(CSharp_Vertex_id_get(vertex) == 7 && !CSharp_Vertex_visited_get(vertex), "Vertex keeps its id, not visited");
}
/* The text is one SWC sample: id 1, type 1, position 0 0 0, radius 1 and parent -1, which marks a
   root. The graph is supplied by the host and stays its property, so it is deleted here. */
static void UseParser(void* parser) {
    void* graph = CSharp_new_Graph();
    Expect(CSharp_Parser_ReadSWC__SWIG_1(parser, "1 1 0 0 0 1 -1\n", graph) == 1, "Parser reads a sample");
    CSharp_delete_Graph(graph);
}
/* -1 marks the absence of a frame. Zero would not do as a default, because it could be taken for
   the first frame. */
static void UseCardRecord(void* card) { Expect(CSharp_CardRecord_m_currentFrame_get(card) == -1, "a new card has no frame"); }
/* Capture, sound, key frames, molecules, regions and the room made by the host. */
static void UseDeviceSelector(void* selector) {
    void* names = CSharp_AudioDeviceSelector_GetAvailableOutputDeviceNames(selector);
    /* Only the presence of the list is checked and not its length, so a machine without an output
       device passes too. The list is the host's and is deleted below. */
    Expect(names != NULL, "AudioDeviceSelector lists its output devices");
    CSharp_delete_StringList(names);
}
/* Runs against a Core without a window and, with --engine, against the Core of a started engine.
   It may therefore only expect what holds for a new manager in both cases. */
static void UseCaptureManager(void* capture) {
    Expect(CSharp_CaptureManager_GetCaptureReceiver(capture) == NULL, "a new CaptureManager has no receiver");
    CSharp_CaptureManager_SetIsThumbnailCapture(capture, 1);
    Expect(CSharp_CaptureManager_GetIsThumbnailCapture(capture), "CaptureManager keeps its flag");
    void* last = CSharp_CaptureManager_GetLastRaster(capture);
    /* The last picture is an object even when nothing was captured: the answer is an empty raster
       and not NULL, and it has to be deleted like a filled one. */
    Expect(last && !CSharp_Raster_Valid(last), "a new CaptureManager's last picture is empty");
    CSharp_delete_Raster(last);
}
static void UseAudioScene(void* scene) {
    /* A user's gain reads back as set, with or without an output device; a slot past the last is 0. */
    CSharp_AudioScene_SetUserGain(scene, 2, 0.5f);
    Expect(CSharp_AudioScene_GetUserGain(scene, 2) == 0.5f, "AudioScene keeps a user's gain");
    Expect(CSharp_AudioScene_GetUserGain(scene, 99) == 0.0f && CSharp_AudioScene_GetCaptureAmplitude(scene) == 0,
           "AudioScene answers for its users");
    Expect(CSharp_AudioScene_GetDeviceSelector(scene) != NULL, "AudioScene has its device selector");
}
/* Sets a flag and reads it back, then asks for track 2, the first index past the end. The answer
   there must be NULL without an error report, or RunLife would fail the row. */
static void UseKeyFrameManager(void* keyFrames) {
    CSharp_KeyFrameManager_SetShowIndicators(keyFrames, 1);
    Expect(CSharp_KeyFrameManager_GetShowIndicators(keyFrames), "KeyFrameManager keeps its flag");
    Expect(CSharp_KeyFrameManager_GetKeyFrameTrack(keyFrames, 2) == NULL, "KeyFrameManager has tracks 0 and 1 only");
}
static void UseMolecules(void* molecules) { Expect(!CSharp_PDBManager_HasPDBs(molecules), "a new PDBManager has no molecules"); }
static void UseRegions(void* regions) { Expect(CSharp_ROIManager_GetROICount(regions) == 0, "a new ROIManager has no regions"); }
/* The laid-out chairs' matrices: a std::vector of 64-byte matrices (first and end pointers). */
static int ChairTransformCount(void* room) {
    char** list = (char**)CSharp_RoomManager_GetChairTransforms(room);
    /* The pointers are read as char*, so their difference is in bytes. Five chairs lie 320 bytes
       apart from first to end, and 320 / 64 = 5. A vector that has allocated nothing has a null
       first pointer and counts as 0. */
    return list && list[0] ? (int)((list[1] - list[0]) / 64) : 0;
}
/* Sets the seating and the number of chairs, runs one update and only then reads the matrices. All
   three answers must agree: mode 2, five chairs asked for, and five matrices laid out. */
static void UseRoom(void* room) {
    CSharp_RoomManager_SetTableSeating(room, 2);
    CSharp_RoomManager_SetChairCount(room, 5);
    CSharp_RoomManager_Update(room, 0.1f);
    Expect(CSharp_RoomManager_GetTableMode(room) == 2 && CSharp_RoomManager_GetChairCount(room) == 5 &&
               ChairTransformCount(room) == 5,
           "a host's RoomManager lays out five chairs at the round table");
    /* The layout works without furniture, so a room that was never initialised must say NULL here.
       UseInitialisedRoom checks the opposite after Init. */
    Expect(CSharp_RoomManager_GetChair(room) == NULL, "no furniture before Init");
}
/* The order is name, fragment file, vertex file and defines, as the row's name lists them; two
   swapped strings would compile without a warning. */
static void* MakeRender(void) { return CSharp_new_RenderSchemes_Render__SWIG_1("Mine", "Mine.fs", "Mine.vs", "#define A"); }
static void UseRender(void* render) {
    char* name = (char*)CSharp_RenderSchemes_Render_GetName(render);
    Expect(name && strcmp(name, "Mine") == 0, "RenderSchemes_Render keeps its name");
    free(name);
}
/* The map belongs to the directory, so it is only looked at and not deleted. */
static void UseDirectory(void* directory) {
    Expect(CSharp_ZipReader_Directory_m_files_get(directory) != NULL, "ZipReader_Directory has its file map");
}

/* Rows that need no other object. Exports without parameters stand here directly; the others go
   through a Make wrapper. Some types appear twice, the second time deleted through a base type or
   made by another constructor. Each destroy must suit what make returns, since both work on
   untyped pointers and a mismatch compiles. */
static const LifeRow k_lifeRows[] = {
    {"ServerInfo()", CSharp_new_ServerInfo, NULL, CSharp_delete_ServerInfo},
    {"ServerInfoList()", CSharp_new_ServerInfoList__SWIG_0, UseServerInfoList, CSharp_delete_ServerInfoList},
    {"ServerInfoList(capacity)", MakeServerInfoListCapacity, UseServerInfoList, CSharp_delete_ServerInfoList},
    {"IntList()", CSharp_new_IntList__SWIG_0, UseIntList, CSharp_delete_IntList},
    {"IntList(capacity)", MakeIntListCapacity, UseIntList, CSharp_delete_IntList},
    {"StringList()", CSharp_new_StringList__SWIG_0, UseStringList, CSharp_delete_StringList},
    {"PathList()", CSharp_new_PathList__SWIG_0, UsePathList, CSharp_delete_PathList},
    {"RasterList()", CSharp_new_RasterList__SWIG_0, UseRasterList, CSharp_delete_RasterList},
    {"Vec4List()", CSharp_new_Vec4List__SWIG_0, UseVec4List, CSharp_delete_Vec4List},
    {"FileHandleList()", CSharp_new_FileHandleList__SWIG_0, UseFileHandleList, CSharp_delete_FileHandleList},
    {"AboutLicenseList()", CSharp_new_AboutLicenseList__SWIG_0, UseLicenseList, CSharp_delete_AboutLicenseList},
    {"FloatStringDict()", CSharp_new_FloatStringDict__SWIG_0, UseFloatStringDict, CSharp_delete_FloatStringDict},
    {"StringToIntMap()", CSharp_new_StringToIntMap__SWIG_0, UseStringToIntMap, CSharp_delete_StringToIntMap},
    {"StringToIntPairMap()", CSharp_new_StringToIntPairMap__SWIG_0, UseStringToIntPairMap,
     CSharp_delete_StringToIntPairMap},
    {"IndexedPathsMap()", CSharp_new_IndexedPathsMap__SWIG_0, UseIndexedPathsMap, CSharp_delete_IndexedPathsMap},
    {"BoolPair()", CSharp_new_BoolPair__SWIG_0, NULL, CSharp_delete_BoolPair},
    {"BoolPair(first, second)", MakeBoolPair, NULL, CSharp_delete_BoolPair},
    {"IntPair()", CSharp_new_IntPair__SWIG_0, NULL, CSharp_delete_IntPair},
    {"IntPair(first, second)", MakeIntPair, NULL, CSharp_delete_IntPair},
    {"vec2(x, y)", MakeVec2, NULL, CSharp_delete_vec2},
    {"vec3(x, y, z)", MakeVec3, UseVec3, CSharp_delete_vec3},
    {"ivec2(x, y)", MakeIvec2, NULL, CSharp_delete_ivec2},
    {"ivec3(x, y, z)", MakeIvec3, UseIvec3, CSharp_delete_ivec3},
    {"CSharpCallback()", CSharp_new_CSharpCallback, NULL, CSharp_delete_CSharpCallback},
    {"path(text)", MakePath, NULL, CSharp_delete_path},
    {"Raster()", CSharp_new_Raster, NULL, CSharp_delete_Raster},
    {"FileHandle()", CSharp_new_FileHandle__SWIG_0, NULL, CSharp_delete_FileHandle},
    {"AboutJSONParser()", CSharp_new_AboutJSONParser, NULL, CSharp_delete_AboutJSONParser},
    {"AboutJSONParser_AboutLicenseEntry()", CSharp_new_AboutJSONParser_AboutLicenseEntry, NULL,
     CSharp_delete_AboutJSONParser_AboutLicenseEntry},
    {"AboutJSONParser_LicenseJson()", CSharp_new_AboutJSONParser_LicenseJson, NULL,
     CSharp_delete_AboutJSONParser_LicenseJson},
    {"ConfigManager()", CSharp_new_ConfigManager, NULL, CSharp_delete_ConfigManager},
    {"MemoryReservation()", CSharp_new_MemoryReservation, NULL, CSharp_delete_MemoryReservation},
    {"CoordinateFrame()", CSharp_new_CoordinateFrame__SWIG_0, NULL, CSharp_delete_CoordinateFrame},
    {"IReaderPtr()", CSharp_new_IReaderPtr, NULL, CSharp_delete_IReaderPtr},
    {"DataProvider()", CSharp_new_DataProvider__SWIG_0, NULL, CSharp_delete_DataProvider},
    {"EmptyReader()", CSharp_new_EmptyReader__SWIG_0, NULL, CSharp_delete_EmptyReader},
    /* Deleted through the reader interface: the most derived destructor runs. */
    {"TIFFReader() deleted as IReader", CSharp_new_TIFFReader, NULL, CSharp_delete_IReader},
    {"PNGReader() deleted as IReader", CSharp_new_PNGReader, NULL, CSharp_delete_IReader},
    {"JPEGReader()", CSharp_new_JPEGReader, NULL, CSharp_delete_JPEGReader},
    {"TIFFReader()", CSharp_new_TIFFReader, NULL, CSharp_delete_TIFFReader},
    {"PNGReader()", CSharp_new_PNGReader, NULL, CSharp_delete_PNGReader},
    {"EmptyReader() deleted as IReader", CSharp_new_EmptyReader__SWIG_0, NULL, CSharp_delete_IReader},
    {"Block()", CSharp_new_Block, NULL, CSharp_delete_Block},
    {"ExecutionDriver()", CSharp_new_ExecutionDriver, NULL, CSharp_delete_ExecutionDriver},
    {"qvApplication()", CSharp_new_qvApplication, NULL, CSharp_delete_qvApplication},
    {"Core(size, no window)", MakeHeadlessCore, NULL, CSharp_delete_Core},
    {"UsageReporter_Session()", CSharp_new_UsageReporter_Session, NULL, CSharp_delete_UsageReporter_Session},
    {"DBAccessor()", CSharp_new_DBAccessor, NULL, CSharp_delete_DBAccessor},
    {"DICOMFileInfo()", CSharp_new_DICOMFileInfo__SWIG_0, NULL, CSharp_delete_DICOMFileInfo},
    {"DirectoryDescription()", CSharp_new_DirectoryDescription, NULL, CSharp_delete_DirectoryDescription},
    {"ElastixRegistration()", CSharp_new_ElastixRegistration, NULL, CSharp_delete_ElastixRegistration},
    {"FileSystem()", CSharp_new_FileSystem, NULL, CSharp_delete_FileSystem},
    {"Location()", CSharp_new_Location, NULL, CSharp_delete_Location},
    {"MaskOctreeReader()", CSharp_new_MaskOctreeReader, NULL, CSharp_delete_MaskOctreeReader},
    {"MaskStat()", CSharp_new_MaskStat, NULL, CSharp_delete_MaskStat},
    {"MaskStatsCalculator()", CSharp_new_MaskStatsCalculator, NULL, CSharp_delete_MaskStatsCalculator},
    {"OctreeDriver()", CSharp_new_OctreeDriver, NULL, CSharp_delete_OctreeDriver},
    {"RenderSchemes()", CSharp_new_RenderSchemes, NULL, CSharp_delete_RenderSchemes},
    {"SHA256()", CSharp_new_SHA256, NULL, CSharp_delete_SHA256},
    {"ZipFileEntry()", CSharp_new_ZipFileEntry, UseZipEntry, CSharp_delete_ZipFileEntry},
    {"ZIPFileHeader()", CSharp_new_ZIPFileHeader, NULL, CSharp_delete_ZIPFileHeader},
    {"ZIPFileExtendedInformationExtraField()", CSharp_new_ZIPFileExtendedInformationExtraField, NULL, CSharp_delete_ZIPFileExtendedInformationExtraField},
    {"ZIPCDFileHeader()", CSharp_new_ZIPCDFileHeader, NULL, CSharp_delete_ZIPCDFileHeader},
    {"ZIPFileCDExtendedInformationExtraField()", CSharp_new_ZIPFileCDExtendedInformationExtraField, NULL, CSharp_delete_ZIPFileCDExtendedInformationExtraField},
    {"ZIP64EndOfCD()", CSharp_new_ZIP64EndOfCD, NULL, CSharp_delete_ZIP64EndOfCD},
    {"ZIP64EndOfCDLocator()", CSharp_new_ZIP64EndOfCDLocator, NULL, CSharp_delete_ZIP64EndOfCDLocator},
    {"ZIPEndOfCD()", CSharp_new_ZIPEndOfCD, NULL, CSharp_delete_ZIPEndOfCD},
    {"MemoryFileAppenable()", CSharp_new_MemoryFileAppenable__SWIG_0, NULL, CSharp_delete_MemoryFileAppenable},
    {"MemoryFileAppenable() deleted as IFile", CSharp_new_MemoryFileAppenable__SWIG_0, NULL, CSharp_delete_IFile},
    {"Project()", CSharp_new_Project__SWIG_0, NULL, CSharp_delete_Project},
    {"ConversionDriver(flag)", MakeConversionDriver, NULL, CSharp_delete_ConversionDriver},
    {"ConversionDriver()", CSharp_new_ConversionDriver__SWIG_1, NULL, CSharp_delete_ConversionDriver},
    {"DICOMReader()", CSharp_new_DICOMReader, NULL, CSharp_delete_DICOMReader},
    {"DICOMReader_Description()", CSharp_new_DICOMReader_Description, UseDicomDescription,
     CSharp_delete_DICOMReader_Description},
    {"Graph()", CSharp_new_Graph, NULL, CSharp_delete_Graph},
    {"CountVector()", CSharp_new_CountVector__SWIG_0, NULL, CSharp_delete_CountVector},
    {"OlympusReader() deleted as IReader", CSharp_new_OlympusReader, NULL, CSharp_delete_IReader},
    {"OlympusReader()", CSharp_new_OlympusReader, NULL, CSharp_delete_OlympusReader},
    {"HDF5Reader()", CSharp_new_HDF5Reader, UseUnopenedHDF5Reader, CSharp_delete_HDF5Reader},
    {"LIFReader()", CSharp_new_LIFReader, NULL, CSharp_delete_LIFReader},
    {"CZIReader()", CSharp_new_CZIReader, NULL, CSharp_delete_CZIReader},
    {"Nd2Reader()", CSharp_new_Nd2Reader, NULL, CSharp_delete_Nd2Reader},
    {"BossDBReader()", CSharp_new_BossDBReader, NULL, CSharp_delete_BossDBReader},
    {"HDF5Reader() deleted as IReader", CSharp_new_HDF5Reader, NULL, CSharp_delete_IReader},
    {"DICOMFileInfo(path)", MakeDicomInfo, NULL, CSharp_delete_DICOMFileInfo},
    {"UsageReporter(build)", MakeUsageReporter, NULL, CSharp_delete_UsageReporter},
    {"MemoryFileAppenable(buffer, size)", MakeAppendable, NULL, CSharp_delete_MemoryFileAppenable},
    {"MemoryFileNoCopy(bytes, size)", MakeNoCopy, NULL, CSharp_delete_MemoryFileNoCopy},
    {"ZipReader(file)", MakeZipReader, NULL, CSharp_delete_ZipReader},
    {"ZipWriter(file)", MakeZipWriter, NULL, CSharp_delete_ZipWriter},
    {"StringList(capacity)", MakeStringListCapacity, NULL, CSharp_delete_StringList},
    {"LiveProjectBuilder_DataFrame()", CSharp_new_LiveProjectBuilder_DataFrame, NULL,
     CSharp_delete_LiveProjectBuilder_DataFrame},
    {"VersionChecker(build)", MakeVersionChecker, NULL, CSharp_delete_VersionChecker},
    {"NarrationFile()", CSharp_new_NarrationFile, NULL, CSharp_delete_NarrationFile},
    {"NarrationFile_Narration()", CSharp_new_NarrationFile_Narration, NULL, CSharp_delete_NarrationFile_Narration},
    {"NarrationFile_NarrationFileHeader()", CSharp_new_NarrationFile_NarrationFileHeader, NULL,
     CSharp_delete_NarrationFile_NarrationFileHeader},
    {"NarrationLibrary()", CSharp_new_NarrationLibrary, NULL, CSharp_delete_NarrationLibrary},
    {"NarrationPlayer(null)", MakeNarrationPlayer, UseNarrationPlayer, CSharp_delete_NarrationPlayer},
    {"PresentationFile()", CSharp_new_PresentationFile, NULL, CSharp_delete_PresentationFile},
    {"PresentationFile_PresentationFileHeader()", CSharp_new_PresentationFile_PresentationFileHeader, NULL,
     CSharp_delete_PresentationFile_PresentationFileHeader},
    {"PresentationFile_NarrationProject()", CSharp_new_PresentationFile_NarrationProject, NULL,
     CSharp_delete_PresentationFile_NarrationProject},
    {"PresentationFile_SupplementaryFile()", CSharp_new_PresentationFile_SupplementaryFile, NULL,
     CSharp_delete_PresentationFile_SupplementaryFile},
    {"PresentationFile_Narration()", CSharp_new_PresentationFile_Narration, NULL,
     CSharp_delete_PresentationFile_Narration},
    {"NarrationsList()", CSharp_new_NarrationsList__SWIG_0, UseNarrationsList, CSharp_delete_NarrationsList},
    {"NarrationProjectList()", CSharp_new_NarrationProjectList__SWIG_0, NULL, CSharp_delete_NarrationProjectList},
    {"SupplementaryFileList()", CSharp_new_SupplementaryFileList__SWIG_0, NULL, CSharp_delete_SupplementaryFileList},
    {"PresentationLibrary()", CSharp_new_PresentationLibrary, NULL, CSharp_delete_PresentationLibrary},
    {"PresentationManager(null)", MakePresentationManager, NULL, CSharp_delete_PresentationManager},
    {"VolumeLibrary()", CSharp_new_VolumeLibrary, NULL, CSharp_delete_VolumeLibrary},
    {"VolumeLibrary_LibraryEntry()", CSharp_new_VolumeLibrary_LibraryEntry, NULL,
     CSharp_delete_VolumeLibrary_LibraryEntry},
    {"VolumeLibraryList()", CSharp_new_VolumeLibraryList__SWIG_0, NULL, CSharp_delete_VolumeLibraryList},
    {"SupplementalLibrary()", CSharp_new_SupplementalLibrary, NULL, CSharp_delete_SupplementalLibrary},
    {"SupplementalLibrary_SupplementalFileEntry()", CSharp_new_SupplementalLibrary_SupplementalFileEntry, NULL,
     CSharp_delete_SupplementalLibrary_SupplementalFileEntry},
    {"SupplementalFileMap()", CSharp_new_SupplementalFileMap__SWIG_0, NULL, CSharp_delete_SupplementalFileMap},
    {"SupplementalFileManager(null)", MakeSupplementalFileManager, NULL, CSharp_delete_SupplementalFileManager},
    {"PythonScriptLibrary()", CSharp_new_PythonScriptLibrary, NULL, CSharp_delete_PythonScriptLibrary},
    {"TeleprompterScriptLibrary()", CSharp_new_TeleprompterScriptLibrary, NULL, CSharp_delete_TeleprompterScriptLibrary},
    /* Annotations, cards and molecules. */
    {"CountingPointManager()", CSharp_new_CountingPointManager, NULL, CSharp_delete_CountingPointManager},
    {"CountingPointManager_ColorPoint()", CSharp_new_CountingPointManager_ColorPoint, NULL, CSharp_delete_CountingPointManager_ColorPoint},
    {"DecoratorToolManager()", CSharp_new_DecoratorToolManager, NULL, CSharp_delete_DecoratorToolManager},
    {"DecoratorToolManager_Box()", CSharp_new_DecoratorToolManager_Box, NULL, CSharp_delete_DecoratorToolManager_Box},
    {"ArrowList()", CSharp_new_ArrowList__SWIG_0, UseArrowList, CSharp_delete_ArrowList},
    {"BoxList()", CSharp_new_BoxList__SWIG_0, NULL, CSharp_delete_BoxList},
    {"ROIManager_RoiMeta()", CSharp_new_ROIManager_RoiMeta, NULL, CSharp_delete_ROIManager_RoiMeta},
    {"RoiMetaList()", CSharp_new_RoiMetaList__SWIG_0, NULL, CSharp_delete_RoiMetaList},
    {"PointTraceManager()", CSharp_new_PointTraceManager, NULL, CSharp_delete_PointTraceManager},
    {"PointTraceManager_Trace()", CSharp_new_PointTraceManager_Trace, NULL, CSharp_delete_PointTraceManager_Trace},
    {"OnionTrackingManager()", CSharp_new_OnionTrackingManager, NULL, CSharp_delete_OnionTrackingManager},
    {"OnionPointSeries()", MakeOnionSeries, NULL, CSharp_delete_OnionTrackingManager_OnionPointSeries},
    {"MultiTrackingPoints()", CSharp_new_MultiTrackingPoints__SWIG_0, NULL, CSharp_delete_MultiTrackingPoints},
    {"SWCManager()", CSharp_new_SWCManager, NULL, CSharp_delete_SWCManager},
    {"SWCManager_ContractedNode()", CSharp_new_SWCManager_ContractedNode, NULL, CSharp_delete_SWCManager_ContractedNode},
    {"Vertex(id, type, x, y, z, radius)", MakeVertex, UseVertex, CSharp_delete_Vertex},
    {"Edge()", CSharp_new_Edge__SWIG_0, NULL, CSharp_delete_Edge},
    {"Parser()", CSharp_new_Parser, UseParser, CSharp_delete_Parser},
    {"Generator()", CSharp_new_Generator, NULL, CSharp_delete_Generator},
    {"CardRecord()", CSharp_new_CardRecord, UseCardRecord, CSharp_delete_CardRecord},
    {"CardManager()", MakeStorageCardManager, NULL, CSharp_delete_CardManager},
    {"ProjectCards()", CSharp_new_ProjectCards__SWIG_0, NULL, CSharp_delete_ProjectCards},
    {"MolecularDownloader()", CSharp_new_MolecularDownloader, NULL, CSharp_delete_MolecularDownloader},
    {"AudioDeviceSelector()", CSharp_new_AudioDeviceSelector, UseDeviceSelector, CSharp_delete_AudioDeviceSelector},
    {"RoomManager()", CSharp_new_RoomManager, UseRoom, CSharp_delete_RoomManager},
    {"RenderSchemes_Render()", CSharp_new_RenderSchemes_Render__SWIG_0, NULL, CSharp_delete_RenderSchemes_Render},
    {"RenderSchemes_Render(name, fragment, vertex, defines)", MakeRender, UseRender, CSharp_delete_RenderSchemes_Render},
    {"ZipReader_Directory()", CSharp_new_ZipReader_Directory, UseDirectory, CSharp_delete_ZipReader_Directory},
    {"found_goal()", CSharp_new_found_goal, NULL, CSharp_delete_found_goal},
};

/* Rows whose constructor takes an object: the object is made first and freed after. */
typedef struct SourcedRow {
    /* The row itself is run by RunLife like a plain one; the two functions beside it frame the
       run. */
    LifeRow row;
    /* Its result goes into s_shared, where the row's make function picks it up. It must have the
       type that function expects. */
    void* (*makeSource)(void);
    void (*destroySource)(void*);
} SourcedRow;

/* Each object here is deleted before its source, because the source is destroyed after RunLife
   returns. For a row with a Core this is the usual order of teardown;
   CheckCoreGoesBeforeItsProjects and CheckCoreGoesBeforeItsKeyFrames take the reverse one. */
static const SourcedRow k_sourcedRows[] = {
    {{"ServerInfoList(other)", MakeServerInfoListCopy, UseServerInfoList, CSharp_delete_ServerInfoList},
     CSharp_new_ServerInfoList__SWIG_0, CSharp_delete_ServerInfoList},
    {{"IntList(other)", MakeIntListCopy, UseIntList, CSharp_delete_IntList}, CSharp_new_IntList__SWIG_0,
     CSharp_delete_IntList},
    {{"ConversionDriver(other)", MakeConversionDriverCopy, NULL, CSharp_delete_ConversionDriver},
     CSharp_new_ConversionDriver__SWIG_1, CSharp_delete_ConversionDriver},
    {{"ConversionDriver(other, flag)", MakeConversionDriverCopyFlag, NULL, CSharp_delete_ConversionDriver},
     CSharp_new_ConversionDriver__SWIG_1, CSharp_delete_ConversionDriver},
    {{"PathList(other)", MakePathListCopy, UsePathList, CSharp_delete_PathList}, CSharp_new_PathList__SWIG_0,
     CSharp_delete_PathList},
    {{"IndexedPathsMap(other)", MakeIndexedPathsMapCopy, UseIndexedPathsMap, CSharp_delete_IndexedPathsMap},
     CSharp_new_IndexedPathsMap__SWIG_0, CSharp_delete_IndexedPathsMap},
    {{"FloatStringDict(other)", MakeFloatStringDictCopy, UseFloatStringDict, CSharp_delete_FloatStringDict},
     CSharp_new_FloatStringDict__SWIG_0, CSharp_delete_FloatStringDict},
    {{"IntPair(other)", MakeIntPairCopy, NULL, CSharp_delete_IntPair}, MakeIntPair, CSharp_delete_IntPair},
    {{"BoolPair(other)", MakeBoolPairCopy, NULL, CSharp_delete_BoolPair}, MakeBoolPair, CSharp_delete_BoolPair},
    {{"CoordinateFrame(voxel size, offset)", MakeFrame, NULL, CSharp_delete_CoordinateFrame}, MakeVec3,
     CSharp_delete_vec3},
    {{"EmptyReader(size, channels, type, frames)", MakeEmptyReaderSized, NULL, CSharp_delete_IReader}, MakeIvec3,
     CSharp_delete_ivec3},
    {{"DataProvider(other)", MakeProviderCopy, NULL, CSharp_delete_DataProvider}, CSharp_new_DataProvider__SWIG_0,
     CSharp_delete_DataProvider},
    {{"DataProvider(reader)", MakeProviderFromReader, NULL, CSharp_delete_IReader}, CSharp_new_IReaderPtr,
     CSharp_delete_IReaderPtr},
    {{"ChannelCombiner2(a, b)", MakeCombiner2, NULL, CSharp_delete_ChannelCombiner2}, CSharp_new_IReaderPtr,
     CSharp_delete_IReaderPtr},
    {{"ChannelCombiner3(a, b, c)", MakeCombiner3, NULL, CSharp_delete_ChannelCombiner3}, CSharp_new_IReaderPtr,
     CSharp_delete_IReaderPtr},
    {{"ChannelCombiner4(a, b, c, d)", MakeCombiner4, NULL, CSharp_delete_ChannelCombiner4}, CSharp_new_IReaderPtr,
     CSharp_delete_IReaderPtr},
    {{"ChannelExtracter(reader, channel)", MakeExtracter, NULL, CSharp_delete_ChannelExtracter},
     CSharp_new_IReaderPtr, CSharp_delete_IReaderPtr},
    {{"ColorInverse(reader)", MakeInverse, NULL, CSharp_delete_ColorInverse}, CSharp_new_IReaderPtr,
     CSharp_delete_IReaderPtr},
    {{"ConverterTo16Bit(reader)", MakeTo16, NULL, CSharp_delete_ConverterTo16Bit}, CSharp_new_IReaderPtr,
     CSharp_delete_IReaderPtr},
    {{"ConverterToFloat(reader)", MakeToFloat, NULL, CSharp_delete_ConverterToFloat}, CSharp_new_IReaderPtr,
     CSharp_delete_IReaderPtr},
    {{"ConvertorTo8Bit(reader)", MakeTo8, NULL, CSharp_delete_IReader}, CSharp_new_IReaderPtr,
     CSharp_delete_IReaderPtr},
    {{"LinearTransform(reader, scale, offset)", MakeLinear, NULL, CSharp_delete_LinearTransform},
     CSharp_new_IReaderPtr, CSharp_delete_IReaderPtr},
    {{"DDEHandler(core)", MakeDDEHandler, NULL, CSharp_delete_DDEHandler}, MakeHeadlessCore, CSharp_delete_Core},
    {{"DroneCamera(core)", MakeDroneCamera, NULL, CSharp_delete_DroneCamera}, MakeHeadlessCore, CSharp_delete_Core},
    {{"ScreenSaver(core)", MakeScreenSaver, NULL, CSharp_delete_ScreenSaver}, MakeHeadlessCore, CSharp_delete_Core},
    {{"MaskOctreeRasterExtractor(core)", MakeMaskExtractor, NULL, CSharp_delete_MaskOctreeRasterExtractor},
     MakeHeadlessCore, CSharp_delete_Core},
    {{"VoxelProject(core, false)", MakeVoxelProject, NULL, CSharp_delete_VoxelProject}, MakeHeadlessCore,
     CSharp_delete_Core},
    /* Deleted as its base: the most derived destructor runs. */
    {{"VoxelProject(core, true) deleted as BaseProject", MakeAttachedVoxelProject, NULL, CSharp_delete_BaseProject},
     MakeHeadlessCore, CSharp_delete_Core},
    {{"CombinedVolumeReader(core) deleted as IReader", MakeCombinedReader, NULL, CSharp_delete_IReader},
     MakeHeadlessCore, CSharp_delete_Core},
    {{"CombinedVolumeReader(core)", MakeCombinedReader, NULL, CSharp_delete_CombinedVolumeReader}, MakeHeadlessCore,
     CSharp_delete_Core},
    {{"ProjectExtractorReader(core)", MakeProjectExtractor, NULL, CSharp_delete_ProjectExtractorReader},
     MakeHeadlessCore, CSharp_delete_Core},
    {{"LiveProjectBuilder(project, octree driver)", MakeLiveBuilder, NULL, CSharp_delete_LiveProjectBuilder},
     CSharp_new_OctreeDriver, CSharp_delete_OctreeDriver},
    {{"CaptureManager(core)", MakeCaptureManager, UseCaptureManager, CSharp_delete_CaptureManager}, MakeHeadlessCore,
     CSharp_delete_Core},
    {{"AudioScene(core)", MakeAudioScene, UseAudioScene, CSharp_delete_AudioScene}, MakeHeadlessCore, CSharp_delete_Core},
    {{"KeyFrameManager(core)", MakeKeyFrameManager, UseKeyFrameManager, CSharp_delete_KeyFrameManager},
     MakeHeadlessCore, CSharp_delete_Core},
    {{"PDBManager(core)", MakeMolecules, UseMolecules, CSharp_delete_PDBManager}, MakeHeadlessCore, CSharp_delete_Core},
    {{"ROIManager(core, false)", MakeRegions, UseRegions, CSharp_delete_ROIManager}, MakeHeadlessCore,
     CSharp_delete_Core},
    {{"ROIManager(core, true)", MakeAttachedRegions, UseRegions, CSharp_delete_ROIManager}, MakeHeadlessCore,
     CSharp_delete_Core},
};

/* Runs one row from construction to deletion as a single unit: the error record is emptied first
   and read once at the end, so a report from any of the three steps fails the row. */
static void RunLife(const LifeRow* row) {
    TakeHostError();
    void* object = row->make();
    /* A failed construction skips the use step, whose exports would only add reports about a null
       object. */
    if (object && row->use) row->use(object);
    row->destroy(object);
    HostError error = TakeHostError();
    /* This line speaks of the object and the error reports only. An Expect that fails inside use
       prints its own message and adds its own failure. */
    printf("construct, use, delete: %s: %s\n", row->name, object && error.count == 0 ? "ok" : "FAILED");
    Expect(object != NULL && error.count == 0, row->name);
}

/* Runs the plain rows first, while s_shared is NULL, and then the sourced ones. Every sourced row
   gets a fresh source, so no state passes from one row to the next. */
static void CheckLifetimes(void) {
    for (size_t i = 0; i < sizeof k_lifeRows / sizeof k_lifeRows[0]; ++i) RunLife(&k_lifeRows[i]);
    for (size_t i = 0; i < sizeof k_sourcedRows / sizeof k_sourcedRows[0]; ++i) {
        s_shared = k_sourcedRows[i].makeSource();
        RunLife(&k_sourcedRows[i].row);
        k_sourcedRows[i].destroySource(s_shared);
        /* The source has just been destroyed; clearing the pointer keeps a later row from being
           handed freed memory. */
        s_shared = NULL;
    }
}

/* A host may delete Core before the projects it made with it, handed over or not: they
 * let go of the ended session and are deleted cleanly afterwards (the other order is in
 * the table above). */
static void CheckCoreGoesBeforeItsProjects(void) {
    TakeHostError();
    void* core = MakeHeadlessCore();
    void* open = CSharp_new_VoxelProject(core, 0);
    void* attached = CSharp_new_VoxelProject(core, 1);
    /* This project is never given to the Core, while the other two are set as its project and its
       attached project. That covers three different ties to the session. */
    void* loose = CSharp_new_VoxelProject(core, 0);
    CSharp_Core_SetProject(core, open);
    CSharp_Core_SetAttachedProject(core, attached);
    /* Has to be read before the Core is deleted. It shows that the attached project really was
       taken, without which the rest of the check would prove little. */
    const int handed = CSharp_Core_HasAttachedProject(core);
    CSharp_delete_Core(core);
    /* Deleted through the base type, so that route is covered after the end of the Core as well;
       the other two use the delete of their own type. */
    CSharp_delete_BaseProject(open);
    CSharp_delete_VoxelProject(attached);
    CSharp_delete_VoxelProject(loose);
    HostError error = TakeHostError();
    /* A null project would make the deletes pass without testing anything, so the four objects are
       part of the condition along with the error count. */
    const int ok = core && open && attached && loose && handed && error.count == 0;
    printf("Core deleted before its projects: %s\n", ok ? "ok" : "FAILED");
    Expect(ok, "Core deleted before its projects");
}

/* An object made over a Core uses it: once the Core is deleted its exports are refused (they
 * would reach the freed session), and its delete still frees it. */
static void CheckCoreGoesBeforeItsKeyFrames(void) {
    TakeHostError();
    void* core = MakeHeadlessCore();
    void* keyFrames = CSharp_new_KeyFrameManager(core);
    CSharp_KeyFrameManager_SetTime(keyFrames, 250, 1);
    /* Reads and clears the record while the Core still exists. A zero here shows that the same
       call is accepted before the delete, so the later refusal can only come from the Core being
       gone. */
    const int before = TakeHostError().count;
    CSharp_delete_Core(core);
    CSharp_KeyFrameManager_SetTime(keyFrames, 500, 1);
    /* This must be taken before the delete further down, so that the delete's own report, which
       has to be absent, can be counted separately. */
    HostError error = TakeHostError();
    printf("refused after its Core: KeyFrameManager_SetTime: %s\n", error.count ? error.message : "(no report)");
    /* The expected code is the one that follows k_applicationError. The checks of refused deletes
       below look for the same code, so it is the mark of a refused operation here. */
    Expect(before == 0 && error.count == 1 && error.code == k_applicationError + 1, "KeyFrameManager after its Core");
    CSharp_delete_KeyFrameManager(keyFrames);
    Expect(TakeHostError().count == 0, "KeyFrameManager deleted after its Core");
}

/* The state processors belong to their register: a host's delete of one is refused and the
 * processor answers as before. The avatars make OpenGL objects: off the frame thread their
 * constructor is refused. */
typedef void (*DeleteProcessor)(void*);

/* Proves a refusal in two steps: one report must arrive, and the processor must still answer as it
   did before the call. The answer is read before and after the attempt, so the function works for
   processors of both kinds. */
static void CheckRefusedDelete(const char* name, void* processor, DeleteProcessor destroy) {
    const unsigned int global = CSharp_IStateProcessor_IsGlobalState(processor);
    TakeHostError();
    destroy(processor);
    HostError error = TakeHostError();
    /* Calls into the object after its attempted delete. This is only valid because the delete is
       meant to be refused. */
    const int kept = CSharp_IStateProcessor_IsGlobalState(processor) == global;
    printf("refused delete: %s: %s\n", name, error.count ? error.message : "(no report)");
    Expect(error.count == 1 && error.code == k_applicationError + 1 && kept, name);
}

static void CheckEngineOwnedAndFrameThreadObjects(void) {
    void* global = NULL;
    void* user = NULL;
    /* Walks at most 63 type numbers, 201 to 263, and stops as soon as it has one processor of each
       kind. The first found of a kind is kept. */
    for (unsigned int type = 201; type <= 263 && (!global || !user); ++type) {
        void* processor = (void*)CSharp_StateProcessorRegister_Find(type);
        /* Not every number needs a processor; a gap is passed over and is no failure. */
        if (!processor) continue;
        if (CSharp_IStateProcessor_IsGlobalState(processor)) {
            if (!global) global = processor;
        } else if (!user) {
            user = processor;
        }
    }
    Expect(global && user, "the register has a global and a per-user processor");
    /* If one kind was not found, the Expect above has already recorded it, and the deletes are
       left out so that no null reaches CheckRefusedDelete. */
    if (global && user) {
        CheckRefusedDelete("IStateProcessor", global, CSharp_delete_IStateProcessor);
        /* The same global processor goes through both the general delete and the one for its kind.
           This is possible because the first attempt must leave it in place. */
        CheckRefusedDelete("IStateProcessorGlobal", global, CSharp_delete_IStateProcessorGlobal);
        CheckRefusedDelete("IStateProcessorUser", user, CSharp_delete_IStateProcessorUser);
    }
    TakeHostError();
    /* A null pointer is the exception to the refusal: it owns nothing, so the call must return
       without a report. */
    CSharp_delete_IStateProcessor(NULL);
    Expect(TakeHostError().count == 0, "deleting a null processor does nothing");

    void* core = MakeHeadlessCore();
    void* avatars = CSharp_new_AvatarManager(core);
    HostError error = TakeHostError();
    printf("refused: new_AvatarManager(core) off the frame thread: %s\n", error.count ? error.message : "(no report)");
    /* Both parts matter: no object may be returned, and the code must be the one for a refused
       operation rather than that for a null argument. */
    Expect(avatars == NULL && error.code == k_applicationError + 1, "AvatarManager off the frame thread");
    CSharp_delete_Core(core);
}

/* ---- on the frame thread: a started engine's session ------------------------------------ */

static void UseAvatars(void* avatars) {
    /* Runs an add and an update before the question about slot 5. Adding a model must not by
       itself give an avatar to a user. */
    CSharp_AvatarManager_AddModel__SWIG_1(avatars, 3);
    CSharp_AvatarManager_Update(avatars);
    Expect(!CSharp_AvatarManager_HasUserAvatar(avatars, 5), "no avatar for a slot nobody took");
}
/* Reads s_shared as a Core like the wrappers above, but is used only in k_frameThreadRows, since
   the constructor is refused elsewhere. */
static void* MakeAvatars(void) { return CSharp_new_AvatarManager(s_shared); }
static void* MakeInitialisedRoom(void) {
    void* room = CSharp_new_RoomManager();
    /* Init receives the engine's Core and follows the constructor at once, so the use function
       starts with a furnished room. A report from Init fails the row, because RunLife emptied the
       record before calling this function. */
    CSharp_RoomManager_Init(room, s_shared);
    return room;
}
static void UseInitialisedRoom(void* room) {
    Expect(CSharp_RoomManager_GetChair(room) && CSharp_RoomManager_GetTable(room), "an initialised room has its furniture");
    /* The picture is 4 by 2 by 1. The size object is needed only for the construction and is
       deleted directly after it. */
    void* size = CSharp_new_ivec3(4, 2, 1);
    void* picture = CSharp_Raster_ConstructEmpty__SWIG_0(6, size);
    CSharp_delete_ivec3(size);
    /* The display calls follow one another on the same room without a frame in between. None
       returns a value that is checked: the row passes if they run through and report nothing. */
    CSharp_RoomManager_DisplayRaster__SWIG_0(room, picture, 1);
    CSharp_RoomManager_DisplaySlideRaster(room);
    CSharp_RoomManager_DisplayOffscreenCapture__SWIG_0(room, picture, 0.5f);
    CSharp_RoomManager_ClearFrameBuffer(room);
    CSharp_RoomManager_RenderNodes(room, CSharp_Core_GetCamera(s_shared));
    /* The room was given this picture twice and is itself deleted later by RunLife, so its
       teardown must not need the host's object any more. */
    CSharp_delete_Raster(picture);
}

/* These rows need a started engine: make functions read its Core from s_shared. That Core is
   borrowed, so there is no destroySource here. Several use functions are those of the Core without
   a window, which checks that the same exports answer alike in both settings. */
static const LifeRow k_frameThreadRows[] = {
    {"AvatarManager(core) on the frame thread", MakeAvatars, UseAvatars, CSharp_delete_AvatarManager},
    {"RoomManager() initialised with the Core", MakeInitialisedRoom, UseInitialisedRoom, CSharp_delete_RoomManager},
    {"CaptureManager(windowed core)", MakeCaptureManager, UseCaptureManager, CSharp_delete_CaptureManager},
    {"AudioScene(windowed core)", MakeAudioScene, UseAudioScene, CSharp_delete_AudioScene},
    {"KeyFrameManager(windowed core)", MakeKeyFrameManager, UseKeyFrameManager, CSharp_delete_KeyFrameManager},
    {"PDBManager(windowed core)", MakeMolecules, UseMolecules, CSharp_delete_PDBManager},
    {"ROIManager(windowed core, false)", MakeRegions, UseRegions, CSharp_delete_ROIManager},
};

/* What the engine hands out is the engine's: every such delete is refused (one invalid-operation
 * report) and the engine runs on with the object in place. */
typedef void* (*Getter)(void*);
typedef struct OwnedRow {
    /* Names the getter and not the delete, since the object is known by the place it came from. */
    const char* getter;
    /* Starts from the driver in every row and is called twice: once to fetch the object and again
       to see that the same one is still there. */
    Getter get;
    void (*destroy)(void*);
} OwnedRow;

static void* GetApp(void* driver) { return CSharp_ExecutionDriver_GetApp(driver); }
/* Goes from the driver to its application and from there to the Core. The getters made by the
   macro below build on it, so it has to be defined before them. */
static void* GetCore(void* driver) { return CSharp_qvApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver)); }
static void* GetAbout(void* driver) { return CSharp_qvApplication_GetAboutJSONParser(GetApp(driver)); }
static void* GetUsage(void* driver) { return CSharp_qvApplication_GetUsageReporter(GetApp(driver)); }
static void* GetVersion(void* driver) { return CSharp_qvApplication_GetVersionChecker(GetApp(driver)); }
/* One step deeper than the others: the selector hangs on the Core's audio scene and not on the
   Core. */
static void* GetSelector(void* driver) { return CSharp_AudioScene_GetDeviceSelector(CSharp_Core_GetAudioScene(GetCore(driver))); }
/* Makes one getter per name. QV_CORE_GETTER(Room) becomes a static function GetRoom that returns
   CSharp_Core_GetRoom(GetCore(driver)). The name must match the export's ending to the letter, or
   the build fails. */
#define QV_CORE_GETTER(name) \
    static void* Get##name(void* driver) { return CSharp_Core_Get##name(GetCore(driver)); }
/* Each of these getters is used by a row in k_ownedRows; a new one needs a row there with the
   delete of the same type. */
QV_CORE_GETTER(Room)
QV_CORE_GETTER(VirtualDisplay)
QV_CORE_GETTER(VaultraRelay)
QV_CORE_GETTER(VolumeLibrary)
QV_CORE_GETTER(SupplementalLibrary)
QV_CORE_GETTER(NarrationLibrary)
QV_CORE_GETTER(PresentationLibrary)
QV_CORE_GETTER(PythonScriptLibrary)
QV_CORE_GETTER(TeleprompterScriptLibrary)
QV_CORE_GETTER(SupplementalFileManager)
QV_CORE_GETTER(CardManager)
QV_CORE_GETTER(KeyFrameManager)
QV_CORE_GETTER(VRSelector)
QV_CORE_GETTER(ScreenSaver)
QV_CORE_GETTER(CaptureManager)
QV_CORE_GETTER(DroneCamera)
QV_CORE_GETTER(MultiplayerClient)
QV_CORE_GETTER(AudioScene)
QV_CORE_GETTER(NarrationPlayer)
QV_CORE_GETTER(ServerSecretaryRelay)
QV_CORE_GETTER(PresentationManager)
QV_CORE_GETTER(DDEHandler)
QV_CORE_GETTER(ViewDataSupplier)
QV_CORE_GETTER(PresentationsDataSupplier)
QV_CORE_GETTER(AvatarManager)
QV_CORE_GETTER(MaskStatsCalculator)
QV_CORE_GETTER(MaskOctreeExtractor)
#undef QV_CORE_GETTER

static const OwnedRow k_ownedRows[] = {
    {"ExecutionDriver_GetApp", GetApp, CSharp_delete_qvApplication},
    {"qvApplication_GetCore", GetCore, CSharp_delete_Core},
    {"qvApplication_GetAboutJSONParser", GetAbout, CSharp_delete_AboutJSONParser},
    {"qvApplication_GetUsageReporter", GetUsage, CSharp_delete_UsageReporter},
    {"qvApplication_GetVersionChecker", GetVersion, CSharp_delete_VersionChecker},
    {"Core_GetRoom", GetRoom, CSharp_delete_RoomManager},
    {"Core_GetVirtualDisplay", GetVirtualDisplay, CSharp_delete_VirtualDisplay},
    {"Core_GetVaultraRelay", GetVaultraRelay, CSharp_delete_VaultraRelay},
    {"Core_GetVolumeLibrary", GetVolumeLibrary, CSharp_delete_VolumeLibrary},
    {"Core_GetSupplementalLibrary", GetSupplementalLibrary, CSharp_delete_SupplementalLibrary},
    {"Core_GetNarrationLibrary", GetNarrationLibrary, CSharp_delete_NarrationLibrary},
    {"Core_GetPresentationLibrary", GetPresentationLibrary, CSharp_delete_PresentationLibrary},
    {"Core_GetPythonScriptLibrary", GetPythonScriptLibrary, CSharp_delete_PythonScriptLibrary},
    {"Core_GetTeleprompterScriptLibrary", GetTeleprompterScriptLibrary, CSharp_delete_TeleprompterScriptLibrary},
    {"Core_GetSupplementalFileManager", GetSupplementalFileManager, CSharp_delete_SupplementalFileManager},
    {"Core_GetCardManager", GetCardManager, CSharp_delete_CardManager},
    {"Core_GetKeyFrameManager", GetKeyFrameManager, CSharp_delete_KeyFrameManager},
    {"Core_GetVRSelector", GetVRSelector, CSharp_delete_VRSelector},
    {"Core_GetScreenSaver", GetScreenSaver, CSharp_delete_ScreenSaver},
    {"Core_GetCaptureManager", GetCaptureManager, CSharp_delete_CaptureManager},
    {"Core_GetDroneCamera", GetDroneCamera, CSharp_delete_DroneCamera},
    {"Core_GetMultiplayerClient", GetMultiplayerClient, CSharp_delete_MultiplayerClient},
    {"Core_GetAudioScene", GetAudioScene, CSharp_delete_AudioScene},
    {"AudioScene_GetDeviceSelector", GetSelector, CSharp_delete_AudioDeviceSelector},
    {"Core_GetNarrationPlayer", GetNarrationPlayer, CSharp_delete_NarrationPlayer},
    {"Core_GetServerSecretaryRelay", GetServerSecretaryRelay, CSharp_delete_ServerSecretaryRelay},
    {"Core_GetPresentationManager", GetPresentationManager, CSharp_delete_PresentationManager},
    {"Core_GetDDEHandler", GetDDEHandler, CSharp_delete_DDEHandler},
    {"Core_GetViewDataSupplier", GetViewDataSupplier, CSharp_delete_ViewDataSupplier},
    {"Core_GetPresentationsDataSupplier", GetPresentationsDataSupplier, CSharp_delete_PresentationsDataSupplier},
    {"Core_GetAvatarManager", GetAvatarManager, CSharp_delete_AvatarManager},
    {"Core_GetMaskStatsCalculator", GetMaskStatsCalculator, CSharp_delete_MaskStatsCalculator},
    {"Core_GetMaskOctreeExtractor", GetMaskOctreeExtractor, CSharp_delete_MaskOctreeRasterExtractor},
};

/* Tries to delete each object the engine handed out and expects refusal. A few frames follow at
   the end, because an object that was freed in spite of the report might only be missed when the
   engine next uses it. */
static void CheckEngineOwnedDeletes(void* driver) {
    int refused = 0;
    const int rows = (int)(sizeof k_ownedRows / sizeof k_ownedRows[0]);
    for (int i = 0; i < rows; ++i) {
        const OwnedRow* row = &k_ownedRows[i];
        /* Also clears what the second get of the previous row may have reported, so each row
           starts from zero. */
        TakeHostError();
        void* object = row->get(driver);
        /* A getter without an object is a failure of its own: with nothing to delete, the refusal
           could not be tested. The loop goes on with the next row. */
        if (!object) {
            printf("engine-owned: %s: no object\n", row->getter);
            Expect(0, row->getter);
            continue;
        }
        row->destroy(object);
        HostError error = TakeHostError();
        /* Four conditions in a row: one report, the refusal code, the phrase that names the engine
           as the owner, and the same pointer from the getter afterwards. The getter is asked last,
           so it runs only when the delete was refused as expected. */
        const int ok = error.count == 1 && error.code == k_applicationError + 1 && strstr(error.message, "is the engine's") &&
                       row->get(driver) == object;
        if (ok) ++refused;
        else printf("engine-owned: %s: %s\n", row->getter, error.count ? error.message : "(no report)");
        Expect(ok, row->getter);
    }
    /* The engine runs on with everything in place (a freed room was used by the next frame). */
    for (int frame = 0; frame < 3; ++frame) CSharp_ExecutionDriver_Update(driver);
    Expect(TakeHostError().count == 0, "frames after the refused deletes");
    /* The two numbers are equal when every row passed. With the table as it stands that is 33 of
       33. */
    printf("engine-owned deletes refused: %d of %d\n", refused, rows);
}

/* Returns 1 only if the engine could not be prepared or started. Failed checks inside are counted
   in s_failures, so the caller must not take 0 as a sign that all of them passed. */
static int CheckOnTheFrameThread(void) {
    /* Set before StartEngine, so that it is in the environment when the engine comes up. */
    if (setenv("QVISTOR_PICTURE_ONLY", "1", 1) != 0) return 1;
    void* driver = StartEngine("selftest");
    if (!driver) return 1;
    /* One frame runs before the Core is fetched and the rows are tried. This thread drives the
       frames through Update, which makes it the frame thread the rows need. */
    CSharp_ExecutionDriver_Update(driver);
    s_shared = CSharp_qvApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
    for (size_t i = 0; i < sizeof k_frameThreadRows / sizeof k_frameThreadRows[0]; ++i) RunLife(&k_frameThreadRows[i]);
    CheckEngineOwnedDeletes(driver);
    /* The Core was borrowed from the engine, which is deleted next; the pointer is dropped rather
       than deleted. */
    s_shared = NULL;
    CSharp_delete_ExecutionDriver(driver);
    return 0;
}

/* Returns 2 for a wrong command line, 1 if a check failed and 0 otherwise. Any argument other than
   --engine stops the run before the first check; repeating --engine changes nothing. */
int RunSelfTest(int argc, char** argv) {
    int engine = 0;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--engine") != 0) {
            fprintf(stderr, "usage: qvistor-chost selftest [--engine]\n");
            return 2;
        }
        engine = 1;
    }
    /* Comes before every other export: the checks read errors through the host's record, and the
       strings they free are made by the host's callback. */
    RegisterHostCallbacks();
    /* The groups run one after another regardless of earlier failures, so a single run shows the
       whole picture. None of these needs a started engine. */
    CheckCallbacks();
    CheckNullArguments();
    CheckLifetimes();
    CheckCoreGoesBeforeItsProjects();
    CheckCoreGoesBeforeItsKeyFrames();
    CheckEngineOwnedAndFrameThreadObjects();
    /* The short circuit keeps the engine from being started without --engine. A failed start
       counts as one failure, whatever number of rows it kept from running. */
    if (engine && CheckOnTheFrameThread() != 0) ++s_failures;
    if (s_failures) {
        printf("selftest: %d check(s) failed\n", s_failures);
        return 1;
    }
    printf("selftest: all checks passed\n");
    return 0;
}
