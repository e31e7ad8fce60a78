#pragma once
// The application's typefaces and named font styles, read from its font list
// ("fonts/fonts.xml"): a "typefaces" element whose "typeface" children name up to four font
// files ("styleNone", "styleBold", "styleItalic", "styleBoldItalic", each with an attribute
// "value"), and a "styles" element whose "style" children (attribute "name") carry "height",
// "stroke" and "shadow" children with an integer "value".
#include <cstdint>
#include <string>
#include <vector>

#include "rendering/kztextengine/kzglyphinfo.h"

namespace KZ {

struct FontStyleEntry {
    std::string name;
    int32_t height = 0;
    int32_t stroke = 0;
    int32_t shadow = 0;
};

struct FontList {
    std::vector<Typeface> typefaces;  // file names with the list's folder "fonts/" in front
    std::vector<FontStyleEntry> styles;
};

enum class FontListError { None, Missing, TooLarge, Unreadable, NotXml, NoTypefaces };

// Parses the text of a font list. Refuses text that is not XML or has no "typefaces".
FontListError ParseFontList(const std::string& text, FontList& out);
// Reads and parses the file from the resources; `out` stays empty on any error.
FontListError ReadFontListFile(const std::string& path, FontList& out);

// The typefaces only; empty (with an error logged) when the list cannot be used.
std::vector<Typeface> ReadFontList(const std::string& path = "fonts/fonts.xml");

}  // namespace KZ
