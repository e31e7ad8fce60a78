#pragma once
// Writes zip archives of the engine's layout: entries are appended one by one, the
// central directory and end records when the archive is finished.
#include <filesystem>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzzipformat.h"

namespace KZ {

class ZipWriter {
public:
    // Writes into `file` from its offset 0 on.
    explicit ZipWriter(const FileHandle& file, const char* key = "");
    // Writes into a temporary file beside `path`; Finish renames it onto `path` only when
    // everything was written, so a failure never leaves a half archive under that name.
    explicit ZipWriter(const std::filesystem::path& path, const char* key = "");
    // Finishes the archive unless Finish was called.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // `name` ends with "/"; its parent folders were added before.
    bool AddDirectory(const char* name, bool scramble = false);
    // The zlib level of deflated entries from now on: 9 unless set (1 to 9). Large entries are
    // deflated in chunks on several threads (kzchunkeddeflate.h) at any level.
    void SetDeflateLevel(int level) { m_deflateLevel = level < 1 || level > 9 ? 9 : level; }
    // `method`: 0 stored, 8 deflate, 30 LZ4. The content is the file from its position on.
    bool AddFile(const char* name, FileHandle file, int method, bool scramble = false);
    bool AddFile(const std::string& name, FileHandle file, int method, bool scramble = false);
    bool AddFile(const std::filesystem::path& name, FileHandle file, int method, bool scramble = false);

    // Writes the central directory and end records; true when every byte of the archive
    // was written (and, for a path, the archive is in place).
    bool Finish();
    bool Failed() const { return m_failed; }

private:
    bool CheckName(const std::string& name, bool folder);
    std::string StoredName(const std::string& name, bool scramble) const;
    void Write(const void* data, uint64_t size);
    template <typename Record>
    void WriteRecord(const Record& record);

    FileHandle m_file;
    uint64_t m_offset = 0;
    uint64_t m_centralSize = 0;
    std::vector<ZIPCDFileHeader> m_centralRecords;
    std::vector<ZIPFileCDExtendedInformationExtraField> m_centralZip64;
    std::vector<std::string> m_names;
    std::string m_key;
    std::filesystem::path m_target;     // set when writing through a temporary file
    std::filesystem::path m_temporary;
    int m_deflateLevel = 9;
    bool m_failed = false;
    bool m_finished = false;
};

}  // namespace KZ
