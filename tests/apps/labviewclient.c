/* An instrument-control program as LabVIEW is one: it opens the engine library at run time,
   looks the facade's thirteen functions up by name and calls them with plain values only.
   usage: labviewclient LIBRARY WORKDIR STACK_REFERENCE SERIES_REFERENCE LIF_FILE
   Prints "PASSED" and exits 0 when every step did what the facade promises. */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* The library is bound by name at run time, so the compiler cannot compare these types with the
   exported functions. Each must match its export exactly, or the call passes wrong arguments. */
typedef void (*VoidFn)(void);
typedef bool (*BoolFn)(void);
typedef int (*IntFn)(void);
typedef bool (*CreateFn)(const char*, const char*, const char*, bool);
typedef void (*OpenFn)(const char*);
typedef void (*CrosshairFn)(int, int, int, bool);
typedef void (*RoiFn)(int, int, int, int, int, int);

static void* library;
/* Failed checks are only counted, so later steps still run. The exit code is 1 for failed checks
   and 2 when the library or an export cannot be used at all. */
static int failures;

static void* Find(const char* name) {
    void* f = dlsym(library, name);
    if (!f) {
        fprintf(stderr, "missing export %s\n", name);
        /* Ends the program at once, so callers never receive a null function pointer. */
        exit(2);
    }
    return f;
}

static void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static bool Exists(const char* path) {
    struct stat s;
    return stat(path, &s) == 0;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: labviewclient LIBRARY WORKDIR STACK_REFERENCE SERIES_REFERENCE LIF_FILE\n");
        return 2;
    }
    /* RTLD_NOW resolves the library's functions at load, so an unresolved one fails here and not
       in the middle of a later call. RTLD_LOCAL keeps its symbols out of the global scope; they
       are reached through the handle. */
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    VoidFn init = (VoidFn)Find("LabViewFacade_Init");
    VoidFn update = (VoidFn)Find("LabViewFacade_Update");
    VoidFn terminate = (VoidFn)Find("LabViewFacade_Terminate");
    BoolFn closing = (BoolFn)Find("LabViewFacade_IsGoingToClose");
    VoidFn background = (VoidFn)Find("LabViewFacade_ToBackground");
    VoidFn foreground = (VoidFn)Find("LabViewFacade_ToForeground");
    CreateFn create = (CreateFn)Find("LabViewFacade_CreateProject");
    OpenFn open = (OpenFn)Find("LabViewFacade_OpenProject");
    CrosshairFn setCrosshair = (CrosshairFn)Find("LabViewFacade_SetCrosshair");
    IntFn getX = (IntFn)Find("LabViewFacade_GetCrosshairPositionX");
    IntFn getY = (IntFn)Find("LabViewFacade_GetCrosshairPositionY");
    IntFn getZ = (IntFn)Find("LabViewFacade_GetCrosshairPositionZ");
    RoiFn setRoi = (RoiFn)Find("LabViewFacade_SetROI");
    const char* work = argv[2];
    char path[4096];

    /* Runs before init on purpose: the getter must answer even when nothing has been started. */
    Check(getX() == 0, "no project: the crosshair reads 0");
    init();
    /* A second init must do no harm. */
    init();
    foreground();
    for (int i = 0; i < 3; ++i) update();
    background();
    foreground();
    Check(!closing(), "the window is not closing");

    /* The project name serves twice in the path, as folder and as file: stack gives
       WORKDIR/stack/stack.qvg. */
    Check(create("stack", work, argv[3], false), "a project from the TIFF stack");
    snprintf(path, sizeof(path), "%s/stack/stack.qvg", work);
    Check(Exists(path), "the stack project's file");
    Check(create("movie", work, argv[4], true), "a project from the time series");
    snprintf(path, sizeof(path), "%s/movie/movie.qvg", work);
    Check(Exists(path), "the time series project's file");
    Check(!create("nothing", work, argv[5], false), "a LIF file is refused");
    snprintf(path, sizeof(path), "%s/nothing", work);
    Check(!Exists(path), "a refused file leaves no folder");
    printf("\n");

    snprintf(path, sizeof(path), "%s/stack/stack.qvg", work);
    open(path);
    /* The project may need several updates before it is there. The loop ends once x leaves 0,
       which works because the expected centre has x = 10, and gives up after 20 rounds. */
    for (int i = 0; i < 20 && getX() == 0; ++i) update();
    /* The stack is 20 x 16 x 10 voxels, stored in a block of 20 x 16 x 12 (describe-project's
       "Block size"): a new crosshair sits at the block's centre. */
    char centre[128];
    snprintf(centre, sizeof(centre), "the new crosshair is at the centre (got %d,%d,%d)", getX(), getY(), getZ());
    /* Half of 20, 16 and 12. Using the 10 stored slices instead of the block would give z = 5. */
    Check(getX() == 10 && getY() == 8 && getZ() == 6, centre);
    /* The first three points lie inside the stack, with 19,15,9 as its last voxel. The others lie
       partly or wholly outside and must come back unchanged, not clamped. */
    static const int points[][3] = {{0, 0, 0}, {19, 15, 9}, {3, 7, 2}, {-4, 30, 11}, {1000, -1000, 7}};
    for (size_t i = 0; i < sizeof(points) / sizeof(points[0]); ++i) {
        setCrosshair(points[i][0], points[i][1], points[i][2], true);
        update();
        char what[128];
        snprintf(what, sizeof(what), "crosshair %d,%d,%d comes back (got %d,%d,%d)", points[i][0], points[i][1],
                 points[i][2], getX(), getY(), getZ());
        Check(getX() == points[i][0] && getY() == points[i][1] && getZ() == points[i][2], what);
    }
    /* None of the functions looked up reads the region back, so this step only shows that the
       call, the next update and the shutdown return. */
    setRoi(15, 2, 8, 4, 12, 1);
    update();
    terminate();
    if (failures) return 1;
    printf("PASSED\n");
    return 0;
}
