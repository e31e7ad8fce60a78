/*
 * Holds the parts of the handle checks that need no template: wording the host's exceptions and
 * dropping a deleted object's records. A report only sets a pending exception; the check that made
 * it returns false to stop the export. CallScope takes the AddressKey before a delete and passes
 * it to ForgetDeleted afterwards, if nothing was reported in between.
 */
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

uintptr_t AddressKey(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

void ForgetDeleted(uintptr_t address) {
    const void* deleted = reinterpret_cast<const void*>(address);
#ifdef QV_CHECKED_HANDLES
    HandleRegistry::Release(deleted);
#endif
    // Needed in every build, since orphaning what was made over this object does not depend on the
    // registry.
    EngineHandles::NoteDeleted(deleted);
}

void ReportNullHandle(const char* typeName) {
    const std::string message = std::string("Attempt to dereference null ") + typeName;
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, message.c_str(), nullptr);
}

// Any verdict but Deleted is worded as a wrong type, so call this only for Deleted or Foreign.
void ReportBadHandle(const char* typeName, HandleRegistry::Verdict verdict) {
    const std::string message = std::string(verdict == HandleRegistry::Verdict::Deleted
                                                ? "Attempt to use a deleted "
                                                : "Attempt to use a handle of another type as ") +
                                typeName;
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentException, message.c_str(), "self");
}

void ReportEngineOwned(const char* exportName, const char* typeName) {
    const std::string message = std::string(exportName) + ": this " + typeName +
                                " is the engine's (a getter handed it out); a host deletes only the objects its "
                                "constructors and by-value results gave it";
    SWIG_CSharpSetPendingException(SWIG_CSharpInvalidOperationException, message.c_str());
}

void ReportOrphaned(const char* exportName, const char* typeName, const char* ownerName) {
    // A null exportName gives "the argument X was made over a Y", a named one "name: this X was
    // made over a Y".
    const std::string message = (exportName ? std::string(exportName) + ": this " : std::string("the argument ")) +
                                typeName + " was made over a " + ownerName +
                                " that has been deleted; only its delete export may still be called";
    SWIG_CSharpSetPendingException(SWIG_CSharpInvalidOperationException, message.c_str());
}

}  // namespace QvBindings
