#pragma once
// The extension module's pointer objects: an engine object's address, its declared type and
// whether Python owns it, with the argument conversions every entry uses. Errors are raised as
// Python exceptions and the conversions return false; the messages name the entry, the
// argument's position and its declared engine type.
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
};

// Makes the pointer-object type (once per process); false with the Python error set.
bool CreatePointerObjectType(PyObject* module);

// A new pointer object for `address`; Python destroys it with the type's `destroy` when `owned`.
PyObject* NewPointer(void* address, const PointerType& type, bool owned);
// A new owned pointer object with a heap copy of `value`.
template <class T>
PyObject* NewCopy(const T& value, const PointerType& type) {
    return NewPointer(new T(value), type, true);
}

// Where each argument goes and how it is described in errors.
struct Argument {
    const char* entry;
    int position;  // 1-based
    const char* declared;  // "Raster const &", "int", "float"
};

// The engine object of `object` (a pointer object or a proxy holding one in "this"). A
// reference refuses None (ValueError); the wrong type gives TypeError, a deleted object
// ValueError.
void* ObjectOf(PyObject* object, const PointerType& type, const Argument& where);
template <class T>
T* ObjectOf(PyObject* object, const PointerType& type, const Argument& where) {
    return static_cast<T*>(ObjectOf(object, type, where));
}
// Destroys an owned object now (the destructor entries); a later use raises ValueError.
bool Delete(PyObject* object, const PointerType& type, const char* entry);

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

}  // namespace PyExtension
