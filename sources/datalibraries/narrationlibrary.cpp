/*
 * Keeps the narration files and folders, each with an integer index, in memory and in a JSON index
 * on disk. ReloadLibrary restores or creates that index, parses it and fills the lists;
 * EnsureLoaded does this on first need, and SaveLibrary writes the path-to-index map back. Saving
 * is refused until a load or a folder scan has filled the library. The mutex is recursive because
 * locked methods call other locked ones. Stored paths are relative to the parent of the narration
 * folder, not absolute.
 */
#include "datalibraries/narrationlibrary.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <json/json.h>

#include "datalibraries/indexfile.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/csharpcallback.h"

namespace fs = std::filesystem;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

fs::path Absolute(const fs::path& libraryPath) {
    return KZ::FileSystem::GetAbsolutePath(libraryPath, KZ::Location::ProgramData);
}

fs::path IndexPath() { return Absolute(NarrationLibrary::k_indexName); }

// The extension is compared without regard to case, so "talk.qvn" and "talk.QVN" both count.
bool IsNarrationPath(const fs::path& path) {
    std::string extension = path.extension().string();
    // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes;
    // hence the cast.
    for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".QVN";
}

// The map is ordered by path, so the same entries give the same text. With no entries `root` stays
// null and is written as such, a form that Parse lets through.
std::string Serialise(const std::map<fs::path, int>& indices) {
    Json::Value root;
    for (const auto& [path, index] : indices) {
        Json::Value element(Json::objectValue);
        element["index"] = index;
        element["path"] = path.generic_string();
        root.append(element);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root);
#pragma GCC diagnostic pop
}

bool Parse(const std::string& text, Json::Value& root, std::string& reason) {
    if (!IndexFile::ParseJson(text, root, reason)) return false;
    if (!root.isArray() && !root.isObject() && !root.isNull()) {
        reason = "the index is neither a list nor an object";
        return false;
    }
    // Every element is checked before the caller changes its lists, so one bad entry rejects the
    // whole index. A missing index or path is accepted here and gets a default in ReloadLibrary.
    for (const Json::Value& element : root)
        if (!element.isObject() || (element.isMember("index") && !element["index"].isInt()) ||
            (element.isMember("path") && !element["path"].isString())) {
            reason = "an element is not an object of an integer index and a text path";
            return false;
        }
    return true;
}

}  // namespace

NarrationLibrary::NarrationLibrary() = default;
NarrationLibrary::~NarrationLibrary() = default;

// Accepts only relative paths below the narration folder. The folder name alone is one part and is
// refused, the folder plus a file name is two and passes, and a ".." or a backslash anywhere is
// refused.
bool NarrationLibrary::IsLibraryPath(const fs::path& path) {
    if (path.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    int parts = 0;
    for (const fs::path& part : path) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == ".." || text.find('\\') != std::string::npos) return false;
        if (parts == 0 && text != k_folderName) return false;
        ++parts;
    }
    return parts >= 2;
}

// A path that is not in the map is added with index 0, so even a lookup can grow what the next
// save writes.
int& NarrationLibrary::IndexOf(const fs::path& path) { return m_indices[path]; }

bool NarrationLibrary::IsLoaded() const {
    Lock lock(m_mutex);
    return m_loaded;
}

bool NarrationLibrary::EnsureLoaded() {
    Lock lock(m_mutex);
    // Once loaded, the index is not read again here; only a direct ReloadLibrary call does that.
    if (m_loaded || ReloadLibrary()) return true;
    Print(LogError, "The narration library %s could not be read; it is not changed", IndexPath().string().c_str());
    return false;
}

bool NarrationLibrary::ReloadLibrary() {
    Lock lock(m_mutex);
    // A newly created index is then read back below like any other, so both cases fill the lists
    // in the same way.
    if (!CreateIndexFileIfMissing()) return false;
    std::string text, reason;
    Json::Value root;
    if (!IndexFile::ReadAll(IndexPath(), text, reason) || !Parse(text, root, reason)) {
        Print(LogWarning, "Failed to parse narration library: %s", reason.c_str());
        fs::path keptAs;
        // Moving the file away keeps its content from being overwritten. The next reload then
        // finds no index and, unless a backup can be restored, builds one from a folder scan.
        if (IndexFile::KeepAside(IndexPath(), &keptAs))
            Print(LogError, "The unreadable narration index is kept as %s", keptAs.string().c_str());
        Print(LogWarning, "File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    // The lists are cleared only after a successful parse, so an index that can't be parsed
    // doesn't empty them.
    m_folders.clear();
    m_files.clear();
    for (const Json::Value& element : root) {
        const int index = element["index"].isInt() ? element["index"].asInt() : 0;
        const fs::path path = element["path"].isString() ? fs::path(element["path"].asString()) : fs::path();
        m_indices[path] = index;
        (IsNarrationPath(path) ? m_files : m_folders).push_back(path);
    }
    m_loaded = true;
    return true;
}

bool NarrationLibrary::CreateIndexFileIfMissing() {
    // True covers both an index that was there and one recovered from its backup; only when
    // neither exists is the folder scanned.
    if (IndexFile::RestoreInterruptedSave(IndexPath())) return true;
    m_files.clear();
    ScanFolder(Absolute(k_folderName));
    // The scan is what the new index holds.
    m_loaded = true;
    // SaveLibrary refuses to write while m_loaded is false, so the flag has to be set first.
    return SaveLibrary();
}

// Fills the lists depth first. An entry's index is its position in its own folder's listing, so
// numbering restarts at 0 in each subfolder: the third name in any folder gets 2.
void NarrationLibrary::ScanFolder(const fs::path& absoluteFolder) {
    std::vector<std::string> names;
    KZ::FileSystem::GetFileList(absoluteFolder.string() + "/*", names);
    // Taking the parent as base keeps the narration folder's name at the front of each library
    // path, as IsLibraryPath expects.
    const fs::path base = Absolute(k_folderName).parent_path();
    for (size_t k = 0; k < names.size(); ++k) {
        const fs::path absolute = absoluteFolder / names[k];
        const fs::path library = absolute.lexically_relative(base);
        m_indices[library] = int(k);
        std::error_code error;
        if (fs::is_directory(absolute, error)) {
            m_folders.push_back(library);
            ScanFolder(absolute);
        } else {
            m_files.push_back(library);
        }
    }
}

// Reads the tree from disk into the caller's lists and leaves the library's own lists and indices
// alone. A folder is added before its contents.
void NarrationLibrary::ListFolderTree(const fs::path& absoluteFolder, PathList& folders, PathList& files) const {
    std::vector<std::string> names;
    KZ::FileSystem::GetFileList(absoluteFolder.string() + "/*", names, true);
    std::reverse(names.begin(), names.end());
    const fs::path base = Absolute(k_folderName).parent_path();
    for (const std::string& name : names) {
        const fs::path absolute = absoluteFolder / name;
        const fs::path library = absolute.lexically_relative(base);
        std::error_code error;
        if (fs::is_directory(absolute, error)) {
            folders.push_back(library);
            ListFolderTree(absolute, folders, files);
        } else {
            files.push_back(library);
        }
    }
}

bool NarrationLibrary::SaveLibrary() {
    Lock lock(m_mutex);
    // Never the few entries of a library that did not read its index over the user's list.
    if (!m_loaded) {
        Print(LogError, "The narration library is not saved: its index was not read");
        return false;
    }
    // The map is what gets saved, not m_files or m_folders; an entry missing from it is missing
    // from the index.
    return IndexFile::Replace(IndexPath(), Serialise(m_indices));
}

// Lists the folder on disk, so it can return names the loaded library doesn't know, and `path`
// itself if it exists there.
PathList NarrationLibrary::Siblings(const fs::path& path) const {
    std::vector<std::string> names;
    const fs::path parent = path.parent_path();
    KZ::FileSystem::GetFileList(Absolute(parent).string() + "/*", names);
    PathList siblings;
    for (const std::string& name : names) siblings.push_back(parent / name);
    return siblings;
}

// Returns a copy made under the lock, which the caller can walk while the library changes.
PathList NarrationLibrary::GetFiles() const {
    Lock lock(m_mutex);
    return m_files;
}

PathList NarrationLibrary::GetFolders() const {
    Lock lock(m_mutex);
    return m_folders;
}

std::vector<std::string> NarrationLibrary::GetFileNames() const {
    Lock lock(m_mutex);
    std::vector<std::string> names;
    for (const fs::path& file : m_files) names.push_back(file.stem().string());
    return names;
}

int NarrationLibrary::GetIndexByPath(const fs::path& path) {
    Lock lock(m_mutex);
    // The result is not checked: if loading fails, the lookup still runs on the entries in memory.
    EnsureLoaded();
    return IndexOf(path);
}

// Compares the full file name, extension included, in whatever folder the file lies. The first
// match wins, and an empty path means none.
fs::path NarrationLibrary::GetPathFromFilename(const std::string& fileName) const {
    Lock lock(m_mutex);
    for (const fs::path& file : m_files)
        if (file.filename() == fs::path(fileName)) return file;
    return {};
}

bool NarrationLibrary::HasFile(const std::string& fileName) const { return !GetPathFromFilename(fileName).empty(); }

// Compares names without their extension: "talk.qvn" collides with "talk", whereas HasFile needs
// "talk.qvn".
bool NarrationLibrary::HasCollision(const std::string& name) const {
    Lock lock(m_mutex);
    for (const fs::path& file : m_files)
        if (file.stem().string() == name) return true;
    return false;
}

// Only the pointer is stored, so the callback must stay alive while it is registered.
void NarrationLibrary::SetNarrationSavedCallback(CSharpCallback* callback) {
    Lock lock(m_mutex);
    m_narrationSavedCallback = callback;
}

void NarrationLibrary::SetNarrationStrSavedCallback(CSharpCallback* callback) {
    Lock lock(m_mutex);
    m_narrationStrSavedCallback = callback;
}

void NarrationLibrary::SetNarrationVRDeleteCallback(CSharpCallback* callback) {
    Lock lock(m_mutex);
    m_narrationVRDeleteCallback = callback;
}

void NarrationLibrary::NarrationDeletedFromVR() {
    CSharpCallback* callback = nullptr;
    {
        // The pointer is copied under the lock but called after its release, so a callback that
        // waits for another thread using the library can't deadlock on this mutex.
        Lock lock(m_mutex);
        callback = m_narrationVRDeleteCallback;
    }
    if (callback) callback->PerformVoidCallback();
}
