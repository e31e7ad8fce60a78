#pragma once
// A quiet host of the C exports for the benchmarks: every report is dropped, texts come back
// as heap copies, and a timer for one run of some work.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "qvistorexports.h"

namespace BenchHost {

inline void OnError(const char*) {}
inline void OnArgument(const char*, const char*) {}
inline char* Copy(const char* bytes) { return bytes ? strdup(bytes) : nullptr; }

inline void Register() {
    SWIGRegisterExceptionCallbacks_libQvistor(OnError, OnError, OnError, OnError, OnError, OnError, OnError, OnError,
                                              OnError, OnError, OnError);
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(OnArgument, OnArgument, OnArgument);
    SWIGRegisterStringCallback_libQvistor(Copy);
}

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace BenchHost
