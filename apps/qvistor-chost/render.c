#define _POSIX_C_SOURCE 200809L /* strdup */

#include "render.h"

#include <ctype.h>
#include <errno.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include "hostcallbacks.h"
#include "openproject.h"
#include "qvistorexports.h"

/* Without a name the picture is a maximum-intensity projection, as the engine's first picture. */
static const char* const k_defaultRender = "Maximum Intensity";
static const float k_fieldOfView = 40.0f;
/* How long the blocks may take by default; --timeout sets it. */
static const int k_streamSeconds = 60;
static const int k_workingDir = 9; /* the engine's location of paths as given */

typedef struct RenderOptions {
    const char* project;
    const char* out;
    const char* render;
    int width;
    int height;
    int seconds; /* the blocks' time to arrive */
} RenderOptions;

static int RenderUsage(const char* why) {
    fprintf(stderr, "qvistor-chost render: %s\n", why);
    fprintf(stderr, "usage: qvistor-chost render PROJECT OUT.png [--render NAME] [--size WxH] [--timeout SECONDS]\n");
    return 2;
}

/* A whole number from 1 to `limit` (below 100000) in the first `length` characters. */
static int ParseWhole(const char* text, size_t length, int limit, int* whole) {
    if (length == 0 || length > 5) return 0;
    int value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!isdigit((unsigned char)text[i])) return 0;
        value = value * 10 + (text[i] - '0');
    }
    if (value < 1 || value > limit) return 0;
    *whole = value;
    return 1;
}

static int ParseOptions(int argc, char** argv, RenderOptions* options) {
    if (argc < 2) return RenderUsage("a project and a picture to write are needed");
    options->project = argv[0];
    options->out = argv[1];
    options->render = k_defaultRender;
    options->width = 800;
    options->height = 600;
    options->seconds = k_streamSeconds;
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) return RenderUsage("every option takes a value");
        const char* value = argv[i + 1];
        if (strcmp(argv[i], "--render") == 0) {
            if (!value[0]) return RenderUsage("--render needs the name of a render");
            options->render = value;
        } else if (strcmp(argv[i], "--size") == 0) {
            const char* x = strchr(value, 'x');
            if (!x || !ParseWhole(value, (size_t)(x - value), 8192, &options->width) ||
                !ParseWhole(x + 1, strlen(x + 1), 8192, &options->height))
                return RenderUsage("--size is WIDTHxHEIGHT, each from 1 to 8192");
        } else if (strcmp(argv[i], "--timeout") == 0) {
            if (!ParseWhole(value, strlen(value), 86400, &options->seconds))
                return RenderUsage("--timeout is a whole number of seconds from 1 to 86400");
        } else {
            return RenderUsage("unknown option");
        }
    }
    size_t length = strlen(options->out);
    if (length < 5 || strcasecmp(options->out + length - 4, ".png") != 0)
        return RenderUsage("the picture's name must end in .png");
    return 0;
}

/* The folder the picture goes to exists, and the picture's name is not a folder. */
static int CheckOutput(const char* out) {
    struct stat info;
    if (stat(out, &info) == 0 && S_ISDIR(info.st_mode)) {
        fprintf(stderr, "qvistor-chost render: cannot write %s: it is a folder\n", out);
        return 1;
    }
    char* copy = strdup(out);
    if (!copy) return 1;
    const char* folder = dirname(copy);
    int ok = stat(folder, &info) == 0 && S_ISDIR(info.st_mode);
    if (!ok) fprintf(stderr, "qvistor-chost render: cannot write %s: the folder %s does not exist\n", out, folder);
    free(copy);
    return ok ? 0 : 1;
}

/* The render's index by name (letter case ignored); -1 with the names listed when none is. */
static int FindRender(void* schemes, const char* wanted) {
    int count = CSharp_RenderSchemes_GetRenderCount(schemes);
    for (int i = 0; i < count; ++i) {
        char* name = (char*)CSharp_RenderSchemes_Render_GetName(CSharp_RenderSchemes_GetRender(schemes, i));
        int same = name && strcasecmp(name, wanted) == 0;
        free(name);
        if (same) return i;
    }
    fprintf(stderr, "qvistor-chost render: no render named \"%s\"; the renders are:", wanted);
    for (int i = 0; i < count; ++i) {
        char* name = (char*)CSharp_RenderSchemes_Render_GetName(CSharp_RenderSchemes_GetRender(schemes, i));
        fprintf(stderr, " \"%s\"", name ? name : "");
        free(name);
    }
    fprintf(stderr, "\n");
    return -1;
}

static double Seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* One update of the engine: the application's own (the driver's waits 10 ms whenever its
   window is hidden, which it always is here). */
static void Step(void* app, double* last) {
    const double now = Seconds();
    CSharp_qvApplication_Update(app, (float)(now - *last));
    *last = now;
}

/* One frame of the engine and an off-screen picture of the view, WIDTH x the asked height; NULL
   when none was made. */
static void* Frame(void* app, const RenderOptions* options, int width) {
    double last = Seconds();
    Step(app, &last);
    void* size = CSharp_new_ivec2(width, options->height);
    void* picture = CSharp_qvApplication_OffScreenRender__SWIG_0(app, size, 0, k_fieldOfView);
    CSharp_delete_ivec2(size);
    if (picture && !CSharp_Raster_Valid(picture)) {
        CSharp_delete_Raster(picture);
        picture = NULL;
    }
    return picture;
}

static void Sleep5ms(void) {
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, NULL);
}

static int Streamed(void* octree) {
    return CSharp_OctreeDriver_CanKeyFramingProceed(octree) && CSharp_OctreeDriver_GetCountOfMissingBlock(octree) == 0;
}

/* Frames without a picture until the driver has missed no block for two updates in a row (a
   block stored in one update may ask for its children in the next); at most until the deadline. */
static int StreamUntilQuiet(void* app, void* octree, double deadline) {
    int quiet = 0;
    double last = Seconds();
    while (quiet < 2 && Seconds() < deadline) {
        Step(app, &last);
        quiet = Streamed(octree) ? quiet + 1 : 0;
        if (!quiet) Sleep5ms();
    }
    return quiet >= 2;
}

/* A draw tells the driver the view: the blocks it streams follow the camera and the picture's
   height (the field of view is vertical and the driver culls with a frustum of its own), so the
   first picture, drawn before any block has arrived, is one pixel wide. The frames after it
   stream without drawing; once nothing is missing the picture is drawn whole, and it is kept
   when one more update still misses nothing (a view that asks for other blocks streams on). */
static int StreamAndWrite(void* driver, void* project, const RenderOptions* options) {
    void* app = CSharp_ExecutionDriver_GetApp(driver);
    void* octree = CSharp_VoxelProject_GetOctree(project);
    const double deadline = Seconds() + options->seconds;
    void* picture = Frame(app, options, 1);
    int complete = 0;
    while (picture && !complete && StreamUntilQuiet(app, octree, deadline)) {
        CSharp_delete_Raster(picture);
        picture = Frame(app, options, options->width);
        if (!picture) break;
        double last = Seconds();
        Step(app, &last);
        complete = Streamed(octree);
    }
    if (!picture) {
        fprintf(stderr, "qvistor-chost render: the off-screen render failed (the engine's log says why)\n");
        return 1;
    }
    if (!complete) {
        fprintf(stderr, "qvistor-chost render: %d block(s) of %s did not arrive in %d s; no picture was written\n",
                CSharp_OctreeDriver_GetCountOfMissingBlock(octree), options->project, options->seconds);
        CSharp_delete_Raster(picture);
        return 1;
    }
    int written = CSharp_WritePngFile__SWIG_0(picture, (char*)options->out, k_workingDir, 0);
    CSharp_delete_Raster(picture);
    HostError error = TakeHostError();
    if (!written) {
        fprintf(stderr, "qvistor-chost render: cannot write %s%s%s\n", options->out, error.count ? ": " : "",
                error.count ? error.message : " (the engine's log says why)");
        return 1;
    }
    printf("Wrote %s (%d x %d)\n", options->out, options->width, options->height);
    return 0;
}

/* The project opened in the engine's own order; then the render and the palette are chosen. */
static int OpenAndRender(void* driver, const RenderOptions* options, void** made) {
    if (OpenEngineProject(driver, options->project, "render", made) != 0) return 1;
    void* project = *made;
    void* schemes = CSharp_VoxelProject_GetRenderSchemes(project);
    int render = schemes ? FindRender(schemes, options->render) : -1;
    if (render < 0) return 1;
    CSharp_RenderSchemes_ActivateRender__SWIG_1(schemes, render);
    char* palette = (char*)CSharp_RenderSchemes_GetCurrentPaletteID(schemes);
    if (!palette || !palette[0]) CSharp_RenderSchemes_SetCurrentPalette__SWIG_1(schemes, 0);
    free(palette);
    HostError error = TakeHostError();
    if (error.count) {
        fprintf(stderr, "qvistor-chost render: choosing the render reported: %s\n", error.message);
        return 1;
    }
    return StreamAndWrite(driver, project, options);
}

int RenderProject(int argc, char** argv) {
    RenderOptions options;
    int usage = ParseOptions(argc, argv, &options);
    if (usage) return usage;
    RegisterHostCallbacks();
    if (CheckOutput(options.out) != 0) return 1;
    if (!IsProject(options.project)) {
        fprintf(stderr, "qvistor-chost render: %s is not a project\n", options.project);
        return 1;
    }
    /* Manual mode: the engine runs on this thread, its window hidden; frames are ours. It
       starts as for pictures alone (no speech recogniser, no splash, no window-sized capture
       targets), as the program's own render-project does. */
    if (setenv("QVISTOR_PICTURE_ONLY", "1", 1) != 0) {
        fprintf(stderr, "qvistor-chost render: cannot set QVISTOR_PICTURE_ONLY: %s\n", strerror(errno));
        return 1;
    }
    void* driver = StartEngine("render");
    if (!driver) return 1;
    void* project = NULL;
    int status = OpenAndRender(driver, &options, &project);
    CSharp_delete_ExecutionDriver(driver);
    /* The host's project goes after the engine that drew it. */
    if (project) CSharp_delete_VoxelProject(project);
    return status;
}
