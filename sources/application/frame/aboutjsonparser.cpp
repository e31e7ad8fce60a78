/*
 * Reads the credits file from the resources into a list of entries that is looked up by name.
 * ParseAboutInfo opens the file, checks its size and logs failures, while ParseText does the
 * parsing and touches no member, so it also works on text from elsewhere. Either the whole list is
 * accepted or none of it.
 */
#include "application/frame/aboutjsonparser.h"

#include <json/json.h>

#include <memory>

#include "kzframework/kzassert.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

constexpr const char* k_fileName = "licenses.json";
// 1,048,576 bytes; a file of exactly this size is still read.
constexpr uint64_t k_largestFile = 1u << 20;

// A member that is missing reads as empty text; one that is not text at all is refused.
bool ReadText(const Json::Value& object, const char* name, std::string& out, std::string& error) {
    const Json::Value& value = object[name];
    if (value.isNull()) return true;
    // JsonCpp's asString would turn a number such as 3 into "3", so the type is checked first.
    if (!value.isString()) {
        error = std::string("member \"") + name + "\" is not a string";
        return false;
    }
    out = value.asString();
    return true;
}

}  // namespace

bool AboutJSONParser::ParseText(const std::string& text, std::vector<AboutLicenseEntry>& entries, std::string& error) {
    entries.clear();
    Json::Value root;
    if (!KZ::ParseJsonText(text, root, &error)) return false;
    if (!root.isObject()) {
        error = "the root is not an object";
        return false;
    }
    const Json::Value& libraries = root["QvistorLibs"];
    // A missing or null list counts as success with no entries.
    if (libraries.isNull()) return true;
    if (!libraries.isArray()) {
        error = "\"QvistorLibs\" is not a list";
        return false;
    }
    // Filled aside, so a bad third entry leaves the caller with an empty list and not with the
    // first two.
    std::vector<AboutLicenseEntry> parsed;
    for (const Json::Value& library : libraries) {
        if (!library.isObject()) {
            error = "an entry of \"QvistorLibs\" is not an object";
            return false;
        }
        AboutLicenseEntry entry;
        // Stops at the first bad member, which is the one the error names.
        if (!ReadText(library, "license", entry.license, error) || !ReadText(library, "name", entry.name, error) ||
            !ReadText(library, "website", entry.website, error))
            return false;
        parsed.push_back(std::move(entry));
    }
    entries = std::move(parsed);
    return true;
}

void AboutJSONParser::ParseAboutInfo() {
    m_entries.clear();
    Print(LogInfo, "Reading Licenses JSON file: %s", k_fileName);
    KZ::FileHandle file = KZ::FileSystem::OpenFile(k_fileName, KZ::IFile::FILE_READ, KZ::Location::Resources);
    if (!file.Valid()) {
        Print(LogError, "Missing About JSON file: %s", k_fileName);
        return;
    }
    if (file.GetSize() > k_largestFile) {
        Print(LogError, "Failed to parse licenses.json: the file is larger than 1 MB");
        return;
    }
    std::string error;
    if (!ParseText(file.ReadAll(), m_entries, error)) {
        Print(LogError, "Failed to parse licenses.json: %s", error.c_str());
        m_entries.clear();
    }
}

// Returns a copy, which stays valid when the file is read again.
AboutJSONParser::AboutLicenseEntry AboutJSONParser::GetLicenseEntry(const std::string& name) const {
    for (const AboutLicenseEntry& entry : m_entries)
        if (entry.name == name) return entry;
    return AboutLicenseEntry();
}
