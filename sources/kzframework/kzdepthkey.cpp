/*
 * Feeds added bytes into one streaming XXH3 128-bit state, and turns the key unknown when the
 * library reports a failure.
 */
#include "kzframework/kzdepthkey.h"

#include <xxhash.h>

namespace KZ {

struct DepthKey::State {
    XXH3_state_t* hash = XXH3_createState();
};

DepthKey::DepthKey() : m_state(new State) { Reset(); }

DepthKey::~DepthKey() {
    XXH3_freeState(m_state->hash);
    delete m_state;
}

void DepthKey::Reset() {
    m_known = m_state->hash != nullptr && XXH3_128bits_reset(m_state->hash) == XXH_OK;
}

void DepthKey::AddBytes(const void* data, size_t size) {
    if (!m_known || size == 0) return;
    if (XXH3_128bits_update(m_state->hash, data, size) != XXH_OK) m_known = false;
}

DepthKey::Digest DepthKey::GetDigest() const {
    // An unknown key yields the all-zero digest, so check IsKnown before comparing digests.
    if (!m_known) return {};
    const XXH128_hash_t hash = XXH3_128bits_digest(m_state->hash);
    return {hash.low64, hash.high64};
}

}  // namespace KZ
