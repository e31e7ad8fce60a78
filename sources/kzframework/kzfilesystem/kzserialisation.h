#pragma once
// How stored values become bytes and back: little-endian scalars, int32 counts, no type
// tags. Every primitive failure reports "IO Error"; the calls also answer whether all went
// well, so that readers of outside data can refuse what they could not read.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/ext/quaternion_float.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace KZ {

// ---- scalars -------------------------------------------------------------------------

#define KZ_SERIAL_SCALAR(Type, WriteCall, ReadCall)                             \
    inline bool Write(const FileHandle& file, const Type& x) {                  \
        const bool ok = WriteCall;                                              \
        QVASSERT(ok, "IO Error");                                               \
        return ok;                                                              \
    }                                                                           \
    inline bool Read(const FileHandle& file, Type& x) {                         \
        const bool ok = ReadCall;                                               \
        QVASSERT(ok, "IO Error");                                               \
        return ok;                                                              \
    }

KZ_SERIAL_SCALAR(bool, file.WriteBool(x), file.ReadBool(x))
KZ_SERIAL_SCALAR(int8_t, file.WriteByte(x), file.ReadByte(x))
KZ_SERIAL_SCALAR(uint8_t, file.WriteByte(static_cast<int8_t>(x)), file.ReadByte(reinterpret_cast<int8_t&>(x)))
KZ_SERIAL_SCALAR(char, file.WriteByte(static_cast<int8_t>(x)), file.ReadByte(reinterpret_cast<int8_t&>(x)))
KZ_SERIAL_SCALAR(int16_t, file.WriteInt16(x), file.ReadInt16(x))
KZ_SERIAL_SCALAR(uint16_t, file.WriteUInt16(x), file.ReadUInt16(x))
KZ_SERIAL_SCALAR(int32_t, file.WriteInt(x), file.ReadInt(x))
KZ_SERIAL_SCALAR(uint32_t, file.WriteUInt(x), file.ReadUInt(x))
KZ_SERIAL_SCALAR(int64_t, file.WriteInt64(x), file.ReadInt64(x))
KZ_SERIAL_SCALAR(uint64_t, file.WriteUInt64(x), file.ReadUInt64(x))
KZ_SERIAL_SCALAR(float, file.WriteFloat(x), file.ReadFloat(x))
KZ_SERIAL_SCALAR(double, file.WriteDouble(x), file.ReadDouble(x))
#undef KZ_SERIAL_SCALAR

// ---- sizes taken from the file ----------------------------------------------------------

namespace Detail {

// The fewest bytes one stored element can take; a stated count is checked against the
// bytes left in the file with it before anything is allocated.
template <typename T>
struct MinStoredSize {
    static constexpr uint64_t value = std::is_arithmetic_v<T> ? sizeof(T) : 1;
};
template <typename T>
struct MinStoredSize<std::vector<T>> {
    static constexpr uint64_t value = 4;
};
template <>
struct MinStoredSize<std::string> {
    static constexpr uint64_t value = 4;
};
template <typename K, typename V>
struct MinStoredSize<std::map<K, V>> {
    static constexpr uint64_t value = 4;
};
template <glm::length_t L, typename T, glm::qualifier Q>
struct MinStoredSize<glm::vec<L, T, Q>> {
    static constexpr uint64_t value = L * sizeof(T);
};
template <>
struct MinStoredSize<glm::quat> {
    static constexpr uint64_t value = 16;
};
template <>
struct MinStoredSize<glm::mat4> {
    static constexpr uint64_t value = 64;
};
template <>
struct MinStoredSize<glm::mat3> {
    static constexpr uint64_t value = 36;
};

// Reads a count or length; a failed read, a negative value or one that the rest of the
// file cannot hold gives false (reported) and a count of 0.
bool ReadCount(const FileHandle& file, int32_t& count, uint64_t minElementSize);

// Writes a container size as int32; sizes beyond int32 are refused (reported).
bool WriteCount(const FileHandle& file, size_t count);

}  // namespace Detail

// ---- strings ---------------------------------------------------------------------------

bool Write(const FileHandle& file, const std::string& x);
bool Read(const FileHandle& file, std::string& x);

// ---- glm -----------------------------------------------------------------------------

template <glm::length_t L, typename T, glm::qualifier Q>
bool Write(const FileHandle& file, const glm::vec<L, T, Q>& x) {
    bool ok = true;
    for (glm::length_t i = 0; i < L; ++i) ok = Write(file, x[i]) && ok;
    return ok;
}
template <glm::length_t L, typename T, glm::qualifier Q>
bool Read(const FileHandle& file, glm::vec<L, T, Q>& x) {
    bool ok = true;
    for (glm::length_t i = 0; i < L; ++i) ok = Read(file, x[i]) && ok;
    return ok;
}
inline bool Write(const FileHandle& file, const glm::quat& x) {
    bool ok = Write(file, x.x);
    ok = Write(file, x.y) && ok;
    ok = Write(file, x.z) && ok;
    return Write(file, x.w) && ok;
}
inline bool Read(const FileHandle& file, glm::quat& x) {
    bool ok = Read(file, x.x);
    ok = Read(file, x.y) && ok;
    ok = Read(file, x.z) && ok;
    return Read(file, x.w) && ok;
}
// Matrices: column by column.
template <glm::length_t C, glm::length_t R, typename T, glm::qualifier Q>
bool Write(const FileHandle& file, const glm::mat<C, R, T, Q>& x) {
    bool ok = true;
    for (glm::length_t c = 0; c < C; ++c) ok = Write(file, x[c]) && ok;
    return ok;
}
template <glm::length_t C, glm::length_t R, typename T, glm::qualifier Q>
bool Read(const FileHandle& file, glm::mat<C, R, T, Q>& x) {
    bool ok = true;
    for (glm::length_t c = 0; c < C; ++c) ok = Read(file, x[c]) && ok;
    return ok;
}

// ---- embedded files --------------------------------------------------------------------

// uint64 byte count, then the embedded file's contents from its start.
bool Write(const FileHandle& file, const FileHandle& embedded);
// Replaces nothing when the count is 0; otherwise writes the bytes into `target` from 0.
bool Read(const FileHandle& file, FileHandle& target);

// ---- containers ------------------------------------------------------------------------

template <typename T>
bool Write(const FileHandle& file, const std::vector<T>& x);
template <typename T>
bool Read(const FileHandle& file, std::vector<T>& x);
template <typename K, typename V>
bool Write(const FileHandle& file, const std::map<K, V>& x);
template <typename K, typename V>
bool Read(const FileHandle& file, std::map<K, V>& x);
template <typename T, size_t N>
bool Write(const FileHandle& file, const std::array<T, N>& x);
template <typename T, size_t N>
bool Read(const FileHandle& file, std::array<T, N>& x);

template <typename T>
bool Write(const FileHandle& file, const std::vector<T>& x) {
    if (!Detail::WriteCount(file, x.size())) return false;
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t> || std::is_same_v<T, char>) {
        const bool ok = x.empty() || file.Write(x.data(), x.size());
        QVASSERT(ok, "IO Error");
        return ok;
    } else {
        bool ok = true;
        for (const T& element : x) ok = Write(file, element) && ok;
        return ok;
    }
}

template <typename T>
bool Read(const FileHandle& file, std::vector<T>& x) {
    int32_t count = 0;
    const bool counted = Detail::ReadCount(file, count, Detail::MinStoredSize<T>::value);
    x.resize(static_cast<size_t>(count));
    if (!counted) return false;
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t> || std::is_same_v<T, char>) {
        const bool ok = x.empty() || file.Read(x.data(), x.size());
        QVASSERT(ok, "IO Error");
        return ok;
    } else {
        bool ok = true;
        for (T& element : x) ok = Read(file, element) && ok;
        return ok;
    }
}

template <typename K, typename V>
bool Write(const FileHandle& file, const std::map<K, V>& x) {
    if (!Detail::WriteCount(file, x.size())) return false;
    bool ok = true;
    for (const auto& [key, value] : x) {
        ok = Write(file, key) && ok;
        ok = Write(file, value) && ok;
    }
    return ok;
}

// Merges into the map: entries already there stay unless the file overwrites them.
template <typename K, typename V>
bool Read(const FileHandle& file, std::map<K, V>& x) {
    int32_t count = 0;
    if (!Detail::ReadCount(file, count, Detail::MinStoredSize<K>::value + Detail::MinStoredSize<V>::value))
        return false;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        K key{};
        V value{};
        ok = Read(file, key);
        ok = Read(file, value) && ok;
        if (ok) x[key] = std::move(value);
    }
    return ok;
}

template <typename T, size_t N>
bool Write(const FileHandle& file, const std::array<T, N>& x) {
    bool ok = true;
    for (const T& element : x) ok = Write(file, element) && ok;
    return ok;
}

template <typename T, size_t N>
bool Read(const FileHandle& file, std::array<T, N>& x) {
    bool ok = true;
    for (T& element : x) ok = Read(file, element) && ok;
    return ok;
}

template <typename T, size_t N>
bool Write(const FileHandle& file, const T (&x)[N]) {
    bool ok = true;
    for (const T& element : x) ok = Write(file, element) && ok;
    return ok;
}

template <typename T, size_t N>
bool Read(const FileHandle& file, T (&x)[N]) {
    bool ok = true;
    for (T& element : x) ok = Read(file, element) && ok;
    return ok;
}

}  // namespace KZ
