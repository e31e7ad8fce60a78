#pragma once
// The check of the object handle every member export receives, and the recording of the
// objects it hands over to the host. The export's name decides, at compile time, what a null
// handle means: nothing for a delete export, a silent no-op for a field setter, otherwise a
// reported "Attempt to dereference null <type>". Every build refuses the delete of an object a
// getter handed out and any other export of an object whose owner went (enginehandles.h); a
// checked build (QV_CHECKED_HANDLES) also asks the live-handle registry.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "bindings/bindingsruntime.h"
#include "bindings/enginehandles.h"
#include "bindings/handleregistry.h"

namespace QvBindings {

enum class ExportRole { Member, Constructor, Delete, FieldSet, FieldGet };

constexpr ExportRole RoleOf(std::string_view name) {
    if (name.starts_with("new_")) return ExportRole::Constructor;
    if (name.starts_with("delete_")) return ExportRole::Delete;
    if (name.ends_with("_set")) return ExportRole::FieldSet;
    if (name.ends_with("_get")) return ExportRole::FieldGet;
    return ExportRole::Member;
}

// Whether this build checks handles against the registry (QV_CHECKED_HANDLES).
bool HandlesChecked();

void ReportNullHandle(const char* typeName);
void ReportBadHandle(const char* typeName, HandleRegistry::Verdict verdict);
void ReportEngineOwned(const char* exportName, const char* typeName);
// exportName null: the object came as an argument.
void ReportOrphaned(const char* exportName, const char* typeName, const char* ownerName);

template <ExportRole k_role, class T>
inline bool CheckHandle(const T* handle, const char* typeName, const char* exportName) {
    if (!handle) {
        if constexpr (k_role == ExportRole::Member || k_role == ExportRole::FieldGet) ReportNullHandle(typeName);
        // A delete of null does nothing (and succeeds); a setter on null does nothing.
        return k_role == ExportRole::Delete;
    }
#ifdef QV_CHECKED_HANDLES
    const auto verdict = HandleRegistry::Check(handle, typeid(T), std::is_polymorphic_v<T>);
    if (verdict == HandleRegistry::Verdict::Deleted || verdict == HandleRegistry::Verdict::Foreign) {
        ReportBadHandle(typeName, verdict);
        return false;
    }
#endif
    if constexpr (k_role == ExportRole::Delete) {
        if (EngineHandles::IsEngineOwned(handle, typeid(T), std::is_polymorphic_v<T>)) {
            ReportEngineOwned(exportName, typeName);
            return false;
        }
    } else if (const char* owner = EngineHandles::OrphanedFrom(handle)) {
        // Only the delete still runs: everything else would reach the owner that went.
        ReportOrphaned(exportName, typeName, owner);
        return false;
    }
    return true;
}

// The records of a deleted object go (a checked build remembers it as deleted). The address is
// only a key here, never followed.
void ForgetDeleted(uintptr_t address);
// The address as such a key: taken before the delete, so that nothing after it follows (or
// seems to follow) the freed pointer.
uintptr_t AddressKey(const void* handle);

// The object of the member export running on this thread (null outside one).
inline thread_local const void* s_callSelf = nullptr;

// One export's call on its object, from its checks to its return. A delete that reported
// nothing ran: only then is its handle forgotten (and, in a checked build, remembered as
// deleted), so a refused delete leaves the handle as valid as it was.
template <ExportRole k_role>
class CallScope {
public:
    explicit CallScope(const void* handle) : m_previous(s_callSelf) { s_callSelf = handle; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    ~CallScope() { s_callSelf = m_previous; }

private:
    const void* m_previous;
};

template <>
class CallScope<ExportRole::Delete> {
public:
    explicit CallScope(const void* handle)
        : m_address(AddressKey(handle)), m_reports(ReportsOnThisThread()) {}
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    ~CallScope() {
        if (m_address && ReportsOnThisThread() == m_reports) ForgetDeleted(m_address);
    }

private:
    // Kept as a number: after the delete it is only a key, never followed.
    uintptr_t m_address;
    uint64_t m_reports;
};

template <ExportRole k_role>
inline CallScope<k_role> EnterCall(const void* handle) {
    return CallScope<k_role>(handle);
}

// The host gives its object up outside a member delete export (a free delete function, an
// object handed over for the engine to own): checked as a delete is, then forgotten.
template <class T>
inline bool GiveUpHandle(const T* handle, const char* typeName, const char* exportName) {
    if (!CheckHandle<ExportRole::Delete>(handle, typeName, exportName)) return false;
    CallScope<ExportRole::Delete> release(handle);
    return true;
}

// An object handle passed as an argument (a reference or a by-value source): null is the
// typemap's own report; a checked build refuses a deleted or foreign one.
template <class T>
inline bool CheckArgument([[maybe_unused]] const T* handle, [[maybe_unused]] const char* typeName) {
    if (const char* owner = EngineHandles::OrphanedFrom(handle)) {
        ReportOrphaned(nullptr, typeName, owner);
        return false;
    }
#ifdef QV_CHECKED_HANDLES
    const auto verdict = HandleRegistry::Check(handle, typeid(T), std::is_polymorphic_v<T>);
    if (verdict == HandleRegistry::Verdict::Deleted || verdict == HandleRegistry::Verdict::Foreign) {
        ReportBadHandle(typeName, verdict);
        return false;
    }
#endif
    return true;
}

// An object that now belongs to the host (a constructed object or a by-value result).
template <class T>
inline void AdoptHandle([[maybe_unused]] const T* handle) {
    EngineHandles::NoteHostOwned(handle);
#ifdef QV_CHECKED_HANDLES
    HandleRegistry::Adopt(handle, typeid(T), std::is_polymorphic_v<T>);
#endif
}

// A field getter's or accessor's answer is an address inside an engine-owned object: noted as
// a view of its type.
template <class T>
inline void NoteView([[maybe_unused]] const T* handle) {
#ifdef QV_CHECKED_HANDLES
    HandleRegistry::NoteView(handle, typeid(T));
#endif
}

// Whether T is defined where the wrapper uses it. A class the wrapper knows only by name has no
// member exports there, so a host can hand its address to nothing that checks it by type.
template <class T, class = void>
struct IsDefinedClass : std::false_type {};
template <class T>
struct IsDefinedClass<T, std::void_t<decltype(sizeof(T))>> : std::is_class<T> {};

// A pointer result: a constructed object becomes the host's; any other is a view, since it may
// be the first member of an object the host holds (a zip reader's root folder is the reader's
// own address) and must not be taken for that object under the wrong type. A getter's answer
// is the engine's (its delete is refused), unless a member export answers its own object under
// another type (a cast: the object stays whoever's it was).
template <ExportRole k_role, class P>
inline void RecordPointerResult(P handle) {
    using T = std::remove_cv_t<std::remove_pointer_t<P>>;
    if constexpr (k_role == ExportRole::Constructor && std::is_class_v<T>) {
        AdoptHandle(handle);
    } else if constexpr (k_role != ExportRole::Delete && k_role != ExportRole::FieldSet && IsDefinedClass<T>::value) {
        NoteView(handle);
        // A field's address is the record's even where it is the record's own (its first field).
        if (k_role == ExportRole::FieldGet || handle != s_callSelf)
            EngineHandles::NoteEngineOwned(handle, typeid(T), std::is_polymorphic_v<T>);
    }
}

}  // namespace QvBindings
