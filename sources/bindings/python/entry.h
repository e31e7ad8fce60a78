#pragma once
// Method-table entries made from engine member and function pointers. `Form<&Raster::Crop>`
// is one way to call an engine member (the object first); `Def<"Raster_Crop", Forms...>()` is
// the entry that picks the first form whose parameters accept the arguments. Each group of
// classes lists its entries in one table of these.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kzframework/kzresult.h"
#include "kzframework/kzstatus.h"
#include "bindings/python/convert.h"

namespace PyExtension {

using Table = std::vector<PyMethodDef>;

// An entry name as a template argument.
template <size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&name)[N]) { std::copy_n(name, N, text); }  // NOLINT: made from literals
};

template <size_t A, size_t B>
constexpr Name<A + B - 1> Join(const Name<A>& first, const Name<B>& second) {
    char text[A + B - 1] = {};
    std::copy_n(first.text, A - 1, text);
    std::copy_n(second.text, B, text + A - 1);
    return Name<A + B - 1>(text);
}
// Two names joined: "Raster" and "_Crop" give "Raster_Crop".
template <Name First, Name Second>
constexpr auto k_join = Join(First, Second);

// What a form does around its engine call.
enum FormFlags : unsigned {
    k_plain = 0,
    // The engine call may take long (reads, conversions, waits): other Python threads run
    // meanwhile. Its arguments stay held (CallHold): deleting one waits for the call.
    k_releaseGil = 1,
    // The object may be used in any state (closing a closed project).
    k_anyState = 2,
    // The call closes its object: it waits for the calls under way on it in other threads.
    k_closes = 4,
};

template <class... A>
struct Params {
    static constexpr size_t k_count = sizeof...(A);
};

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using List = Params<A...>;
    static constexpr bool k_member = false;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Result = R;
    using List = Params<C&, A...>;
    static constexpr bool k_member = true;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
    using Result = R;
    using List = Params<const C&, A...>;
    static constexpr bool k_member = true;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

// An engine failure that threw, carried past the point where the interpreter lock is taken
// back.
struct Failure {
    PyObject* kind = nullptr;
    std::string text;
    void Raise() const { PyErr_SetString(kind, text.c_str()); }
};

// An engine call's failure status as the Python exception of its kind: a missing file
// FileNotFoundError, a refused argument ValueError, a read or write that failed OSError, a
// damaged or unsupported file RuntimeError. The text is the status's message for the user.
inline Failure FailureOf(const KZ::Status& status) {
    PyObject* kind = PyExc_RuntimeError;
    switch (status.GetCode()) {
        case KZ::Status::Code::NotFound: kind = PyExc_FileNotFoundError; break;
        case KZ::Status::Code::InvalidArgument: kind = PyExc_ValueError; break;
        case KZ::Status::Code::IOError: kind = PyExc_OSError; break;
        default: break;
    }
    return {kind, KZ::UserMessage(status)};
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<KZ::Result<T>> : std::true_type {};

// Thrown by iterator members stepping past the end: StopIteration.
struct EndOfIteration : std::exception {
    const char* what() const noexcept override { return "stop iteration"; }
};

template <class Body>
bool RunCaught(Body&& body, Failure& failure) {
    try {
        body();
        return true;
    } catch (const EndOfIteration&) {
        failure = {PyExc_StopIteration, ""};
    } catch (const std::bad_alloc&) {
        failure = {PyExc_MemoryError, "out of memory"};
    } catch (const std::out_of_range& e) {
        failure = {PyExc_IndexError, e.what()};
    } catch (const std::invalid_argument& e) {
        failure = {PyExc_ValueError, e.what()};
    } catch (const std::system_error& e) {
        failure = {PyExc_OSError, e.what()};
    } catch (const std::exception& e) {
        failure = {PyExc_RuntimeError, e.what()};
    } catch (...) {
        failure = {PyExc_RuntimeError, "unknown engine failure"};
    }
    return false;
}

template <auto F, unsigned Flags = k_plain, class List = typename Signature<decltype(F)>::List>
struct Form;

template <auto F, unsigned Flags, class... A>
struct Form<F, Flags, Params<A...>> {
    using S = Signature<decltype(F)>;
    using Result = typename S::Result;
    static constexpr Py_ssize_t k_count = Py_ssize_t(sizeof...(A));

    static std::string Prototype(const char* entry) {
        std::string text = std::string("    ") + entry + "(";
        bool first = true;
        ((text += (first ? "" : ","), text += Param<A>::Declared(), first = false), ...);
        return text + ")\n";
    }

    static bool Accepts(PyObject* const* args, Py_ssize_t count) {
        if (count != k_count) return false;
        return AcceptsAll(args, std::index_sequence_for<A...>{});
    }

    static PyObject* Call(const char* entry, PyObject* const* args) {
        return CallWith(entry, args, std::index_sequence_for<A...>{});
    }

private:
    template <size_t... I>
    static bool AcceptsAll(PyObject* const* args, std::index_sequence<I...>) {
        return (Param<A>::Check(args[I]) && ...);
    }

    template <size_t I, class P>
    static bool LoadOne(const char* entry, PyObject* const* args, typename Param<P>::Holder& held) {
        const std::string declared = Param<P>::Declared();
        if (!Param<P>::Load(args[I], Argument{entry, int(I) + 1, declared.c_str()}, held)) return false;
        // Every object the call reaches must be usable (the wrapped members of a closed project
        // too), unless the form says otherwise.
        if constexpr (!(Flags & k_anyState)) {
            if (const char* why = UnusableReason(Param<P>::Get(held))) {
                PyErr_Format(PyExc_ValueError, "in method '%s': %s", entry, why);
                return false;
            }
        }
        return true;
    }

    // The first argument (the object of a member) is held for the call: another thread's
    // Close waits until the call has ended, and a call after the Close finds it closed.
    template <class Held>
    static auto HoldFirst(Held& held) {
        if constexpr (sizeof...(A) == 0) {
            return NoHold{};
        } else {
            using First = std::tuple_element_t<0, std::tuple<A...>>;
            decltype(auto) object = Param<First>::Get(std::get<0>(held));
            if constexpr (std::is_pointer_v<std::remove_reference_t<decltype(object)>>)
                return NoHold{};
            else
                return HoldForCall(object, (Flags & k_closes) != 0);
        }
    }

    template <class P>
    static void AddUses(typename Param<P>::Holder& held, Use* uses, size_t& count) {
        if constexpr (requires { Param<P>::AddUses(held, uses, count); }) Param<P>::AddUses(held, uses, count);
    }

    template <size_t... I>
    static PyObject* CallWith(const char* entry, PyObject* const* args, std::index_sequence<I...>) {
        (void)entry;
        std::tuple<typename Param<A>::Holder...> held;
        if (!(LoadOne<I, A>(entry, args, std::get<I>(held)) && ...)) return nullptr;
        // The objects the arguments reach stay as they are until the result is made.
        static_assert(2 * sizeof...(A) <= CallHold::k_most);
        Use uses[CallHold::k_most] = {};
        size_t used = 0;
        (AddUses<A>(std::get<I>(held), uses, used), ...);
        CallHold callHold;
        if (!callHold.Take(uses, used, entry)) return nullptr;
        PyObject* owner = sizeof...(A) > 0 ? args[0] : nullptr;
        constexpr bool k_void = std::is_void_v<Result>;
        constexpr bool k_reference = std::is_reference_v<Result>;
        using Kept = std::conditional_t<k_void, bool,
                                        std::conditional_t<k_reference, std::remove_reference_t<Result>*,
                                                           std::optional<std::remove_cvref_t<Result>>>>;
        Kept value{};
        Failure failure;
        bool ran = false;
        const char* closed = nullptr;
        PyThreadState* released = (Flags & k_releaseGil) ? PyEval_SaveThread() : nullptr;
        {
            auto hold = HoldFirst(held);
            if constexpr (!(Flags & k_anyState)) closed = hold.Reason();
            if (!closed) {
                ran = RunCaught(
                    [&] {
                        if constexpr (k_void)
                            std::invoke(F, Param<A>::Get(std::get<I>(held))...);
                        else if constexpr (k_reference)
                            value = &std::invoke(F, Param<A>::Get(std::get<I>(held))...);
                        else
                            value.emplace(std::invoke(F, Param<A>::Get(std::get<I>(held))...));
                    },
                    failure);
            }
        }
        if (released) PyEval_RestoreThread(released);
        if (closed) {
            PyErr_Format(PyExc_ValueError, "in method '%s': %s", entry, closed);
            return nullptr;
        }
        if (!ran) return failure.Raise(), nullptr;
        // A status is no value: None when ok, else raised; a Result gives its value or raises.
        using Plain = std::remove_cvref_t<Result>;
        if constexpr (k_void) {
            Py_RETURN_NONE;
        } else if constexpr (k_reference) {
            static_assert(!std::is_same_v<Plain, KZ::Status> && !IsResult<Plain>::value, "returned by value");
            return MakeResult<Result>(*value, owner);
        } else if constexpr (std::is_same_v<Plain, KZ::Status>) {
            if (!value->IsOk()) return FailureOf(*value).Raise(), nullptr;
            Py_RETURN_NONE;
        } else if constexpr (IsResult<Plain>::value) {
            if (!value->IsOk()) return FailureOf(value->GetStatus()).Raise(), nullptr;
            return MakeResult(std::move(*value).Value(), owner);
        } else {
            return MakeResult(std::move(*value), owner);
        }
    }
};

template <class... Forms>
constexpr int CallingForm() {
    if constexpr (sizeof...(Forms) == 1) {
        constexpr Py_ssize_t count = (Forms::k_count, ...);
        return count == 0 ? METH_NOARGS : count == 1 ? METH_O : METH_VARARGS;
    } else {
        return METH_VARARGS;
    }
}

template <Name N, class... Forms>
PyObject* Dispatch(PyObject*, PyObject* given) {
    constexpr int k_form = CallingForm<Forms...>();
    PyObject* args[16] = {};
    Py_ssize_t count = 0;
    if constexpr (k_form == METH_O) {
        args[0] = given;
        count = 1;
    } else if constexpr (k_form == METH_VARARGS) {
        count = PyTuple_Size(given);
        if (count < 0) return nullptr;
        if (count > 16) count = 16;  // no form takes that many: refused below
        for (Py_ssize_t i = 0; i < count; ++i) args[i] = PyTuple_GetItem(given, i);
        if (PyTuple_Size(given) > 16) count = 17;
    }
    if constexpr (sizeof...(Forms) == 1) {
        using Only = std::tuple_element_t<0, std::tuple<Forms...>>;
        if (count != Only::k_count) {
            PyErr_Format(PyExc_TypeError, "%s expected %d arguments, got %d", N.text, int(Only::k_count),
                         int(count));
            return nullptr;
        }
        return Only::Call(N.text, args);
    } else {
        PyObject* result = nullptr;
        // Only one form takes that many arguments: its own errors say what is wrong.
        if (((Forms::k_count == count ? 1 : 0) + ...) == 1) {
            ((Forms::k_count == count ? (result = Forms::Call(N.text, args), true) : false) || ...);
            return result;
        }
        const bool matched = ((Forms::Accepts(args, count) ? (result = Forms::Call(N.text, args), true) : false) || ...);
        if (matched) return result;
        std::string prototypes;
        ((prototypes += Forms::Prototype(N.text)), ...);
        return NoMatchingForm(N.text, prototypes.c_str());
    }
}

// The entry named N over the forms, tried in order.
template <Name N, class... Forms>
PyMethodDef Def() {
    return PyMethodDef{N.text, &Dispatch<N, Forms...>, CallingForm<Forms...>(), nullptr};
}
// The common case of one form.
template <Name N, auto F, unsigned Flags = k_plain>
PyMethodDef Fn() {
    return Def<N, Form<F, Flags>>();
}

// Constructors: a new engine object owned by Python.
template <class T, class... A>
struct New {
    static Owned<T> Make(A... args) { return Owned<T>{new T(std::forward<A>(args)...)}; }
};

// Data members: get (a class member comes back borrowed, keeping its object alive) and set.
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
    using Class = C;
    using Value = V;
};
template <auto M>
struct Field {
    using C = typename MemberOf<decltype(M)>::Class;
    using V = typename MemberOf<decltype(M)>::Value;
    static V& Get(C& object) { return object.*M; }
    static void Set(C& object, const V& value) { object.*M = value; }
};
template <Name N, auto M>
void AddField(Table& table) {
    table.push_back(Fn<k_join<N, "_get">, &Field<M>::Get>());
    table.push_back(Fn<k_join<N, "_set">, &Field<M>::Set>());
}

// The destructor, registration and (for classes with constructors) initialisation entries.
template <Name N, class T>
PyObject* DeleteEntry(PyObject*, PyObject* object) {
    if (!Delete(object, ClassType<T>::Get(), N.text)) return nullptr;
    Py_RETURN_NONE;
}
template <class T>
PyObject* RegisterEntry(PyObject*, PyObject* args) {
    PyObject* proxy = nullptr;
    if (!PyArg_UnpackTuple(args, "_swigregister", 1, 1, &proxy)) return nullptr;
    PointerType& type = ClassType<T>::Get();
    Py_INCREF(proxy);
    Py_XDECREF(type.proxy);
    type.proxy = proxy;
    Py_RETURN_NONE;
}
PyObject* InitEntry(PyObject*, PyObject* args);

template <Name N, class T>
void AddClass(Table& table, bool constructible) {
    table.push_back(PyMethodDef{k_join<"delete_", N>.text, &DeleteEntry<k_join<"delete_", N>, T>, METH_O, nullptr});
    table.push_back(PyMethodDef{k_join<N, "_swigregister">.text, &RegisterEntry<T>, METH_VARARGS, nullptr});
    if (constructible) table.push_back(PyMethodDef{k_join<N, "_swiginit">.text, &InitEntry, METH_VARARGS, nullptr});
}

}  // namespace PyExtension
