// Drives the C exports as a careless host would: the bytes are a program of calls on a small
// pool of lists, maps and pairs, with chosen handles, nulls, texts, indexes and counts at the
// edges of int. In a checked build (every fuzz build) handles that were deleted, or that name
// a container of another kind, are passed too: the registry must refuse them.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bindings/handlecheck.h"
#include "fuzzhost.h"
#include "fuzzsupport.h"
#include "qvistorexports.h"

namespace {

// Step reads its opcode and arguments from Program, takes handles from Pool and puts most new
// containers back there under one of these kinds. The kind decides which calls Pick offers a
// handle to and which delete export Delete uses, so a handle must be stored under the kind of the
// constructor that made it.
enum Kind { None, Ints, Strings, Paths, Names, Floats, Pairs };

// A slot is empty (null handle), live, or stale, with the handle kept and deleted set. Stale slots
// occur only in a checked build and must not be deleted again.
struct Slot {
    void* handle = nullptr;
    Kind kind = None;
    bool deleted = false;
};

class Program {
public:
    Program(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    // Past the end this gives 0 and does not advance, so a step begun on the last byte still gets
    // all its arguments.
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Half of the selector values give an edge of int, the other half a number from 0 to 39. After
    // the end of the input the selector is 0, so the result is -1.
    int Int() {
        switch (Byte() % 8) {
            case 0: return -1;
            case 1: return INT_MAX;
            case 2: return INT_MIN;
            case 3: return INT_MAX - 1;
            default: return Byte() % 40;
        }
    }
    // A text from the input, or null.
    const char* Text() {
        const uint8_t length = Byte();
        if (length == 255) return nullptr;
        // At most 23 bytes, cut to what is left: a length byte of 30 asks for 30 % 24 = 6. The
        // pointer returned is good only until the next Text call, so no single export call may
        // take two texts.
        m_text.assign(reinterpret_cast<const char*>(m_data + m_at), std::min<size_t>(length % 24, m_size - m_at));
        m_at += m_text.size();
        return m_text.c_str();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::string m_text;
};

// Texts that an export returns, or passes to the callback in Step, are the host's to release and
// go through here.
void Free(const char* text) { QvFuzz::FreeHostString(text); }

void Delete(Slot& slot) {
    switch (slot.kind) {
        case Ints: CSharp_delete_IntList(slot.handle); break;
        case Strings: CSharp_delete_StringList(slot.handle); break;
        case Paths: CSharp_delete_PathList(slot.handle); break;
        case Names: CSharp_delete_StringToIntMap(slot.handle); break;
        case Floats: CSharp_delete_FloatStringDict(slot.handle); break;
        case Pairs: CSharp_delete_IntPair(slot.handle); break;
        case None: break;
    }
}

class Pool {
public:
    explicit Pool(bool checked) : m_checked(checked) {}
    ~Pool() {
        for (Slot& slot : m_slots)
            if (!slot.deleted) Delete(slot);
    }
    // A handle for a call that wants `kind`: usually one of that kind, sometimes null, and in
    // a checked build sometimes a deleted one or one of another kind.
    void* Pick(Program& program, Kind kind) {
        const uint8_t choice = program.Byte();
        if (choice % 16 == 15) return nullptr;
        for (int i = 0; i < k_slots; ++i) {
            // The choice also sets where the search starts, and it wraps: 13 looks at slots 5, 6,
            // 7, then 0 to 4.
            const Slot& slot = m_slots[(choice + i) % k_slots];
            if (!slot.handle) continue;
            const bool usable = !slot.deleted && slot.kind == kind;
            // In a checked build a choice of 14 takes the first filled slot from slot 6 on,
            // whatever its kind or state. In other builds it searches like the rest.
            if (usable || (m_checked && choice % 16 == 14)) return slot.handle;
        }
        return nullptr;
    }
    void Put(Program& program, Kind kind, void* handle) {
        if (!handle) return;
        Slot& slot = m_slots[program.Byte() % k_slots];
        // A live container is deleted before its slot is overwritten, or its handle would be lost.
        // A stale one is already gone and is just replaced.
        if (slot.handle && !slot.deleted) Delete(slot);
        slot = {handle, kind, false};
    }
    void DeleteOne(Program& program) {
        Slot& slot = m_slots[program.Byte() % k_slots];
        if (!slot.handle || slot.deleted) return;
        Delete(slot);
        // A stale handle stays for later calls only where the registry catches it.
        if (m_checked) {
            slot.deleted = true;
        } else {
            slot = {};
        }
    }

private:
    static constexpr int k_slots = 8;
    Slot m_slots[k_slots];
    bool m_checked;
};

void Step(Program& p, Pool& pool) {
    switch (p.Byte() % 24) {
        case 0: pool.Put(p, Ints, CSharp_new_IntList__SWIG_0()); break;
        // The remainder keeps the argument between -1 and 63: INT_MAX gives 63, INT_MIN gives 0
        // and -1 stays negative.
        case 1: pool.Put(p, Strings, CSharp_new_StringList__SWIG_2(p.Int() % 64)); break;
        case 2: pool.Put(p, Paths, CSharp_new_PathList__SWIG_0()); break;
        case 3: pool.Put(p, Names, CSharp_new_StringToIntMap__SWIG_0()); break;
        case 4: pool.Put(p, Floats, CSharp_new_FloatStringDict__SWIG_1(pool.Pick(p, Floats))); break;
        case 5: pool.DeleteOne(p); break;
        case 6: CSharp_IntList_Add(pool.Pick(p, Ints), p.Int()); break;
        case 7: CSharp_IntList_Insert(pool.Pick(p, Ints), p.Int(), p.Int()); break;
        case 8: {
            void* list = pool.Pick(p, Ints);
            CSharp_IntList_RemoveRange(list, p.Int(), p.Int());
            CSharp_IntList_Reverse__SWIG_1(list, p.Int(), p.Int());
            break;
        }
        case 9: pool.Put(p, Ints, CSharp_IntList_GetRange(pool.Pick(p, Ints), p.Int(), p.Int())); break;
        case 10: {
            void* list = pool.Pick(p, Ints);
            // Bounded: a list given itself doubles.
            if (list && CSharp_IntList_size(list) < 4096) CSharp_IntList_AddRange(list, pool.Pick(p, Ints));
            break;
        }
        case 11: {
            void* list = pool.Pick(p, Ints);
            // The same bound as in case 10, since a list can be inserted into itself here too.
            // SetRange below has no such check and may be given null.
            if (list && CSharp_IntList_size(list) < 4096) CSharp_IntList_InsertRange(list, p.Int(), pool.Pick(p, Ints));
            CSharp_IntList_SetRange(pool.Pick(p, Ints), p.Int(), pool.Pick(p, Ints));
            break;
        }
        case 12: {
            void* list = pool.Pick(p, Ints);
            CSharp_IntList_setitem(list, p.Int(), CSharp_IntList_getitem(list, p.Int()));
            CSharp_IntList_RemoveAt(list, p.Int());
            CSharp_IntList_Remove(list, p.Int());
            break;
        }
        case 13: CSharp_StringList_Add(pool.Pick(p, Strings), p.Text()); break;
        case 14: {
            void* list = pool.Pick(p, Strings);
            CSharp_StringList_Insert(list, p.Int(), p.Text());
            Free(CSharp_StringList_getitem(list, p.Int()));
            CSharp_StringList_LastIndexOf(list, p.Text());
            CSharp_StringList_Remove(list, p.Text());
            break;
        }
        case 15: {
            void* path = CSharp_new_path(p.Text());
            void* list = pool.Pick(p, Paths);
            CSharp_PathList_Insert(list, p.Int(), path);
            // The path was made for this step and never enters the pool, so it is deleted here
            // whatever Insert did.
            CSharp_delete_path(path);
            if (list && CSharp_PathList_size(list) > 0 && CSharp_PathList_size(list) < 1024)
                CSharp_PathList_Add(list, CSharp_PathList_getitem(list, 0));  // an element of itself
            break;
        }
        case 16: {
            void* map = pool.Pick(p, Names);
            CSharp_StringToIntMap_setitem(map, p.Text(), p.Int());
            CSharp_StringToIntMap_Add(map, p.Text(), p.Int());
            CSharp_StringToIntMap_getitem(map, p.Text());
            CSharp_StringToIntMap_Remove(map, p.Text());
            break;
        }
        case 17: {
            void* map = pool.Pick(p, Names);
            if (!map) break;
            // One read past the end on purpose: it is reported, not read.
            void* cursor = CSharp_StringToIntMap_create_iterator_begin(map);
            // An odd byte adds the extra read, so a map of 3 entries gets 4 reads. Nothing changes
            // the map while the cursor exists.
            const unsigned reads = CSharp_StringToIntMap_size(map) + (p.Byte() % 2);
            for (unsigned i = 0; i < reads; ++i) Free(CSharp_StringToIntMap_get_next_key(map, cursor));
            CSharp_StringToIntMap_destroy_iterator(map, cursor);
            break;
        }
        case 18: {
            void* map = pool.Pick(p, Floats);
            // Small keys are quarters, such as 39 / 4 = 9.75, which a float holds exactly. INT_MAX
            // and INT_MAX - 1 both round to 2147483648 as floats, so they give the same key.
            const float key = float(p.Int()) / 4.0f;
            CSharp_FloatStringDict_Add(map, key, p.Text());
            Free(CSharp_FloatStringDict_getitem(map, key));
            // Only a byte divisible by 4 passes the map; the others pass null, so entries can
            // build up over several steps.
            CSharp_FloatStringDict_Clear(p.Byte() % 4 ? nullptr : map);
            break;
        }
        case 19: {
            pool.Put(p, Pairs, CSharp_new_IntPair__SWIG_2(pool.Pick(p, Pairs)));
            void* pair = pool.Pick(p, Pairs);
            CSharp_IntPair_first_set(pair, p.Int());
            CSharp_IntPair_second_get(pair);
            break;
        }
        case 20: pool.Put(p, Pairs, CSharp_new_IntPair__SWIG_1(p.Int(), p.Int())); break;
        case 21: {
            const int count = p.Int();
            // A huge count turns negative instead of asking for gigabytes: INT_MAX becomes
            // -2147483647. INT_MIN goes through as it is, because negating it would overflow.
            pool.Put(p, Ints, CSharp_IntList_Repeat(p.Int(), count > 4096 ? -count : count));
            break;
        }
        case 22: {
            void* list = pool.Pick(p, Ints);
            CSharp_IntList_reserve(list, p.Byte() * 16u);
            CSharp_IntList_capacity(list);
            break;
        }
        case 23: {
            void* callback = CSharp_new_CSharpCallback();
            // The lambda captures nothing, so it converts to a plain function pointer. The other
            // three functions are left null, and the callback lives only for this step.
            CSharp_CSharpCallback_director_connect(callback, nullptr, [](const char* text) { Free(text); },
                                                   nullptr, nullptr);
            CSharp_CSharpCallback_PerformVoidCallbackStringArg(callback, p.Text());
            CSharp_CSharpCallback_PerformVoidCallbackIntArg(callback, p.Int());
            CSharp_delete_CSharpCallback(callback);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::RegisterHostCallbacks();
    Program program(data, size);
    Pool pool(QvBindings::HandlesChecked());
    // Each step reads at least one byte, so the loop ends with the input; the limit of 256 bounds
    // the work on a long one.
    for (int steps = 0; program.More() && steps < 256; ++steps) Step(program, pool);
    return 0;
}
