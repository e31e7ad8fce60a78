#pragma once
// HOC morphologies as NEURON writes them: sections made by create under names of their own
// ("create soma, dend[8]"), their 3-D points added with pt3dadd inside a section block
// ("soma { pt3dclear() pt3dadd(x, y, z, d) }") or after access, and joined by connect
// statements in either form ("connect dend[0](0), soma(1)", "soma connect dend[0](0), 1").
// Statements are read in file order as if each ran once, except the bodies of loops
// "for VAR = FIRST, LAST", which run once per value with VAR usable as a section number
// (as NEURON's CellBuilder writes "for i = 1, 2 connect dend[i](0), dend(1)"). A statement
// the reader cannot follow (a section number, coordinate or position given by an expression,
// a loop of connections) refuses the file with its line.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skeletons/swcmanager/hocconverters.h"

namespace HOCNamedSections {

// True when the text creates a section under any name but "sections" (the array that the
// program's own layout uses).
bool CreatesNamedSections(std::string_view text);

struct Outcome {
    bool ok = false;
    size_t line = 0;     // of the fault, from 1
    std::string reason;  // why the file cannot be read
};

// Appends the file's sections (with points or not) in the order they were created. Points
// are numbered from `pointCounter` on, section by section; a section's type is the number of
// its name (or the type name its name abbreviates: soma, axon, dend, apic) in `typeOfName`,
// which gains the names it lacks as the list names of the other layout do.
Outcome Read(std::string_view text, std::map<std::string, int32_t>& typeOfName, int64_t& pointCounter,
             std::vector<std::shared_ptr<HOCSection>>& sections);

}  // namespace HOCNamedSections
