#pragma once
// The live-handle registry of a checked build: every object the host owns (made by a
// constructor export or handed over as a by-value result) is recorded with its type until
// its delete export. A handle that was deleted, or that names an object of another type, is
// then reported instead of being used. Handles into engine-owned objects (accessor results,
// list elements) are not recorded and pass. A field getter's or accessor's answer may be the
// address of a member inside a record, which for the first member is the record's own
// address: it is noted as a view of that type, so that it is not taken for the record under a
// wrong type.
#include <cstdint>
#include <typeinfo>

namespace QvBindings {

class HandleRegistry {
public:
    enum class Verdict { Unknown, Live, Deleted, Foreign };

    static void Adopt(const void* handle, const std::type_info& type, bool polymorphic);
    // Forgets a deleted handle and remembers it as deleted (a later use is reported).
    static void Release(const void* handle);
    // The address of a member of that type (a field getter's answer); passes as live for it
    // while the address is not deleted.
    static void NoteView(const void* handle, const std::type_info& type);
    static Verdict Check(const void* handle, const std::type_info& type, bool polymorphic);
    static void ClearForTest();
};

}  // namespace QvBindings
