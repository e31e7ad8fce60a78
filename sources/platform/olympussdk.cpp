/*
 * Holds the process-wide pointer to the installed call table and supplies the default one, whose
 * calls all return k_notAvailable. Callers fetch the table through GetLibrary and call its entries
 * themselves. The default entries also zero the handle, count or size they would have delivered,
 * so no stale value passes for a result.
 */
#include "platform/olympussdk.h"

#include <atomic>

namespace Olympus {
namespace {

// The stand-in: a library that opens no file.
const Library k_missingLibrary = {
    [](int32_t) -> Result { return k_notAvailable; },
    []() -> Result { return k_notAvailable; },
    [](const wchar_t*, Handle* accessor) -> Result {
        if (accessor) *accessor = 0;
        return k_notAvailable;
    },
    [](Handle) -> Result { return k_notAvailable; },
    [](Handle) -> Result { return k_notAvailable; },
    [](Handle* accessor) -> Result {
        // The handle is cleared although the call reports failure, so the caller does not keep a
        // value that looks open.
        if (accessor) *accessor = 0;
        return k_notAvailable;
    },
    [](Handle, const wchar_t*, int32_t, Handle* file) -> Result {
        if (file) *file = 0;
        return k_notAvailable;
    },
    [](Handle, Handle) -> Result { return k_notAvailable; },
    [](Handle, Handle, int32_t* count) -> Result {
        // A loop over the groups runs zero times even if the result is not looked at; levels and
        // areas below behave alike.
        if (count) *count = 0;
        return k_notAvailable;
    },
    [](Handle, Handle, int32_t, Handle* group) -> Result {
        if (group) *group = 0;
        return k_notAvailable;
    },
    [](Handle, Handle) -> Result { return k_notAvailable; },
    [](Handle, Handle, int32_t* count) -> Result {
        if (count) *count = 0;
        return k_notAvailable;
    },
    [](Handle, Handle, int32_t, int32_t* count) -> Result {
        if (count) *count = 0;
        return k_notAvailable;
    },
    [](Handle, Handle, int32_t, int32_t, Handle* area) -> Result {
        if (area) *area = 0;
        return k_notAvailable;
    },
    [](Handle, Handle) -> Result { return k_notAvailable; },
    [](Handle, Handle, const wchar_t*, const wchar_t*, Handle* property) -> Result {
        if (property) *property = 0;
        return k_notAvailable;
    },
    [](Handle, Handle) -> Result { return k_notAvailable; },
    [](Handle, Handle, const wchar_t*, Value*, int32_t, int32_t* count) -> Result {
        // The value buffer is left as it was; the zero count says that no entry in it may be read.
        if (count) *count = 0;
        return k_notAvailable;
    },
    [](Handle, Handle, const wchar_t*, const AxisPosition*, int32_t, Handle* image) -> Result {
        if (image) *image = 0;
        return k_notAvailable;
    },
    [](Handle, Handle) -> Result { return k_notAvailable; },
    [](Handle, Handle, const Rect*, uint8_t*, uint64_t, uint64_t* needed) -> Result {
        // No sample is written to the buffer, and a caller asking for the size first is told 0
        // bytes.
        if (needed) *needed = 0;
        return k_notAvailable;
    },
};

std::atomic<const Library*> s_library{&k_missingLibrary};

}  // namespace

// The reference stays bound to the table installed at this moment. A caller that keeps it does not
// notice a later SetLibrary, and the old table must live as long as the reference is used.
const Library& GetLibrary() { return *s_library.load(std::memory_order_acquire); }

const Library* SetLibrary(const Library* library) {
    // Swaps in one step, so two threads installing at once each get back the table they really
    // replaced. Passing the returned pointer in again restores the earlier table.
    return s_library.exchange(library ? library : &k_missingLibrary, std::memory_order_acq_rel);
}

}  // namespace Olympus
