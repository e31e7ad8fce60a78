#pragma once
// How one engine parameter or result crosses: `Param<P>` checks and loads a Python object
// for a parameter declared as P, `MakeResult` turns an engine result into a Python object.
// Classes cross as pointer objects (classtype.h); containers also take plain Python
// sequences and mappings (containerconvert.h adds those).
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "bindings/python/classtype.h"

namespace PyExtension {

// Made objects that refer to the object they were made from keep it alive (iterators).
template <class T>
void AdoptOwner(T*, PyObject*) {}

// The object a made object refers to and needs held with it in each call (an iterator's list),
// or null.
template <class T>
PyObject* AlsoUses(const T&) {
    return nullptr;
}

// An engine object made for Python (constructors): owned by the result.
template <class T>
struct Owned {
    using OwnedMarker = void;
    T* object;
    PyObject* Make(PyObject* owner) const {
        AdoptOwner(object, owner);
        return AsResult(NewPointer(object, ClassType<T>::Get(), true), ClassType<T>::Get());
    }
};

// A raw byte address inside an engine buffer (scan lines): a bare pointer object.
struct BytePointer {
    unsigned char* address;
};

// Why an object cannot be used now (a closed project); null when it can. Classes with such a
// state declare an overload in their own namespace.
template <class T>
const char* UnusableReason(const T&) {
    return nullptr;
}

// Held across an engine call on an object another thread may close meanwhile; nothing for
// most classes. Classes that can be closed declare an overload in their own namespace.
struct NoHold {
    const char* Reason() const { return nullptr; }
};
template <class T>
NoHold HoldForCall(const T&, bool) {
    return {};
}

// Containers that convert from plain Python values; specialised in containerconvert.h.
template <class T>
struct Convertible {
    static constexpr bool k_known = false;
};

template <class T>
using Bare = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<T>>>;

template <class P, class Enable = void>
struct Param;

// Integers of every width and enumerations: range-checked Python ints.
template <class P>
struct Param<P, std::enable_if_t<(std::is_integral_v<std::remove_cvref_t<P>> ||
                                  std::is_enum_v<std::remove_cvref_t<P>>) &&
                                 !std::is_same_v<std::remove_cvref_t<P>, bool> &&
                                 (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>)>> {
    using Value = std::remove_cvref_t<P>;
    using Number =
        typename std::conditional_t<std::is_enum_v<Value>, std::underlying_type<Value>, std::type_identity<Value>>::type;
    using Holder = Value;
    static std::string Declared() {
        if constexpr (std::is_enum_v<Value>) return "enum";
        else if constexpr (std::is_same_v<Number, int>) return "int";
        else if constexpr (std::is_same_v<Number, unsigned>) return "unsigned int";
        else if constexpr (std::is_same_v<Number, unsigned char>) return "unsigned char";
        else if constexpr (std::is_unsigned_v<Number>) return "size_t";
        else return "long long";
    }
    // In range too, as the forms of an entry are told apart by it.
    static bool Check(PyObject* object) {
        if (!PyLong_Check(object)) return false;
        Holder held{};
        const bool fits = Load(object, Argument{"", 0, ""}, held);
        if (!fits) PyErr_Clear();
        return fits;
    }
    static bool Load(PyObject* object, const Argument& where, Holder& held) {
        if (!PyLong_Check(object)) return WrongType(where);
        bool fits = true;
        if constexpr (std::is_signed_v<Number>) {
            int overflow = 0;
            const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
            if (number == -1 && PyErr_Occurred()) return false;
            fits = !overflow && number >= (long long)std::numeric_limits<Number>::min() &&
                   number <= (long long)std::numeric_limits<Number>::max();
            held = Value(Number(number));
        } else {
            const unsigned long long number = PyLong_AsUnsignedLongLong(object);
            if (PyErr_Occurred()) {
                PyErr_Clear();
                fits = false;
            } else {
                fits = number <= (unsigned long long)std::numeric_limits<Number>::max();
                held = Value(Number(number));
            }
        }
        if (!fits)
            PyErr_Format(PyExc_OverflowError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                         where.declared);
        return fits;
    }
    static Value Get(Holder& held) { return held; }
};

template <class P>
struct Param<P, std::enable_if_t<std::is_floating_point_v<std::remove_cvref_t<P>> &&
                                 (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>)>> {
    using Value = std::remove_cvref_t<P>;
    using Holder = Value;
    static std::string Declared() { return std::is_same_v<Value, float> ? "float" : "double"; }
    static bool Check(PyObject* object) { return PyFloat_Check(object) || PyLong_Check(object); }
    static bool Load(PyObject* object, const Argument& where, Holder& held) {
        if (!Check(object)) return WrongType(where);
        const double number = PyFloat_Check(object) ? PyFloat_AsDouble(object) : PyLong_AsDouble(object);
        if (number == -1.0 && PyErr_Occurred()) return false;
        if (std::is_same_v<Value, float> && std::isfinite(number) && std::fabs(number) > FLT_MAX) {
            PyErr_Format(PyExc_OverflowError, "in method '%s', argument %d of type '%s'", where.entry, where.position,
                         where.declared);
            return false;
        }
        held = Value(number);
        return true;
    }
    static Value Get(Holder& held) { return held; }
};

template <class P>
struct Param<P, std::enable_if_t<std::is_same_v<std::remove_cvref_t<P>, bool> &&
                                 (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>)>> {
    using Holder = bool;
    static std::string Declared() { return "bool"; }
    static bool Check(PyObject* object) { return PyBool_Check(object); }
    static bool Load(PyObject* object, const Argument& where, Holder& held) { return BoolOf(object, where, &held); }
    static bool Get(Holder& held) { return held; }
};

template <class P>
struct Param<P, std::enable_if_t<std::is_same_v<std::remove_cvref_t<P>, std::string> &&
                                 (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>)>> {
    using Holder = std::string;
    static std::string Declared() { return "std::string const &"; }
    static bool Check(PyObject* object) { return PyUnicode_Check(object); }
    static bool Load(PyObject* object, const Argument& where, Holder& held) { return TextOf(object, where, &held); }
    static const std::string& Get(Holder& held) { return held; }
};

// The Python object itself (numpy arrays).
template <>
struct Param<PyObject*> {
    using Holder = PyObject*;
    static std::string Declared() { return "PyObject *"; }
    static bool Check(PyObject*) { return true; }
    static bool Load(PyObject* object, const Argument&, Holder& held) {
        held = object;
        return true;
    }
    static PyObject* Get(Holder& held) { return held; }
};

// Classes: by value, by reference or by pointer (None passes null). A container declared by
// value or constant reference also takes a plain Python value that converts.
template <class P>
struct Param<P, std::enable_if_t<k_isClass<Bare<P>> && !(std::is_pointer_v<std::remove_cvref_t<P>> &&
                                                          std::is_same_v<Bare<P>, char>)>> {
    using T = Bare<P>;
    static constexpr bool k_pointer = std::is_pointer_v<std::remove_cvref_t<P>>;
    static constexpr bool k_mutableRef =
        std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
    static constexpr bool k_converts = Convertible<T>::k_known && !k_pointer && !k_mutableRef;
    // A list or map the call may change: what was taken from it before goes stale.
    static constexpr bool k_changes =
        k_isContainer<T> &&
        (k_mutableRef || (k_pointer && !std::is_const_v<std::remove_pointer_t<std::remove_cvref_t<P>>>));
    // `pointer` is the argument's pointer object (null for a converted value or None).
    struct Plain {
        T* object = nullptr;
        PyObject* pointer = nullptr;
    };
    struct Converted {
        T* object = nullptr;
        PyObject* pointer = nullptr;
        std::optional<T> made;
    };
    using Holder = std::conditional_t<k_converts, Converted, Plain>;
    static std::string Declared() {
        std::string name = ClassType<T>::Get().name;
        if (name.size() > 2 && name.ends_with(" *")) name.resize(name.size() - 2);
        if (k_pointer) return name + " *";
        if (std::is_reference_v<P>) return name + (k_mutableRef ? " &" : " const &");
        return name;
    }
    static const PointerType& Type() { return ClassType<T>::Get(); }
    static bool Check(PyObject* object) {
        if (object == Py_None) return k_pointer;
        if (HoldsType(object, Type())) return true;
        if constexpr (k_converts) return Convertible<T>::Check(object);
        return false;
    }
    static bool Load(PyObject* object, const Argument& where, Holder& held) {
        if (k_pointer && object == Py_None) return true;
        if constexpr (k_converts) {
            if (object != Py_None && !HoldsType(object, Type())) {
                held.made.emplace();
                if (!Convertible<T>::Load(object, where, *held.made)) return false;
                held.object = &*held.made;
                return true;
            }
        }
        held.object = ObjectOf<T>(object, Type(), where, &held.pointer);
        return held.object != nullptr;
    }
    static decltype(auto) Get(Holder& held) {
        if constexpr (k_pointer)
            return held.object;
        else
            return (*held.object);
    }
    // The objects the call reaches through this argument, to be held for it.
    static void AddUses(Holder& held, Use* uses, size_t& count) {
        if (!held.pointer) return;
        uses[count++] = Use{held.pointer, k_changes};
        if (PyObject* also = AlsoUses(*held.object)) uses[count++] = Use{also, false};
    }
};

// Results.

template <class R>
PyObject* MakeResult(R&& value, PyObject* owner);

template <class T>
PyObject* MakeValue(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>)
        return PyBool_FromLong(value ? 1 : 0);
    else if constexpr (std::is_enum_v<V>)
        return PyLong_FromLongLong((long long)value);
    else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>)
        return PyLong_FromLongLong(value);
    else if constexpr (std::is_integral_v<V>)
        return PyLong_FromUnsignedLongLong(value);
    else if constexpr (std::is_floating_point_v<V>)
        return PyFloat_FromDouble(value);
    else if constexpr (std::is_same_v<V, std::string>)
        return NewText(value);
    else
        static_assert(sizeof(V) == 0, "no Python form for this result type");
}

// `owner` is the object the engine member was called on: a borrowed result keeps it alive.
template <class R>
PyObject* MakeResult(R&& value, PyObject* owner) {
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<V, PyObject*>) {
        return value;
    } else if constexpr (std::is_same_v<V, BytePointer>) {
        return NewPointer(value.address, BytePointerType(), false, owner);
    } else if constexpr (requires { typename V::OwnedMarker; }) {
        return value.Make(owner);
    } else if constexpr (std::is_pointer_v<V> && k_isClass<std::remove_pointer_t<V>>) {
        using T = std::remove_cv_t<std::remove_pointer_t<V>>;
        if (!value) Py_RETURN_NONE;
        return AsResult(NewPointer(const_cast<T*>(value), ClassType<T>::Get(), false, owner), ClassType<T>::Get());
    } else if constexpr (k_isClass<V> && std::is_lvalue_reference_v<R>) {
        return AsResult(NewPointer(const_cast<V*>(&value), ClassType<V>::Get(), false, owner), ClassType<V>::Get());
    } else if constexpr (k_isClass<V>) {
        return AsResult(NewPointer(new V(std::forward<R>(value)), ClassType<V>::Get(), true), ClassType<V>::Get());
    } else {
        return MakeValue(value);
    }
}

}  // namespace PyExtension
