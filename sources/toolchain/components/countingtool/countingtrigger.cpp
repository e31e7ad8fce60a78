/*
 * Picks one edit by ordered tests: the session first, then the eraser, then whether a near point
 * may be changed.
 */
#include "toolchain/components/countingtool/countingtrigger.h"

CountingEdit DecideCountingEdit(const CountingTriggerState& s) {
    const bool eraser = s.colour == k_eraserColour;
    if (s.proofreading) {
        if (eraser) return s.near ? CountingEdit::EraseProof : CountingEdit::None;
        if (!s.near || s.padTouched) return CountingEdit::AddTemp;
        return s.temporary ? CountingEdit::MoveTemp : CountingEdit::MoveCounted;
    }
    if (eraser) return s.near ? CountingEdit::Erase : CountingEdit::None;
    // A touched pad forces a new point even beside a near one; a near point of the same colour
    // also gets a neighbour.
    if (!s.near || s.sameColour || s.padTouched) return CountingEdit::Insert;
    return CountingEdit::Recolour;
}
