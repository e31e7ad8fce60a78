#pragma once
// The live-handle registry of a checked build: every object the host owns (made by a
// constructor export or handed over as a by-value result) is recorded with its type until
// its delete export. A handle that was deleted, or that names an object of another type, is
// then reported instead of being used. Handles into engine-owned objects (accessor results,
// list elements) are not recorded and pass.
#include <cstdint>
#include <typeinfo>

namespace QvBindings {

class HandleRegistry {
public:
    enum class Verdict { Unknown, Live, Deleted, Foreign };

    static void Adopt(const void* handle, const std::type_info& type, bool polymorphic);
    // Forgets a deleted handle and remembers it as deleted (a later use is reported).
    static void Release(const void* handle);
    static Verdict Check(const void* handle, const std::type_info& type, bool polymorphic);
    static void ClearForTest();
};

}  // namespace QvBindings
