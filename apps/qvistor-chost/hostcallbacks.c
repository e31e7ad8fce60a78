/*
 * Holds one process-wide error record between the engine's callbacks and the command code. The
 * callbacks all end in Record, which fills it; TakeHostError copies it out and empties it, so each
 * error is seen by one reader. RegisterHostCallbacks must run before the exports whose errors or
 * texts the host wants.
 */
#include "hostcallbacks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvistorexports.h"

static HostError s_error = {k_noError, "", "", 0};

static void Record(int code, const char* message, const char* parameter) {
    /* The first error of a call is the one reported; later ones only count. */
    if (s_error.count++ > 0) return;
    /* Reached for the first error only. Longer texts are cut to 511 and 127 characters. */
    s_error.code = code;
    snprintf(s_error.message, sizeof s_error.message, "%s", message ? message : "(null)");
    snprintf(s_error.parameter, sizeof s_error.parameter, "%s", parameter ? parameter : "(null)");
}

static void OnApplication(const char* message) { Record(k_applicationError, message, NULL); }
static void OnOther(const char* message) { Record(k_applicationError + 1, message, NULL); }
static void OnArgument(const char* message, const char* parameter) { Record(k_argumentError, message, parameter); }
static void OnNull(const char* message, const char* parameter) { Record(k_nullArgument, message, parameter); }
static void OnRange(const char* message, const char* parameter) { Record(k_outOfRange, message, parameter); }

/* A null text stays null, and a failed allocation gives null as well. */
static char* MakeString(const char* bytes) {
    if (!bytes) return NULL;
    size_t length = strlen(bytes);
    char* copy = malloc(length + 1);
    if (copy) memcpy(copy, bytes, length + 1);
    return copy;
}

void RegisterHostCallbacks(void) {
    /* The first slot records code 10; the ten others share OnOther and record 11, so they cannot
       be told apart by code. */
    SWIGRegisterExceptionCallbacks_libQvistor(OnApplication, OnOther, OnOther, OnOther, OnOther, OnOther, OnOther,
                                              OnOther, OnOther, OnOther, OnOther);
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(OnArgument, OnNull, OnRange);
    SWIGRegisterStringCallback_libQvistor(MakeString);
}

HostError TakeHostError(void) {
    HostError error = s_error;
    s_error.code = k_noError;
    s_error.message[0] = '\0';
    s_error.parameter[0] = '\0';
    s_error.count = 0;
    return error;
}
