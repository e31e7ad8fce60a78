#pragma once
// What a scene drew into a view's depth, as a running 128-bit hash of everything the depth
// follows from (matrices, geometry, states). Each part of the scene adds what it draws; a
// part that cannot say what it drew marks the key unknown. Two known keys that are equal
// stand for the same depth, so a consumer of that depth may skip reading it again.
#include <cstddef>
#include <cstdint>

#include "kzframework/kzkeywriter.h"

namespace KZ {

class DepthKey : public KeyWriter<DepthKey> {
public:
    struct Digest {
        uint64_t low = 0, high = 0;
        bool operator==(const Digest&) const = default;
    };

    DepthKey();
    ~DepthKey();
    DepthKey(const DepthKey&) = delete;
    DepthKey& operator=(const DepthKey&) = delete;

    // A new, empty and known key.
    void Reset();
    void AddBytes(const void* data, size_t size);
    // Some part drew depth it cannot describe: this key equals no other until Reset.
    void MarkUnknown() { m_known = false; }
    bool IsKnown() const { return m_known; }
    // The hash of everything added since Reset; only meaningful while the key is known.
    Digest GetDigest() const;

private:
    struct State;
    State* m_state;
    bool m_known = true;
};

}  // namespace KZ
