/*
 * Turns the index's JSON text into a Content of entries, hashes and two folder lists, and turns
 * those back into text. Reading parses, decides once whether the text is of an older layout,
 * brings the oldest layout into the shape of the newer one, and then fills the Content while
 * stripping old "Library" prefixes. Members of the wrong type are skipped or left at their
 * defaults, so one bad value does not cost the rest of the index. Writing marks the text as
 * version "1.2", which the reader does not treat as legacy. No state is kept between calls.
 */
#include "datalibraries/volumelibraryjson.h"

#include <memory>

#include <json/json.h>

#include "datalibraries/indexfile.h"

namespace VolumeLibraryJson {

namespace {

// Texts of the wrong JSON type read as absent rather than stopping the whole index.
std::string Text(const Json::Value& object, const char* key) {
    // The const lookup gives a null value for a missing key and adds nothing. It needs an object
    // or null, so Read checks isObject() before it comes here.
    const Json::Value& value = object[key];
    return value.isString() ? value.asString() : std::string();
}

bool IsLegacy(const Json::Value& root, bool oldestLayout) {
    if (oldestLayout) return true;
    const Json::Value& version = root["Version"];
    return version.isString() && version.asString() == "1.1";
}

// "Library\A" and "Library" of the older layout are the top level.
std::string FixDisplayPath(std::string path) {
    // "Library\A" loses seven characters, then the backslash, and becomes "A"; "Library" becomes
    // empty.
    if (path.rfind("Library", 0) == 0) path.erase(0, 7);
    if (!path.empty() && path[0] == '\\') path.erase(0, 1);
    return path;
}

VolumeLibrary::LibraryEntry ReadEntry(const Json::Value& object, bool legacy) {
    VolumeLibrary::LibraryEntry entry;
    entry.name = Text(object, "name");
    entry.path = Text(object, "path");
    entry.voxelSize = Text(object, "voxelSize");
    entry.displayPath = Text(object, "displayPath");
    entry.notes = Text(object, "notes");
    entry.thumbnail = Text(object, "thumbnail");
    const Json::Value& grade = object["grade"];
    // A grade that is absent or does not fit an int stays 0.
    if (grade.isInt()) entry.grade = grade.asInt();
    if (legacy) entry.displayPath = FixDisplayPath(entry.displayPath);
    if (object["local"].isBool()) entry.local = object["local"].asBool();
    if (object["mandatory"].isBool()) entry.mandatory = object["mandatory"].asBool();
    // Only the exact text "sparse" gives SPARSE, so GetTypeString must yield that spelling for a
    // saved entry to keep its type.
    if (object.isMember("type"))
        entry.type = Text(object, "type") == "sparse" ? VolumeLibrary::LibraryEntry::SPARSE
                                                      : VolumeLibrary::LibraryEntry::DENSE;
    if (object.isMember("creationDate")) entry.creationDate = Text(object, "creationDate");
    if (object.isMember("dataType")) entry.dataType = Text(object, "dataType");
    return entry;
}

}  // namespace

bool Read(const std::string& text, bool oldestLayout, Content& content, std::string& reason,
          const std::function<void(const VolumeLibrary::LibraryEntry&, const std::string&)>& citation) {
    Json::Value root;
    if (!IndexFile::ParseJson(text, root, reason)) return false;
    // A null root is accepted and reads as an empty library.
    if (!root.isObject() && !root.isNull()) {
        reason = "the index is not a JSON object";
        return false;
    }
    const bool legacy = IsLegacy(root, oldestLayout);
    // Here the root itself is the map of projects. `legacy` is settled before the wrapping because
    // IsLegacy would not recognise the "1.0" set here.
    if (oldestLayout) {
        Json::Value wrapped(Json::objectValue);
        wrapped["Folders"] = Json::Value(Json::arrayValue);
        wrapped["Projects"] = root;
        wrapped["Version"] = "1.0";
        root = wrapped;
    }
    // Cleared only after the checks, so a failed read leaves the caller's content as it was.
    content = Content();
    const Json::Value& projects = root["Projects"];
    if (projects.isObject())
        for (const std::string& key : projects.getMemberNames()) {
            const Json::Value& object = projects[key];
            if (!object.isObject()) continue;
            VolumeLibrary::LibraryEntry entry = ReadEntry(object, legacy);
            const std::string cited = Text(object, "citation");
            // The entry has no field for the citation and Write does not emit one, so this
            // callback is its only way out.
            if (!cited.empty() && citation) citation(entry, cited);
            // Keyed by the inner "name", not the JSON key; of two objects with one name, the later
            // replaces the earlier.
            content.entries[entry.name] = entry;
        }
    for (const Json::Value& folder : root["Folders"]) {
        if (!folder.isString()) continue;
        std::string text = folder.asString();
        if (legacy) {
            if (text == "Library") continue;
            if (text.rfind("Library\\", 0) == 0) text.erase(0, 8);
        }
        content.folders.push_back(text);
    }
    // These are taken as they stand, even from a legacy index.
    for (const Json::Value& folder : root["SyncedFolders"])
        if (folder.isString()) content.syncedFolders.push_back(folder.asString());
    const Json::Value& hashes = root["Hashes"];
    if (hashes.isObject())
        for (const std::string& hash : hashes.getMemberNames())
            if (hashes[hash].isString()) content.hashes[hash] = hashes[hash].asString();
    return true;
}

std::string Write(const std::map<std::string, VolumeLibrary::LibraryEntry>& entries,
                  const std::map<std::string, std::string>& hashes, const std::vector<std::string>& folders,
                  const std::vector<std::string>& syncedFolders) {
    Json::Value root(Json::objectValue);
    // Stays null when there are no entries, which Read takes as no projects.
    root["Projects"] = Json::Value();
    root["Version"] = "1.2";
    for (const auto& [hash, name] : hashes) root["Hashes"][hash] = name;
    root["Folders"] = Json::Value(Json::arrayValue);
    for (const std::string& folder : folders) root["Folders"].append(folder);
    root["SyncedFolders"] = Json::Value(Json::arrayValue);
    for (const std::string& folder : syncedFolders) root["SyncedFolders"].append(folder);
    for (const auto& [key, entry] : entries) {
        Json::Value& object = root["Projects"][key];
        // The map key is written, not entry.name, so that Read, which keys by "name", restores the
        // same key.
        object["name"] = key;
        object["path"] = entry.path;
        object["displayPath"] = entry.displayPath;
        object["type"] = VolumeLibrary::LibraryEntry::GetTypeString(entry.type);
        object["voxelSize"] = entry.voxelSize;
        object["grade"] = entry.grade;
        object["thumbnail"] = entry.thumbnail;
        object["notes"] = entry.notes;
        object["mandatory"] = entry.mandatory;
        object["local"] = entry.local;
        object["creationDate"] = entry.creationDate;
        object["dataType"] = entry.dataType;
    }
    // The styled writer's layout is the index's documented form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root);
#pragma GCC diagnostic pop
}

}  // namespace VolumeLibraryJson
