/*
 * Turns the font list's XML into typefaces and named styles in three layers. ReadFontList calls
 * ReadFontListFile, which checks the size and loads the text, and that calls ParseFontList, which
 * walks the XML. The lower two report failure by an enum value and log nothing, so only
 * ReadFontList writes errors to the log. Both clear the caller's list before doing anything else,
 * so a failed call leaves no entries from an earlier one.
 */
#include "rendering/kztextengine/kzfontlist.h"

#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace KZ {

namespace {

constexpr uint64_t k_largestList = 1u << 20;

// An empty string marks a variant the typeface does not have. The folder is put in front only when
// the element exists, so a missing variant never looks like a path.
std::string FontPath(const pugi::xml_node& typeface, const char* variant) {
    const pugi::xml_node node = typeface.child(variant);
    if (!node) return std::string();
    return std::string("fonts/") + node.attribute("value").as_string();
}

// pugixml returns null handles for a missing child or attribute and these can still be queried, so
// a gap at either level ends in 0.
int32_t IntValue(const pugi::xml_node& style, const char* name) {
    return style.child(name).attribute("value").as_int(0);
}

}  // namespace

FontListError ParseFontList(const std::string& text, FontList& out) {
    out = FontList();
    pugi::xml_document document;
    // The list holds two top-level elements, "typefaces" and "styles".
    if (!document.load_buffer(text.data(), text.size())) return FontListError::NotXml;
    const pugi::xml_node typefaces = document.child("typefaces");
    if (!typefaces) return FontListError::NoTypefaces;
    // The order fixes the slot in `paths`: 0 plain, 1 bold, 2 italic, 3 bold italic. For example,
    // "styleItalic" is stored in paths[2].
    static const char* const k_variants[4] = {"styleNone", "styleBold", "styleItalic", "styleBoldItalic"};
    for (pugi::xml_node node : typefaces.children("typeface")) {
        Typeface typeface;
        for (int variant = 0; variant < 4; ++variant) typeface.paths[variant] = FontPath(node, k_variants[variant]);
        out.typefaces.push_back(typeface);
    }
    // Styles are optional: without a "styles" element the null node has no children and the loop
    // does not run.
    for (pugi::xml_node node : document.child("styles").children("style")) {
        FontStyleEntry style;
        style.name = node.attribute("name").as_string();
        style.height = IntValue(node, "height");
        style.stroke = IntValue(node, "stroke");
        style.shadow = IntValue(node, "shadow");
        out.styles.push_back(style);
    }
    return FontListError::None;
}

FontListError ReadFontListFile(const std::string& path, FontList& out) {
    out = FontList();
    FileHandle file = FileSystem::OpenFile(path);
    if (!file.Valid()) return FontListError::Missing;
    const uint64_t size = file.GetSize();
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > k_largestList) return FontListError::TooLarge;
    std::string text(size, '\0');
    if (size > 0 && !file.Read(text.data(), size)) return FontListError::Unreadable;
    return ParseFontList(text, out);
}

std::vector<Typeface> ReadFontList(const std::string& path) {
    FontList list;
    switch (ReadFontListFile(path, list)) {
        case FontListError::None: return list.typefaces;
        case FontListError::Missing: Print(LogError, "Missing file: %s", path.c_str()); break;
        case FontListError::TooLarge: Print(LogError, "Font list %s is larger than 1 MB", path.c_str()); break;
        case FontListError::Unreadable: Print(LogError, "Font list %s could not be read", path.c_str()); break;
        case FontListError::NotXml: Print(LogError, "Font list %s is not XML", path.c_str()); break;
        case FontListError::NoTypefaces: Print(LogError, "Font list %s has no \"typefaces\"", path.c_str()); break;
    }
    // Reached only after one of the errors above, since success returns inside the switch.
    return {};
}

}  // namespace KZ
