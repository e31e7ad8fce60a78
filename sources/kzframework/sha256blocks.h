#pragma once
// SHA-256 block compression with the processor's SHA extensions (x86 SHA-NI), chosen at run
// time: a machine without them uses the portable rounds of sha256.cpp.
#include <cstddef>
#include <cstdint>

namespace Sha256Blocks {

// The 64 round constants of FIPS 180-4 (section 4.2.2), 16-byte aligned.
extern const uint32_t k_roundConstants[64];

// Whether the processor has the SHA, SSSE3 and SSE4.1 instructions (asked once) and they
// are in use.
bool HasShaExtensions();
// Tests run the portable rounds too: false keeps the extensions unused until set true again.
void UseShaExtensions(bool use);
// Compresses `count` 64-byte blocks into `state`; only where HasShaExtensions() is true.
void CompressWithShaExtensions(uint32_t state[8], const unsigned char* blocks, size_t count);

}  // namespace Sha256Blocks
