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
#include <vector>

namespace KZ {

// One drawn item's own share of a signature and where it draws (its bounds in the drawing's
// own units: left, bottom, right, top), so that a change can be redrawn where it lies.
struct DrawRecord {
    uint64_t hash = 0;
    float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool known = false;  // false: it may draw anywhere
};

class DrawSignature {
public:
    DrawSignature() = default;
    // With `records`, each item started by BeginItem gets its own record there (the list is
    // cleared first; its capacity is kept).
    explicit DrawSignature(std::vector<DrawRecord>* records) : m_records(records) {
        if (m_records) m_records->clear();
    }
    ~DrawSignature() { CloseItem(); }
    DrawSignature(const DrawSignature&) = delete;
    DrawSignature& operator=(const DrawSignature&) = delete;

    void BeginItem(float left, float bottom, float right, float top) {
        if (!m_records) return;
        CloseItem();
        DrawRecord& record = m_records->emplace_back();
        record.bounds[0] = left, record.bounds[1] = bottom, record.bounds[2] = right, record.bounds[3] = top;
        record.known = true;
        m_itemHash = k_seed;
    }
    void BeginUnboundedItem() {
        if (!m_records) return;
        CloseItem();
        m_records->emplace_back();
        m_itemHash = k_seed;
    }
    // Closes the last item's record (the destructor does it too).
    void CloseItem() {
        if (m_records && !m_records->empty()) m_records->back().hash = m_itemHash;
    }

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
    static constexpr uint64_t k_seed = 0xcbf29ce484222325ull;
    static void Mix(uint64_t& hash, uint64_t word) {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    void Mix(uint64_t word) {
        Mix(m_hash, word);
        if (m_records) Mix(m_itemHash, word);
    }

    uint64_t m_hash = k_seed;
    uint64_t m_itemHash = k_seed;
    std::vector<DrawRecord>* m_records = nullptr;
    bool m_volatile = false;
};

}  // namespace KZ
