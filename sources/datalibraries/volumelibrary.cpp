#include "datalibraries/volumelibrary.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <json/json.h>

#include "kzframework/kzassert.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

constexpr uintmax_t k_maxIndexBytes = 64ull << 20;

std::string NormalisedPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) absolute = std::filesystem::path(path);
    // Resolves links and ".." where the file exists; a path that no longer exists still
    // compares by its lexical normal form.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

Json::Value ToJson(const VolumeLibrary::LibraryEntry& e) {
    Json::Value v(Json::objectValue);
    v["name"] = e.name;
    v["path"] = e.path;
    v["thumbnail"] = e.thumbnail;
    v["creationDate"] = e.creationDate;
    v["dataType"] = e.dataType;
    v["notes"] = e.notes;
    v["mandatory"] = e.mandatory;
    v["local"] = e.local;
    return v;
}

bool FromJson(const Json::Value& v, VolumeLibrary::LibraryEntry& e) {
    if (!v.isObject()) return false;
    auto text = [&](const char* key, std::string& out) {
        if (v[key].isString()) out = v[key].asString();
    };
    text("name", e.name);
    text("path", e.path);
    text("thumbnail", e.thumbnail);
    text("creationDate", e.creationDate);
    text("dataType", e.dataType);
    text("notes", e.notes);
    if (v["mandatory"].isBool()) e.mandatory = v["mandatory"].asBool();
    if (v["local"].isBool()) e.local = v["local"].asBool();
    return !e.name.empty();
}

}  // namespace

VolumeLibrary::VolumeLibrary() = default;

std::filesystem::path VolumeLibrary::GetIndexPath() {
    return KZ::FileSystem::GetAbsolutePath("VolumeLibrary/library.json", KZ::Location::ProgramData);
}

void VolumeLibrary::ReloadLibrary() {
    m_entries.clear();
    m_hashes.clear();
    const std::filesystem::path path = GetIndexPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    const uintmax_t size = std::filesystem::file_size(path, error);
    Json::Value root;
    std::string reason;
    bool parsed = false;
    if (!error && size <= k_maxIndexBytes) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        parsed = KZ::ParseJsonText(text, root, &reason) && root.isObject();
        if (!parsed && reason.empty()) reason = "the top level is not an object";
    } else {
        reason = "the index is too large";
    }
    if (!parsed) {
        Print(LogError, "The volume library %s cannot be read (%s); it is kept as %s.damaged and the library starts empty",
              path.string().c_str(), reason.c_str(), path.string().c_str());
        std::filesystem::rename(path, path.string() + ".damaged", error);
        return;
    }
    for (const Json::Value& v : root["entries"]) {
        LibraryEntry entry;
        if (FromJson(v, entry) && !HasEntry(entry.name)) m_entries.push_back(entry);
    }
    const Json::Value& hashes = root["hashes"];
    if (hashes.isObject())
        for (const std::string& key : hashes.getMemberNames())
            if (hashes[key].isString()) m_hashes[key] = hashes[key].asString();
}

bool VolumeLibrary::HasEntry(const std::string& name) const {
    for (const LibraryEntry& e : m_entries)
        if (e.name == name) return true;
    return false;
}

VolumeLibrary::LibraryEntry VolumeLibrary::GetEntry(const std::string& name) const {
    for (const LibraryEntry& e : m_entries)
        if (e.name == name) return e;
    return {};
}

VolumeLibrary::LibraryEntry VolumeLibrary::GetEntryFromPath(const std::string& path) const {
    const std::string wanted = NormalisedPath(path);
    if (wanted.empty()) return {};
    for (const LibraryEntry& e : m_entries)
        if (NormalisedPath(e.path) == wanted) return e;
    return {};
}

std::vector<VolumeLibrary::LibraryEntry> VolumeLibrary::GetLibraryEntries() const { return m_entries; }

VolumeLibrary::LibraryEntry VolumeLibrary::EnsureEntryForPath(const std::string& path) {
    std::error_code error;
    const std::string full = std::filesystem::absolute(std::filesystem::path(path), error).string();
    if (LibraryEntry known = GetEntryFromPath(full); !known.name.empty()) return known;
    const std::string stem = std::filesystem::path(full).stem().string();
    LibraryEntry entry;
    entry.path = full;
    entry.name = stem;
    for (int n = 2; HasEntry(entry.name); ++n) entry.name = stem + " (" + std::to_string(n) + ")";
    PutEntry(entry, "", true);
    return entry;
}

bool VolumeLibrary::PutEntry(const LibraryEntry& entry, const std::string& hash, bool save) {
    if (entry.name.empty()) return true;
    bool replaced = false;
    for (LibraryEntry& e : m_entries)
        if (e.name == entry.name) {
            e = entry;
            replaced = true;
        }
    if (!replaced) m_entries.push_back(entry);
    if (!hash.empty()) m_hashes[hash] = entry.name;
    if (!save) return true;
    const bool saved = Save();
    if (saved) ReloadLibrary();
    return saved;
}

std::string VolumeLibrary::GetProjectByHash(const std::string& hash) const {
    const auto found = m_hashes.find(hash);
    return found == m_hashes.end() ? std::string() : found->second;
}

void VolumeLibrary::TriggerRemoteProjectOpenedCallback(const std::string& name) {
    if (m_remoteOpened) m_remoteOpened(name);
}

bool VolumeLibrary::Save() const {
    Json::Value root(Json::objectValue);
    root["entries"] = Json::Value(Json::arrayValue);
    for (const LibraryEntry& e : m_entries) root["entries"].append(ToJson(e));
    root["hashes"] = Json::Value(Json::objectValue);
    for (const auto& [hash, name] : m_hashes) root["hashes"][hash] = name;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = " ";
    const std::string text = Json::writeString(builder, root);
    const std::filesystem::path path = GetIndexPath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // The previous index stays as a backup until the new one is in place.
    if (std::filesystem::is_regular_file(path, error))
        std::filesystem::copy_file(path, path.string() + ".bak", std::filesystem::copy_options::overwrite_existing, error);
    if (!KZ::FileSystem::WriteFileReplacing(path, text.data(), text.size())) {
        Print(LogError, "The volume library could not be saved to %s", path.string().c_str());
        return false;
    }
    return true;
}
