#pragma once
// A session object a service is built over, fixed when Core builds the service. A session
// with a window makes every such object before the services it is handed to, so a null there
// is a fault in Core's order of construction, reported at construction with the object's
// name rather than found at a call. A Core without a window (hosts, tests) has none of them:
// its services find them absent, as they always have.
#include "application/core/core.h"
#include "kzframework/kzassert.h"

template <class T>
T* HandedIn(const Core& core, T* object, const char* name) {
    QVASSERT(object != nullptr || !core.HasGlfw(), "A service is built before the %s it is handed", name);
    return object;
}
