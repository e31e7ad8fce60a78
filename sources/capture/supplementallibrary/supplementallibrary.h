#pragma once
// The user's supplemental material: pictures, card files (".qvc"), other documents and folders
// of them in "supplemental" below the program-data folder, with the position of every entry
// among its folder's entries kept in "supplementalLibrary.json" beside that folder. One folder,
// the active directory (remembered in the configuration), is the slide deck: its files in
// index order, each subfolder's files where the subfolder stands. Library paths are relative
// to the program-data folder and begin with "supplemental"; paths that would leave it are
// refused. Every call takes the library's lock.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class SupplementalLibrary {
public:
    using path = std::filesystem::path;
    using PathList = std::vector<path>;
    enum SupplementalFileFormat : int { OTHER = 0, PNG = 1, QVC = 2, FOLDER = 3 };
    using SupplementalFileMap = std::map<SupplementalFileFormat, PathList>;
    struct SupplementalFileEntry {
        std::filesystem::path path;
        int index = 0;
    };

    static constexpr const char* k_folderName = "supplemental";
    static constexpr const char* k_indexName = "supplementalLibrary.json";
    static constexpr const char* k_activeDirectoryVariable = "activeSupplementalDirectory";
    // Pictures brought in keep at most this many pixels on their longer side.
    static constexpr int k_maxPictureSide = 1080;
    // A picture is decoded whole before it is scaled: one with more pixels is refused unread.
    static constexpr uint64_t k_maxPicturePixels = uint64_t(8192) * 8192;
    // A slide show unpacks to at most this many bytes, all its files together.
    static constexpr uint64_t k_maxSlideShowBytes = uint64_t(1) << 30;
    // ... and to at most this many files and folders: far more slides than a talk shows, and
    // few enough that a deck never makes the library slow to load.
    static constexpr size_t k_maxSlideShowEntries = 10000;

    SupplementalLibrary();
    ~SupplementalLibrary();

    // Makes the index from the disk when it is missing, then rebuilds the tables and the active
    // file list. An index that cannot be read is kept aside and nothing changes; false then.
    bool ReloadLibrary();
    // Whether the tables hold the index (a reload read it). Until then the lookups answer from
    // an empty library, and every change reads the index first: a library made and changed at
    // once keeps the entries it had.
    bool IsLoaded() const;
    static SupplementalFileFormat GetFileFormat(const path& p);
    // Whether a PNG file's header declares at most k_maxPicturePixels; false, with the reason,
    // when it declares more or is no PNG header.
    static bool IsPictureWithinLimit(const path& file, std::string& why);
    SupplementalFileMap GetFiles();
    PathList GetFolders() const;
    std::map<path, int> GetIndexMap() const;
    // A path without an entry gets the next free position of its folder (kept in memory until
    // the next save).
    int GetIndexByPath(const path& p);
    PathList GetActiveFilesList() const;
    path GetActivePath() const;
    // `directory` is relative to the supplemental folder (empty: the folder itself). A
    // directory that would leave the library is refused (logged) and the folder itself used.
    void SetActiveFilesList(const path& directory);
    bool GetIsActiveDirectoryDirty() const;
    void SetIsActiveDirectoryDirty(bool dirty);
    // The library path of the first registered file of that name, or an empty text.
    std::string GetPath(const std::string& fileName);
    bool HasFile(const std::string& fileName);

    // ---- changes (supplementallibraryoperations.cpp); false, logged, when refused ----------
    // Copies a file or folder into the top of the supplemental folder (pictures at most 1080
    // pixels on their longer side) at the last position; a taken name gets the next free one
    // (name2, name3 ...). The new library path, or empty.
    path AddFile(const path& source);
    // `folder`: an absolute path of a new folder inside the supplemental folder.
    bool AddFolder(const path& folder);
    // A file already placed directly in the supplemental folder.
    bool AddPath(const path& libraryPath);
    bool RemoveFile(const path& libraryPath);
    // Moves an entry (a folder with everything below it) to a library path nothing has yet.
    bool RenameFile(const path& from, const path& to);
    // After RenameFile: closes the gap in the old folder and puts the entry at `index`.
    bool MoveFilePath(const path& from, const path& to, int index);
    bool UpdateIndex(int newIndex, int oldIndex, const path& libraryPath);

    // ---- slide shows (slideshows.cpp) ---------------------------------------------------
    // A folder becomes the archive "<destination>.qvSlides" (a file is copied to `destination`
    // as it is). False, with no archive left, when it could not be written.
    bool ExportSlideShow(const path& source, const path& destination);
    // Unpacks an archive as a new folder of the supplemental folder (a taken name gets the next
    // free one) and takes its numbering. The new folder's library path, then every entry
    // registered; empty (nothing registered, nothing left on disk) when it cannot be unpacked.
    PathList ImportSlideShow(const path& archive);

    static path Absolute(const path& libraryPath);
    // Every folder and file below `absoluteFolder` as library paths, depth first; links to
    // folders are listed as files and never entered.
    static void ListFolderTree(const path& absoluteFolder, PathList& folders, PathList& files);

private:
    // Reads the index unless the tables hold it; false (logged) when it cannot be read.
    bool EnsureLoaded();
    bool CreateIndexFileIfMissing();
    void ScanFolder(const path& absoluteFolder);
    bool SaveLibrary();
    // `nextFree`: each folder's next free position (NextFreeIndices), kept up to date.
    void CollectFolderFiles(const path& absoluteFolder, int depth, std::map<path, int>& nextFree);
    void RebuildActiveList();
    // The names in the folder of `libraryPath`'s parent, as library paths.
    static PathList Siblings(const path& libraryPath);
    int NextFreeIndex(const path& parent) const;
    // Every folder's next free position, in one pass over the table.
    std::map<path, int> NextFreeIndices() const;
    // As GetIndexByPath, with the folders' next free positions at hand (kept up to date).
    int IndexOf(const path& p, std::map<path, int>& nextFree);
    static void Remove(PathList& list, const path& p, bool every);
    path FreeName(const path& parent, const path& name) const;

    SupplementalFileMap m_files;
    std::map<path, int> m_indices;
    PathList m_activeFiles;
    PathList m_folders;
    path m_activeDirectory;
    mutable std::recursive_mutex m_mutex;
    bool m_activeDirectoryDirty = false;
    bool m_settleSharedIndices = true;
    // Set once the tables hold the index or the scan of the folder that made it.
    bool m_loaded = false;
};
