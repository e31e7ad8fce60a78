/*
 * Passes thread, memory and cache figures on to receivers held in four atomic function pointers.
 * SetSink replaces them one by one, and each reporting function loads its own pointer, dropping
 * the figure when none is installed.
 */
#include "kzframework/kzdiagnostics.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace KZ {
namespace Diagnostics {
namespace {

// Installed once at library load, read from every thread afterwards.
std::atomic<decltype(Sink::setThreadState)> s_setThreadState{nullptr};
std::atomic<decltype(Sink::setReservedBytes)> s_setReservedBytes{nullptr};
std::atomic<decltype(Sink::setCacheLimitBytes)> s_setCacheLimitBytes{nullptr};
std::atomic<decltype(Sink::registerThreadPool)> s_registerThreadPool{nullptr};

}  // namespace

// A null member overwrites the earlier receiver, which switches that figure off.
void SetSink(const Sink& sink) {
    s_setThreadState = sink.setThreadState;
    s_setReservedBytes = sink.setReservedBytes;
    s_setCacheLimitBytes = sink.setCacheLimitBytes;
    s_registerThreadPool = sink.registerThreadPool;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void SetThreadState(uint32_t threadId, ThreadState state) {
    // Loading once into a local means the pointer tested is the pointer called, even if SetSink
    // swaps it meanwhile.
    if (auto f = s_setThreadState.load()) f(threadId, state);
}

void SetReservedBytes(uint64_t bytes) {
    if (auto f = s_setReservedBytes.load()) f(bytes);
}

void SetCacheLimitBytes(uint64_t bytes) {
    if (auto f = s_setCacheLimitBytes.load()) f(bytes);
}

void RegisterThreadPool(const std::string& name, const std::vector<int>& threadIds) {
    if (auto f = s_registerThreadPool.load()) f(name, threadIds);
}

}  // namespace Diagnostics
}  // namespace KZ
