/*
 * Turns pairs of path and position into JSON text and back, and decides which paths may come in
 * from such text. Both readers check the shape of an element before taking its values and then
 * check its path. Read gives up at the first bad element, while ReadSlideIndices skips it and goes
 * on. Nothing is kept between calls.
 */
#include "capture/supplementallibrary/supplementalindex.h"

#include <json/json.h>

#include "datalibraries/indexfile.h"

namespace fs = std::filesystem;

namespace SupplementalIndex {

namespace {

std::string Styled(const Json::Value& root) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root);
#pragma GCC diagnostic pop
}

Json::Value Element(const fs::path& path, int index) {
    Json::Value element(Json::objectValue);
    element["index"] = index;
    element["path"] = path.string();
    return element;
}

// Missing members pass, since the readers fill in 0 and an empty path, and the empty path then
// fails their path check. isInt turns away numbers outside the int range, so asInt cannot throw
// later.
bool IsEntryObject(const Json::Value& element) {
    return element.isObject() && (!element.isMember("index") || element["index"].isInt()) &&
           (!element.isMember("path") || element["path"].isString());
}

}  // namespace

std::string Write(const std::map<fs::path, int>& indices) {
    Json::Value root;
    for (const auto& [path, index] : indices) root.append(Element(path, index));
    return Styled(root);
}

std::string Write(const std::vector<Entry>& entries) {
    Json::Value root;
    for (const Entry& entry : entries) root.append(Element(entry.path, entry.index));
    return Styled(root);
}

bool IsPlainRelative(const fs::path& path) {
    if (path.empty() || path.has_root_name() || path.has_root_directory()) return false;
    // A trailing slash shows up as an empty last part, so "a/" is refused while "a/b" passes.
    for (const fs::path& part : path) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == ".." || text.find('\\') != std::string::npos ||
            text.find('\0') != std::string::npos)
            return false;
    }
    return true;
}

bool IsLibraryPath(const fs::path& path, const std::string& folder) {
    if (!IsPlainRelative(path)) return false;
    auto part = path.begin();
    // The increment comes last so that it runs only after the first part matched: "supplemental"
    // alone ends there and fails, "supplemental/a.png" has a second part and passes.
    return part != path.end() && part->string() == folder && ++part != path.end();
}

bool Read(const std::string& text, const std::string& folder, std::vector<Entry>& entries, std::string& reason) {
    Json::Value root;
    if (!IndexFile::ParseJson(text, root, reason)) return false;
    if (!root.isArray() && !root.isObject() && !root.isNull()) {
        reason = "the index is neither a list nor an object";
        return false;
    }
    // Collected apart and moved out only after the last element passed, so the caller's entries
    // stay untouched on failure.
    std::vector<Entry> read;
    for (const Json::Value& element : root) {
        if (!IsEntryObject(element)) {
            reason = "an element is not an object of an integer index and a text path";
            return false;
        }
        Entry entry;
        entry.index = element.get("index", 0).asInt();
        entry.path = fs::path(element.get("path", "").asString());
        if (!IsLibraryPath(entry.path, folder)) {
            reason = "the path \"" + entry.path.string() + "\" is not below \"" + folder + "\"";
            return false;
        }
        read.push_back(std::move(entry));
    }
    entries = std::move(read);
    return true;
}

std::vector<Entry> ReadSlideIndices(const std::string& text, int* dropped) {
    Json::Value root;
    std::string reason;
    std::vector<Entry> entries;
    int left = 0;
    // A damaged index gives what could be read before it stopped.
    IndexFile::ParseJson(text, root, reason);
    // A root that is null or a single value gives an empty list and counts nothing as dropped.
    if (root.isArray() || root.isObject())
        for (const Json::Value& element : root) {
            if (!IsEntryObject(element)) {
                ++left;
                continue;
            }
            Entry entry;
            entry.index = element.get("index", 0).asInt();
            entry.path = fs::path(element.get("path", "").asString());
            if (!IsPlainRelative(entry.path)) {
                ++left;
                continue;
            }
            entries.push_back(std::move(entry));
        }
    if (dropped) *dropped = left;
    return entries;
}

}  // namespace SupplementalIndex
