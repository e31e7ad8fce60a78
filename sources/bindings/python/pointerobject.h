#pragma once
// The extension module's pointer objects: an engine object's address, its declared type,
// whether Python owns it and, for a borrowed object, the Python object that keeps its owner
// alive. With the argument conversions every entry uses. Errors are raised as Python
// exceptions and the conversions return false; the messages name the entry, the argument's
// position and its declared engine type.
#define PY_SSIZE_T_CLEAN
#define Py_LIMITED_API 0x03070000
#include <Python.h>

#include <string>
#include <vector>

namespace PyExtension {

// One engine type that crosses as a pointer object.
struct PointerType {
    const char* name;  // the display text, "Raster *"
    void (*destroy)(void* address);
    // The declared base (null when none) and the cast of an address to it.
    const PointerType* base = nullptr;
    void* (*toBase)(void* address) = nullptr;
    // The proxy class bound by the registration entry (a strong reference), or null.
    PyObject* proxy = nullptr;
    // Told of each object Python comes to own (null: nothing to tell).
    void (*adopt)(void* address) = nullptr;
    // A list or map: what it hands out refers into its storage, which a change may move or free.
    bool container = false;
};

// Makes the pointer-object type (once per process); false with the Python error set.
bool CreatePointerObjectType();
// The bare byte addresses inside engine buffers (scan lines).
PointerType& BytePointerType();

// A new pointer object for `address`; Python destroys it with the type's `destroy` when
// `owned`. A borrowed object (`owned` false) keeps `owner` alive as long as it lives.
PyObject* NewPointer(void* address, const PointerType& type, bool owned, PyObject* owner = nullptr);
// A new owned pointer object with a heap copy of `value`.
template <class T>
PyObject* NewCopy(const T& value, const PointerType& type) {
    return NewPointer(new T(value), type, true);
}
// The result as scripts see it: an instance of the type's bound proxy class holding the
// pointer object in "this", or the pointer object itself. Steals `pointer`.
PyObject* AsResult(PyObject* pointer, const PointerType& type);

// Where each argument goes and how it is described in errors.
struct Argument {
    const char* entry;
    int position;  // 1-based
    const char* declared;  // "Raster const &", "int", "float"
};

// The engine object of `object` (a pointer object or a proxy holding one in "this"), cast to
// `type` when it is of a type derived from it. A reference refuses None (ValueError); the
// wrong type gives TypeError, a deleted object ValueError.
// A borrowed object whose owner was deleted, or an element of a list or map that changed since
// it was taken, gives ValueError too. `pointer`, when given, gets the pointer object (borrowed:
// `object` keeps it).
void* ObjectOf(PyObject* object, const PointerType& type, const Argument& where, PyObject** pointer = nullptr);
template <class T>
T* ObjectOf(PyObject* object, const PointerType& type, const Argument& where, PyObject** pointer = nullptr) {
    return static_cast<T*>(ObjectOf(object, type, where, pointer));
}
// The pointer object of a pointer object or a proxy (a new reference), or null; raises nothing.
PyObject* PointerObjectOf(PyObject* object);
// Whether `object` holds an object of `type` or of a type derived from it; raises nothing.
bool HoldsType(PyObject* object, const PointerType& type);
// Destroys an owned object now (the destructor entries); a later use raises ValueError. Calls
// under way on it in other threads end first: the delete waits for them, the interpreter lock
// released.
bool Delete(PyObject* object, const PointerType& type, const char* entry);

// One pointer object a call reaches.
struct Use {
    PyObject* pointer;
    // The call may change it: a list or map given by mutable reference, whose elements taken
    // before go stale.
    bool changes;
};
// Every object a call reaches, held from before the engine call until its result is made:
// the object that owns each one's memory (itself, or the list or owner it was taken from) is
// neither deleted nor changed by another thread meanwhile. A call that changes a list or map
// holds it alone. Objects another thread's call holds in a way that conflicts are waited for
// with the interpreter lock released; one deleted or gone stale meanwhile gives ValueError.
// A thread's own holds never block it (a finalizer run while its call makes the result).
class CallHold {
public:
    static constexpr size_t k_most = 32;
    CallHold() = default;
    CallHold(const CallHold&) = delete;
    CallHold& operator=(const CallHold&) = delete;
    ~CallHold();  // under the interpreter lock
    // False with ValueError set.
    bool Take(const Use* uses, size_t count, const char* entry);

private:
    struct Held {
        PyObject* root;
        bool alone;
    };
    Held m_held[k_most] = {};
    size_t m_heldCount = 0;
    Use m_uses[k_most] = {};
    size_t m_useCount = 0;
};
// Attaches a newly made pointer object to a proxy instance (the "_swiginit" entries).
PyObject* AttachToProxy(PyObject* args);

bool IntOf(PyObject* object, const Argument& where, int* value);
bool FloatOf(PyObject* object, const Argument& where, float* value);
bool BoolOf(PyObject* object, const Argument& where, bool* value);
bool TextOf(PyObject* object, const Argument& where, std::string* value);
// A sequence of str (not a str itself).
bool TextsOf(PyObject* object, const Argument& where, std::vector<std::string>* values);
// An engine text as str: bytes that are not UTF-8 come back as surrogate escapes.
PyObject* NewText(const std::string& text);

// TypeError for a call with a count or kinds of arguments that no form of the entry takes.
PyObject* NoMatchingForm(const char* entry, const char* prototypes);
// TypeError naming the argument, its position and its declared type.
bool WrongType(const Argument& where);

}  // namespace PyExtension
