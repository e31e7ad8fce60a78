/*
 * Reads the whole font list into memory, parses it with pugixml and turns its typeface elements,
 * in document order, into Typeface values. Each failure on the way logs an error and returns the
 * still empty list.
 */
#include "kzframework/kztextengine/kzfontlist.h"

#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace KZ {

std::vector<Typeface> ReadFontList(const std::string& path) {
    std::vector<Typeface> typefaces;
    FileHandle file = FileSystem::OpenFile(path);
    if (!file.Valid()) {
        Print(LogError, "Missing file: %s", path.c_str());
        return typefaces;
    }
    const uint64_t size = file.GetSize();
    // Bounds the allocation below, which is sized by the file; exactly 1048576 bytes still pass.
    constexpr uint64_t k_largestList = 1u << 20;
    if (size > k_largestList) {
        Print(LogError, "Font list %s is too large (%llu bytes)", path.c_str(), static_cast<unsigned long long>(size));
        return typefaces;
    }
    std::string text(size, '\0');
    if (size > 0 && !file.Read(text.data(), size)) {
        Print(LogError, "Font list %s could not be read", path.c_str());
        return typefaces;
    }
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size())) {
        Print(LogError, "Font list %s is not XML", path.c_str());
        return typefaces;
    }
    static const char* const k_variants[4] = {"regular", "bold", "italic", "bolditalic"};
    // Without a "fonts" root this range is empty, so the result is empty with nothing logged.
    for (pugi::xml_node node : document.child("fonts").children("typeface")) {
        Typeface typeface;
        for (int variant = 0; variant < 4; ++variant) {
            // A missing attribute reads as an empty string; skipping it keeps the bare folder name
            // from becoming a path.
            const std::string name = node.attribute(k_variants[variant]).as_string();
            if (!name.empty()) typeface.paths[variant] = "fonts/" + name;
        }
        typeface.faceIndex = node.attribute("index").as_int(0);
        typefaces.push_back(typeface);
    }
    return typefaces;
}

}  // namespace KZ
