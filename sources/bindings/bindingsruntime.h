#pragma once
// The runtime under the generated C exports: the host's registered callbacks (exception
// tables and the string maker) and the way every export reports through them. A callback the
// host never registered (or registered as null) is never called: the report goes to the log.
#include <cstdint>

#ifndef SWIGSTDCALL
#define SWIGSTDCALL
#endif

extern "C" {
// The codes of the two exception tables, in the host's table order.
typedef enum {
    SWIG_CSharpApplicationException,
    SWIG_CSharpArithmeticException,
    SWIG_CSharpDivideByZeroException,
    SWIG_CSharpIndexOutOfRangeException,
    SWIG_CSharpInvalidCastException,
    SWIG_CSharpInvalidOperationException,
    SWIG_CSharpIOException,
    SWIG_CSharpNullReferenceException,
    SWIG_CSharpOutOfMemoryException,
    SWIG_CSharpOverflowException,
    SWIG_CSharpSystemException
} SWIG_CSharpExceptionCodes;

typedef enum {
    SWIG_CSharpArgumentException,
    SWIG_CSharpArgumentNullException,
    SWIG_CSharpArgumentOutOfRangeException
} SWIG_CSharpExceptionArgumentCodes;

// C host header: begin (scripts/gen-export-header.py copies these declarations)
typedef void(SWIGSTDCALL* SWIG_CSharpExceptionCallback_t)(const char*);
typedef void(SWIGSTDCALL* SWIG_CSharpExceptionArgumentCallback_t)(const char*, const char*);
typedef char*(SWIGSTDCALL* SWIG_CSharpStringHelperCallback)(const char*);

__attribute__((visibility("default"))) void SWIGSTDCALL SWIGRegisterExceptionCallbacks_libQvistor(
    SWIG_CSharpExceptionCallback_t applicationCallback, SWIG_CSharpExceptionCallback_t arithmeticCallback,
    SWIG_CSharpExceptionCallback_t divideByZeroCallback, SWIG_CSharpExceptionCallback_t indexOutOfRangeCallback,
    SWIG_CSharpExceptionCallback_t invalidCastCallback, SWIG_CSharpExceptionCallback_t invalidOperationCallback,
    SWIG_CSharpExceptionCallback_t ioCallback, SWIG_CSharpExceptionCallback_t nullReferenceCallback,
    SWIG_CSharpExceptionCallback_t outOfMemoryCallback, SWIG_CSharpExceptionCallback_t overflowCallback,
    SWIG_CSharpExceptionCallback_t systemCallback);
__attribute__((visibility("default"))) void SWIGSTDCALL SWIGRegisterExceptionArgumentCallbacks_libQvistor(
    SWIG_CSharpExceptionArgumentCallback_t argumentCallback,
    SWIG_CSharpExceptionArgumentCallback_t argumentNullCallback,
    SWIG_CSharpExceptionArgumentCallback_t argumentOutOfRangeCallback);
__attribute__((visibility("default"))) void SWIGSTDCALL SWIGRegisterStringCallback_libQvistor(
    SWIG_CSharpStringHelperCallback callback);
// C host header: end
}

// What the generated code calls (the names its typemaps use).
void SWIG_CSharpSetPendingException(SWIG_CSharpExceptionCodes code, const char* message);
void SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpExceptionArgumentCodes code, const char* message,
                                            const char* parameterName);

namespace QvBindings {

// The host's string for the bytes; null (and a log line) while no string callback is registered.
char* MakeHostString(const char* bytes);

// How many reports this thread made so far: an export that made none did what it was asked.
uint64_t ReportsOnThisThread();

// A size_t result as the host's 32-bit count: a value that does not fit is reported through
// the out-of-range callback and gives 0, never its low bits.
bool FitsHostCount(uint64_t value);

// Forgets every registered callback (tests start from the host's first call).
void ResetCallbacksForTest();

}  // namespace QvBindings

// The generated code makes host strings through this name.
#define SWIG_csharp_string_callback QvBindings::MakeHostString
