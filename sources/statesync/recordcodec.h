#pragma once
// The byte forms of every value that update records and sections carry: little-endian,
// packed, int32 counts and lengths, mat4 column after column. Each type has three
// operations: its encoded size (computed, not serialised), its writer and its reader.
//
// Readers take bytes from peers. They never assert and never allocate more than the bytes
// left can hold: a count or length is checked against what remains before anything is
// made, and the first short or impossible read fails the whole reader.
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "statesync/sharedrecords.h"

class Raster;

namespace StateSync {

// Bounded reader over a handle's bytes from its position on; the position advances with
// every successful read.
class RecordReader {
public:
    explicit RecordReader(const KZ::FileHandle& file) : m_file(file) {}
    bool Ok() const { return m_ok; }
    uint64_t Remaining() const { return m_ok ? m_file.Remaining() : 0; }
    const KZ::FileHandle& GetFile() const { return m_file; }
    // Exactly `size` bytes, or a failed reader (and nothing consumed by this call).
    bool Bytes(void* data, uint64_t size);
    bool Skip(uint64_t size);
    // An int32 count of elements of at least `minElementSize` bytes each that the rest can hold.
    bool Count(int32_t& count, uint64_t minElementSize);
    bool Fail() { return m_ok = false; }

private:
    const KZ::FileHandle& m_file;
    bool m_ok = true;
};

// Raw bytes for our own writes; false when the target refused them (a full datagram).
bool WriteBytes(const KZ::FileHandle& file, const void* data, uint64_t size);

template <typename T, typename = void>
struct Codec;

// Scalars: bool is one byte (0 or 1 written; any non-zero byte reads as true).
template <typename T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
    static constexpr uint64_t k_min = sizeof(T);
    static uint64_t Size(const T&) { return sizeof(T); }
    static bool Write(const KZ::FileHandle& file, const T& x) {
        if constexpr (std::is_same_v<T, bool>) {
            const uint8_t byte = x ? 1 : 0;
            return WriteBytes(file, &byte, 1);
        } else {
            return WriteBytes(file, &x, sizeof(T));
        }
    }
    static bool Read(RecordReader& in, T& x) {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = 0;
            if (!in.Bytes(&byte, 1)) return false;
            x = byte != 0;
            return true;
        } else {
            return in.Bytes(&x, sizeof(T));
        }
    }
};

// glm vectors and matrices: their components in memory order (columns for matrices).
template <typename T>
struct GlmCodec {
    static constexpr uint64_t k_min = sizeof(T);
    static uint64_t Size(const T&) { return sizeof(T); }
    static bool Write(const KZ::FileHandle& file, const T& x) { return WriteBytes(file, &x, sizeof(T)); }
    static bool Read(RecordReader& in, T& x) { return in.Bytes(&x, sizeof(T)); }
};
template <glm::length_t L, typename T, glm::qualifier Q>
struct Codec<glm::vec<L, T, Q>> : GlmCodec<glm::vec<L, T, Q>> {};
template <>
struct Codec<glm::mat4> : GlmCodec<glm::mat4> {};

template <>
struct Codec<std::string> {
    static constexpr uint64_t k_min = 4;
    static uint64_t Size(const std::string& x) { return 4 + x.size(); }
    static bool Write(const KZ::FileHandle& file, const std::string& x);
    static bool Read(RecordReader& in, std::string& x);
};

template <typename A, typename B>
struct Codec<std::pair<A, B>> {
    static constexpr uint64_t k_min = Codec<A>::k_min + Codec<B>::k_min;
    static uint64_t Size(const std::pair<A, B>& x) { return Codec<A>::Size(x.first) + Codec<B>::Size(x.second); }
    static bool Write(const KZ::FileHandle& file, const std::pair<A, B>& x) {
        return Codec<A>::Write(file, x.first) && Codec<B>::Write(file, x.second);
    }
    static bool Read(RecordReader& in, std::pair<A, B>& x) {
        return Codec<A>::Read(in, x.first) && Codec<B>::Read(in, x.second);
    }
};

bool WriteCount(const KZ::FileHandle& file, size_t count);

// int32 count, then the elements.
template <typename T>
struct Codec<std::vector<T>> {
    static constexpr uint64_t k_min = 4;
    static uint64_t Size(const std::vector<T>& x) {
        uint64_t size = 4;
        for (const T& element : x) size += Codec<T>::Size(element);
        return size;
    }
    static bool Write(const KZ::FileHandle& file, const std::vector<T>& x) {
        if (!WriteCount(file, x.size())) return false;
        for (const T& element : x)
            if (!Codec<T>::Write(file, element)) return false;
        return true;
    }
    static bool Read(RecordReader& in, std::vector<T>& x) {
        int32_t count = 0;
        if (!in.Count(count, Codec<T>::k_min)) return false;
        std::vector<T> parsed(static_cast<size_t>(count));
        for (T& element : parsed)
            if (!Codec<T>::Read(in, element)) return false;
        x = std::move(parsed);
        return true;
    }
};

// int32 count, then key and value per entry in ascending key order. A key met twice keeps
// its last value.
template <typename K, typename V>
struct Codec<std::map<K, V>> {
    static constexpr uint64_t k_min = 4;
    static uint64_t Size(const std::map<K, V>& x) {
        uint64_t size = 4;
        for (const auto& [key, value] : x) size += Codec<K>::Size(key) + Codec<V>::Size(value);
        return size;
    }
    static bool Write(const KZ::FileHandle& file, const std::map<K, V>& x) {
        if (!WriteCount(file, x.size())) return false;
        for (const auto& [key, value] : x)
            if (!Codec<K>::Write(file, key) || !Codec<V>::Write(file, value)) return false;
        return true;
    }
    static bool Read(RecordReader& in, std::map<K, V>& x) {
        int32_t count = 0;
        if (!in.Count(count, Codec<K>::k_min + Codec<V>::k_min)) return false;
        std::map<K, V> parsed;
        for (int32_t i = 0; i < count; ++i) {
            K key{};
            V value{};
            if (!Codec<K>::Read(in, key) || !Codec<V>::Read(in, value)) return false;
            parsed[key] = std::move(value);
        }
        x = std::move(parsed);
        return true;
    }
};

// The annotation records: their serialised fields, in wire order.
template <typename R, typename F>
void VisitFields(R& x, F&& f) {
    using T = std::remove_const_t<R>;
    if constexpr (std::is_same_v<T, ColorPoint>) {
        f(x.position); f(x.color); f(x.uniqueID);
    } else if constexpr (std::is_same_v<T, Anchor>) {
        f(x.position); f(x.segmentLength); f(x.totalLength);
    } else if constexpr (std::is_same_v<T, AngleAnchor>) {
        f(x.position); f(x.ref1); f(x.ref2); f(x.angle);
    } else if constexpr (std::is_same_v<T, OnionPointSeries>) {
        f(x.color); f(x.points);
    } else if constexpr (std::is_same_v<T, Arrow>) {
        f(x.a); f(x.b); f(x.threshold_along.x); f(x.threshold_along.y); f(x.color); f(x.alternativeColor);
        f(x.length); f(x.aRadius); f(x.bRadius); f(x.id);
    } else if constexpr (std::is_same_v<T, Box>) {
        f(x.min); f(x.max); f(x.color); f(x.alternativeColor); f(x.edgeRadius); f(x.id);
    } else if constexpr (std::is_same_v<T, WhiteboardStroke>) {
        f(x.startX); f(x.startY); f(x.endX); f(x.endY); f(x.red); f(x.green); f(x.blue); f(x.alpha); f(x.radius);
    } else if constexpr (std::is_same_v<T, MaskStroke>) {
        for (auto& value : x.values) f(value);
        f(x.operation);
        for (auto& value : x.brush) f(value);
    } else {
        static_assert(std::is_same_v<T, DrawingNode>);
        f(x.position); f(x.brush[0]); f(x.brush[1]); f(x.brush[2]); f(x.color); f(x.width);
        f(x.stroke); f(x.kind); f(x.brushType);
    }
}

template <typename T>
inline constexpr bool k_isRecord =
    std::is_same_v<T, ColorPoint> || std::is_same_v<T, Anchor> || std::is_same_v<T, AngleAnchor> ||
    std::is_same_v<T, OnionPointSeries> || std::is_same_v<T, Arrow> || std::is_same_v<T, Box> ||
    std::is_same_v<T, WhiteboardStroke> || std::is_same_v<T, MaskStroke> || std::is_same_v<T, DrawingNode>;

template <typename T>
struct Codec<T, std::enable_if_t<k_isRecord<T>>> {
    static constexpr uint64_t k_min = std::is_same_v<T, OnionPointSeries> ? 16
                                      : std::is_same_v<T, ColorPoint>     ? 20
                                      : std::is_same_v<T, Anchor>         ? 20
                                      : std::is_same_v<T, AngleAnchor>    ? 40
                                      : std::is_same_v<T, Arrow>          ? 88
                                      : std::is_same_v<T, Box>            ? 72
                                      : std::is_same_v<T, WhiteboardStroke> ? 36
                                      : std::is_same_v<T, MaskStroke>     ? 84
                                                                          : 50;
    static uint64_t Size(const T& x) {
        uint64_t size = 0;
        VisitFields(x, [&size](const auto& field) { size += Codec<std::decay_t<decltype(field)>>::Size(field); });
        return size;
    }
    static bool Write(const KZ::FileHandle& file, const T& x) {
        bool ok = true;
        VisitFields(x, [&](const auto& field) { ok = ok && Codec<std::decay_t<decltype(field)>>::Write(file, field); });
        return ok;
    }
    static bool Read(RecordReader& in, T& x) {
        T parsed{};
        bool ok = true;
        VisitFields(parsed, [&](auto& field) { ok = ok && Codec<std::decay_t<decltype(field)>>::Read(in, field); });
        if (ok) x = std::move(parsed);
        return ok;
    }
};

// int32 data type, width, height, depth, then the padded voxel bytes.
template <>
struct Codec<Raster> {
    static constexpr uint64_t k_min = 16;
    static uint64_t Size(const Raster& x);
    static bool Write(const KZ::FileHandle& file, const Raster& x);
    static bool Read(RecordReader& in, Raster& x);
};

// ---- convenience ----------------------------------------------------------------------------

template <typename T>
uint64_t EncodedSize(const T& x) {
    return Codec<T>::Size(x);
}
template <typename T>
bool Encode(const KZ::FileHandle& file, const T& x) {
    return Codec<T>::Write(file, x);
}
template <typename T>
bool Decode(RecordReader& in, T& x) {
    return Codec<T>::Read(in, x);
}

}  // namespace StateSync
