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
    const PointerType* type;
    int owned;
};

PyTypeObject* s_pointerType = nullptr;

void DeallocPointer(PyObject* self) {
    PointerObjectData* pointer = reinterpret_cast<PointerObjectData*>(self);
    if (pointer->owned && pointer->address && pointer->type) pointer->type->destroy(pointer->address);
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    Py_DECREF(type);
}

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
    if (!inner) {
        PyErr_Clear();
        return nullptr;
    }
    if (PyObject_TypeCheck(inner, s_pointerType)) return inner;
    Py_DECREF(inner);
    return nullptr;
}

bool WrongType(const Argument& where) {
    PyErr_Format(PyExc_TypeError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                 where.declared);
    return false;
}

}  // namespace

bool CreatePointerObjectType(PyObject* module) {
    if (!s_pointerType) s_pointerType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&s_pointerSpec));
    if (!s_pointerType) return false;
    Py_INCREF(s_pointerType);
    if (PyModule_AddObject(module, "PointerObject", reinterpret_cast<PyObject*>(s_pointerType)) != 0) {
        Py_DECREF(s_pointerType);
        return false;
    }
    return true;
}

PyObject* NewPointer(void* address, const PointerType& type, bool owned) {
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
    return object;
}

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
    const PointerType* held = pointer->type;
    Py_DECREF(inner);
    if (held != &type) {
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

bool Delete(PyObject* object, const PointerType& type, const char* entry) {
    const std::string declared = std::string(type.name);
    if (!ObjectOf(object, type, Argument{entry, 1, declared.c_str()})) return false;
    PyObject* inner = PointerOf(object);
    PointerObjectData* pointer = reinterpret_cast<PointerObjectData*>(inner);
    if (pointer->owned) type.destroy(pointer->address);
    pointer->address = nullptr;
    pointer->owned = 0;
    Py_DECREF(inner);
    return true;
}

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

bool FloatOf(PyObject* object, const Argument& where, float* value) {
    if (!PyFloat_Check(object) && !PyLong_Check(object)) return WrongType(where);
    const double number = PyFloat_Check(object) ? PyFloat_AsDouble(object) : PyLong_AsDouble(object);
    if (number == -1.0 && PyErr_Occurred()) return false;
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX) {
        PyErr_Format(PyExc_OverflowError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                     where.declared);
        return false;
    }
    *value = float(number);
    return true;
}

bool BoolOf(PyObject* object, const Argument& where, bool* value) {
    if (!PyBool_Check(object)) return WrongType(where);
    *value = object == Py_True;
    return true;
}

bool TextOf(PyObject* object, const Argument& where, std::string* value) {
    if (!PyUnicode_Check(object)) return WrongType(where);
    PyObject* bytes = PyUnicode_AsUTF8String(object);
    if (!bytes) return false;
    char* data = nullptr;
    Py_ssize_t size = 0;
    const bool read = PyBytes_AsStringAndSize(bytes, &data, &size) == 0;
    if (read) value->assign(data, size_t(size));
    Py_DECREF(bytes);
    return read;
}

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

PyObject* NewText(const std::string& text) {
    return PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "surrogateescape");
}

PyObject* NoMatchingForm(const char* entry, const char* prototypes) {
    PyErr_Format(PyExc_TypeError,
                 "Wrong number or type of arguments for overloaded function '%s'.\n"
                 "  Possible C/C++ prototypes are:\n%s",
                 entry, prototypes);
    return nullptr;
}

}  // namespace PyExtension
