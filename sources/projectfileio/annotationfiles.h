#pragma once
// Text-file plumbing shared by the annotation imports and exports: whole-file reads,
// replacing writes, splitting, strict number fields and JSON documents whose faults are
// reported by line or member.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

// False when the path is no readable regular file.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text);
// Writes under a temporary name beside the path and renames it over the path.
bool WriteWholeFile(const std::filesystem::path& path, const std::string& text);

// Splits at every one of the separator characters; empty pieces are kept.
std::vector<std::string> SplitKeepEmpty(std::string_view text, std::string_view separators);
// Without leading and trailing white space (space, tab, line feed, carriage return, vertical
// tab, form feed).
std::string Trim(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);

// Whole-field conversions: surrounding white space is allowed, anything else is refused,
// as are values out of range and, for floats, values that are not finite.
bool ParseInt32(std::string_view text, int32_t& value);
bool ParseInt64(std::string_view text, int64_t& value);
bool ParseUInt32(std::string_view text, uint32_t& value);
bool ParseFloat(std::string_view text, float& value);

// "%f" of a float, as the exported files write numbers.
std::string FormatFloat(float value);

// Parses a JSON document, comments allowed; `error` holds the reader's line and column.
bool ParseJson(const std::string& text, Json::Value& root, std::string& error);
// ParseJson of a file's text; a failure is logged ("Error parsing json file") with the file's
// path and the reader's line and column.
bool ParseJsonFileText(const std::filesystem::path& path, const std::string& text, Json::Value& root);
// The styled form: three blanks per level, right margin 74, a closing line break.
std::string StyledJson(const Json::Value& value);

// Reads JSON members of an expected kind. A missing member (or null) gives the default; a
// member of another kind sets `error` naming the member by `where` and answers false.
class JsonFields {
public:
    explicit JsonFields(std::string& error) : m_error(error) {}
    // The member of an object; a non-object parent is an error unless it is null.
    bool Member(const Json::Value& parent, const char* name, const std::string& where, const Json::Value*& member);
    bool Float(const Json::Value& parent, const char* name, const std::string& where, float& value);
    bool UInt(const Json::Value& parent, const char* name, const std::string& where, uint32_t& value);
    // An array, or null as no elements.
    bool Array(const Json::Value& value, const std::string& where);
    bool Object(const Json::Value& value, const std::string& where);

private:
    bool Fail(const std::string& where, const char* expected);
    std::string& m_error;
};

}  // namespace ProjectIO

// ---- JSON records ----------------------------------------------------------------------------
// Stored as a string: the compact JSON text and a line feed. A text that does not parse
// reads as null.
Json::Value ReadJsonFromDB(const ProjectIO::DBAccessor& db, const std::string& fullKey, const Json::Value& defaultValue);
bool WriteJsonToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const Json::Value& value);
