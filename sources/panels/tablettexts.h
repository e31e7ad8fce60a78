#pragma once
// The texts of the tablet's statistics pages, as its labels show them.
#include <string>

#include <glm/mat4x4.hpp>

namespace TabletTexts {

// A channel's average intensity after a square in the channel's colour (column `channel`
// of the colours, 0 to 1); empty for a negative or undefined average.
std::string Average(float average, const glm::mat4& channelColors, int channel);
// The porosity as a percentage after a bold grey caption; the caption alone for NaN.
std::string Porosity(float porosity);
// The part of the first (second) channel's volume the other covers, in percent.
std::string Colocalization(float coefficient, bool first);

}  // namespace TabletTexts
