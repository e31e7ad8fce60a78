#pragma once
// What a host may still do with a handle, in every build (the checked build's registry adds
// the deleted and foreign handles on top):
// - An object a getter handed out is the engine's (or its container's): its delete export is
//   refused. A host object at that address later (a constructor's or a by-value result) is
//   the host's again. Objects the host hands to the engine and keeps (Core's projects) stay
//   the host's when a getter hands them back.
// - A host object made over another one (an object built over a Core, a room initialised
//   with one) uses it: once that owner is deleted, every export of the object but its delete
//   is refused instead of reaching the dead owner.
// The getters' marks are kept in a bounded window, so that a long session's memory stays
// flat; a mark that left it lets that delete through again, as in a build before these checks.
#include <typeinfo>

namespace QvBindings {

class EngineHandles {
public:
    static void NoteEngineOwned(const void* handle, const std::type_info& type, bool polymorphic);
    // A new host object lives at this address: what was noted of an earlier one is gone.
    static void NoteHostOwned(const void* handle);
    // The host handed its own object over and keeps it: getters that hand it back leave it the
    // host's. An object the engine owns stays the engine's.
    static void NoteHostKept(const void* handle);
    static bool IsEngineOwned(const void* handle, const std::type_info& type, bool polymorphic);

    // The host's object uses owner (named ownerName in reports) until the object's delete.
    static void NoteMadeOver(const void* handle, const void* owner, const char* ownerName);
    // The delete of handle ran: its own records go, and what was made over it is orphaned.
    static void NoteDeleted(const void* handle);
    // The name of the deleted owner of an orphaned object; null while it has none.
    static const char* OrphanedFrom(const void* handle);

    static void ClearForTest();
};

}  // namespace QvBindings
