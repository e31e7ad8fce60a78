/* Runs the engine once from the command line and reports its progress in printed lines and an exit
   code. The options are read into a RunOptions first, so a bad command line ends before a driver
   exists. RunEngine then starts the driver in the chosen mode, runs or awaits frames, and after
   that checks the Core, grabs a picture, waits for a link and hands over projects. A failure after
   the start sets the status to 1 without returning, so the teardown still runs. The teardown keeps
   one order: worker, driver, then the host's projects. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include "run.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "coreaccessors.h"
#include "hostcallbacks.h"
#include "launchlink.h"
#include "openproject.h"
#include "qvistorexports.h"

/* The mode decides who runs a frame: the calling thread through Update (manual), a worker on
   request (async), or the worker by itself (auto). */
enum RunMode { k_manual, k_async, k_auto };

typedef struct RunOptions {
    enum RunMode mode;
    /* From 1 to 1000000, 10 by default; the automatic mode does not read it. */
    long frames;
    int grab;
    int grabWidth;
    int grabHeight;
    long awaitLink; /* seconds; 0: none */
} RunOptions;

static int RunUsage(const char* why) {
    fprintf(stderr, "qvistor-chost run: %s\n", why);
    fprintf(stderr, "usage: qvistor-chost run [--mode manual|async|auto] [--frames N] [--grab WxH] [--await-link SECONDS]\n");
    return 2;
}

/* Accepts text only if strtol consumes it whole and the number lies in low..high; "12a" and "" are
   refused. On refusal *value keeps what it had. */
static int ParseCount(const char* text, long low, long high, long* value) {
    char* end = NULL;
    /* strtol reports overflow through errno and does not clear it on success, so a stale error
       would refuse a good number. */
    errno = 0;
    long parsed = strtol(text, &end, 10);
    if (errno || end == text || *end != '\0' || parsed < low || parsed > high) return 0;
    *value = parsed;
    return 1;
}

/* Splits at the first 'x': "640x480" copies "640" into first and parses "480" in place. Both
   outputs are written only once both halves are valid. */
static int ParseSize(const char* text, int* width, int* height) {
    const char* x = strchr(text, 'x');
    if (!x) return 0;
    char first[16];
    size_t length = (size_t)(x - text);
    /* Up to 15 characters fit, which leaves a byte for the terminator. */
    if (length == 0 || length >= sizeof first) return 0;
    memcpy(first, text, length);
    first[length] = '\0';
    long w = 0, h = 0;
    if (!ParseCount(first, 1, 8192, &w) || !ParseCount(x + 1, 1, 8192, &h)) return 0;
    *width = (int)w;
    *height = (int)h;
    return 1;
}

/* 0 with the options read, or the usage exit code. */
static int ParseOptions(int argc, char** argv, RunOptions* options) {
    options->mode = k_async;
    options->frames = 10;
    options->grab = 0;
    options->grabWidth = options->grabHeight = 0;
    options->awaitLink = 0;
    /* Options come in name and value pairs: the body steps i over the value, the loop over the
       next name. A repeated option overwrites the earlier one. */
    for (int i = 0; i < argc; ++i) {
        const char* option = argv[i];
        if (i + 1 >= argc) return RunUsage("every option takes a value");
        const char* value = argv[++i];
        if (strcmp(option, "--mode") == 0) {
            if (strcmp(value, "manual") == 0) options->mode = k_manual;
            else if (strcmp(value, "async") == 0) options->mode = k_async;
            else if (strcmp(value, "auto") == 0) options->mode = k_auto;
            else return RunUsage("--mode is manual, async or auto");
        } else if (strcmp(option, "--frames") == 0) {
            if (!ParseCount(value, 1, 1000000, &options->frames)) return RunUsage("--frames is a count from 1 to 1000000");
        } else if (strcmp(option, "--grab") == 0) {
            if (!ParseSize(value, &options->grabWidth, &options->grabHeight))
                return RunUsage("--grab is WIDTHxHEIGHT, each from 1 to 8192");
            options->grab = 1;
        } else if (strcmp(option, "--await-link") == 0) {
            if (!ParseCount(value, 2, 600, &options->awaitLink)) return RunUsage("--await-link is 2 to 600 seconds");
        } else {
            return RunUsage("unknown option");
        }
    }
    return 0;
}

/* The queries are asked in this order and the first that holds names the state. */
static const char* WindowState(void* driver) {
    if (CSharp_ExecutionDriver_IsRunningForeground(driver)) return "foreground";
    if (CSharp_ExecutionDriver_IsRunningBringBackground(driver)) return "background";
    if (CSharp_ExecutionDriver_IsGoingToEnterForeground(driver)) return "entering foreground";
    if (CSharp_ExecutionDriver_IsGoingToEnterBackground(driver)) return "entering background";
    if (CSharp_ExecutionDriver_IsGoingToExit(driver)) return "exiting";
    return "not shown";
}

/* A signal can end the pause early; the callers only poll, so the rest is not slept. */
static void Sleep10ms(void) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, NULL);
}

/* The picture of the scene at the asked size; the engine refuses it off the frame thread. */
static int Grab(void* driver, const RunOptions* options) {
    void* app = CSharp_ExecutionDriver_GetApp(driver);
    void* size = CSharp_new_ivec2(options->grabWidth, options->grabHeight);
    void* raster = CSharp_qvApplication_OffScreenRender__SWIG_2(app, size);
    CSharp_delete_ivec2(size);
    HostError error = TakeHostError();
    if (!raster) {
        fprintf(stderr, "qvistor-chost run: the grab was refused: %s\n",
                error.code != k_noError ? error.message : "no picture");
        return 1;
    }
    /* Validity and size are read while the raster exists; the size is an object of its own and is
       deleted too. */
    int ok = CSharp_Raster_Valid(raster);
    void* got = CSharp_Raster_GetSize(raster);
    int width = CSharp_ivec3_x_get(got), height = CSharp_ivec3_y_get(got);
    CSharp_delete_ivec3(got);
    CSharp_delete_Raster(raster);
    if (!ok) {
        fprintf(stderr, "qvistor-chost run: the grab made no picture (the engine's log says why)\n");
        return 1;
    }
    printf("grabbed raster: %dx%d\n", width, height);
    /* A picture of another size than the one asked for counts as a failure. */
    return width == options->grabWidth && height == options->grabHeight ? 0 : 1;
}

/* Travels as the untyped context of RunFrame. It lives on RunEngine's stack, so it is valid only
   during the AwaitLaunchLink call. */
typedef struct FrameContext {
    void* driver;
    enum RunMode mode;
} FrameContext;

/* One frame as the mode runs them; the automatic mode runs its own. */
static void RunFrame(void* context) {
    const FrameContext* run = (const FrameContext*)context;
    if (run->mode == k_manual) {
        CSharp_ExecutionDriver_Update(run->driver);
    } else if (run->mode == k_async) {
        CSharp_ExecutionDriver_RequestUpdate(run->driver);
        CSharp_ExecutionDriver_Wait(run->driver);
    } else {
        Sleep10ms();
    }
}

int RunEngine(int argc, char** argv) {
    RunOptions options;
    int usage = ParseOptions(argc, argv, &options);
    if (usage) return usage;
    /* Must come before the first engine call, as errors reach the host through these callbacks. */
    RegisterHostCallbacks();

    void* driver = CSharp_new_ExecutionDriver();
    int started = options.mode == k_manual
                      ? CSharp_ExecutionDriver_Initialize__SWIG_0(driver, 0)
                      : CSharp_ExecutionDriver_RunAsync__SWIG_0(driver, 0, options.mode == k_auto, 0);
    const char* modeName = options.mode == k_manual ? "manual" : options.mode == k_async ? "async" : "auto";
    if (started != 0) {
        SayEngineDidNotStart("run", started);
        /* Nothing was started, so the driver is deleted without Terminate. */
        CSharp_delete_ExecutionDriver(driver);
        return 1;
    }
    printf("started: %s mode, window %s\n", modeName, WindowState(driver));
    CSharp_ExecutionDriver_BringForeground(driver);

    int status = 0;
    if (options.mode == k_auto) {
        /* The worker runs frames by itself: wait until it has shown the window. */
        for (long waited = 0; !CSharp_ExecutionDriver_IsRunningForeground(driver) && waited < 6000; ++waited)
            Sleep10ms();
        printf("frames run by the engine: window %s\n", WindowState(driver));
    } else {
        for (long frame = 1; frame <= options.frames; ++frame) {
            if (options.mode == k_manual) {
                CSharp_ExecutionDriver_Update(driver);
            } else {
                CSharp_ExecutionDriver_RequestUpdate(driver);
                CSharp_ExecutionDriver_Wait(driver);
            }
            printf("frame %ld: window %s\n", frame, WindowState(driver));
        }
    }
    /* Recorded only: the remaining checks and the teardown still run. */
    if (!CSharp_ExecutionDriver_IsRunningForeground(driver)) {
        fprintf(stderr, "qvistor-chost run: the window never reached the foreground\n");
        status = 1;
    }
    /* Borrowed from the driver's application; it is not deleted here. */
    void* core = CSharp_qvApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
    if (CheckCoreObjects(core) != 0) status = 1;
    if (options.grab && Grab(driver, &options) != 0) status = 1;
    if (options.awaitLink) {
        FrameContext context = {driver, options.mode};
        if (AwaitLaunchLink(core, (double)options.awaitLink, RunFrame, &context) != 0) status = 1;
    }
    /* Projects the host made and handed over; it deletes them after the engine. The worker
       of the automatic mode draws on, so it gets none (empty projects are not for drawing). */
    void* open = NULL;
    /* Both start as NULL, so the deletes below are skipped for a project that was not made. */
    void* attached = NULL;
    if (options.mode != k_auto && HandOverProjects(core, &open, &attached) != 0) status = 1;

    /* The manual mode has no worker to end; the other two stop theirs before the driver goes. */
    if (options.mode != k_manual) CSharp_ExecutionDriver_Terminate(driver);
    CSharp_delete_ExecutionDriver(driver);
    if (attached) CSharp_delete_VoxelProject(attached);
    if (open) CSharp_delete_VoxelProject(open);
    printf("stopped\n");
    return status;
}
