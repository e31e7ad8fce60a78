/* The host side of the callbacks a C host registers first: each argument error is recorded
   (code, message, parameter) for the caller to read after the export returns, and every text
   the engine hands back becomes a heap copy the caller frees. */
#ifndef QVISTOR_CHOST_HOSTCALLBACKS_H
#define QVISTOR_CHOST_HOSTCALLBACKS_H

enum { k_noError = -1, k_argumentError = 0, k_nullArgument = 1, k_outOfRange = 2, k_applicationError = 10 };

typedef struct HostError {
    int code;
    char message[512];
    char parameter[128];
    int count;
} HostError;

void RegisterHostCallbacks(void);
/* The errors since the last call, and a fresh start. */
HostError TakeHostError(void);

#endif
