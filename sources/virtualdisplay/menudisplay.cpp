/*
 * Supplies the answers of a display that cannot describe its pictures, volatile views and an
 * unknown cover, plus the range-checked event mask of each view.
 */
#include "virtualdisplay/menudisplay.h"

#include "kzframework/kzdepthkey.h"
#include "kzframework/kzdrawsignature.h"

uint8_t MenuDisplay::GetMask(int view) {
    static constexpr uint8_t k_masks[k_viewCount] = {1, 2, 28, 32, 0, 0, 0, 0};
    return view >= 0 && view < k_viewCount ? k_masks[view] : 0;
}

void MenuDisplay::AddViewState(int, KZ::DrawSignature& signature) const { signature.MarkVolatile(); }

void MenuDisplay::AddCoverState(KZ::DepthKey& key) const { key.MarkUnknown(); }
