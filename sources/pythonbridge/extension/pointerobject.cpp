/*
 * Wraps engine addresses as Python objects and converts call arguments between Python and C++. A
 * pointer object carries an address, the type it is held at, and either ownership or a reference
 * to the object that owns the memory; a proxy carries such a pointer object in its "this"
 * attribute. Argument checks first unwrap the proxy, then walk the chain of declared bases to the
 * wanted type, moving the address along. The pointer-object type is shared by the whole process
 * and must be created before anything here makes or examines a pointer object.
 */
#include "pythonbridge/extension/pointerobject.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace PyExtension {
namespace {

struct PointerObjectData {
    PyObject_HEAD
    void* address;
    // The type the address was stored at, not the one a caller later asks for; destruction goes
    // through it.
    const PointerType* type;
    int owned;
    // A strong reference that keeps the memory behind a borrowed address alive; null when the
    // object is owned.
    PyObject* owner;
};

PyTypeObject* s_pointerType = nullptr;

// An owned engine object is destroyed first, then the owner is let go. After Delete the address is
// null and nothing is destroyed a second time. The type is read before the memory is freed, and
// released last, because each instance of a heap type holds a reference to its type.
void DeallocPointer(PyObject* self) {
    PointerObjectData* pointer = reinterpret_cast<PointerObjectData*>(self);
    if (pointer->owned && pointer->address && pointer->type) pointer->type->destroy(pointer->address);
    Py_XDECREF(pointer->owner);
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    Py_DECREF(type);
}

// A pointer object without a type prints as "void *".
PyObject* ReprPointer(PyObject* self) {
    const PointerObjectData* pointer = reinterpret_cast<const PointerObjectData*>(self);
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
    PyObject* inner = PyObject_GetAttrString(object, "this");
    // The missing attribute is not an error here: callers raise their own, or simply answer no.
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
    // One base is climbed per turn. With C deriving from B and B from A, asking for A from a C
    // takes two steps. Types are compared by address, so there must be one PointerType object per
    // engine type.
    while (held && held != &wanted) {
        if (!held->base) return nullptr;
        // Each step converts the address, since a base part may lie at another offset than the
        // whole object. A null address stays null, which lets HoldsType test the types alone.
        if (*address) *address = held->toBase(*address);
        held = held->base;
    }
    return held;
}

}  // namespace

// Returns false so that a conversion can raise the error and fail in one statement.
bool WrongType(const Argument& where) {
    PyErr_Format(PyExc_TypeError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                 where.declared);
    return false;
}

bool CreatePointerObjectType() {
    if (!s_pointerType) s_pointerType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&s_pointerSpec));
    return s_pointerType != nullptr;
}

// Its destroy does nothing, so bytes passed this way are never freed from here, even if marked as
// owned.
PointerType& BytePointerType() {
    static PointerType s_type{"unsigned char *", [](void*) {}};
    return s_type;
}

// Takes over `address` when `owned` is set, even on failure: if Python has no memory for the
// wrapper, the engine object is destroyed here and the caller must not free it again. An `owner`
// given with an owned address is ignored.
PyObject* NewPointer(void* address, const PointerType& type, bool owned, PyObject* owner) {
    PyObject* object =
        reinterpret_cast<allocfunc>(PyType_GetSlot(s_pointerType, Py_tp_alloc))(s_pointerType, 0);
    if (!object) {
        if (owned) type.destroy(address);
        return nullptr;
    }
    PointerObjectData* pointer = reinterpret_cast<PointerObjectData*>(object);
    pointer->address = address;
    pointer->type = &type;
    pointer->owned = owned ? 1 : 0;
    if (owned && type.adopt) type.adopt(address);
    pointer->owner = owned ? nullptr : owner;
    Py_XINCREF(pointer->owner);
    return object;
}

// Consumes the reference to `pointer` in every case. The proxy is made with `__new__` alone, so
// its `__init__` does not run. Without a proxy class the bare pointer object is the result.
PyObject* AsResult(PyObject* pointer, const PointerType& type) {
    if (!pointer || !type.proxy) return pointer;
    PyObject* instance = PyObject_CallMethod(type.proxy, "__new__", "O", type.proxy);
    if (instance && PyObject_SetAttrString(instance, "this", pointer) != 0) Py_CLEAR(instance);
    // The proxy's attribute holds its own reference. If the proxy could not be made, this release
    // is the last one and frees an owned object.
    Py_DECREF(pointer);
    return instance;
}

// Gives a new reference, or null without a Python error when there is no owner or no pointer
// object.
PyObject* OwnerOf(PyObject* object) {
    PyObject* inner = PointerOf(object);
    if (!inner) return nullptr;
    PyObject* owner = reinterpret_cast<PointerObjectData*>(inner)->owner;
    Py_XINCREF(owner);
    Py_DECREF(inner);
    return owner;
}

// A plain test that leaves no Python error set, unlike ObjectOf. A deleted object still counts,
// because its type stays.
bool HoldsType(PyObject* object, const PointerType& type) {
    if (object == Py_None) return false;
    PyObject* inner = PointerOf(object);
    if (!inner) return false;
    const PointerObjectData* pointer = reinterpret_cast<const PointerObjectData*>(inner);
    void* address = nullptr;
    const bool holds = CastTo(pointer->type, type, &address) != nullptr;
    Py_DECREF(inner);
    return holds;
}

PyObject* AttachToProxy(PyObject* args) {
    PyObject* instance = nullptr;
    PyObject* pointer = nullptr;
    if (!PyArg_UnpackTuple(args, "_swiginit", 2, 2, &instance, &pointer)) return nullptr;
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

// The address returned is borrowed: it stays valid while the Python object lives and is not
// deleted. Null means that a Python error is set.
void* ObjectOf(PyObject* object, const PointerType& type, const Argument& where) {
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
    const PointerObjectData* pointer = reinterpret_cast<const PointerObjectData*>(inner);
    void* address = pointer->address;
    const PointerType* held = CastTo(pointer->type, type, &address);
    Py_DECREF(inner);
    if (!held) {
        WrongType(where);
        return nullptr;
    }
    if (!address) {
        PyErr_Format(PyExc_ValueError, "in method '%s', argument %d of type '%s': the object was deleted",
                     where.entry, where.position, where.declared);
        return nullptr;
    }
    return address;
}

// ObjectOf serves just as the check here. Its result may be shifted to a base, so the stored
// address and stored type are used for the destruction.
bool Delete(PyObject* object, const PointerType& type, const char* entry) {
    const std::string declared = std::string(type.name);
    if (!ObjectOf(object, type, Argument{entry, 1, declared.c_str()})) return false;
    PyObject* inner = PointerOf(object);
    PointerObjectData* pointer = reinterpret_cast<PointerObjectData*>(inner);
    if (pointer->owned) pointer->type->destroy(pointer->address);
    // Clearing the address makes later uses raise the "deleted" error, and clearing the ownership
    // keeps DeallocPointer from freeing again.
    pointer->address = nullptr;
    pointer->owned = 0;
    Py_CLEAR(pointer->owner);
    Py_DECREF(inner);
    return true;
}

// Python's bool is a kind of int, so True is taken as 1. A float is refused even when whole, and
// 2147483648 raises OverflowError.
bool IntOf(PyObject* object, const Argument& where, int* value) {
    if (!PyLong_Check(object)) return WrongType(where);
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow || number < INT_MIN || number > INT_MAX) {
        PyErr_Format(PyExc_OverflowError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                     where.declared);
        return false;
    }
    if (number == -1 && PyErr_Occurred()) return false;
    *value = int(number);
    return true;
}

// Takes ints as well as floats. Infinity and NaN pass through, while a finite value beyond the
// float range, such as 1e39, raises OverflowError.
bool FloatOf(PyObject* object, const Argument& where, float* value) {
    if (!PyFloat_Check(object) && !PyLong_Check(object)) return WrongType(where);
    const double number = PyFloat_Check(object) ? PyFloat_AsDouble(object) : PyLong_AsDouble(object);
    // -1.0 is also a legitimate value, so the error state decides. An int too large for a double
    // ends here.
    if (number == -1.0 && PyErr_Occurred()) return false;
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX) {
        PyErr_Format(PyExc_OverflowError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                     where.declared);
        return false;
    }
    *value = float(number);
    return true;
}

// Strict: 0, 1 and None are refused, without Python's usual truth test.
bool BoolOf(PyObject* object, const Argument& where, bool* value) {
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
    const bool read = PyBytes_AsStringAndSize(bytes, &data, &size) == 0;
    if (read) value->assign(data, size_t(size));
    Py_DECREF(bytes);
    return read;
}

// A str is itself a sequence of str, so "abc" would otherwise be read as three texts. When an item
// fails, `values` keeps the ones read before it.
bool TextsOf(PyObject* object, const Argument& where, std::vector<std::string>* values) {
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
        if (!read) return false;
        values->push_back(std::move(text));
    }
    return true;
}

// The reverse of TextOf: a stray byte 0xFF becomes the code point U+DCFF, and TextOf turns that
// back into 0xFF.
PyObject* NewText(const std::string& text) {
    return PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "surrogateescape");
}

// Always returns null, so an entry can return the call itself.
PyObject* NoMatchingForm(const char* entry, const char* prototypes) {
    PyErr_Format(PyExc_TypeError,
                 "Wrong number or type of arguments for overloaded function '%s'.\n"
                 "  Possible C/C++ prototypes are:\n%s",
                 entry, prototypes);
    return nullptr;
}

}  // namespace PyExtension
