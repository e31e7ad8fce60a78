#pragma once
// The byte streams of stored tracks (little-endian, fields back to back) and their place in
// the project database, under the current experiment's key. Stored tracks are outside input:
// the reader never reads past its bytes and checks a count against the bytes left before
// anything is allocated for it.
#include <cstdint>
#include <cstring>
#include <utility>
#include <string>

#include "projectfileio/dbaccessor.h"

namespace KeyFrames {

class StoreWriter {
public:
    template <typename T>
    void Value(const T& value) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        std::memcpy(m_bytes.data() + at, &value, sizeof(T));
    }
    void Int(int32_t value) { Value(value); }
    void Float(float value) { Value(value); }
    void Bytes(const void* data, size_t size) { m_bytes.append(static_cast<const char*>(data), size); }
    std::string Take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

class StoreReader {
public:
    explicit StoreReader(const std::string& bytes) : m_bytes(bytes) {}
    // False, with nothing consumed, when fewer than sizeof(T) bytes are left.
    template <typename T>
    bool Value(T& value) {
        if (Remaining() < sizeof(T)) return false;
        std::memcpy(&value, m_bytes.data() + m_position, sizeof(T));
        m_position += sizeof(T);
        return true;
    }
    bool Int(int32_t& value) { return Value(value); }
    bool Float(float& value) { return Value(value); }
    // A count of records of at least `minimumSize` bytes each: not negative and within the
    // bytes left.
    bool HoldsRecords(int64_t count, uint64_t minimumSize) const {
        return count >= 0 && uint64_t(count) <= Remaining() / minimumSize;
    }
    uint64_t Remaining() const { return m_bytes.size() - m_position; }
    uint64_t Position() const { return m_position; }
    const char* Here() const { return m_bytes.data() + m_position; }
    void Skip(uint64_t size) { m_position += size < Remaining() ? size : Remaining(); }

private:
    const std::string& m_bytes;
    uint64_t m_position = 0;
};

// The value under the current experiment's `key`; false when there is none.
bool LoadTrackBytes(const ProjectIO::DBAccessor& database, const char* key, std::string& bytes);
void StoreTrackBytes(ProjectIO::DBAccessor& database, const char* key, const std::string& bytes);

}  // namespace KeyFrames
