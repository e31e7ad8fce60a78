#include "bindings/handlecheck.h"

#include <string>

namespace QvBindings {

bool HandlesChecked() {
#ifdef QV_CHECKED_HANDLES
    return true;
#else
    return false;
#endif
}

void ReportNullHandle(const char* typeName) {
    const std::string message = std::string("Attempt to dereference null ") + typeName;
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, message.c_str(), nullptr);
}

void ReportBadHandle(const char* typeName, HandleRegistry::Verdict verdict) {
    const std::string message = std::string(verdict == HandleRegistry::Verdict::Deleted
                                                ? "Attempt to use a deleted "
                                                : "Attempt to use a handle of another type as ") +
                                typeName;
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentException, message.c_str(), "self");
}

}  // namespace QvBindings
