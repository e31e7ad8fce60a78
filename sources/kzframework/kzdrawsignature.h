#pragma once
// A fingerprint of everything a draw depends on, so that a picture drawn into its own target
// is drawn again only when something in it changed. Whatever it cannot vouch for (a texture
// whose pixels may change behind it, a random uniform) marks it volatile: such a draw is never
// skipped. Not cryptographic; a frame's worth of GUI state folds in a few microseconds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace KZ {

class DrawSignature {
public:
    void AddBytes(const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; bytes >= 8; bytes -= 8, p += 8) {
            uint64_t word = 0;
            std::memcpy(&word, p, 8);
            Mix(word);
        }
        if (bytes > 0) {
            uint64_t word = 0;
            std::memcpy(&word, p, bytes);
            Mix(word ^ (static_cast<uint64_t>(bytes) << 56));
        }
        Mix(0x5bd1e995u);  // ends the record, so that "ab"+"c" differs from "a"+"bc"
    }
    template <class T>
    void Add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        AddBytes(&value, sizeof(T));
    }
    void Add(const std::string& text) { AddBytes(text.data(), text.size()); }

    void MarkVolatile() { m_volatile = true; }
    bool IsVolatile() const { return m_volatile; }
    uint64_t Get() const { return m_hash; }

private:
    void Mix(uint64_t word) {
        m_hash = (m_hash ^ word) * 0x9E3779B97F4A7C15ull;
        m_hash ^= m_hash >> 29;
    }

    uint64_t m_hash = 0xcbf29ce484222325ull;
    bool m_volatile = false;
};

}  // namespace KZ
