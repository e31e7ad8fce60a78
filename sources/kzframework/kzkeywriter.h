#pragma once
// The typed additions of a key made of bytes: plain values and lists of them, each passed on
// to the key's own AddBytes (CRTP), so that every kind of key takes values the same way.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace KZ {

template <typename Key>
class KeyWriter {
public:
    template <typename T>
    void Add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        static_cast<Key*>(this)->AddBytes(&value, sizeof(T));
    }
    // The count first, so that lists split differently never run together.
    template <typename T>
    void AddAll(const std::vector<T>& values) {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        Add(uint64_t(values.size()));
        if (!values.empty()) static_cast<Key*>(this)->AddBytes(values.data(), values.size() * sizeof(T));
    }
};

}  // namespace KZ
