/*
 * Moves whole files in and out of strings, cuts text into fields, turns fields into numbers and
 * carries JSON between text, files and the project database. The number parsers share one
 * contract: the field is trimmed, all of it must convert, and the output argument is written only
 * on success. JSON text passes through ParseJson, reached for files by way of ParseJsonFileText,
 * which logs a failure, and for database records by way of ReadJsonFromDB, which drops the
 * message. JsonFields then picks members out of a parsed value and leaves its fault text in a
 * string that the caller owns and must keep alive.
 */
#include "projectfileio/annotationfiles.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <memory>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzfilesystem/kzserialisation.h"

namespace ProjectIO {

bool ReadWholeFile(const std::filesystem::path& path, std::string& text) {
    std::error_code error;
    // The error_code overload answers false where the other one would throw, for instance on a
    // directory that may not be searched. `text` is left as it was on both early returns.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    KZ::FileHandle file = KZ::FileSystem::OpenFile(path, KZ::IFile::FILE_READ, KZ::Location::WorkingDir);
    if (!file.Valid()) return false;
    text = file.ReadAll();
    return true;
}

bool WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
    return KZ::FileSystem::WriteFileReplacing(path, text.data(), text.size());
}

// Splitting "a,,b" at "," gives "a", "" and "b". Empty text gives one empty piece, so the result
// always has at least one element.
std::vector<std::string> SplitKeepEmpty(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (separators.find(text[i]) == std::string_view::npos) continue;
        pieces.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string Trim(std::string_view text) {
    constexpr std::string_view k_space = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(k_space);
    // Blank text has to leave here: npos as the start would make substr throw.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(k_space);
    return std::string(text.substr(first, last - first + 1));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

namespace {

// Parses as long long first and then checks the range of T, so "2147483648" converts but is
// refused for int32_t. The base is fixed at 10: "010" is ten, and "0x10" is refused because the
// parse stops at the x.
template <typename T>
bool ParseInteger(std::string_view field, T& value) {
    // strtoll needs a closing zero, which a string_view does not promise; the trimmed copy has
    // one.
    const std::string text = Trim(field);
    if (text.empty()) return false;
    // strtoll sets errno on overflow but never clears it, so an old error would refuse a good
    // field.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    // The limits are compared as long long, which holds those of int32_t, int64_t and uint32_t.
    // The maximum of uint64_t would turn into -1 and refuse every number.
    if (parsed < static_cast<long long>(std::numeric_limits<T>::min()) ||
        parsed > static_cast<long long>(std::numeric_limits<T>::max()))
        return false;
    value = static_cast<T>(parsed);
    return true;
}

}  // namespace

bool ParseInt32(std::string_view text, int32_t& value) { return ParseInteger(text, value); }
bool ParseInt64(std::string_view text, int64_t& value) { return ParseInteger(text, value); }

bool ParseUInt32(std::string_view text, uint32_t& value) {
    // The range check already refuses negative numbers; this also refuses "-0", which would pass
    // it as zero.
    if (Trim(text).rfind('-', 0) == 0) return false;
    return ParseInteger(text, value);
}

bool ParseFloat(std::string_view field, float& value) {
    const std::string text = Trim(field);
    if (text.empty()) return false;
    // Files write '.' whatever the reader's locale says the decimal point is.
    static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    errno = 0;
    char* end = nullptr;
    const float parsed = strtof_l(text.c_str(), &end, s_cLocale);
    // strtof_l accepts "inf" and "nan" without an error, hence the isfinite test; "1e39" overflows
    // a float and is caught through errno.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

std::string FormatFloat(float value) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof(buffer), "%f", value);
    if (length < 0) return "0.000000";
    if (static_cast<size_t>(length) < sizeof(buffer)) return std::string(buffer, static_cast<size_t>(length));
    // snprintf's length leaves out the closing zero that it writes, so the string gets one more
    // character, which pop_back then drops.
    std::string large(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(large.data(), large.size(), "%f", value);
    large.pop_back();
    return large;
}

bool ParseJson(const std::string& text, Json::Value& root, std::string& error) {
    KZ::JsonParseOptions options;
    options.allowComments = true;
    return KZ::ParseJsonText(text, root, &error, options);
}

bool ParseJsonFileText(const std::filesystem::path& path, const std::string& text, Json::Value& root) {
    std::string error;
    if (ParseJson(text, root, error)) return true;
    Print(LogError, "Error parsing json file\n");
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    Print(LogError, "%s: %s", path.string().c_str(), error.c_str());
    return false;
}

std::string StyledJson(const Json::Value& value) {
    // The styled writer is the one with three blanks per level and a right margin of 74.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

// Answers false in every case, so a check can end in `return Fail(...)`. The text is written only
// on failure: after a success m_error still holds what it held before.
bool JsonFields::Fail(const std::string& where, const char* expected) {
    m_error = "member " + where + " is not " + expected;
    return false;
}

// On success `member` is never a null pointer: it points into `parent`, and is good only as long
// as that value is, or to the shared null value when the member is missing.
bool JsonFields::Member(const Json::Value& parent, const char* name, const std::string& where,
                        const Json::Value*& member) {
    static const Json::Value s_null;
    member = &s_null;
    if (parent.isNull()) return true;
    if (!parent.isObject()) return Fail(where, "an object");
    if (const Json::Value* found = parent.find(name, name + std::char_traits<char>::length(name))) member = found;
    return true;
}

// `where` names the parent and `path` the member: with "points[2]" and "x", a parent of the wrong
// kind is reported as "points[2]" and a member of the wrong kind as "points[2].x".
bool JsonFields::Float(const Json::Value& parent, const char* name, const std::string& where, float& value) {
    const Json::Value* member = nullptr;
    const std::string path = where + "." + name;
    if (!Member(parent, name, where, member)) return false;
    value = 0.0f;
    if (member->isNull()) return true;
    if (!member->isNumeric()) return Fail(path, "a number");
    const double number = member->asDouble();
    // Tested before the cast, because converting a double beyond float's range, such as 1e39, is
    // undefined.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) return Fail(path, "a float");
    value = static_cast<float>(number);
    return true;
}

bool JsonFields::UInt(const Json::Value& parent, const char* name, const std::string& where, uint32_t& value) {
    const Json::Value* member = nullptr;
    const std::string path = where + "." + name;
    if (!Member(parent, name, where, member)) return false;
    value = 0;
    if (member->isNull()) return true;
    // isUInt goes by the value, so 3.0 is accepted, while 3.5, -1 and 4294967296 are refused.
    if (!member->isUInt()) return Fail(path, "an unsigned integer");
    value = member->asUInt();
    return true;
}

bool JsonFields::Array(const Json::Value& value, const std::string& where) {
    return value.isNull() || value.isArray() || Fail(where, "an array");
}

bool JsonFields::Object(const Json::Value& value, const std::string& where) {
    return value.isNull() || value.isObject() || Fail(where, "an object");
}

}  // namespace ProjectIO

using ProjectIO::DBAccessor;

Json::Value ReadJsonFromDB(const DBAccessor& db, const std::string& fullKey, const Json::Value& defaultValue) {
    std::string bytes;
    // Get only settles whether the record exists; the text itself comes from ReadValue below. An
    // absent record thus gives the default, and one that does not parse gives null.
    if (!db.Get(fullKey, bytes)) return defaultValue;
    Json::Value value;
    std::string error;
    if (!ProjectIO::ParseJson(db.ReadValue(fullKey, std::string()), value, error)) return Json::Value();
    return value;
}

bool WriteJsonToDB(DBAccessor& db, const std::string& fullKey, const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return db.WriteValue(fullKey, Json::writeString(builder, value) + "\n");
}
