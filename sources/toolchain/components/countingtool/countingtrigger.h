#pragma once
// What a trigger press of the counting tool does to the points, from the session state
// (proofreading or not), the tool's colour (7 the eraser), whether the nearest point lies
// within 2 cm of the tip, whether the touch pad is touched, and what that point is.
#include <cstdint>

enum class CountingEdit : int32_t {
    None,
    // Counting: a new point of the tool's colour at the tip; the near point recoloured in
    // place; the near point erased.
    Insert,
    Recolour,
    Erase,
    // Proofreading: a temporary point at the tip; the near temporary point moved to the tip;
    // the near counted point moved to the tip with its colour; the near point erased.
    AddTemp,
    MoveTemp,
    MoveCounted,
    EraseProof,
};

struct CountingTriggerState {
    bool proofreading = false;
    int32_t colour = 0;
    bool near = false;
    bool padTouched = false;
    // Counting: the near point has the tool's colour. Proofreading: it is a temporary point.
    bool sameColour = false;
    bool temporary = false;
};

CountingEdit DecideCountingEdit(const CountingTriggerState& state);

// The eraser's colour id.
constexpr int32_t k_eraserColour = 7;
