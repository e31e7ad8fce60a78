#include "hostvalues.h"

#include <stdio.h>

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
    HostError error = TakeHostError();
    if (error.code != k_noError)
        fprintf(stderr, "qvistor-chost %s: %s: %s\n", command, what, error.message);
    else
        fprintf(stderr, "qvistor-chost %s: %s\n", command, what);
    return 1;
}
