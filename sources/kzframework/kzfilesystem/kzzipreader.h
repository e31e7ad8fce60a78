#pragma once
// Reads zip archives of the engine's layout (methods 0 stored, 8 deflate, 30 LZ4; names in
// code page 437, optionally scrambled) and hands entries out as memory files.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzzipformat.h"

namespace KZ {

struct ZipFileEntry {
    std::string filename;  // ISO 8859-1, no trailing "/"
    size_t offset = 0;     // file offset of the stored data
    ZIPFileHeader header;  // the local header as read
    // Sizes from the zip64 field (or the 32-bit fields when they hold the value).
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
};

class ZipReader {
public:
    struct Directory {
        std::map<std::string, Directory> m_subdirectories;
        std::map<std::string, int> m_files;  // name to entry index
    };

    explicit ZipReader(const FileHandle& file, const char* key = "");
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool IsValid() const { return m_valid; }
    bool FileExists(const std::filesystem::path& path) const;
    bool DirExists(const std::filesystem::path& path) const;
    // The empty path and "." name the root. Null when missing.
    const Directory* GetDirectory(const std::filesystem::path& path) const;
    FileHandle OpenFile(const std::filesystem::path& path);
    FileHandle OpenFile(const char* path);
    std::filesystem::path GetFilePath() const { return m_file.GetPath(); }
    // Extracts every file of the tree below `folder`; false when any could not be written
    // or an entry name would leave the folder.
    bool UnzipTo(const std::filesystem::path& folder);

    const std::vector<ZipFileEntry>& GetEntries() const { return m_entries; }

private:
    FileHandle OpenFile(int id);
    void ReadCentralDirectory();
    // `centralName` is the entry's name as the central directory stores it; the local header
    // must store the same bytes (names carry no checksum, so two copies must agree).
    bool ReadLocalHeader(uint64_t offset, uint64_t centralCompressed, uint64_t centralUncompressed,
                         const std::string& centralName);
    bool ReadAt(uint64_t offset, void* data, uint64_t size);
    void AddDirectory(const std::string& name);
    void AddFile(const std::string& name, int index);
    const int* FindFile(const std::filesystem::path& path) const;
    bool UnzipDirectory(const Directory& directory, const std::filesystem::path& folder);

    Directory m_root;
    std::vector<ZipFileEntry> m_entries;
    FileHandle m_file;
    std::string m_key;
    std::mutex m_mutex;
    bool m_valid = false;
    uint64_t m_fileSize = 0;
};

using ZipReaderPtr = std::shared_ptr<ZipReader>;

}  // namespace KZ
