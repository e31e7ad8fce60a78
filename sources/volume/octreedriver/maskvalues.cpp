/*
 * Maps a mask id to its voxel bit, 3 to 4 and 16 to 32,768, or warns and returns 0.
 */
#include "volume/octreedriver/maskvalues.h"

#include "kzframework/kzassert.h"

uint16_t BitModeMaskValue(int id) {
    if (id < 1 || id > k_maxBitModeMaskId) {
        QVWARN("Mask %d cannot be painted in bit mode: only masks 1 to %d have a bit.", id, k_maxBitModeMaskId);
        return 0;
    }
    return uint16_t(1u << (id - 1));
}
