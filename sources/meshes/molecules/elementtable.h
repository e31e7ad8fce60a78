#pragma once
// The element colours and radii by symbol: 729 slots indexed by the two symbol characters
// modulo 27, holding the sixteen elements a structure shows most; a symbol whose slot is
// empty, a blank symbol and characters outside 0-127 get the default element (green).
#include <array>
#include <cstdint>

#include "meshes/molecules/molecule.h"

class ElementTable {
public:
    ElementTable();

    // The slot's entry for the two characters at `symbol`; the slot's occupant is taken
    // without comparing its symbol again, so symbols match as written (Fe is not FE).
    const ElementInfo& Lookup(const char* symbol) const;
    static const ElementInfo& DefaultElement();
    static int Slot(char first, char second);

private:
    void Add(const char* symbol, int32_t red, int32_t green, int32_t blue, float radius);

    std::array<ElementInfo, 27 * 27> m_slots{};
    std::array<bool, 27 * 27> m_filled{};
};
