#pragma once
// The registered engine types: each class that crosses as a pointer object has one
// `ClassType<T>` with its display text and, for a derived class, its declared base.
// `QV_PY_CLASS(T, "text")` and `QV_PY_DERIVED(T, Base, "text")` declare one, in a header every
// group of entries sees, so that each type has exactly one registry record.
#include <map>
#include <type_traits>
#include <vector>

#include "bindings/python/pointerobject.h"

namespace PyExtension {

// Not specialised: the type does not cross.
template <class T>
struct ClassType {
    static constexpr bool k_known = false;
};

// Python owns only objects it made as exactly this type (constructors, results by value), so
// the static type is the dynamic one even for classes without a virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
template <class T>
void DestroyObject(void* address) {
    delete static_cast<T*>(address);
}
#pragma GCC diagnostic pop

template <class Derived, class Base>
void* CastToBase(void* address) {
    return static_cast<Base*>(static_cast<Derived*>(address));
}

template <class T>
constexpr bool k_isClass = ClassType<std::remove_cv_t<T>>::k_known;

// Lists and maps: elements taken from them go stale when they change.
template <class T>
struct IsContainer : std::false_type {};
template <class E, class A>
struct IsContainer<std::vector<E, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct IsContainer<std::map<K, V, C, A>> : std::true_type {};
template <class T>
constexpr bool k_isContainer = IsContainer<std::remove_cv_t<T>>::value;

}  // namespace PyExtension

#define QV_PY_CLASS(Type, text)                                                    \
    template <>                                                                    \
    struct PyExtension::ClassType<Type> {                                          \
        static constexpr bool k_known = true;                                      \
        static PointerType& Get() {                                                \
            static PointerType s_type{text, &DestroyObject<Type>, nullptr, nullptr,    \
                                      nullptr, nullptr, k_isContainer<Type>};      \
            return s_type;                                                         \
        }                                                                          \
    }

#define QV_PY_DERIVED(Type, Base, text)                                                          \
    template <>                                                                                  \
    struct PyExtension::ClassType<Type> {                                                        \
        static constexpr bool k_known = true;                                                    \
        static PointerType& Get() {                                                              \
            static PointerType s_type{text, &DestroyObject<Type>, &ClassType<Base>::Get(),       \
                                      &CastToBase<Type, Base>};                                  \
            return s_type;                                                                       \
        }                                                                                        \
    }
