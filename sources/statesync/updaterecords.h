#pragma once
// Writers of update records: the type id, the sender's slot for per-user types, then the
// values back to back with no length field. What the writers make, the processors read
// back (istateprocessor.h); the values take the encodings of recordcodec.h.
#include <array>
#include <cstdint>

#include "statesync/istateprocessor.h"
#include "statesync/recordcodec.h"

namespace StateSync {

// Raw bytes written as they are, with no count: voice samples after their own byte count.
struct ByteView {
    const void* data = nullptr;
    uint64_t size = 0;
};
template <>
struct Codec<ByteView> {
    static uint64_t Size(const ByteView& x) { return x.size; }
    static bool Write(const KZ::FileHandle& file, const ByteView& x) { return WriteBytes(file, x.data, x.size); }
};

// A fixed text field: the characters, then zero bytes up to N (the multi-tracking hash).
template <size_t N>
struct Codec<std::array<char, N>> {
    static constexpr uint64_t k_min = N;
    static uint64_t Size(const std::array<char, N>&) { return N; }
    static bool Write(const KZ::FileHandle& file, const std::array<char, N>& x) { return WriteBytes(file, x.data(), N); }
    static bool Read(RecordReader& in, std::array<char, N>& x) { return in.Bytes(x.data(), N); }
};

// An embedded file: uint64 byte count, then its bytes from the start (an invalid handle
// counts as empty).
template <>
struct Codec<KZ::FileHandle> {
    static uint64_t Size(const KZ::FileHandle& x) { return 8 + (x.Valid() ? x.GetSize() : 0); }
    static bool Write(const KZ::FileHandle& file, const KZ::FileHandle& x);
};

// The multi-tracking hash field: up to 64 characters of the digest, zero bytes up to 65.
std::array<char, 65> MakeHashField(const std::string& digest);

// A record of a global type. False when the file refused some of its bytes.
template <typename... Values>
bool WriteUpdateRecord(const KZ::FileHandle& file, IStateProcessor::Types type, const Values&... values) {
    return Encode(file, static_cast<uint32_t>(type)) && (Encode(file, values) && ...);
}

// A record of a per-user type: the sender's slot (0..31, or -1 before the server gave one)
// follows the type id.
template <typename... Values>
bool WriteUserUpdateRecord(const KZ::FileHandle& file, IStateProcessor::Types type, int32_t slot, const Values&... values) {
    return Encode(file, static_cast<uint32_t>(type)) && Encode(file, slot) && (Encode(file, values) && ...);
}

// Bytes a record takes, id and slot included.
template <typename... Values>
uint64_t UpdateRecordSize(bool perUser, const Values&... values) {
    return 4 + (perUser ? 4 : 0) + (uint64_t(0) + ... + EncodedSize(values));
}

}  // namespace StateSync
