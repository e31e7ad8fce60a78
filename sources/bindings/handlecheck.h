#pragma once
// The check of the object handle every member export receives, and the recording of the
// objects it hands over to the host. The export's name decides, at compile time, what a null
// handle means: nothing for a delete export, a silent no-op for a field setter, otherwise a
// reported "Attempt to dereference null <type>". A checked build (QV_CHECKED_HANDLES) also
// asks the live-handle registry.
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "bindings/bindingsruntime.h"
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

template <ExportRole k_role, class T>
inline bool CheckHandle(const T* handle, const char* typeName) {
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
    if constexpr (k_role == ExportRole::Delete) HandleRegistry::Release(handle);
#endif
    return true;
}

// An object handle passed as an argument (a reference or a by-value source): null is the
// typemap's own report; a checked build refuses a deleted or foreign one.
template <class T>
inline bool CheckArgument([[maybe_unused]] const T* handle, [[maybe_unused]] const char* typeName) {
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
// own address) and must not be taken for that object under the wrong type.
template <ExportRole k_role, class P>
inline void RecordPointerResult(P handle) {
    using T = std::remove_cv_t<std::remove_pointer_t<P>>;
    if constexpr (k_role == ExportRole::Constructor && std::is_class_v<T>) {
        AdoptHandle(handle);
    } else if constexpr (k_role != ExportRole::Delete && k_role != ExportRole::FieldSet && IsDefinedClass<T>::value) {
        NoteView(handle);
    }
}

}  // namespace QvBindings
