/*
 * Turns the service's replies into records. Both parsers first reset their output and then pass
 * the reply through ReadActive, which demands status 200, a JSON object and an active entry. A
 * false result therefore leaves a value-initialised record, with no data from an earlier call.
 */
#include "sharing/sharingrecords.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include <json/value.h>

#include "online/jsonfields.h"
#include "online/urlrequest.h"

namespace SharingReplies {
namespace {

// The fields both records share, read from an active entry.
struct Common {
    int32_t id = 0;
    float dataSizeMB = 0.0f;
};

// Accepts a JSON boolean or a nonzero integer such as 1. Text is not converted, so the string "1"
// counts as inactive.
bool IsActive(const Json::Value& root) {
    const Json::Value& active = JsonMember(root, "is_active");
    if (active.isBool()) return active.asBool();
    int64_t number = 0;
    return active.isNumeric() && JsonInteger(active, number) && number != 0;
}

bool ReadActive(int httpCode, const std::string& body, Json::Value& root, Common& common) {
    if (httpCode != 200) return false;
    // The object test comes before IsActive, which looks up a member of root.
    if (!ParseJSON(body.data(), body.data() + body.size(), root) || !root.isObject() || !IsActive(root)) return false;
    int64_t id = 0;
    // A null id is tolerated as 0, but one that does not fit 32 bits, such as 2147483648, rejects
    // the whole reply instead of being truncated.
    if (JsonMember(root, "id").isNull()) id = 0;
    else if (!JsonInteger(JsonMember(root, "id"), id) || id < INT32_MIN || id > INT32_MAX) return false;
    common.id = int32_t(id);
    common.dataSizeMB = ParseDataSize(JsonMemberText(root, "dataSize"));
    return true;
}

}  // namespace

// Takes the leading number and ignores what follows: "2.5 MB" gives 2.5. Text without a number
// gives 0, as does "1e99", which overflows float to infinity.
float ParseDataSize(const std::string& text) {
    if (text.empty()) return 0.0f;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value)) return 0.0f;
    return value;
}

bool ParsePresentationEntry(int httpCode, const std::string& body, PresentationEntry& entry) {
    entry = PresentationEntry();
    Json::Value root;
    Common common;
    if (!ReadActive(httpCode, body, root, common)) return false;
    entry.id = common.id;
    entry.title = JsonMemberText(root, "title");
    entry.author = JsonMemberText(root, "author");
    entry.creationDateString = JsonMemberText(root, "date_submitted");
    entry.description = JsonMemberText(root, "description");
    entry.dataURL = JsonMemberText(root, "hyperlink");
    entry.thumbnailURL = JsonMemberText(root, "thumbnailUrl");
    // Reaching this point means ReadActive found the entry active.
    entry.published = true;
    entry.dataSizeMB = common.dataSizeMB;
    return true;
}

bool ParseViewProject(int httpCode, const std::string& body, ViewProject& project) {
    project = ViewProject();
    Json::Value root;
    Common common;
    if (!ReadActive(httpCode, body, root, common)) return false;
    project.id = common.id;
    project.projectName = JsonMemberText(root, "title");
    project.dataURL = JsonMemberText(root, "hyperlink");
    project.thumbnailURL = JsonMemberText(root, "thumbnailUrl");
    project.citation = JsonMemberText(root, "description");
    project.dataSizeMB = common.dataSizeMB;
    project.published = true;
    return true;
}

// Replaces spaces alone, so escapes already present are not doubled: "a b%20c" becomes
// "a%20b%20c".
std::string EscapeSpaces(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (const char c : url) {
        if (c == ' ') out += "%20";
        else out += c;
    }
    return out;
}

}  // namespace SharingReplies
