#pragma once
// Everything a volume picture was drawn from, as bytes: two keys that compare equal stand
// for the same picture, so a still view composites its last picture again instead of
// ray-casting every block anew.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kzframework/kzkeywriter.h"

class VolumeDrawKey : public KZ::KeyWriter<VolumeDrawKey> {
public:
    void AddText(const std::string& text) {
        Add(uint64_t(text.size()));
        AddBytes(text.data(), text.size());
    }
    void AddBytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    void Clear() { m_bytes.clear(); }
    bool Empty() const { return m_bytes.empty(); }
    bool operator==(const VolumeDrawKey& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const VolumeDrawKey& other) const { return !(*this == other); }

private:
    std::vector<uint8_t> m_bytes;
};
