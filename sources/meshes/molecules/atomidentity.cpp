/*
 * Derives an atom's display colour and label text from its record and vets molecule names; the
 * functions share no state.
 */
#include "meshes/molecules/atomidentity.h"

#include <cstdint>

glm::ivec3 AtomColor(const Atom& atom, bool byChain) {
    if (!byChain) return {atom.element.red, atom.element.green, atom.element.blue};
    // Character codes are signed and widened; the products wrap as 32-bit unsigned values.
    const uint32_t a = uint32_t(int32_t(static_cast<signed char>(atom.chainId[0])));
    const uint32_t b = atom.chainId[1] == ' ' ? 49u : uint32_t(int32_t(static_cast<signed char>(atom.chainId[1])));
    // Chain "A" with a blank gives a = 65 and b = 49, hence the colour (220, 2, 213). The
    // remainder keeps each channel within 0 to 254.
    const uint32_t red = (b * a * a) % 255u;
    const uint32_t green = ((b * b * a) >> 1) % 255u;
    const uint32_t blue = (((a * a) >> 1) * b) % 255u;
    return {int(red), int(green), int(blue)};
}

std::string FormatAtomInfo(const Atom& atom) {
    std::string text = "Atom: ";
    // The lengths are fixed, so padding blanks stay in the text and no terminator is needed.
    text.append(atom.name, 4);
    text += "\nSerial: " + std::to_string(uint32_t(atom.serial));
    text += "\nResidue: ";
    text.append(atom.residueName, 4);
    text += "\nSequence: " + std::to_string(uint32_t(atom.residueSequence));
    text += "\nChain: ";
    text.append(atom.chainId, 2);
    return text;
}

bool IsSafeMoleculeName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    // The unsigned cast matters: as signed values, bytes above 127 would count as control
    // characters.
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}
