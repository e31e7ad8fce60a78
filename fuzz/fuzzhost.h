#pragma once
// A host of the C exports for the fuzz targets: its callbacks take every report and drop it,
// and its strings are heap copies the target frees.
#include <cstdlib>
#include <cstring>

#include "qvistorexports.h"

namespace QvFuzz {

inline void IgnoreError(const char*) {}
inline void IgnoreArgumentError(const char*, const char*) {}
inline char* CopyString(const char* bytes) { return bytes ? strdup(bytes) : nullptr; }
inline void FreeHostString(const char* text) { std::free(const_cast<char*>(text)); }

inline void RegisterHostCallbacks() {
    SWIGRegisterExceptionCallbacks_libQvistor(IgnoreError, IgnoreError, IgnoreError, IgnoreError, IgnoreError,
                                              IgnoreError, IgnoreError, IgnoreError, IgnoreError, IgnoreError,
                                              IgnoreError);
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(IgnoreArgumentError, IgnoreArgumentError, IgnoreArgumentError);
    SWIGRegisterStringCallback_libQvistor(CopyString);
}

}  // namespace QvFuzz
