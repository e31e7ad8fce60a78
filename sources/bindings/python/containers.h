/*
 * Turns C++ vectors and maps into Python classes by filling a table with entries that point at
 * static functions. AddSequence and AddMapping join the class name with each member's suffix and
 * bind it to SequenceOps or MappingOps. Arguments from plain Python values pass through the
 * Convertible conversions, where Check only tests and Load fills the C++ value. Iterators store an
 * index and two function pointers instead of a C++ iterator, so one Python class serves lists and
 * maps alike. Bad indices, keys and iterators leave the functions as C++ exceptions, thrown before
 * the container is touched.
 */
#pragma once
// The container classes (lists, maps, the int pair) and their shared iterator, one template
// for every element type: conversion from plain Python sequences and mappings, and the member
// entries. An element of class type read from a list refers into the list and keeps it alive;
// once the list changes (or goes) the element raises ValueError instead of reaching storage the
// change moved or freed.
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bindings/python/entry.h"

namespace PyExtension {

// A container's allocator, as get_allocator gives it: a bare pointer object scripts can only
// pass on.
template <class C>
struct Allocator {
    // A copy of the container's allocator, so it does not depend on the container it was taken
    // from.
    typename C::allocator_type value;
};
template <class C>
struct ClassType<Allocator<C>> {
    static constexpr bool k_known = true;
    static PointerType& Get() {
        // The name is built from the container's own: a trailing " *" is cut off and
        // "::allocator_type *" added, so "X *" becomes "X::allocator_type *". It is static because
        // s_type is given a bare character pointer, which has to stay valid as long as the type
        // record does.
        static const std::string s_name = [] {
            std::string name = ClassType<C>::Get().name;
            if (name.ends_with(" *")) name.resize(name.size() - 2);
            return name + "::allocator_type *";
        }();
        static PointerType s_type{s_name.c_str(), &DestroyObject<Allocator<C>>};
        return s_type;
    }
};
// The key order of the text-keyed maps.
using TextOrder = std::less<std::string>;
template <>
struct ClassType<TextOrder> {
    static constexpr bool k_known = true;
    // Registered so that a script can hand an order object to the map constructor, which
    // MappingOps::Ordered takes as its key_compare.
    static PointerType& Get() {
        static PointerType s_type{"std::less< std::string > *", &DestroyObject<TextOrder>};
        return s_type;
    }
};

// The iterator over any container: a position in a container that its Python object keeps
// alive. Map iterators give keys, values or (key, value) items. Each call on the iterator holds
// the container too, which refuses it once deleted.
struct PyIterator {
    PyObject* holder = nullptr;  // strong reference to the container's Python object
    PyObject* source = nullptr;  // strong reference to the container's pointer object
    // The C++ container itself, not its elements. It also serves as identity: Same and the
    // Position functions compare this address to tell whether an iterator belongs to a container.
    const void* container = nullptr;
    // An index, not a C++ iterator, so growth of a vector does not invalidate it. It names a place
    // and not an element: after an insert ahead of it, the same position gives a different
    // element. Both -1 and the container's size are normal resting places, the ends of reverse and
    // forward iteration.
    Py_ssize_t position = 0;
    int step = 1;  // -1 for the reverse iterators
    // The two functions know the real container type behind the untyped pointer; whoever makes the
    // iterator must set both, since InRange and Value call them without a null check.
    Py_ssize_t (*size)(const void* container) = nullptr;
    PyObject* (*value)(const void* container, Py_ssize_t position, PyObject* holder) = nullptr;

    PyIterator() = default;
    // The member defaults run first, so the assignment finds null references to release.
    PyIterator(const PyIterator& other) { *this = other; }
    // The new references are taken before the old ones are dropped. In the other order, assigning
    // an iterator to itself could release the last reference to the container and then go on using
    // it.
    PyIterator& operator=(const PyIterator& other) {
        Py_XINCREF(other.holder);
        Py_XINCREF(other.source);
        Py_XDECREF(holder);
        Py_XDECREF(source);
        holder = other.holder;
        source = other.source;
        container = other.container;
        position = other.position;
        step = other.step;
        size = other.size;
        value = other.value;
        return *this;
    }
    ~PyIterator() {  // destroyed by Python, under the interpreter lock
        Py_XDECREF(holder);
        Py_XDECREF(source);
    }
    // A new iterator keeps the container it was made from (the entry's first argument) alive.
    friend void AdoptOwner(PyIterator* it, PyObject* owner) {
        // An iterator copied from another already holds its container and is left alone. This
        // matters for members such as incr or copy, whose first argument is an iterator: adopting
        // that would put the iterator in the container's place as holder.
        if (it->holder || !owner) return;
        Py_INCREF(owner);
        it->holder = owner;
        it->source = PointerObjectOf(owner);
    }
    // Gives the container's pointer object, a borrowed reference that the iterator goes on owning.
    friend PyObject* AlsoUses(const PyIterator& it) { return it.source; }

    // The size is asked anew each time, so an iterator whose container has shrunk is found out of
    // range instead of reading past the end.
    bool InRange() const { return position >= 0 && position < size(container); }
    PyObject* Value() const {
        if (!InRange()) throw EndOfIteration();
        return value(container, position, holder);
    }
    // Counts run in the direction of iteration: a reverse iterator at 4 moved by 3 lands on 4 + 3
    // * -1 = 1. No range is checked here; a position outside the container is noticed when its
    // value is read or when it is used to change the container.
    void Move(Py_ssize_t count) { position += count * step; }
    // Iterators of different containers are an error, not merely unequal. Within one container
    // only the position counts: for a map, a key iterator and an item iterator at the same place
    // are equal.
    bool Same(const PyIterator& other) const {
        if (container != other.container) throw std::invalid_argument("iterators of different containers");
        return position == other.position;
    }
    // Members (the entries).
    static PyObject* GetValue(const PyIterator& it) { return it.Value(); }
    static Owned<PyIterator> Incr(PyIterator& it) { return IncrBy(it, 1); }
    // Moves the iterator itself, then returns a separate copy of it; moving that copy later leaves
    // this one in place.
    static Owned<PyIterator> IncrBy(PyIterator& it, Py_ssize_t count) {
        it.Move(count);
        return {new PyIterator(it)};
    }
    static Owned<PyIterator> Decr(PyIterator& it) { return IncrBy(it, -1); }
    static Owned<PyIterator> DecrBy(PyIterator& it, Py_ssize_t count) { return IncrBy(it, -count); }
    // Same is called for its check of the containers alone and its answer is dropped. The step
    // makes the distance count in the direction of iteration: from 4 to 1 in reverse is (1 - 4) *
    // -1 = 3.
    static Py_ssize_t Distance(const PyIterator& it, const PyIterator& other) {
        it.Same(other);
        return (other.position - it.position) * it.step;
    }
    static bool Equal(const PyIterator& it, const PyIterator& other) { return it.Same(other); }
    static bool NotEqual(const PyIterator& it, const PyIterator& other) { return !it.Same(other); }
    static Owned<PyIterator> Copy(const PyIterator& it) { return {new PyIterator(it)}; }
    // The value is taken before the move, so at the end the exception leaves the position
    // unchanged and further calls end the same way.
    static PyObject* Next(PyIterator& it) {
        PyObject* value = it.Value();
        it.Move(1);
        return value;
    }
    // The move comes first because the position names the element Next would give: after two calls
    // of Next it is 2, and Previous goes back to 1 and gives that element.
    static PyObject* Previous(PyIterator& it) {
        it.Move(-1);
        return it.Value();
    }
    static Owned<PyIterator> Plus(const PyIterator& it, Py_ssize_t count) {
        auto* moved = new PyIterator(it);
        moved->Move(count);
        return {moved};
    }
    static Owned<PyIterator> Minus(const PyIterator& it, Py_ssize_t count) { return Plus(it, -count); }
};

// A Python slice.
struct Slice {
    PyObject* object;
};
template <>
struct Param<Slice> {
    using Holder = PyObject*;
    static std::string Declared() { return "PySliceObject *"; }
    static bool Check(PyObject* object) { return PySlice_Check(object); }
    // No reference is taken: the slice object is only borrowed from the call's arguments, and the
    // list functions read it within the call.
    static bool Load(PyObject* object, const Argument& where, Holder& held) {
        if (!PySlice_Check(object)) return WrongType(where);
        held = object;
        return true;
    }
    static Slice Get(Holder& held) { return Slice{held}; }
};

// Element conversion for plain Python values.
template <class E>
bool LoadElement(PyObject* item, const Argument& where, E& element) {
    // The holder has to outlive the assignment, since Get may refer to what Load put in it; the
    // element then has its own copy.
    typename Param<const E&>::Holder held{};
    if (!Param<const E&>::Load(item, where, held)) return false;
    element = Param<const E&>::Get(held);
    return true;
}

// Text and bytes are sequences to Python too. Leaving them out keeps "abc" from being read as a
// list of three one-letter strings.
inline bool IsPlainSequence(PyObject* object) {
    return PySequence_Check(object) && !PyUnicode_Check(object) && !PyBytes_Check(object);
}

template <class E>
struct Convertible<std::vector<E>> {
    static constexpr bool k_known = true;
    // Tests each element without converting into a list. One that does not fit gives false with
    // the Python error cleared, so that a mismatch does not show up later as an exception.
    static bool Check(PyObject* object) {
        if (!IsPlainSequence(object)) return false;
        const Py_ssize_t count = PySequence_Size(object);
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* item = PySequence_GetItem(object, i);
            const bool fits = item && Param<const E&>::Check(item);
            Py_XDECREF(item);
            if (!fits) {
                PyErr_Clear();
                return false;
            }
        }
        return count >= 0;
    }
    // Check runs first, so an unsuitable object is reported as a wrong argument before the list is
    // cleared. The elements are then fetched again and converted one by one; a failure there
    // returns false with the list holding the elements read so far.
    static bool Load(PyObject* object, const Argument& where, std::vector<E>& values) {
        if (!Check(object)) return WrongType(where);
        const Py_ssize_t count = PySequence_Size(object);
        values.clear();
        values.reserve(size_t(count));
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* item = PySequence_GetItem(object, i);
            if (!item) return false;
            // Elements are made empty and then assigned, so E must have a default constructor.
            E element{};
            const bool read = LoadElement(item, where, element);
            Py_DECREF(item);
            if (!read) return false;
            values.push_back(std::move(element));
        }
        return true;
    }
};

template <class A, class B>
struct Convertible<std::pair<A, B>> {
    static constexpr bool k_known = true;
    // Exactly two elements are wanted: (1, 2) and [1, 2] fit a pair of ints, (1, 2, 3) does not.
    // Errors are cleared on both ways out, so the answer is the return value alone.
    static bool Check(PyObject* object) {
        if (!IsPlainSequence(object) || PySequence_Size(object) != 2) {
            PyErr_Clear();
            return false;
        }
        PyObject* first = PySequence_GetItem(object, 0);
        PyObject* second = PySequence_GetItem(object, 1);
        const bool fits = first && second && Param<const A&>::Check(first) && Param<const B&>::Check(second);
        Py_XDECREF(first);
        Py_XDECREF(second);
        PyErr_Clear();
        return fits;
    }
    static bool Load(PyObject* object, const Argument& where, std::pair<A, B>& value) {
        if (!Check(object)) return WrongType(where);
        PyObject* first = PySequence_GetItem(object, 0);
        PyObject* second = PySequence_GetItem(object, 1);
        // The second element is not converted once the first has failed, which leaves the first
        // failure's error in place.
        const bool read = LoadElement(first, where, value.first) && LoadElement(second, where, value.second);
        Py_DECREF(first);
        Py_DECREF(second);
        return read;
    }
};

// A dict, or any object whose `items` gives a sequence of pairs.
template <class K, class V>
struct Convertible<std::map<K, V>> {
    static constexpr bool k_known = true;
    // Gives a new list that the caller must release, or null with no Python error set. A plain
    // sequence is turned away, so a list of pairs does not pass for a mapping. Copying the items
    // into a list also fixes them: a change to the mapping during conversion does not disturb the
    // walk.
    static PyObject* Items(PyObject* object) {
        if (IsPlainSequence(object) && !PyDict_Check(object)) return nullptr;
        PyObject* items = PyObject_CallMethod(object, "items", nullptr);
        if (!items) {
            PyErr_Clear();
            return nullptr;
        }
        PyObject* list = PySequence_List(items);
        Py_DECREF(items);
        if (!list) PyErr_Clear();
        return list;
    }
    // Each item a 2-sequence of a key and a value that convert.
    static bool Each(PyObject* list, const Argument* where, std::map<K, V>* values) {
        const Py_ssize_t count = PySequence_Size(list);
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* item = PySequence_GetItem(list, i);
            // Each step is tried only if the one before succeeded, so a null key or value means
            // that the item was not a pair. A two-letter string is refused here as well, by
            // IsPlainSequence.
            PyObject* key = item && IsPlainSequence(item) && PySequence_Size(item) == 2 ? PySequence_GetItem(item, 0)
                                                                                        : nullptr;
            PyObject* value = key ? PySequence_GetItem(item, 1) : nullptr;
            bool fits = value != nullptr;
            K k{};
            V v{};
            if (fits && where)
                fits = LoadElement(key, *where, k) && LoadElement(value, *where, v);
            else if (fits)
                fits = Param<const K&>::Check(key) && Param<const V&>::Check(value);
            // A key that comes twice keeps the later value: items ("a", 1) and ("a", 2) leave "a"
            // at 2.
            if (fits && values) (*values)[k] = v;
            // Released on both outcomes, before the early return below; the X forms accept the
            // nulls left by a step that failed.
            Py_XDECREF(value);
            Py_XDECREF(key);
            Py_XDECREF(item);
            if (!fits) {
                // The conversion may already have set a more exact error; the general one is used
                // only when there is none.
                if (where && !PyErr_Occurred()) WrongType(*where);
                if (!where) PyErr_Clear();
                return false;
            }
        }
        return count >= 0;
    }
    static bool Check(PyObject* object) {
        PyObject* list = Items(object);
        if (!list) return false;
        const bool fits = Each(list, nullptr, nullptr);
        Py_DECREF(list);
        return fits;
    }
    // Unlike the list's Load, no Check comes first: the items are converted in one pass, and a
    // failure leaves the entries read before it in the map.
    static bool Load(PyObject* object, const Argument& where, std::map<K, V>& values) {
        PyObject* list = Items(object);
        if (!list) return WrongType(where);
        values.clear();
        const bool read = Each(list, &where, &values);
        Py_DECREF(list);
        return read;
    }
};

// Plain Python values of elements, keys and items.
template <class T>
PyObject* PlainValue(const T& value) {
    // Anything with `first` and `second` becomes a tuple, at any depth: a map entry of "a" and the
    // pair (1, 2) gives ("a", (1, 2)). The N format hands both new references over to the tuple,
    // so nothing is released here.
    if constexpr (requires { value.first; value.second; })
        return Py_BuildValue("(NN)", PlainValue(value.first), PlainValue(value.second));
    else
        return MakeValue(value);
}

template <class V>
struct SequenceOps {
    using E = typename V::value_type;

    // Counts negative indices from the end, as Python does: in a list of 3, -1 becomes 2, while -4
    // becomes -1 and is refused. The check must come before the callers' cast to size_t, which
    // would turn a negative index into a huge one.
    static Py_ssize_t Index(const V& v, Py_ssize_t i) {
        const Py_ssize_t size = Py_ssize_t(v.size());
        if (i < 0) i += size;
        if (i < 0 || i >= size) throw std::out_of_range("index out of range");
        return i;
    }
    // Start, stop and step of a slice over the list; ValueError for a step of zero.
    static void Bounds(const V& v, Slice slice, Py_ssize_t& start, Py_ssize_t& stop, Py_ssize_t& step,
                       Py_ssize_t& length) {
        // A zero step is looked for first to give it a message of its own; PySlice_GetIndicesEx
        // would fail on it as well, but ends in the general "bad slice".
        PyObject* stepObject = PyObject_GetAttrString(slice.object, "step");
        const bool zero = stepObject && PyLong_Check(stepObject) && PyLong_AsLong(stepObject) == 0;
        Py_XDECREF(stepObject);
        if (zero) throw std::invalid_argument("slice step cannot be zero");
        // Python clips the bounds to the list: over 4 elements, 1:10 gives start 1, stop 4 and
        // length 3. Over 5 elements, ::-2 gives start 4, stop -1 and length 3. Its error is
        // cleared because the C++ exception takes its place.
        if (PySlice_GetIndicesEx(slice.object, Py_ssize_t(v.size()), &start, &stop, &step, &length) != 0) {
            PyErr_Clear();
            throw std::invalid_argument("bad slice");
        }
    }

    static Owned<V> Empty() { return {new V()}; }
    static Owned<V> CopyOf(const V& other) { return {new V(other)}; }
    static Allocator<V> AllocatorOf(const V& v) { return {v.get_allocator()}; }
    // The elements are value-initialised: a count of 3 over ints gives 0, 0, 0.
    static Owned<V> Sized(size_t count) { return {new V(count)}; }
    static Owned<V> Filled(size_t count, const E& value) { return {new V(count, value)}; }

    // The holder stays null here and is filled in by AdoptOwner. The lambdas capture nothing,
    // which is what lets them convert to the plain function pointers of PyIterator.
    static Owned<PyIterator> MakeIterator(const V& v, Py_ssize_t position, int step) {
        auto* it = new PyIterator();
        it->container = &v;
        it->position = position;
        it->step = step;
        it->size = [](const void* c) { return Py_ssize_t(static_cast<const V*>(c)->size()); };
        it->value = [](const void* c, Py_ssize_t i, PyObject* holder) {
            const V& values = *static_cast<const V*>(c);
            // Elements of a registered class are given as references with the holder as their
            // owner; others are converted to plain Python values.
            if constexpr (k_isClass<E>)
                return MakeResult<const E&>(values[size_t(i)], holder);
            else
                return MakeValue(values[size_t(i)]);
        };
        return {it};
    }
    static Owned<PyIterator> Iterator(const V& v) { return MakeIterator(v, 0, 1); }
    static Owned<PyIterator> Begin(const V& v) { return MakeIterator(v, 0, 1); }
    static Owned<PyIterator> End(const V& v) { return MakeIterator(v, Py_ssize_t(v.size()), 1); }
    // On an empty list this gives position -1, the same as REnd, so a reverse loop ends at once.
    static Owned<PyIterator> RBegin(const V& v) {
        return MakeIterator(v, Py_ssize_t(v.size()) - 1, -1);
    }
    static Owned<PyIterator> REnd(const V& v) { return MakeIterator(v, -1, -1); }
    // Accepts the end position too, because an insert may go there; callers that need an element
    // check for it themselves. The reverse end at -1 is refused.
    static size_t Position(const V& v, const PyIterator& it) {
        if (it.container != &v) throw std::invalid_argument("iterator of another container");
        if (it.position < 0 || size_t(it.position) > v.size()) throw std::out_of_range("iterator out of range");
        return size_t(it.position);
    }

    static bool NonZero(const V& v) { return !v.empty(); }
    static size_t Length(const V& v) { return v.size(); }
    // Elements by reference: kept ones refer into the list until it changes.
    static const E& At(const V& v, Py_ssize_t i) { return v[size_t(Index(v, i))]; }
    static Owned<V> SliceOf(const V& v, Slice slice) {
        Py_ssize_t start, stop, step, length;
        Bounds(v, slice, start, stop, step, length);
        auto* part = new V();
        // Driven by the length and not by comparing with stop, so backward slices work the same
        // way: [::-1] over 3 elements copies 2, 1, 0.
        for (Py_ssize_t i = 0, at = start; i < length; ++i, at += step) part->push_back(v[size_t(at)]);
        return {part};
    }
    static void SetAt(V& v, Py_ssize_t i, const E& value) { v[size_t(Index(v, i))] = value; }
    static void SetSlice(V& v, Slice slice, const V& values) {
        Py_ssize_t start, stop, step, length;
        Bounds(v, slice, start, stop, step, length);
        // With step 1 the new values may differ in number from the old: 5 values put in place of
        // 1:3 in a list of 4 leave 7. A stop before the start, as in 3:1, erases nothing and
        // inserts at 3.
        if (step == 1) {
            const auto first = v.begin() + start;
            v.erase(first, v.begin() + std::max(start, stop));
            // The position is worked out again because the erase invalidated `first`.
            v.insert(v.begin() + start, values.begin(), values.end());
            return;
        }
        // Other steps overwrite scattered places and cannot resize the list, so the counts must
        // agree: ::2 over 5 elements takes exactly 3 values.
        if (Py_ssize_t(values.size()) != length)
            throw std::invalid_argument("attempt to assign sequence of size " + std::to_string(values.size()) +
                                        " to extended slice of size " + std::to_string(length));
        for (Py_ssize_t i = 0, at = start; i < length; ++i, at += step) v[size_t(at)] = values[size_t(i)];
    }
    static void DeleteSlice(V& v, Slice slice) {
        Py_ssize_t start, stop, step, length;
        Bounds(v, slice, start, stop, step, length);
        // Marking first and rebuilding after makes the step's direction irrelevant and avoids
        // indices shifting during removal. Deleting ::2 from 5 elements keeps those at 1 and 3, in
        // order.
        std::vector<bool> gone(v.size(), false);
        for (Py_ssize_t i = 0, at = start; i < length; ++i, at += step) gone[size_t(at)] = true;
        V kept;
        for (size_t i = 0; i < v.size(); ++i)
            if (!gone[i]) kept.push_back(v[i]);
        v.swap(kept);
    }
    static void DeleteAt(V& v, Py_ssize_t i) { v.erase(v.begin() + Index(v, i)); }
    // For the two-index slice calls, which do not throw on bounds: with 4 elements, -1 becomes 3,
    // -10 becomes 0 and 9 becomes 4.
    static Py_ssize_t Clamp(const V& v, Py_ssize_t i) {
        const Py_ssize_t size = Py_ssize_t(v.size());
        if (i < 0) i += size;
        return std::clamp<Py_ssize_t>(i, 0, size);
    }
    static Owned<V> GetSlice(const V& v, Py_ssize_t i, Py_ssize_t j) {
        i = Clamp(v, i);
        // An end before the start is raised to the start, so the range is empty and not reversed.
        j = std::max(i, Clamp(v, j));
        return {new V(v.begin() + i, v.begin() + j)};
    }
    static void SetSliceRange(V& v, Py_ssize_t i, Py_ssize_t j, const V& values) {
        i = Clamp(v, i);
        j = std::max(i, Clamp(v, j));
        v.erase(v.begin() + i, v.begin() + j);
        // The insert position is computed anew since the erase may have invalidated earlier
        // iterators; an empty range makes this a pure insert at i.
        v.insert(v.begin() + i, values.begin(), values.end());
    }
    static void DeleteSliceRange(V& v, Py_ssize_t i, Py_ssize_t j) {
        i = Clamp(v, i);
        j = std::max(i, Clamp(v, j));
        v.erase(v.begin() + i, v.begin() + j);
    }
    static E Pop(V& v) {
        if (v.empty()) throw std::out_of_range("pop from empty container");
        // Copied out before pop_back destroys the element, and returned by value for the same
        // reason.
        E last = v.back();
        v.pop_back();
        return last;
    }
    static void Append(V& v, const E& value) { v.push_back(value); }
    static bool IsEmpty(const V& v) { return v.empty(); }
    static void Swap(V& v, V& other) { v.swap(other); }
    static void Clear(V& v) { v.clear(); }
    static void PopBack(V& v) {
        if (v.empty()) throw std::out_of_range("pop from empty container");
        v.pop_back();
    }
    static Owned<PyIterator> Erase(V& v, const PyIterator& at) {
        const size_t i = Position(v, at);
        // Position lets the end through, but there is no element there to erase.
        if (i >= v.size()) throw std::out_of_range("iterator out of range");
        v.erase(v.begin() + Py_ssize_t(i));
        // The index stays the same and now names the element that followed the erased one, or the
        // end if that was the last. The result runs forward even if `at` was a reverse iterator.
        return MakeIterator(v, Py_ssize_t(i), 1);
    }
    static Owned<PyIterator> EraseRange(V& v, const PyIterator& from, const PyIterator& to) {
        const size_t i = Position(v, from);
        // A range given backwards becomes empty, so nothing is erased.
        const size_t j = std::max(i, Position(v, to));
        v.erase(v.begin() + Py_ssize_t(i), v.begin() + Py_ssize_t(j));
        return MakeIterator(v, Py_ssize_t(i), 1);
    }
    static const E& Front(const V& v) {
        if (v.empty()) throw std::out_of_range("front of empty container");
        return v.front();
    }
    static const E& Back(const V& v) {
        if (v.empty()) throw std::out_of_range("back of empty container");
        return v.back();
    }
    static void Assign(V& v, size_t count, const E& value) { v.assign(count, value); }
    static void Resize(V& v, size_t count) { v.resize(count); }
    static void ResizeWith(V& v, size_t count, const E& value) { v.resize(count, value); }
    static Owned<PyIterator> Insert(V& v, const PyIterator& at, const E& value) {
        const size_t i = Position(v, at);
        v.insert(v.begin() + Py_ssize_t(i), value);
        // Position i now names the new element; the one that was there has moved to i + 1.
        return MakeIterator(v, Py_ssize_t(i), 1);
    }
    static void InsertCopies(V& v, const PyIterator& at, size_t count, const E& value) {
        v.insert(v.begin() + Py_ssize_t(Position(v, at)), count, value);
    }
    static void Reserve(V& v, size_t count) { v.reserve(count); }
    static size_t Capacity(const V& v) { return v.capacity(); }
};

// The members lists and maps share.
template <Name N, class O>
void AddCommonMembers(Table& table) {
    table.push_back(Fn<k_join<N, "___nonzero__">, &O::NonZero>());
    table.push_back(Fn<k_join<N, "___bool__">, &O::NonZero>());
    table.push_back(Fn<k_join<N, "___len__">, &O::Length>());
    table.push_back(Fn<k_join<N, "_empty">, &O::IsEmpty>());
    table.push_back(Fn<k_join<N, "_size">, &O::Length>());
    table.push_back(Fn<k_join<N, "_swap">, &O::Swap>());
    table.push_back(Fn<k_join<N, "_begin">, &O::Begin>());
    table.push_back(Fn<k_join<N, "_end">, &O::End>());
    table.push_back(Fn<k_join<N, "_rbegin">, &O::RBegin>());
    table.push_back(Fn<k_join<N, "_rend">, &O::REnd>());
    table.push_back(Fn<k_join<N, "_clear">, &O::Clear>());
    table.push_back(Fn<k_join<N, "_get_allocator">, &O::AllocatorOf>());
}

template <Name N, class V>
void AddSequence(Table& table) {
    using O = SequenceOps<V>;
    AddClass<N, V>(table, true);
    table.push_back(Def<k_join<"new_", N>, Form<&O::Empty>, Form<&O::CopyOf>, Form<&O::Sized>, Form<&O::Filled>>());
    table.push_back(Fn<k_join<N, "_iterator">, &O::Iterator>());
    AddCommonMembers<N, O>(table);
    table.push_back(Fn<k_join<N, "___getslice__">, &O::GetSlice>());
    // Called without values, ___setslice__ deletes the range.
    table.push_back(Def<k_join<N, "___setslice__">, Form<&O::DeleteSliceRange>, Form<&O::SetSliceRange>>());
    table.push_back(Fn<k_join<N, "___delslice__">, &O::DeleteSliceRange>());
    table.push_back(Def<k_join<N, "___delitem__">, Form<&O::DeleteAt>, Form<&O::DeleteSlice>>());
    table.push_back(Def<k_join<N, "___getitem__">, Form<&O::SliceOf>, Form<&O::At>>());
    // Three uses of one name: a slice with values replaces, a slice alone deletes, an index with a
    // value overwrites. Param<Slice> takes slice objects only, which keeps an integer index out of
    // the first two forms.
    table.push_back(Def<k_join<N, "___setitem__">, Form<&O::SetSlice>, Form<&O::DeleteSlice>, Form<&O::SetAt>>());
    table.push_back(Fn<k_join<N, "_pop">, &O::Pop>());
    table.push_back(Fn<k_join<N, "_append">, &O::Append>());
    table.push_back(Fn<k_join<N, "_pop_back">, &O::PopBack>());
    table.push_back(Def<k_join<N, "_erase">, Form<&O::Erase>, Form<&O::EraseRange>>());
    table.push_back(Fn<k_join<N, "_push_back">, &O::Append>());
    table.push_back(Fn<k_join<N, "_front">, &O::Front>());
    table.push_back(Fn<k_join<N, "_back">, &O::Back>());
    table.push_back(Fn<k_join<N, "_assign">, &O::Assign>());
    table.push_back(Def<k_join<N, "_resize">, Form<&O::Resize>, Form<&O::ResizeWith>>());
    table.push_back(Def<k_join<N, "_insert">, Form<&O::Insert>, Form<&O::InsertCopies>>());
    table.push_back(Fn<k_join<N, "_reserve">, &O::Reserve>());
    table.push_back(Fn<k_join<N, "_capacity">, &O::Capacity>());
}

template <class M>
struct MappingOps {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    // Chosen at compile time: what an iterator or list over the map gives for each entry.
    enum Kind { Keys, Values, Items };

    static Owned<M> Empty() { return {new M()}; }
    static Owned<M> CopyOf(const M& other) { return {new M(other)}; }
    static Owned<M> Ordered(const typename M::key_compare& order) { return {new M(order)}; }
    static Allocator<M> AllocatorOf(const M& m) { return {m.get_allocator()}; }

    template <Kind What>
    static PyObject* ValueAt(const void* c, Py_ssize_t i, PyObject*) {
        // A map has no indexing, so this walks i steps from the beginning. The caller must have
        // checked i, as stepping past the end is undefined. The result is built from copies, so
        // the holder is not needed.
        const auto& entry = *std::next(static_cast<const M*>(c)->begin(), i);
        if constexpr (What == Keys) return PlainValue(entry.first);
        else if constexpr (What == Values) return PlainValue(entry.second);
        else return PlainValue(entry);
    }
    template <Kind What>
    static Owned<PyIterator> MakeIterator(const M& m, Py_ssize_t position, int step) {
        auto* it = new PyIterator();
        it->container = &m;
        it->position = position;
        it->step = step;
        it->size = [](const void* c) { return Py_ssize_t(static_cast<const M*>(c)->size()); };
        it->value = &ValueAt<What>;
        return {it};
    }
    // Plain iteration gives keys, as a Python dict does, while begin, end and find give (key,
    // value) items.
    static Owned<PyIterator> Iterator(const M& m) { return MakeIterator<Keys>(m, 0, 1); }
    static Owned<PyIterator> KeyIterator(const M& m) { return MakeIterator<Keys>(m, 0, 1); }
    static Owned<PyIterator> ValueIterator(const M& m) { return MakeIterator<Values>(m, 0, 1); }
    static Owned<PyIterator> Begin(const M& m) { return MakeIterator<Items>(m, 0, 1); }
    static Owned<PyIterator> End(const M& m) {
        return MakeIterator<Items>(m, Py_ssize_t(m.size()), 1);
    }
    static Owned<PyIterator> RBegin(const M& m) {
        return MakeIterator<Items>(m, Py_ssize_t(m.size()) - 1, -1);
    }
    static Owned<PyIterator> REnd(const M& m) { return MakeIterator<Items>(m, -1, -1); }
    // Turns a map iterator into a position by counting from the beginning. The map's end becomes
    // its size, so a failed Find equals End. With keys a, c, e, LowerBound of "b" gives position 1
    // and UpperBound of "e" gives 3, the end.
    static Owned<PyIterator> At(const M& m, typename M::const_iterator where) {
        return MakeIterator<Items>(m, Py_ssize_t(std::distance(m.begin(), where)), 1);
    }
    static Owned<PyIterator> Find(const M& m, const K& key) { return At(m, m.find(key)); }
    static Owned<PyIterator> LowerBound(const M& m, const K& key) { return At(m, m.lower_bound(key)); }
    static Owned<PyIterator> UpperBound(const M& m, const K& key) { return At(m, m.upper_bound(key)); }

    static bool NonZero(const M& m) { return !m.empty(); }
    static size_t Length(const M& m) { return m.size(); }
    static PyObject* Get(const M& m, const K& key) {
        // Looked up with find because operator[] would insert a missing key.
        const auto found = m.find(key);
        if (found == m.end()) throw std::out_of_range("key not found");
        return PlainValue(found->second);
    }
    static void Remove(M& m, const K& key) {
        // A missing key is an error here, while EraseKey reports it as a count of 0.
        if (m.erase(key) == 0) throw std::out_of_range("key not found");
    }
    static bool Has(const M& m, const K& key) { return m.count(key) != 0; }
    template <Kind What>
    static PyObject* List(const M& m) {
        PyObject* list = PyList_New(Py_ssize_t(m.size()));
        Py_ssize_t i = 0;
        // PyList_SetItem takes over the reference to the value, so nothing is released; if the
        // list could not be made, the loop does not run.
        for (auto at = m.begin(); list && at != m.end(); ++at, ++i) PyList_SetItem(list, i, ValueAt<What>(&m, i, nullptr));
        return list;
    }
    static PyObject* AsDict(const M& m) {
        PyObject* dict = PyDict_New();
        for (auto at = m.begin(); dict && at != m.end(); ++at) {
            PyObject* key = PlainValue(at->first);
            PyObject* value = PlainValue(at->second);
            // Py_CLEAR sets dict to null, which ends the loop and returns null with the Python
            // error still set. PyDict_SetItem takes references of its own, so the key and value
            // are released in either case.
            if (!key || !value || PyDict_SetItem(dict, key, value) != 0) Py_CLEAR(dict);
            Py_XDECREF(key);
            Py_XDECREF(value);
        }
        return dict;
    }
    // Adds the key or overwrites its value; V must have a default constructor for operator[].
    static void Set(M& m, const K& key, const V& value) { m[key] = value; }
    static bool IsEmpty(const M& m) { return m.empty(); }
    static void Swap(M& m, M& other) { m.swap(other); }
    static void Clear(M& m) { m.clear(); }
    static size_t Count(const M& m, const K& key) { return m.count(key); }
    static size_t EraseKey(M& m, const K& key) { return m.erase(key); }
    static typename M::iterator Position(M& m, const PyIterator& it) {
        if (it.container != &m) throw std::invalid_argument("iterator of another container");
        if (it.position < 0 || size_t(it.position) > m.size()) throw std::out_of_range("iterator out of range");
        return std::next(m.begin(), it.position);
    }
    static void EraseAt(M& m, const PyIterator& at) {
        const auto where = Position(m, at);
        // The end passes Position but names no entry, and erasing it is undefined.
        if (where == m.end()) throw std::out_of_range("iterator out of range");
        m.erase(where);
    }
    static void EraseRange(M& m, const PyIterator& from, const PyIterator& to) {
        const auto first = Position(m, from);
        const auto last = Position(m, to);
        // Map iterators cannot be compared by order, so their distances from the beginning are. A
        // range given backwards erases nothing, since erase needs the last to be reachable from
        // the first.
        if (std::distance(m.begin(), first) <= std::distance(m.begin(), last)) m.erase(first, last);
    }
};

template <Name N, class M>
void AddMapping(Table& table) {
    using O = MappingOps<M>;
    AddClass<N, M>(table, true);
    table.push_back(Def<k_join<"new_", N>, Form<&O::Ordered>, Form<&O::Empty>, Form<&O::CopyOf>>());
    table.push_back(Fn<k_join<N, "_iterator">, &O::Iterator>());
    AddCommonMembers<N, O>(table);
    table.push_back(Fn<k_join<N, "___getitem__">, &O::Get>());
    table.push_back(Fn<k_join<N, "___delitem__">, &O::Remove>());
    table.push_back(Fn<k_join<N, "_has_key">, &O::Has>());
    table.push_back(Fn<k_join<N, "_keys">, &O::template List<O::Keys>>());
    table.push_back(Fn<k_join<N, "_values">, &O::template List<O::Values>>());
    table.push_back(Fn<k_join<N, "_items">, &O::template List<O::Items>>());
    table.push_back(Fn<k_join<N, "___contains__">, &O::Has>());
    table.push_back(Fn<k_join<N, "_key_iterator">, &O::KeyIterator>());
    table.push_back(Fn<k_join<N, "_value_iterator">, &O::ValueIterator>());
    // Without a value ___setitem__ removes the key, and fails if it is missing.
    table.push_back(Def<k_join<N, "___setitem__">, Form<&O::Remove>, Form<&O::Set>>());
    table.push_back(Fn<k_join<N, "_asdict">, &O::AsDict>());
    table.push_back(Fn<k_join<N, "_count">, &O::Count>());
    // Erasing by key returns the number removed, 0 or 1; erasing by iterator or range returns
    // nothing.
    table.push_back(Def<k_join<N, "_erase">, Form<&O::EraseKey>, Form<&O::EraseAt>, Form<&O::EraseRange>>());
    table.push_back(Fn<k_join<N, "_find">, &O::Find>());
    table.push_back(Fn<k_join<N, "_lower_bound">, &O::LowerBound>());
    table.push_back(Fn<k_join<N, "_upper_bound">, &O::UpperBound>());
}

// The iterator class's entries.
void AddIterator(Table& table);

}  // namespace PyExtension
