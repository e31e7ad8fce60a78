#pragma once
// What the molecule display says about an atom: its colour (by element or by chain), the
// five-line identity text of its label, and whether a molecule name may name a cache file.
#include <string>

#include <glm/vec3.hpp>

#include "meshes/molecules/molecule.h"

// The element's colour, or with `byChain` a colour mixed from the chain id's two characters
// (a blank second character counts as the digit 1), so each chain keeps one colour.
glm::ivec3 AtomColor(const Atom& atom, bool byChain);

// "Atom: ", "Serial: ", "Residue: ", "Sequence: " and "Chain: " lines, no final line feed.
std::string FormatAtomInfo(const Atom& atom);

// A name from outside (a database key) that names a file in the cache folder and nothing
// else: not empty, no path separator, no "..", no control character.
bool IsSafeMoleculeName(const std::string& name);
