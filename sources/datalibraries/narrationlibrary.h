#pragma once
// The user's narrations: ".qvn" files in "narration" below the program-data folder, in folders
// of any depth, with the display position of every entry among its folder's entries kept in
// "narrationLibrary.json". The lists handed out follow the index, not the disk. Library paths
// are relative to the program-data folder and begin with "narration"; a path from outside
// that would leave that folder is refused. Every call takes the library's lock.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"

class CSharpCallback;
class Raster;
struct NarrationFile;

using PathList = std::vector<std::filesystem::path>;

class NarrationLibrary {
public:
    static constexpr const char* k_indexName = "narrationLibrary.json";
    static constexpr const char* k_folderName = "narration";

    NarrationLibrary();
    ~NarrationLibrary();

    // Makes the index from the disk when it is missing, then rebuilds the lists from it. An
    // index that cannot be read is kept aside and the lists stay as they were; false then.
    bool ReloadLibrary();
    // Whether the lists hold the index (a reload read it). Until then the lookups answer from
    // an empty library, and every change reads the index first: a library made and changed at
    // once keeps the narrations it had.
    bool IsLoaded() const;
    PathList GetFiles() const;
    PathList GetFolders() const;
    std::vector<std::string> GetFileNames() const;
    // A path without an entry gets index 0 (kept in memory until the next save).
    int GetIndexByPath(const std::filesystem::path& path);
    std::filesystem::path GetPathFromFilename(const std::string& fileName) const;
    bool HasFile(const std::string& fileName) const;
    bool HasCollision(const std::string& name) const;

    void SetNarrationSavedCallback(CSharpCallback* callback);
    void SetNarrationStrSavedCallback(CSharpCallback* callback);
    void SetNarrationVRDeleteCallback(CSharpCallback* callback);
    void NarrationDeletedFromVR();

    // ---- changes; each returns false, with nothing changed, for a refused path or a failed
    // disk step ----
    bool CreateFolder(const std::filesystem::path& absolutePath);
    // The library path of the new narration (name, name2, name3 ... in the narration folder,
    // at position 0), or empty.
    std::filesystem::path CreateNarrationFile(int minBuildNumber, const std::string& name,
                                              const KZ::FileHandle& recording, int durationSeconds,
                                              const std::vector<std::string>& projectNames,
                                              const std::vector<std::string>& supplementaryFilePaths,
                                              const KZ::FileHandle& preview);
    // Copies a whole narration file into the narration folder at its end; a taken name gets the
    // next free one. The new library path, or empty.
    std::filesystem::path ImportFile(const std::filesystem::path& source);
    // Copies a narration (or a folder with its contents) out; an existing destination is kept.
    bool ExportNarration(const std::filesystem::path& path, const std::filesystem::path& destination);
    bool RemoveFile(const std::filesystem::path& path);
    // Moves a narration or folder to a new library path that nothing has yet.
    bool RenameFile(const std::filesystem::path& oldPath, const std::filesystem::path& newPath);
    // After RenameFile: closes the gap in the old folder and puts the entry at `newIndex`.
    bool MoveFilePath(const std::filesystem::path& oldPath, const std::filesystem::path& newPath, int newIndex);
    bool UpdateIndex(int newIndex, int oldIndex, const std::filesystem::path& path);
    // Rewrites "narration/<name>.qvn" through a new file renamed over the old one.
    bool UpdateNarrationFile(const NarrationFile& record, const std::string& name);
    // The preview picture of the narration at a library path; an empty raster when the file is
    // missing, unreadable or carries none.
    static Raster GetThumbnailImage(const std::filesystem::path& path);
    // Replaces the preview alone; the rest of the file stays byte for byte. False (logged) when
    // the narration cannot be read or rewritten, and then the file is unchanged.
    static bool SetThumbnailImage(const std::filesystem::path& path, Raster raster);

    // Whether `path` is a library path below the narration folder (no "..", ".", empty or
    // absolute parts).
    static bool IsLibraryPath(const std::filesystem::path& path);

private:
    // Reads the index unless the lists hold it; false (logged) when it cannot be read.
    bool EnsureLoaded();
    bool CreateIndexFileIfMissing();
    void ScanFolder(const std::filesystem::path& absoluteFolder);
    void ListFolderTree(const std::filesystem::path& absoluteFolder, PathList& folders, PathList& files) const;
    bool SaveLibrary();
    // The names in the folder of library path `path`'s parent, as library paths.
    PathList Siblings(const std::filesystem::path& path) const;
    int& IndexOf(const std::filesystem::path& path);
    std::filesystem::path FreeName(const std::string& stem) const;

    PathList m_files;
    PathList m_folders;
    std::map<std::filesystem::path, int> m_indices;
    CSharpCallback* m_narrationSavedCallback = nullptr;
    CSharpCallback* m_narrationStrSavedCallback = nullptr;
    CSharpCallback* m_narrationVRDeleteCallback = nullptr;
    mutable std::recursive_mutex m_mutex;
    // Set once the lists hold the index or the scan of the folder that made it.
    bool m_loaded = false;
};
