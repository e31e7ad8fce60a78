/*
 * Keeps the host's callbacks in file-wide atomics and routes error reports and text results
 * through them. The host registers its callbacks first; an export then reports through one of the
 * two SetPendingException functions, which raise a per-thread count before they look for a
 * callback, so a report that ends only in the log is counted too. Reporting does not throw a C++
 * exception: control comes back to the export, which must still return by itself.
 */
#include "bindings/bindingsruntime.h"

#include <atomic>
#include <cstdint>

#include "kzframework/kzassert.h"

namespace {

// Must equal the number of codes in SWIG_CSharpExceptionCodes, since a code is used directly as an
// index.
constexpr int k_exceptionCount = 11;
constexpr int k_argumentCount = 3;

// Plain stores, as the host sets them before any other call; atomics only so that a late
// registration on another thread is not a data race.
std::atomic<SWIG_CSharpExceptionCallback_t> s_exceptions[k_exceptionCount];
// Static storage starts these entries at null, which the report functions take as not registered.
std::atomic<SWIG_CSharpExceptionArgumentCallback_t> s_arguments[k_argumentCount];
std::atomic<SWIG_CSharpStringHelperCallback> s_stringCallback{nullptr};

// The names follow the order of the enum, so code 3 reads "index-out-of-range"; they appear in log
// lines only.
const char* ExceptionName(int code) {
    static const char* const k_names[k_exceptionCount] = {
        "application", "arithmetic", "divide-by-zero", "index-out-of-range", "invalid-cast", "invalid-operation",
        "input/output", "null-reference", "out-of-memory", "overflow", "system"};
    return code >= 0 && code < k_exceptionCount ? k_names[code] : "unknown";
}

const char* ArgumentName(int code) {
    static const char* const k_names[k_argumentCount] = {"argument", "null-argument", "argument-out-of-range"};
    return code >= 0 && code < k_argumentCount ? k_names[code] : "unknown";
}

// Keeps a null pointer out of the %s fields of the log lines.
const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

extern "C" {

void SWIGSTDCALL SWIGRegisterExceptionCallbacks_libQvistor(
    SWIG_CSharpExceptionCallback_t applicationCallback, SWIG_CSharpExceptionCallback_t arithmeticCallback,
    SWIG_CSharpExceptionCallback_t divideByZeroCallback, SWIG_CSharpExceptionCallback_t indexOutOfRangeCallback,
    SWIG_CSharpExceptionCallback_t invalidCastCallback, SWIG_CSharpExceptionCallback_t invalidOperationCallback,
    SWIG_CSharpExceptionCallback_t ioCallback, SWIG_CSharpExceptionCallback_t nullReferenceCallback,
    SWIG_CSharpExceptionCallback_t outOfMemoryCallback, SWIG_CSharpExceptionCallback_t overflowCallback,
    SWIG_CSharpExceptionCallback_t systemCallback) {
    // The position in this list is the slot, so it must follow the enum: applicationCallback is 0
    // and systemCallback is 10.
    const SWIG_CSharpExceptionCallback_t callbacks[k_exceptionCount] = {
        applicationCallback, arithmeticCallback,       divideByZeroCallback, indexOutOfRangeCallback,
        invalidCastCallback, invalidOperationCallback, ioCallback,           nullReferenceCallback,
        outOfMemoryCallback, overflowCallback,         systemCallback};
    // Entries are stored one at a time; a report on another thread meanwhile may meet old and new
    // callbacks mixed.
    for (int i = 0; i < k_exceptionCount; ++i) s_exceptions[i].store(callbacks[i]);
}

void SWIGSTDCALL SWIGRegisterExceptionArgumentCallbacks_libQvistor(
    SWIG_CSharpExceptionArgumentCallback_t argumentCallback,
    SWIG_CSharpExceptionArgumentCallback_t argumentNullCallback,
    SWIG_CSharpExceptionArgumentCallback_t argumentOutOfRangeCallback) {
    // Indexed by enum name, so the slots do not depend on the order of these lines.
    s_arguments[SWIG_CSharpArgumentException].store(argumentCallback);
    s_arguments[SWIG_CSharpArgumentNullException].store(argumentNullCallback);
    s_arguments[SWIG_CSharpArgumentOutOfRangeException].store(argumentOutOfRangeCallback);
}

void SWIGSTDCALL SWIGRegisterStringCallback_libQvistor(SWIG_CSharpStringHelperCallback callback) {
    s_stringCallback.store(callback);
}

}  // extern "C"

namespace {
// It only grows, so a caller compares a reading from before its work with one from after; reports
// on other threads do not show.
thread_local uint64_t s_reports = 0;
}  // namespace

void SWIG_CSharpSetPendingException(SWIG_CSharpExceptionCodes code, const char* message) {
    ++s_reports;
    const int index = static_cast<int>(code);
    // An unknown code goes to the application entry, as the host's table expects.
    const int slot = index >= 0 && index < k_exceptionCount ? index : SWIG_CSharpApplicationException;
    // Loaded once into a local, so a reset between the test and the call cannot lead to a call
    // through null.
    if (SWIG_CSharpExceptionCallback_t callback = s_exceptions[slot].load()) {
        // The message is passed on as it is, null included; only the log path replaces null.
        callback(message);
        return;
    }
    Print(LogError, "C export: %s exception with no host callback registered: %s", ExceptionName(slot),
          OrEmpty(message));
}

void SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpExceptionArgumentCodes code, const char* message,
                                            const char* parameterName) {
    ++s_reports;
    const int index = static_cast<int>(code);
    // An unknown code falls back to the plain argument entry, slot 0, and keeps its parameter
    // name.
    const int slot = index >= 0 && index < k_argumentCount ? index : SWIG_CSharpArgumentException;
    if (SWIG_CSharpExceptionArgumentCallback_t callback = s_arguments[slot].load()) {
        callback(message, parameterName);
        return;
    }
    Print(LogError, "C export: %s error with no host callback registered: %s (%s)", ArgumentName(slot),
          OrEmpty(message), OrEmpty(parameterName));
}

namespace QvBindings {

char* MakeHostString(const char* bytes) {
    // The host's pointer is returned unchanged; it is neither copied nor freed here.
    if (SWIG_CSharpStringHelperCallback callback = s_stringCallback.load()) return callback(bytes);
    // The text itself is not logged: it may be a key.
    Print(LogError, "C export: a text result with no host string callback registered");
    return nullptr;
}

uint64_t ReportsOnThisThread() { return s_reports; }

bool FitsHostCount(uint64_t value) {
    // 4294967295 still fits, while 4294967296 would be cut to 0. On false the report has already
    // been made, so the caller need not add another.
    if (value <= UINT32_MAX) return true;
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentOutOfRangeException, "count exceeds 32 bits",
                                           "result");
    return false;
}

// The per-thread report counts are not reset, so a test should compare against a reading of its
// own.
void ResetCallbacksForTest() {
    for (auto& callback : s_exceptions) callback.store(nullptr);
    for (auto& callback : s_arguments) callback.store(nullptr);
    s_stringCallback.store(nullptr);
}

}  // namespace QvBindings
