/*
 * Wraps engine addresses as Python objects and decides when a script may still use them. An
 * argument is resolved to its pointer object, cast along the declared bases and checked for
 * staleness; a CallHold then keeps the owning objects from deletion and conflicting use while the
 * engine call runs. Borrowed objects link to their owner's pointer object, and that chain leads to
 * the root on which holds are counted. Counts and generations are shared under one mutex, taken
 * while the interpreter lock is held or after it was released, and never kept while waiting for
 * the interpreter lock.
 */
#include "bindings/python/pointerobject.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace PyExtension {
namespace {

// A list's or map's count of changes, shared by every pointer object over the same one: an
// element taken from it remembers the count and is stale once it moved on.
struct Generation {
    // Address and type together are the key, since a container and its first member can lie at the
    // same address.
    const void* address;
    const PointerType* type;
    uint64_t value = 0;
    // One for each pointer object over the container and one for each object taken from it; the
    // record is freed at zero.
    int refs = 0;
    bool listed = true;  // found by its address (until its list or map is destroyed)
};

struct PointerObjectData {
    PyObject_HEAD
    void* address;
    // The type the object was made with. Casts work on a copy of the address, so this pair stays
    // matched for destroy.
    const PointerType* type;
    int owned;
    PyObject* owner;   // kept alive for a borrowed object, as given (a proxy, say)
    PyObject* parent;  // the owner's pointer object (a strong reference), or null
    Generation* generation;  // a list's or map's own
    Generation* takenFrom;   // the list's or map's this one was taken from
    // The value of takenFrom when this object was made; any other value there now means stale.
    uint64_t takenAt;
    // Calls under way that hold the object (counted on the object that owns the memory), and
    // a delete waiting for them.
    int shared;
    // Calls that hold the object exclusively, more than one only when they nest in one thread.
    int alone;
    int deleting;
};

PyTypeObject* s_pointerType = nullptr;

// Holds, generations and the registry of generations change under this lock; calls and
// deletes that wait for a hold wait on the condition, the interpreter lock released.
std::mutex s_holdMutex;
std::condition_variable s_holdChanged;
// Moves on with each release of holds, so a waiter can tell that something changed since it
// looked.
uint64_t s_holdEpoch = 0;
// The holds each thread has, by object: a thread's own holds never block it.
thread_local std::vector<std::pair<const PointerObjectData*, int>> t_mine;

const char* const k_deleted = "the object was deleted";
const char* const k_ownerDeleted = "the object it belongs to was deleted";
const char* const k_changed = "the list or map it was taken from has changed since";

PointerObjectData* Data(PyObject* object) { return reinterpret_cast<PointerObjectData*>(object); }

// Allocated once and never freed, so pointer objects that go late in the process's shutdown still
// find it.
std::map<std::pair<const void*, const PointerType*>, Generation*>& Generations() {
    static auto* s_generations = new std::map<std::pair<const void*, const PointerType*>, Generation*>();
    return *s_generations;
}
// Finds or makes the record and adds a reference, which the caller gives back through
// ReleaseGeneration. Call it with s_holdMutex held.
Generation* GenerationOf(const void* address, const PointerType& type) {
    auto [at, made] = Generations().try_emplace({address, &type}, nullptr);
    if (made) at->second = new Generation{address, &type};
    ++at->second->refs;
    return at->second;
}
// The list or map goes (its elements find it deleted): a new one at its address counts afresh.
void EndGeneration(Generation* generation) {
    if (!generation) return;
    // The record leaves the map but lives on while elements refer to it. Clearing listed keeps a
    // later ReleaseGeneration from erasing the record of a new container at the same address.
    if (generation->listed) Generations().erase({generation->address, generation->type});
    generation->listed = false;
}
void ReleaseGeneration(Generation* generation) {
    if (!generation || --generation->refs > 0) return;
    if (generation->listed) Generations().erase({generation->address, generation->type});
    delete generation;
}

// Why `pointer` cannot be used now (null: it can), and the object that owns its memory.
const char* Stale(PointerObjectData* pointer, PointerObjectData** root) {
    // Walks from the object up through its owners, so a change or delete at any level reaches what
    // was borrowed below. An element taken at count 3 is stale once a changing call moves its list
    // to 4, and so is anything borrowed from that element. Call it with s_holdMutex held; root is
    // set only when null is returned.
    for (PointerObjectData* at = pointer;; at = Data(at->parent)) {
        if (!at->address || at->deleting) return at == pointer ? k_deleted : k_ownerDeleted;
        if (at->takenFrom && at->takenAt != at->takenFrom->value) return k_changed;
        if (!at->parent) {
            *root = at;
            return nullptr;
        }
    }
}

// Adds a zero count when there is none. The reference is good until t_mine next changes.
int& Mine(const PointerObjectData* root) {
    for (auto& [object, count] : t_mine)
        if (object == root) return count;
    return t_mine.emplace_back(root, 0).second;
}
int MineOf(const PointerObjectData* root) {
    for (const auto& [object, count] : t_mine)
        if (object == root) return count;
    return 0;
}
// Whether a call may hold `root` now: alone when no other thread's call holds it, shared when
// no other thread's call holds it alone.
bool Free(const PointerObjectData* root, bool alone) {
    const int mine = MineOf(root);
    // With two shared holds of which one is this thread's, 2 is not 1: an exclusive hold has to
    // wait, while another shared one may go ahead.
    if (alone) return root->shared + root->alone == mine;
    // An exclusive hold is granted only when no other thread holds the object, and then keeps
    // others out. So if one exists and this thread holds anything here, the exclusive hold is its
    // own.
    return root->alone == 0 || mine > 0;
}

// Waits, the interpreter lock released, until some hold was let go; `lock` is held before and
// after.
void WaitForHolds(std::unique_lock<std::mutex>& lock) {
    // Read while the mutex is still held, so a release that comes before the wait begins is seen
    // as a changed epoch and not missed.
    const uint64_t seen = s_holdEpoch;
    lock.unlock();
    // The interpreter lock has to go before the wait: the threads that would let go of their holds
    // need it to finish their calls.
    PyThreadState* released = PyEval_SaveThread();
    {
        std::unique_lock<std::mutex> waiting(s_holdMutex);
        s_holdChanged.wait(waiting, [&] { return s_holdEpoch != seen; });
    }
    // The mutex was let go at the end of the block above. Taking the interpreter lock with it held
    // could deadlock with a thread that has that lock and wants the mutex.
    PyEval_RestoreThread(released);
    lock.lock();
}

void DeallocPointer(PyObject* self) {
    PointerObjectData* pointer = Data(self);
    // An object already deleted has a null address, so it is not destroyed twice. The generation
    // ends before the memory is freed, as a new container may get the same address at once.
    if (pointer->owned && pointer->address && pointer->generation) {
        std::lock_guard<std::mutex> lock(s_holdMutex);
        EndGeneration(pointer->generation);
    }
    if (pointer->owned && pointer->address && pointer->type) pointer->type->destroy(pointer->address);
    if (pointer->generation || pointer->takenFrom) {
        std::lock_guard<std::mutex> lock(s_holdMutex);
        ReleaseGeneration(pointer->generation);
        ReleaseGeneration(pointer->takenFrom);
    }
    // Dropped outside the mutex, because this can deallocate another pointer object, which locks
    // it again.
    Py_XDECREF(pointer->owner);
    Py_XDECREF(pointer->parent);
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    // An instance of a type made from a spec holds a reference to that type, given back after the
    // memory is freed.
    Py_DECREF(type);
}

PyObject* ReprPointer(PyObject* self) {
    const PointerObjectData* pointer = Data(self);
    return PyUnicode_FromFormat("<%s at %p>", pointer->type ? pointer->type->name : "void *", pointer->address);
}

PyType_Slot s_pointerSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&DeallocPointer)},
    {Py_tp_repr, reinterpret_cast<void*>(&ReprPointer)},
    {Py_tp_doc, const_cast<char*>("An engine object's address, its type and whether Python owns it.")},
    {0, nullptr},
};

PyType_Spec s_pointerSpec = {"_pyqvistor.PointerObject", sizeof(PointerObjectData), 0, Py_TPFLAGS_DEFAULT,
                             s_pointerSlots};

// The pointer object of a pointer object or of a proxy (its "this"); a new reference or null.
PyObject* PointerOf(PyObject* object) {
    if (PyObject_TypeCheck(object, s_pointerType)) {
        Py_INCREF(object);
        return object;
    }
    // Any error from reading "this" is cleared, so an unrelated object simply counts as having no
    // pointer object.
    PyObject* inner = PyObject_GetAttrString(object, "this");
    if (!inner) {
        PyErr_Clear();
        return nullptr;
    }
    if (PyObject_TypeCheck(inner, s_pointerType)) return inner;
    Py_DECREF(inner);
    return nullptr;
}

// The address of `address` (of type `held`) as an object of `wanted`, walking the declared
// bases; null when `held` does not derive from `wanted`.
const PointerType* CastTo(const PointerType* held, const PointerType& wanted, void** address) {
    // Each step may shift the address, as a base need not lie at the start of its object. A null
    // address is not cast, which lets the types alone be compared. On failure the address may be
    // partly moved, so callers pass a copy.
    while (held && held != &wanted) {
        if (!held->base) return nullptr;
        if (*address) *address = held->toBase(*address);
        held = held->base;
    }
    return held;
}

}  // namespace

bool WrongType(const Argument& where) {
    PyErr_Format(PyExc_TypeError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                 where.declared);
    return false;
}

bool CreatePointerObjectType() {
    // Has to succeed before any pointer object is made or looked for, since both use
    // s_pointerType.
    if (!s_pointerType) s_pointerType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&s_pointerSpec));
    return s_pointerType != nullptr;
}

PointerType& BytePointerType() {
    // Its destroy does nothing: the bytes belong to an engine buffer.
    static PointerType s_type{"unsigned char *", [](void*) {}};
    return s_type;
}

PyObject* NewPointer(void* address, const PointerType& type, bool owned, PyObject* owner) {
    PyObject* object =
        reinterpret_cast<allocfunc>(PyType_GetSlot(s_pointerType, Py_tp_alloc))(s_pointerType, 0);
    if (!object) {
        // Ownership passes in even on failure, so the caller must not free the address itself.
        if (owned) type.destroy(address);
        return nullptr;
    }
    PointerObjectData* pointer = Data(object);
    pointer->address = address;
    pointer->type = &type;
    pointer->owned = owned ? 1 : 0;
    if (owned && type.adopt) type.adopt(address);
    pointer->owner = owned ? nullptr : owner;
    Py_XINCREF(pointer->owner);
    // The parent is fixed here, so giving a proxy another "this" later does not change whom this
    // object depends on. An owner without a pointer object leaves no parent, and the object is
    // then its own root.
    pointer->parent = pointer->owner ? PointerOf(pointer->owner) : nullptr;
    PointerObjectData* parent = pointer->parent ? Data(pointer->parent) : nullptr;
    if ((type.container && address) || (parent && parent->generation)) {
        std::lock_guard<std::mutex> lock(s_holdMutex);
        if (type.container && address) pointer->generation = GenerationOf(address, type);
        if (parent && parent->generation) {
            // Only the direct parent's generation is recorded; Stale checks those further up
            // through the chain.
            pointer->takenFrom = parent->generation;
            ++pointer->takenFrom->refs;
            pointer->takenAt = pointer->takenFrom->value;
        }
    }
    return object;
}

PyObject* AsResult(PyObject* pointer, const PointerType& type) {
    if (!pointer || !type.proxy) return pointer;
    // Calling __new__ alone skips the proxy's __init__, so no constructor runs for an object that
    // already exists.
    PyObject* instance = PyObject_CallMethod(type.proxy, "__new__", "O", type.proxy);
    if (instance && PyObject_SetAttrString(instance, "this", pointer) != 0) Py_CLEAR(instance);
    // The instance has its own reference by now. If making it failed, this may be the last one,
    // and an owned engine object is destroyed with it.
    Py_DECREF(pointer);
    return instance;
}

PyObject* PointerObjectOf(PyObject* object) { return PointerOf(object); }

bool HoldsType(PyObject* object, const PointerType& type) {
    if (object == Py_None) return false;
    PyObject* inner = PointerOf(object);
    if (!inner) return false;
    const PointerObjectData* pointer = Data(inner);
    void* address = nullptr;
    // Only types are compared, so an object that was deleted still answers true for its type.
    const bool holds = CastTo(pointer->type, type, &address) != nullptr;
    Py_DECREF(inner);
    return holds;
}

PyObject* AttachToProxy(PyObject* args) {
    PyObject* instance = nullptr;
    PyObject* pointer = nullptr;
    if (!PyArg_UnpackTuple(args, "_swiginit", 2, 2, &instance, &pointer)) return nullptr;
    // The second argument may itself be a proxy; its inner pointer object is what gets attached.
    PyObject* inner = PointerOf(pointer);
    if (!inner) {
        PyErr_SetString(PyExc_TypeError, "_swiginit: argument 2 is not a pointer object");
        return nullptr;
    }
    const int set = PyObject_SetAttrString(instance, "this", inner);
    Py_DECREF(inner);
    if (set != 0) return nullptr;
    Py_RETURN_NONE;
}

void* ObjectOf(PyObject* object, const PointerType& type, const Argument& where, PyObject** pointerObject) {
    if (object == Py_None) {
        PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument %d of type '%s'",
                     where.entry, where.position, where.declared);
        return nullptr;
    }
    PyObject* inner = PointerOf(object);
    if (!inner) {
        WrongType(where);
        return nullptr;
    }
    PointerObjectData* pointer = Data(inner);
    void* address = pointer->address;
    const PointerType* held = CastTo(pointer->type, type, &address);
    // `object` keeps its pointer object.
    Py_DECREF(inner);
    if (!held) {
        WrongType(where);
        return nullptr;
    }
    // The reason is found under the mutex and raised after it, since raising calls into Python.
    const char* why = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_holdMutex);
        PointerObjectData* root = nullptr;
        why = Stale(pointer, &root);
    }
    if (why) {
        PyErr_Format(PyExc_ValueError, "in method '%s', argument %d of type '%s': %s", where.entry, where.position,
                     where.declared, why);
        return nullptr;
    }
    if (pointerObject) *pointerObject = inner;
    return address;
}

bool Delete(PyObject* object, const PointerType& type, const char* entry) {
    const std::string declared = std::string(type.name);
    PyObject* inner = nullptr;
    if (!ObjectOf(object, type, Argument{entry, 1, declared.c_str()}, &inner)) return false;
    // ObjectOf gave a borrowed reference, and the wait below lets other threads run that could
    // drop the last one.
    Py_INCREF(inner);
    PointerObjectData* pointer = Data(inner);
    // Deleting a borrowed object only cuts its link; the engine object stays with its owner.
    if (pointer->owned) {
        std::unique_lock<std::mutex> lock(s_holdMutex);
        // Another thread's delete may have begun already and be waiting for calls to end.
        if (pointer->deleting) {
            lock.unlock();
            Py_DECREF(inner);
            PyErr_Format(PyExc_ValueError, "in method '%s', argument 1 of type '%s': %s", entry, declared.c_str(),
                         k_deleted);
            return false;
        }
        // New calls are refused from now on; those under way in other threads end first.
        pointer->deleting = 1;
        while (pointer->shared + pointer->alone > MineOf(pointer)) WaitForHolds(lock);
        EndGeneration(pointer->generation);
        lock.unlock();
        pointer->type->destroy(pointer->address);
    }
    // A null address marks the object deleted for Stale and keeps DeallocPointer from destroying
    // it again.
    pointer->address = nullptr;
    pointer->owned = 0;
    Py_CLEAR(pointer->owner);
    Py_CLEAR(pointer->parent);
    Py_DECREF(inner);
    return true;
}

CallHold::~CallHold() {
    if (m_heldCount == 0) return;
    {
        std::lock_guard<std::mutex> lock(s_holdMutex);
        for (size_t i = 0; i < m_useCount; ++i) {
            // The count moves on before the hold is given up, so a waiting call that resumes finds
            // its old elements stale. It moves whether or not the engine call really changed the
            // container.
            Generation* generation = Data(m_uses[i].pointer)->generation;
            if (m_uses[i].changes && generation) ++generation->value;
        }
        for (size_t i = 0; i < m_heldCount; ++i) {
            PointerObjectData* root = Data(m_held[i].root);
            --(m_held[i].alone ? root->alone : root->shared);
            // The entry goes at zero, because a later object may get the same address.
            if (--Mine(root) == 0)
                std::erase_if(t_mine, [&](const auto& mine) { return mine.first == root; });
        }
        ++s_holdEpoch;
    }
    // Wakes all waiters, as they may want different objects; each checks again for itself.
    s_holdChanged.notify_all();
    // After the mutex is released, since the last reference would run DeallocPointer, which locks
    // it.
    for (size_t i = 0; i < m_useCount; ++i) Py_DECREF(m_uses[i].pointer);
    for (size_t i = 0; i < m_heldCount; ++i) Py_DECREF(m_held[i].root);
}

// Takes all holds or none, so two calls that name the same objects in opposite order cannot block
// each other halfway. The count must not exceed k_most, the size of the arrays.
bool CallHold::Take(const Use* uses, size_t count, const char* entry) {
    if (count == 0) return true;
    std::unique_lock<std::mutex> lock(s_holdMutex);
    for (;;) {
        Held held[k_most] = {};
        size_t heldCount = 0;
        for (size_t i = 0; i < count; ++i) {
            PointerObjectData* root = nullptr;
            // Checked again on each pass, because objects may have been deleted or changed during
            // a wait.
            if (const char* why = Stale(Data(uses[i].pointer), &root)) {
                lock.unlock();
                PyErr_Format(PyExc_ValueError, "in method '%s': %s", entry, why);
                return false;
            }
            PyObject* rootObject = reinterpret_cast<PyObject*>(root);
            size_t at = 0;
            while (at < heldCount && held[at].root != rootObject) ++at;
            // Uses with one root share one hold, exclusive if any of them changes it. A list given
            // to be changed and an element read from it make a single exclusive hold on the list,
            // if the list owns itself.
            if (at == heldCount) held[heldCount++] = {rootObject, false};
            held[at].alone = held[at].alone || uses[i].changes;
        }
        bool free = true;
        for (size_t i = 0; i < heldCount && free; ++i) free = Free(Data(held[i].root), held[i].alone);
        if (!free) {
            WaitForHolds(lock);
            continue;
        }
        for (size_t i = 0; i < heldCount; ++i) {
            PointerObjectData* root = Data(held[i].root);
            ++(held[i].alone ? root->alone : root->shared);
            ++Mine(root);
            m_held[i] = held[i];
        }
        m_heldCount = heldCount;
        for (size_t i = 0; i < count; ++i) m_uses[i] = uses[i];
        m_useCount = count;
        lock.unlock();
        // These references keep the objects alive until the destructor. The interpreter lock is
        // still held, so nothing can drop them between the unlock and here.
        for (size_t i = 0; i < m_useCount; ++i) Py_INCREF(m_uses[i].pointer);
        for (size_t i = 0; i < m_heldCount; ++i) Py_INCREF(m_held[i].root);
        return true;
    }
}

bool IntOf(PyObject* object, const Argument& where, int* value) {
    // Python's bool derives from int, so True passes as 1; a float is refused.
    if (!PyLong_Check(object)) return WrongType(where);
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow || number < INT_MIN || number > INT_MAX) {
        PyErr_Format(PyExc_OverflowError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                     where.declared);
        return false;
    }
    // -1 is a valid number as well as the error mark, so the error state decides.
    if (number == -1 && PyErr_Occurred()) return false;
    *value = int(number);
    return true;
}

bool FloatOf(PyObject* object, const Argument& where, float* value) {
    if (!PyFloat_Check(object) && !PyLong_Check(object)) return WrongType(where);
    const double number = PyFloat_Check(object) ? PyFloat_AsDouble(object) : PyLong_AsDouble(object);
    if (number == -1.0 && PyErr_Occurred()) return false;
    // Infinity and NaN pass through. A finite 1e39 is beyond FLT_MAX and gives OverflowError
    // instead of becoming infinity.
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX) {
        PyErr_Format(PyExc_OverflowError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                     where.declared);
        return false;
    }
    *value = float(number);
    return true;
}

bool BoolOf(PyObject* object, const Argument& where, bool* value) {
    // Strictly True or False: 0, 1 and None are refused.
    if (!PyBool_Check(object)) return WrongType(where);
    *value = object == Py_True;
    return true;
}

// Surrogate escapes (file names from os.listdir that are not UTF-8) go back to their bytes.
bool TextOf(PyObject* object, const Argument& where, std::string* value) {
    if (!PyUnicode_Check(object)) return WrongType(where);
    PyObject* bytes = PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
    if (!bytes) return false;
    char* data = nullptr;
    Py_ssize_t size = 0;
    // With the size asked for, zero bytes inside the text are allowed and kept.
    const bool read = PyBytes_AsStringAndSize(bytes, &data, &size) == 0;
    if (read) value->assign(data, size_t(size));
    Py_DECREF(bytes);
    return read;
}

bool TextsOf(PyObject* object, const Argument& where, std::vector<std::string>* values) {
    // A str is a sequence too, and "abc" would otherwise be read as three texts.
    if (PyUnicode_Check(object) || !PySequence_Check(object)) return WrongType(where);
    const Py_ssize_t count = PySequence_Size(object);
    if (count < 0) return false;
    values->clear();
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PySequence_GetItem(object, i);
        if (!item) return false;
        std::string text;
        const bool read = TextOf(item, where, &text);
        Py_DECREF(item);
        // A bad item ends the conversion with the texts before it already in values, so use values
        // only on true.
        if (!read) return false;
        values->push_back(std::move(text));
    }
    return true;
}

PyObject* NewText(const std::string& text) {
    // The reverse of TextOf: a lone byte 0xFF becomes U+DCFF here and turns back into 0xFF there.
    return PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "surrogateescape");
}

PyObject* NoMatchingForm(const char* entry, const char* prototypes) {
    PyErr_Format(PyExc_TypeError,
                 "Wrong number or type of arguments for overloaded function '%s'.\n"
                 "  Possible C/C++ prototypes are:\n%s",
                 entry, prototypes);
    // Null with the error set, so an entry can return this result directly.
    return nullptr;
}

}  // namespace PyExtension
