/* Counts how often the engine calls the host with a link, first with the check off and then with
   it on. The callback only touches two statics; AwaitLaunchLink drives the frames and judges the
   count. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */

#include "launchlink.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "qvistorexports.h"

static int s_calls = 0;
static char s_link[512];

static void OnVoid(void) {}
static void OnText(const char* text) {
    ++s_calls;
    snprintf(s_link, sizeof s_link, "%s", text ? text : "(null)");
    free((void*)text); /* the host string made by our string callback */
}
static void OnInt(int value) { (void)value; }
static void OnFloat(float value) { (void)value; }

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The end is tested before each frame; with untilCalled set, the first link ends the wait early. */
static void RunFor(double seconds, void (*frame)(void*), void* context, int untilCalled) {
    for (double end = Now() + seconds; Now() < end && !(untilCalled && s_calls > 0);) frame(context);
}

int AwaitLaunchLink(void* core, double seconds, void (*frame)(void*), void* context) {
    void* dde = CSharp_Core_GetDDEHandler(core);
    if (!dde) {
        printf("FAILED: the session has no launch link\n");
        return 1;
    }
    void* callback = CSharp_new_CSharpCallback();
    CSharp_CSharpCallback_director_connect(callback, OnVoid, OnText, OnInt, OnFloat);
    CSharp_DDEHandler_SetVaultraLinkCallback(dde, callback);
    CSharp_DDEHandler_SetVaultraCheckEnabled(dde, 0);
    printf("awaiting link\n");
    fflush(stdout);
    RunFor(seconds / 2, frame, context, 0);
    /* Splits the count: calls up to here came with the check off, and one is enough to fail. */
    const int before = s_calls;
    CSharp_DDEHandler_SetVaultraCheckEnabled(dde, 1);
    RunFor(seconds / 2, frame, context, 1);
    /* One more second of frames, so that a second delivery of the link shows: 2 calls answer 1. */
    RunFor(1.0, frame, context, 0);
    printf("link: %s (calls with the check off %d, on %d)\n", s_calls ? s_link : "(none)", before, s_calls - before);
    CSharp_DDEHandler_SetVaultraCheckEnabled(dde, 0);
    /* Detached before it is deleted, so the engine does not keep a pointer to a deleted callback. */
    CSharp_DDEHandler_SetVaultraLinkCallback(dde, NULL);
    CSharp_delete_CSharpCallback(callback);
    return before == 0 && s_calls == 1 ? 0 : 1;
}
