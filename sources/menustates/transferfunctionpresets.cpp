/*
 * Keeps named colour and opacity stops as JSON in a user file, with a memory copy of the parsed
 * tree that lookups are answered from. Load comes first: it seeds a missing file from the
 * defaults, then reads the file back through size, syntax and shape checks. A file that fails them
 * is marked refused, which blocks Save until a later Load succeeds. Save writes the whole tree,
 * not just one preset, and replaces the memory copy only once the write has worked.
 */
#include "menustates/transferfunctionpresets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

// Files past this are not presets someone wrote; reading them would only cost memory.
constexpr std::uintmax_t k_maxFileBytes = 16u << 20;

// Fills text only on success and error only on failure, so the caller can pass its own error field
// straight in.
bool ReadText(const std::filesystem::path& path, std::string& text, std::string& error) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (code) {
        error = "cannot read " + path.string() + ": " + code.message();
        return false;
    }
    // A file of exactly 16777216 bytes still passes. The size is tested before opening, so nothing
    // of an oversized file is loaded.
    if (size > k_maxFileBytes) {
        error = path.string() + " is larger than 16 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::ostringstream buffer;
    // An empty file gives empty text and still counts as read; judging the content is left to
    // Parse.
    buffer << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path.string();
        return false;
    }
    text = buffer.str();
    return true;
}

// Text counts as a number here whatever it holds: "0.5" and "abc" both pass, and ReadFloat later
// makes them 0.5 and 0.
bool IsScalar(const Json::Value& value) { return value.isNumeric() || value.isString(); }

// A number as the files hold it: a JSON number, or text read as its longest numeric prefix
// (0 without one). Not finite values become 0, so a stop never carries NaN into the ramp.
float ReadFloat(const Json::Value& value) {
    float result = 0.0f;
    if (value.isNumeric()) {
        result = static_cast<float>(value.asDouble());
    } else if (value.isString()) {
        const std::string text = value.asString();
        // strtof stops at the first character that doesn't fit, so "0.75x" gives 0.75. Text too
        // large for a float, such as "1e60", gives infinity, which the return below turns into 0.
        result = std::strtof(text.c_str(), nullptr);
    }
    return std::isfinite(result) ? result : 0.0f;
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF): a name that is
// not would come back under another name once the file is written.
bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int length = 0;
        uint32_t code = 0;
        // The lead byte's high bits give the sequence length and its low bits start the code
        // point. A stray continuation byte (80 to BF) or F8 and above matches no branch and is
        // refused.
        if (c < 0x80) length = 1, code = c;
        else if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1Fu;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0Fu;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07u;
        else return false;
        // Must come before the continuation loop, which would otherwise index past the text when a
        // sequence is cut short, as with E2 followed by a single byte.
        if (i + static_cast<size_t>(length) > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 =
            // 233, which is U+00E9.
            code = (code << 6) | (next & 0x3Fu);
        }
        // Smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
        // the 0x80 required of two bytes, so it is refused as overlong.
        static const uint32_t k_least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < k_least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

// Where the value breaks the presets' shape, said; empty when it fits.
std::string ShapeFault(const Json::Value& root) {
    // Each container's type is tested before its members are looked up, because JsonCpp throws
    // when a member is asked of a value that isn't an object.
    if (!root.isObject()) return "the top level is not an object";
    for (const std::string& name : root.getMemberNames()) {
        if (!IsUtf8(name)) return "a preset's name is not UTF-8 text";
        const Json::Value& preset = root[name];
        const std::string where = "preset \"" + name + "\"";
        if (!preset.isObject()) return where + " is not an object";
        for (const char* list : {"colors", "opacity"}) {
            // Both lists are optional, as are a stop's step, value and color; what is absent reads
            // as empty or 0 in ReadStops. A member that is present but null is refused.
            if (!preset.isMember(list)) continue;
            const Json::Value& stops = preset[list];
            if (!stops.isArray()) return where + ": \"" + list + "\" is not an array";
            for (Json::ArrayIndex i = 0; i < stops.size(); ++i) {
                const Json::Value& stop = stops[i];
                // Names the spot for the log, for example: preset "Bone": colors[2]: "step" is not
                // a number.
                const std::string item = where + ": " + list + "[" + std::to_string(i) + "]";
                if (!stop.isObject()) return item + " is not an object";
                if (stop.isMember("step") && !IsScalar(stop["step"])) return item + ": \"step\" is not a number";
                if (stop.isMember("value") && !IsScalar(stop["value"])) return item + ": \"value\" is not a number";
                if (!stop.isMember("color")) continue;
                const Json::Value& color = stop["color"];
                if (!color.isArray()) return item + ": \"color\" is not an array";
                for (Json::ArrayIndex c = 0; c < color.size(); ++c)
                    if (!IsScalar(color[c])) return item + ": \"color\" holds something other than numbers";
            }
        }
    }
    return {};
}

// A number for the file: NaN or infinity would be written as null and refused when read.
double ForFile(float value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; }

}  // namespace

// Touches no file. An empty defaults reader is allowed and tested before each use, while an empty
// writer is replaced here, so Load and Save call m_writer without a test.
TransferFunctionPresets::TransferFunctionPresets(std::filesystem::path userFile, DefaultsReader defaults, Writer writer)
    : m_userFile(std::move(userFile)), m_defaults(std::move(defaults)), m_writer(std::move(writer)) {
    if (!m_writer)
        m_writer = [](const std::filesystem::path& path, const std::string& text) {
            return KZ::FileSystem::WriteFileReplacing(path, text.data(), text.size());
        };
}

bool TransferFunctionPresets::Parse(const std::string& text, Json::Value& root, std::string& error) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    // Caps the nesting depth, so a deeply nested file ends in the exception caught below instead
    // of exhausting the stack.
    builder["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
    } catch (const std::exception& failure) {
        // The reader throws past its depth limit.
        errors = failure.what();
        ok = false;
    }
    if (!ok) {
        while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
        // One line in the log: the reader's lines joined.
        for (char& c : errors)
            if (c == '\n') c = ' ';
        error = "not JSON: " + errors;
        return false;
    }
    if (std::string fault = ShapeFault(parsed); !fault.empty()) {
        error = "not transfer-function presets: " + fault;
        return false;
    }
    // Reached only after both checks, so on failure the caller's root stays as it was.
    root = std::move(parsed);
    return true;
}

// Stops keep the file's order and are neither sorted nor clamped. An unknown name gives empty
// lists, the same as a preset that has none.
TransferFunctionPresets::Stops TransferFunctionPresets::ReadStops(const Json::Value& root, const std::string& name) {
    Stops stops;
    if (!root.isObject() || !root.isMember(name)) return stops;
    const Json::Value& preset = root[name];
    if (!preset.isObject()) return stops;
    const Json::Value& colors = preset["colors"];
    for (Json::ArrayIndex i = 0; colors.isArray() && i < colors.size(); ++i) {
        const Json::Value& stop = colors[i];
        if (!stop.isObject()) continue;
        glm::vec3 color(0.0f);
        const Json::Value& rgb = stop["color"];
        // Takes at most three channels and leaves the absent ones at 0: [1, 0.5] becomes (1, 0.5,
        // 0), and a fourth number is ignored.
        for (Json::ArrayIndex c = 0; rgb.isArray() && c < 3 && c < rgb.size(); ++c) color[static_cast<int>(c)] = ReadFloat(rgb[c]);
        stops.colors.emplace_back(ReadFloat(stop["step"]), color);
    }
    const Json::Value& opacity = preset["opacity"];
    for (Json::ArrayIndex i = 0; opacity.isArray() && i < opacity.size(); ++i) {
        const Json::Value& stop = opacity[i];
        if (!stop.isObject()) continue;
        stops.opacity.emplace_back(ReadFloat(stop["step"]), ReadFloat(stop["value"]));
    }
    return stops;
}

std::string TransferFunctionPresets::Write(const Json::Value& root) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    builder["commentStyle"] = "None";
    builder["enableYAMLCompatibility"] = false;
    return Json::writeString(builder, root) + "\n";
}

// Can be called again: the old tree, error and refusal are dropped first. With no user file set,
// the result is simply an empty list of presets.
void TransferFunctionPresets::Load() {
    m_root = Json::Value(Json::objectValue);
    m_error.clear();
    m_refused = false;
    if (m_userFile.empty()) return;
    std::error_code code;
    if (!std::filesystem::exists(m_userFile, code)) {
        std::string text, why;
        if (!m_defaults || !m_defaults(text)) {
            Print(LogWarning, "Transfer-function presets: no defaults to seed %s from", m_userFile.string().c_str());
            return;
        }
        // The error code is ignored on purpose: a bare file name has no parent to create, and a
        // real failure shows when the writer fails.
        std::filesystem::create_directories(m_userFile.parent_path(), code);
        if (!m_writer(m_userFile, text)) {
            // Offered from memory all the same; a save tries the file again.
            Print(LogWarning, "Transfer-function presets: cannot create %s", m_userFile.string().c_str());
            Json::Value defaults;
            if (Parse(text, defaults, why)) m_root = std::move(defaults);
            // m_refused stays false on this path, which is what lets a later Save try the file
            // again.
            return;
        }
    }
    // A file just seeded is read back here too, so it passes the same checks as one that already
    // existed.
    std::string text;
    Json::Value root;
    if (!ReadText(m_userFile, text, m_error) || !Parse(text, root, m_error)) {
        // After this the tree in memory is empty. Without the flag, the next Save would replace
        // the user's file with that single preset.
        m_refused = true;
        Print(LogError, "Transfer-function presets file %s refused (%s); it is left as it is and no preset is saved into it",
              m_userFile.string().c_str(), m_error.c_str());
        return;
    }
    m_root = std::move(root);
}

std::vector<std::string> TransferFunctionPresets::GetNames() const {
    std::vector<std::string> names = m_root.isObject() ? m_root.getMemberNames() : std::vector<std::string>();
    // Byte order, so capitals sort before small letters: "Zinc" comes ahead of "bone".
    std::sort(names.begin(), names.end());
    return names;
}

TransferFunctionPresets::Stops TransferFunctionPresets::Get(const std::string& name) const { return ReadStops(m_root, name); }

TransferFunctionPresets::Stops TransferFunctionPresets::GetDefault(const std::string& name) const {
    // The word "missing" is what gets logged when there is no reader or it fails; Parse overwrites
    // it with its own reason.
    std::string text, why = "missing";
    Json::Value root;
    if (!m_defaults || !m_defaults(text) || !Parse(text, root, why)) {
        Print(LogWarning, "Transfer-function default presets unreadable: %s", why.c_str());
        return {};
    }
    // The defaults are parsed afresh on each call and never taken from m_root, so a saved preset
    // of the same name doesn't hide the default.
    return ReadStops(root, name);
}

bool TransferFunctionPresets::Save(const std::string& name, const std::vector<TransferFunction::ColorStop>& colors,
                                   const std::vector<TransferFunction::AlphaStop>& opacity) {
    if (m_userFile.empty()) {
        m_error = "no presets file";
        return false;
    }
    // m_error still holds the reason Load gave, and is left in place for the caller.
    if (m_refused) {
        Print(LogError, "Preset \"%s\" not saved: %s was refused (%s) and is left as it is", name.c_str(),
              m_userFile.string().c_str(), m_error.c_str());
        return false;
    }
    Json::Value preset(Json::objectValue);
    Json::Value& colorList = preset["colors"] = Json::Value(Json::arrayValue);
    for (const auto& [step, color] : colors) {
        Json::Value stop(Json::objectValue);
        // Widening a float to double is exact: 0.1f becomes about 0.10000000149, which reads back
        // as the same float.
        stop["step"] = ForFile(step);
        Json::Value& rgb = stop["color"] = Json::Value(Json::arrayValue);
        for (int c = 0; c < 3; ++c) rgb.append(ForFile(color[c]));
        // The move has to follow the channel loop, since rgb refers to a value inside stop.
        colorList.append(std::move(stop));
    }
    Json::Value& opacityList = preset["opacity"] = Json::Value(Json::arrayValue);
    for (const auto& [step, value] : opacity) {
        Json::Value stop(Json::objectValue);
        stop["step"] = ForFile(step);
        stop["value"] = ForFile(value);
        opacityList.append(std::move(stop));
    }
    // Works on a copy so that a failed write leaves m_root matching what was last loaded or saved.
    // A preset of the same name is replaced whole, not merged; the others are carried over.
    Json::Value next = m_root;
    next[name] = std::move(preset);
    std::error_code code;
    std::filesystem::create_directories(m_userFile.parent_path(), code);
    if (!m_writer(m_userFile, Write(next))) {
        // Sets the error but not m_refused, so the next Save tries again.
        m_error = "cannot write " + m_userFile.string();
        Print(LogError, "Preset \"%s\" not saved: %s; the file keeps its last contents", name.c_str(), m_error.c_str());
        return false;
    }
    m_error.clear();
    m_root = std::move(next);
    return true;
}
