#define _POSIX_C_SOURCE 200809L /* setenv */

#include "roomdisplay.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "hostcallbacks.h"
#include "openproject.h"
#include "qvistorexports.h"

/* The engine's type codes of the rasters made here. */
enum { k_rgb8 = 6, k_r8 = 0 };
/* The picture for the room's screen: 640 x 420 as the screen's own image, in two halves. */
enum { k_patternWidth = 160, k_patternHeight = 105 };
static const unsigned char k_red[3] = {230, 30, 30};
static const unsigned char k_blue[3] = {30, 30, 230};
static const int k_chairs = 6;
static const int k_conferenceTable = 1;
static const int k_workingDir = 9; /* the engine's location of paths as given */

/* An invalid operation reaches the host's callback of the other exceptions. */
enum { k_invalidOperation = k_applicationError + 1 };

static int s_failures = 0;
static void* s_core = NULL;

static void Expect(int ok, const char* what) {
    if (!ok) {
        ++s_failures;
        printf("FAILED: %s\n", what);
        fflush(stdout);
    }
}

static void* NewSize3(int x, int y, int z) { return CSharp_new_ivec3(x, y, z); }

/* Left half `left`, right half `right`; NULL when the engine made no raster. */
static void* MakePattern(const unsigned char* left, const unsigned char* right) {
    void* size = NewSize3(k_patternWidth, k_patternHeight, 1);
    void* raster = CSharp_Raster_ConstructEmpty__SWIG_0(k_rgb8, size);
    CSharp_delete_ivec3(size);
    if (!raster) return NULL;
    for (int y = 0; y < k_patternHeight; ++y) {
        unsigned char* row = (unsigned char*)CSharp_Raster_GetScanLinePtr__SWIG_0(raster, y, 0, 0);
        if (!row) {
            CSharp_delete_Raster(raster);
            return NULL;
        }
        for (int x = 0; x < k_patternWidth; ++x) memcpy(row + 3 * x, x < k_patternWidth / 2 ? left : right, 3);
    }
    return raster;
}

static void* MakeRaster(int type, int x, int y, int z) {
    void* size = NewSize3(x, y, z);
    void* raster = CSharp_Raster_ConstructEmpty__SWIG_0(type, size);
    CSharp_delete_ivec3(size);
    return raster;
}

/* ---- bad arguments: each refused through the error path, the room unchanged --------------- */

typedef struct RefusalRow {
    const char* call;
    void (*run)(void* room);
    int code;
} RefusalRow;

static void NullRaster(void* room) { CSharp_RoomManager_DisplayRaster__SWIG_1(room, NULL); }
static void EmptyRaster(void* room) {
    void* empty = CSharp_new_Raster();
    CSharp_RoomManager_DisplayRaster__SWIG_0(room, empty, 1);
    CSharp_delete_Raster(empty);
}
static void TwoPlanes(void* room) {
    void* stack = MakeRaster(k_r8, 8, 8, 2);
    CSharp_RoomManager_DisplayOffscreenCapture__SWIG_1(room, stack);
    CSharp_delete_Raster(stack);
}
static void TooWide(void* room) {
    void* wide = MakeRaster(k_r8, 5000, 1, 1);
    CSharp_RoomManager_DisplayRaster__SWIG_1(room, wide);
    CSharp_delete_Raster(wide);
}
static void NegativeChairs(void* room) { CSharp_RoomManager_SetChairCount(room, -1); }
static void ThirteenChairs(void* room) { CSharp_RoomManager_SetChairCount(room, 13); }
static void UnknownTable(void* room) { CSharp_RoomManager_SetTableSeating(room, 7); }
static void NullRoom(void* room) { (void)room; CSharp_RoomManager_GetChairCount(NULL); }
static void NullCamera(void* room) { CSharp_RoomManager_RenderNodes(room, NULL); }
static void NullCoreInit(void* room) {
    void* own = CSharp_new_RoomManager();
    CSharp_RoomManager_Init(own, NULL);
    CSharp_delete_RoomManager(own);
}
static void InitTwice(void* room) { CSharp_RoomManager_Init(room, s_core); }
static void NullChairTransform(void* room) { CSharp_RoomManager_SetSelectedChairTransform(room, NULL); }

static const RefusalRow k_refusals[] = {
    {"DisplayRaster(room, null)", NullRaster, k_nullArgument},
    {"DisplayRaster(room, empty raster, true)", EmptyRaster, k_outOfRange},
    {"DisplayOffscreenCapture(room, two planes)", TwoPlanes, k_outOfRange},
    {"DisplayRaster(room, 5000 x 1)", TooWide, k_outOfRange},
    {"SetChairCount(room, -1)", NegativeChairs, k_outOfRange},
    {"SetChairCount(room, 13)", ThirteenChairs, k_outOfRange},
    {"SetTableSeating(room, 7)", UnknownTable, k_outOfRange},
    {"GetChairCount(null)", NullRoom, k_nullArgument},
    {"RenderNodes(room, null)", NullCamera, k_nullArgument},
    {"Init(new room, null)", NullCoreInit, k_nullArgument},
    {"Init(the Core's room, core)", InitTwice, k_invalidOperation},
    {"SetSelectedChairTransform(room, null)", NullChairTransform, k_nullArgument},
};

static void CheckRefusals(void* room) {
    const int chairs = CSharp_RoomManager_GetChairCount(room);
    const int mode = CSharp_RoomManager_GetTableMode(room);
    for (size_t i = 0; i < sizeof k_refusals / sizeof k_refusals[0]; ++i) {
        const RefusalRow* row = &k_refusals[i];
        TakeHostError();
        row->run(room);
        HostError error = TakeHostError();
        printf("refused: %s: %s\n", row->call, error.count ? error.message : "(no report)");
        Expect(error.count == 1 && error.code == row->code, row->call);
    }
    Expect(CSharp_RoomManager_GetChairCount(room) == chairs && CSharp_RoomManager_GetTableMode(room) == mode,
           "a refused call leaves the chairs and the table");
}

/* ---- a room of the host's own, beside the Core's ---------------------------------------------- */

static int s_progressCalls = 0;
static float s_progress = 0.0f;
static void OnProgress(float percent) {
    ++s_progressCalls;
    s_progress = percent;
}

static void CheckOwnRoom(void* core, void* picture) {
    TakeHostError();
    void* own = CSharp_new_RoomManager();
    CSharp_RoomManager_DisplayRaster__SWIG_1(own, picture);
    HostError before = TakeHostError();
    Expect(before.code == k_invalidOperation, "a room shows no picture before Init");
    CSharp_RoomManager_Init(own, core);
    CSharp_RoomManager_DisplayRaster__SWIG_0(own, picture, 1);
    CSharp_RoomManager_DisplaySlideRaster(own);
    /* The short form reports the progress -1 (the update object hears -100) before the picture. */
    void* progress = CSharp_new_CSharpCallback();
    CSharp_CSharpCallback_director_connect(progress, NULL, NULL, NULL, OnProgress);
    CSharp_RoomManager_SetUpdateProgressBarCallback(own, progress);
    CSharp_RoomManager_DisplayOffscreenCapture__SWIG_1(own, picture);
    CSharp_RoomManager_SetUpdateProgressBarCallback(own, NULL);
    CSharp_delete_CSharpCallback(progress);
    printf("own room: offscreen capture reported %d time(s), %g\n", s_progressCalls, (double)s_progress);
    Expect(s_progressCalls == 1 && s_progress == -100.0f, "DisplayOffscreenCapture without a progress reports -100");
    CSharp_RoomManager_Init(own, core);
    HostError twice = TakeHostError();
    Expect(twice.code == k_invalidOperation, "a second Init is refused");
    const int loaded = CSharp_RoomManager_GetTable(own) && CSharp_RoomManager_GetRoundTable(own) &&
                       CSharp_RoomManager_GetChair(own);
    CSharp_delete_RoomManager(own);
    HostError after = TakeHostError();
    printf("own room: furniture %s, picture %s\n", loaded ? "loaded" : "missing", after.count ? after.message : "shown");
    Expect(loaded && after.count == 0, "a host's room loads its furniture and shows a picture");
}

/* ---- the chairs read back ------------------------------------------------------------------------ */

/* The room's std::vector of 4 x 4 float matrices (column-major) that GetChairTransforms hands
   out, valid until the room's next Update: its first two words are the first matrix's and the
   end's addresses. */
typedef struct MatrixList {
    float* first;
    float* end;
} MatrixList;

static int ReadChairs(void* room) {
    const MatrixList* list = (const MatrixList*)CSharp_RoomManager_GetChairTransforms(room);
    if (!list) return -1;
    const int count = list->first ? (int)((list->end - list->first) / 16) : 0;
    for (int i = 0; i < count; ++i) {
        const float* m = list->first + 16 * i;
        printf("chair %d: at (%.2f, %.2f, %.2f)\n", i, (double)m[12], (double)m[13], (double)m[14]);
    }
    /* The list is the room's own: read, never freed. */
    return count;
}

/* ---- frames ---------------------------------------------------------------------------------------- */

static void* RenderFrame(void* driver, int width, int height) {
    CSharp_ExecutionDriver_Update(driver);
    void* app = CSharp_ExecutionDriver_GetApp(driver);
    void* size = CSharp_new_ivec2(width, height);
    void* picture = CSharp_qvApplication_OffScreenRender__SWIG_2(app, size);
    CSharp_delete_ivec2(size);
    if (picture && !CSharp_Raster_Valid(picture)) {
        CSharp_delete_Raster(picture);
        picture = NULL;
    }
    return picture;
}

static int Usage(const char* why) {
    fprintf(stderr, "qvistor-chost room: %s\n", why);
    fprintf(stderr, "usage: qvistor-chost room --display OUT.png [--swap]\n");
    return 2;
}

int RunRoomDisplay(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[0], "--display") != 0) return Usage("--display needs the picture to write");
    const char* out = argv[1];
    const size_t length = strlen(out);
    if (length < 5 || strcasecmp(out + length - 4, ".png") != 0) return Usage("the picture's name must end in .png");
    int swap = 0;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--swap") == 0) swap = 1;
        else return Usage("unknown argument");
    }
    RegisterHostCallbacks();
    if (setenv("QVISTOR_PICTURE_ONLY", "1", 1) != 0) {
        fprintf(stderr, "qvistor-chost room: cannot set QVISTOR_PICTURE_ONLY: %s\n", strerror(errno));
        return 1;
    }
    void* driver = StartEngine("room");
    if (!driver) return 1;
    void* core = CSharp_qvApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
    void* room = CSharp_Core_GetRoom(core);
    s_core = core;
    void* picture = MakePattern(swap ? k_blue : k_red, swap ? k_red : k_blue);
    int status = 1;
    if (!room || !picture) {
        fprintf(stderr, "qvistor-chost room: the engine has no room or made no picture\n");
    } else {
        CheckRefusals(room);
        CheckOwnRoom(core, picture);
        TakeHostError();
        CSharp_RoomManager_SetRoomVisibleState(room, 1);
        CSharp_RoomManager_SetTableSeating(room, k_conferenceTable);
        CSharp_RoomManager_SetChairCount(room, k_chairs);
        CSharp_RoomManager_DisplayRaster__SWIG_1(room, picture);
        HostError shown = TakeHostError();
        Expect(shown.count == 0, "the Core's room shows the picture");
        void* frame = RenderFrame(driver, 320, 240);
        const int chairs = ReadChairs(room);
        printf("chairs: %d of %d, table mode %d\n", chairs, CSharp_RoomManager_GetChairCount(room),
               CSharp_RoomManager_GetTableMode(room));
        Expect(chairs == k_chairs && CSharp_RoomManager_GetChairCount(room) == k_chairs &&
                   CSharp_RoomManager_GetTableMode(room) == k_conferenceTable,
               "the room lays out the chairs it was given");
        if (frame) CSharp_delete_Raster(frame);
        /* The screen keeps the picture from frame to frame (display state 1). */
        frame = RenderFrame(driver, 800, 600);
        if (!frame) {
            printf("FAILED: the off-screen render made no picture\n");
            ++s_failures;
        } else {
            const int written = CSharp_WritePngFile__SWIG_0(frame, (char*)out, k_workingDir, 0);
            Expect(written, "the frame is written");
            if (written) printf("Wrote %s\n", out);
            CSharp_delete_Raster(frame);
        }
        status = s_failures ? 1 : 0;
    }
    if (picture) CSharp_delete_Raster(picture);
    CSharp_delete_ExecutionDriver(driver);
    printf(status ? "room display: %d check(s) failed\n" : "room display: OK\n", s_failures);
    return status;
}
