#pragma once
// How the stored samples of a TIFF page become voxels where they are not the voxels as they
// stand: palette indices looked up in the page's colour map, MinIsWhite samples inverted.
#include <cstddef>
#include <cstdint>
#include <vector>

struct tiff;

namespace TIFFSamples {

// The page's colour map as 8-bit RGB triples, one for each of the 2^bits indices; empty when
// the page has none. 16-bit entries keep their high byte (so that both v * 256 and v * 257
// give v); a map whose entries all stay below 256 was written with 8-bit values, as some
// writers do, and is taken as it stands (libtiff's RGBA reader decides the same way).
std::vector<uint8_t> Palette(tiff* tif, uint16_t bits);

// Whether palette indices of `bits` bits are read: those IndexAt unpacks.
inline bool IsIndexWidth(uint16_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Index j of a row of `bits`-bit indices (1, 2, 4 or 8 packed from the high bit of each byte,
// or 16 in host order).
inline uint32_t IndexAt(const uint8_t* row, size_t j, uint16_t bits) {
    if (bits == 8) return row[j];
    if (bits == 16) return uint32_t(row[2 * j]) | uint32_t(row[2 * j + 1]) << 8;
    const size_t bit = j * bits;
    return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

// Unsigned samples of 8, 16 or 32 bits turned from min-is-white to min-is-black in place: the
// bitwise not of a sample is its maximum minus the sample, whatever its width.
inline void Invert(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(~bytes[i]);
}

}  // namespace TIFFSamples
