#pragma once
// The application's typefaces, read from its font list ("fonts/fonts.xml").
#include <string>
#include <vector>

#include "kzframework/kztextengine/kzglyphinfo.h"

namespace KZ {

// One Typeface per "typeface" element (attributes "regular", "bold", "italic",
// "bolditalic", "index"); file names get the list's folder "fonts/" in front. Empty (with
// an error logged) when the list is missing or not XML.
std::vector<Typeface> ReadFontList(const std::string& path = "fonts/fonts.xml");

}  // namespace KZ
