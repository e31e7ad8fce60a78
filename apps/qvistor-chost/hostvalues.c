/* Helpers that the commands share for taking a vector over, reporting a failure and checking an
   output folder. The two that report print one line on stderr and answer 1, so a command can
   return their result directly. */
#define _POSIX_C_SOURCE 200809L /* access */

#include "hostvalues.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostcallbacks.h"
#include "qvistorexports.h"

Size3 TakeSize(void* vector) {
    Size3 size = {0, 0, 0};
    if (!vector) return size;
    size.x = CSharp_ivec3_x_get(vector);
    size.y = CSharp_ivec3_y_get(vector);
    size.z = CSharp_ivec3_z_get(vector);
    CSharp_delete_ivec3(vector);
    return size;
}

int FailCommand(const char* command, const char* what) {
    /* Taking the error also clears it, so a second failure line does not repeat it. */
    HostError error = TakeHostError();
    if (error.code != k_noError)
        fprintf(stderr, "qvistor-chost %s: %s: %s\n", command, what, error.message);
    else
        fprintf(stderr, "qvistor-chost %s: %s\n", command, what);
    return 1;
}

int CheckOutputFolder(const char* command, const char* folder) {
    struct stat info;
    if (stat(folder, &info) != 0) {
        fprintf(stderr, "qvistor-chost %s: the folder %s does not exist\n", command, folder);
        return 1;
    }
    if (!S_ISDIR(info.st_mode)) {
        fprintf(stderr, "qvistor-chost %s: %s is not a folder\n", command, folder);
        return 1;
    }
    /* Creating a file in a folder needs search permission as well as write permission, so both are
       asked for. */
    if (access(folder, W_OK | X_OK) != 0) {
        fprintf(stderr, "qvistor-chost %s: cannot write into the folder %s: %s\n", command, folder, strerror(errno));
        return 1;
    }
    return 0;
}
