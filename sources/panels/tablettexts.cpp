/*
 * Formats measured values as short strings with the GUI's inline colour and bold tags, holding no
 * state between calls.
 */
#include "panels/tablettexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TabletTexts {

std::string Average(float average, const glm::mat4& colours, int channel) {
    // Written as a negated test so that NaN, which fails every comparison, is refused along with
    // negative values.
    if (!(average >= 0.0f) || channel < 0 || channel > 3) return std::string();
    char hex[9];
    int parts[4];
    for (int i = 0; i < 4; ++i) {
        const float c = colours[channel][i];
        // A colour part of 0.5 becomes 127 and prints as 7f. The clamp keeps each part at two
        // digits, so eight digits and the terminator fill `hex` exactly.
        parts[i] = std::isfinite(c) ? std::clamp(static_cast<int>(c * 255.0f), 0, 255) : 0;
    }
    std::snprintf(hex, sizeof(hex), "%02x%02x%02x%02x", parts[0], parts[1], parts[2], parts[3]);
    char value[64];
    std::snprintf(value, sizeof(value), "%f", static_cast<double>(average));
    return std::string("<c#") + hex + ">\xE2\x96\xA0</c>" + std::string(value).substr(0, 6);
}

std::string Porosity(float porosity) {
    std::string text = "<b><c#3C3C3C46>POROSITY </c></b> ";
    if (std::isnan(porosity)) return text;
    char value[64];
    std::snprintf(value, sizeof(value), "%f", static_cast<double>(porosity * 100.0f));
    // Cut by length, not rounded: 0.0625 gives "6.250%" and 1.0 gives "100.0%".
    return text + std::string(value).substr(0, 5) + "%";
}

std::string Colocalization(float coefficient, bool first) {
    char text[160];
    std::snprintf(text, sizeof(text), "<b><c#e89c38ff>%1.2f%%</c></b> of the %s channel's volume",
                  static_cast<double>(coefficient * 100.0f), first ? "1st" : "2nd");
    return text;
}

}  // namespace TabletTexts
